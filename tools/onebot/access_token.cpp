// Checking the token of a connection request.
#include "tools/onebot/access_token.h"

#include <algorithm>
#include <optional>
#include <string>
#include <vector>

#include "tools/onebot/ascii_case.h"

namespace vexlo::onebot {
namespace {

// The value of one hex digit in either case, or -1 for any other character, which the decoder
// takes as no escape.
int hexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Decodes %XX escapes and turns '+' into a space; a '%' without two hex digits after it is kept as
// it is. E.g. %74 becomes the byte 7*16+4 = 116.
std::string percentDecoded(std::string_view text) {
  std::string out;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '%' && i + 2 < text.size() && hexValue(text[i + 1]) >= 0 &&
        hexValue(text[i + 2]) >= 0) {
      out.push_back(static_cast<char>(hexValue(text[i + 1]) * 16 + hexValue(text[i + 2])));
      i += 2;
    } else if (text[i] == '+') {
      out.push_back(' ');
    } else {
      out.push_back(text[i]);
    }
  }
  return out;
}

// The token of an Authorization value in one of the schemes the implementations use, or nothing.
std::optional<std::string_view> authorizationToken(std::string_view authorization) {
  // The scheme word matches in any case but needs its trailing space: "Tokens3cret" matches
  // neither scheme, and "Bearer " alone yields the empty token.
  for (std::string_view scheme : {"Bearer ", "Token "}) {
    if (authorization.size() >= scheme.size() &&
        equalsIgnoringAsciiCase(authorization.substr(0, scheme.size()), scheme)) {
      return authorization.substr(scheme.size());
    }
  }
  return std::nullopt;
}

// Each value of the query parameter "access_token" of `target`, still percent-encoded.
std::vector<std::string_view> accessTokenParameters(std::string_view target) {
  std::vector<std::string_view> values;
  const std::size_t question = target.find('?');
  if (question == std::string_view::npos) return values;
  std::string_view query = target.substr(question + 1);
  // Splits the query at each '&' and keeps every pair that starts with the exact, case-sensitive
  // key, so a repeated parameter gives several values and an empty pair is skipped.
  while (!query.empty()) {
    const std::size_t amp = query.find('&');
    const std::string_view pair = query.substr(0, amp);
    constexpr std::string_view key = "access_token=";
    if (pair.starts_with(key)) values.push_back(pair.substr(key.size()));
    if (amp == std::string_view::npos) break;
    query.remove_prefix(amp + 1);
  }
  return values;
}

}  // namespace

bool sameTextInConstantTime(std::string_view offered, std::string_view expected) {
  // A length mismatch alone makes the result false, yet the loop still runs expected.size() times,
  // reading `offered` cyclically (or '\0' when it is empty) to stay in bounds. E.g. "ab" against
  // "abab": every byte matches, but the sizes differ, so false.
  unsigned difference = offered.size() == expected.size() ? 0u : 1u;
  for (std::size_t i = 0; i < expected.size(); ++i) {
    const char o = offered.empty() ? '\0' : offered[i % offered.size()];
    difference |= static_cast<unsigned char>(o ^ expected[i]);
  }
  return difference == 0;
}

// Without a '?', find gives npos and the whole target is kept.
std::string_view targetPath(std::string_view target) {
  return target.substr(0, target.find('?'));
}

bool requestCarriesToken(std::string_view authorization, std::string_view target,
                         std::string_view token) {
  // Uses |= instead of returning early, so the header and every query value are compared even
  // after a match; any one match accepts.
  bool carried = false;
  if (const std::optional<std::string_view> offered = authorizationToken(authorization)) {
    carried |= sameTextInConstantTime(*offered, token);
  }
  for (std::string_view value : accessTokenParameters(target)) {
    carried |= sameTextInConstantTime(percentDecoded(value), token);
  }
  return carried;
}

std::string offeredCredentials(std::string_view authorization, std::string_view target) {
  std::string words;
  if (!authorization.empty()) {
    // Without a blank, the scheme is the whole value and counts as not plain, so it is reported as
    // having no scheme word; "s3cr3t! x" fails on its digits and '!'.
    const std::size_t blank = authorization.find(' ');
    const std::string_view scheme = authorization.substr(0, blank);
    // A scheme word is short and plain; anything else may be the token itself and is not shown.
    const bool plain = blank != std::string_view::npos && !scheme.empty() && scheme.size() <= 16 &&
                       std::all_of(scheme.begin(), scheme.end(), [](char c) {
                         return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
                       });
    words = plain ? "an Authorization header with the scheme " + std::string(scheme)
                  : std::string("an Authorization header without a scheme word");
  }
  if (!accessTokenParameters(target).empty()) {
    words += (words.empty() ? "" : " and ") + std::string("an access_token parameter");
  }
  return words.empty() ? std::string("no token") : words;
}

}  // namespace vexlo::onebot
