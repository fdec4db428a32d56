// The best fits of code page 936: the GBK character Windows puts for a Unicode character that the
// code page cannot hold exactly, when it converts without refusing (as the profile functions read
// files with a byte-order mark). Pure functions; safe from any thread.
#pragma once

#include <string>

namespace vexlo {

// Returns the GBK bytes (one or two) Windows puts for `c`, or the empty text when it puts "?"
// instead. Only for characters without an exact GBK form.
std::string gbkBestFit(char32_t c);

}  // namespace vexlo
