// The tools ask the plugin's own guard: a write through writeProfileText into a file that only
// records what reached it.
#include "tools/bank/write_guard.h"

#include "runtime/profile_access.h"

namespace vexlo::tools {

namespace {

// Profile files that keep the one value last written and read nothing.
class RecordingFiles final : public ProfileFiles {
 public:
  ProfileRead read(std::string_view, std::string_view, std::string_view,
                   std::string_view defaultText) override {
    // Every read returns its default, so the guard sees nothing already stored.
    return {std::string(defaultText), {}};
  }
  bool writeValue(std::string_view, std::string_view, std::string_view,
                  std::string_view value) override {
    // Only the last value written is kept.
    written = std::string(value);
    return true;
  }
  std::optional<std::string> written;
};

bool guardAccepts(std::string_view section, std::string_view key, std::string_view value,
                  std::optional<std::string>* written = nullptr) {
  RecordingFiles files;
  // The file name passed is ignored by RecordingFiles; only the guard's verdict and the recorded
  // value matter.
  const bool accepted = writeProfileText(files, "bank", section, key, value);
  if (written != nullptr) *written = files.written;
  return accepted;
}

}  // namespace

std::optional<std::string> profileWriteRefusal(std::string_view section, std::string_view key,
                                               std::string_view value) {
  std::optional<std::string> written;
  if (guardAccepts(section, key, value, &written)) {
    // The value was accepted but changed (or not recorded), so the guard cut it.
    if (written && *written == value) return std::nullopt;
    return "the value holds a line break or a NUL, which a line of the bank cannot hold (the host "
           "would lose the rest, or read it as lines of its own)";
  }
  // The section is tested alone with the plain key "k" and an empty value. If even that is
  // refused, the section is the cause.
  if (!guardAccepts(section, "k", "")) {
    return "the section name cannot be written so that the host reads it back (empty, a line "
           "break, a NUL, or a lone double-byte lead byte at its end)";
  }
  // The section passed that test, so the key is what the guard refused.
  return "the key cannot be written so that the host reads it back (empty, a line break, a NUL, "
         "\"=\", a leading \"[\", or a lone double-byte lead byte at its end)";
}

}  // namespace vexlo::tools
