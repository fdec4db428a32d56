// Comparing protocol words (header values, scheme words) without regard to ASCII case.
#pragma once

#include <string_view>

namespace vexlo::onebot {

// Whether `a` and `b` are the same text but for the case of ASCII letters.
inline bool equalsIgnoringAsciiCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  const auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c; };
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (lower(a[i]) != lower(b[i])) return false;
  }
  return true;
}

}  // namespace vexlo::onebot
