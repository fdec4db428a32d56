// The plugin's write guard for the tools: a bank entry goes into a file only when the guard every
// profile write of the plugin passes (profile_access.h) would store it unchanged.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace vexlo::tools {

// Returns why `key`=`value` in `section` (GBK) cannot be written as it is (one UTF-8 sentence),
// or nothing when the plugin's guard lets it through unchanged: a section or key it refuses (a
// line break or NUL, empty, ending in a lone GBK lead byte, a key holding "=" or starting with
// "["), or a value it would cut (a line break or NUL in it).
std::optional<std::string> profileWriteRefusal(std::string_view section, std::string_view key,
                                               std::string_view value);

}  // namespace vexlo::tools
