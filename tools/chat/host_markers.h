// The host's reading of the markers in the plugin's replies: a host shows "[name]" as the sender
// (the terminal host: the display name; the OneBot bridge: a name or a mention) and "[enter]" as a
// line break.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace vexlo::chat {

// Returns `reply` (GBK) with every "[name]" replaced by `name` (GBK) and every "[enter]" by CR LF,
// in one pass, so a name that itself holds a marker is left as it is. A double-byte character is
// never taken apart: a GBK trail byte equal to "[" does not start a marker.
std::string replaceHostMarkers(std::string_view reply, std::string_view name);

// Returns the pieces of `reply` (GBK) between its "[name]" markers, each with "[enter]" turned
// into CR LF: one piece more than there are markers, empty pieces included. Markers are found as
// replaceHostMarkers finds them.
std::vector<std::string> splitAtNameMarkers(std::string_view reply);

}  // namespace vexlo::chat
