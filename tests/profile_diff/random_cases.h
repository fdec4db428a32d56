// Random cases for the profile differential test: from a seed, the text of a case file (the syntax
// of case_file.h) whose cases mix hand-made starting files with reads and writes.
//
// Starting files hold GBK characters whose second byte is "[", "\", "]" or "|", blanks, quotes,
// comment lines, odd headers, repeated sections and keys in other letter cases, every kind of line
// end (a lone CR too), byte-order marks (UTF-8, UTF-16LE, UTF-16BE) and values near the 10239-byte
// read limit. Reads come with and without a default; writes make new files, new sections and new
// keys, replace values, write the same value again and write empty values. A case runs through the
// platform's raw profile functions or through the plugin's guarded layer. Only files built by writes
// alone are compared byte for byte.
//
// The same seed and count give the same text on every run of the same build.
#pragma once

#include <cstdint>
#include <string>

namespace vexlo::profile_diff {

// Returns `count` random cases named "r<seed>-<n>", as one case file.
std::string randomCases(std::uint64_t seed, int count);

}  // namespace vexlo::profile_diff
