// The hosts' markers "[name]" and "[enter]".
#include "tools/chat/host_markers.h"

namespace vexlo::chat {

std::vector<std::string> splitAtNameMarkers(std::string_view reply) {
  constexpr std::string_view nameMarker = "[name]";
  constexpr std::string_view enterMarker = "[enter]";
  // Starts with one empty piece, so an empty reply gives one empty piece and each "[name]" found
  // adds exactly one more; "[name][name]" gives three empty pieces.
  std::vector<std::string> pieces(1);
  std::size_t i = 0;
  while (i < reply.size()) {
    const auto byte = static_cast<unsigned char>(reply[i]);
    // A byte of 0x80 or above is read as a GBK lead byte and copied together with the next byte,
    // so a trail byte equal to "[" can never begin a marker. A lead byte that is last, or that is
    // followed by a NUL, falls through to the branches below and is copied alone.
    if (byte >= 0x80 && i + 1 < reply.size() && reply[i + 1] != '\0') {
      pieces.back().append(reply.substr(i, 2));
      i += 2;
    } else if (reply.substr(i).starts_with(nameMarker)) {
      pieces.emplace_back();
      i += nameMarker.size();
    } else if (reply.substr(i).starts_with(enterMarker)) {
      pieces.back().append("\r\n");
      i += enterMarker.size();
    } else {
      pieces.back().push_back(reply[i]);
      ++i;
    }
  }
  return pieces;
}

// Puts `name` between the pieces that splitAtNameMarkers found. Markers are found before any name
// is added, so a name holding "[enter]" or "[name]" stays as typed.
std::string replaceHostMarkers(std::string_view reply, std::string_view name) {
  const std::vector<std::string> pieces = splitAtNameMarkers(reply);
  std::string out = pieces.front();
  for (std::size_t i = 1; i < pieces.size(); ++i) {
    out.append(name);
    out.append(pieces[i]);
  }
  return out;
}

}  // namespace vexlo::chat
