// Reading case files and printing bytes in their escape syntax.
#include "tests/profile_diff/case_file.h"

#include <cctype>
#include <charconv>
#include <cstdio>

#include "runtime/code_page.h"
#include "tests/common/escaped_text.h"

namespace vexlo::profile_diff {

namespace {

// Decodes the body of a quoted text from `pos`, up to its end or, inside a repetition, up to the
// closing \}. Returns nothing with `error` set on a bad escape or text that has no GBK form.
std::optional<std::string> decode(std::string_view body, std::size_t& pos, bool inRepeat,
                                  std::string& error) {
  std::string out;
  std::string plain;  // a run of UTF-8 text, converted as a whole
  // Collects plain text and converts it to GBK in one piece before any escape is handled, so a
  // multi-byte character is never split and a \xNN byte never enters the conversion.
  auto flushPlain = [&]() -> bool {
    if (plain.empty()) return true;
    const auto gbk = utf8ToGbk(plain);
    if (!gbk) {
      error = "text without a GBK form: " + plain;
      return false;
    }
    out += *gbk;
    plain.clear();
    return true;
  };
  while (pos < body.size()) {
    const char c = body[pos];
    if (c != '\\') {
      plain += c;
      ++pos;
      continue;
    }
    // Flushing first keeps the converted text ahead of the escaped bytes, in the order they appear
    // in the body.
    if (!flushPlain()) return std::nullopt;
    // Guarantees there is a character after the backslash, so reading body[pos] below stays in
    // range.
    if (pos + 1 >= body.size()) {
      error = "a lone backslash at the end";
      return std::nullopt;
    }
    ++pos;  // the backslash
    // The shared escapes either yield one byte or report a bad \x. Any other kind is read below as
    // the escape letter at pos.
    const test_text::CommonEscape common = test_text::readCommonEscape(body, pos);
    if (common.kind == test_text::CommonEscape::Kind::Byte) {
      out += common.byte;
      continue;
    }
    if (common.kind == test_text::CommonEscape::Kind::BadHex) {
      error = "\\x needs two hex digits";
      return std::nullopt;
    }
    const char e = body[pos++];
    switch (e) {
      case '"': out += '"'; break;
      case '{': {
        // The count is the digits between pos and the next "*". With no "*", from_chars gets an
        // empty range and the check below refuses it.
        const std::size_t star = body.find('*', pos);
        int count = 0;
        const auto [end, ec] =
            std::from_chars(body.data() + pos, body.data() + (star == std::string_view::npos ? pos : star), count);
        // end must land exactly on the "*", so "\{3x*" fails. count < 0 refuses "-1", which
        // from_chars accepts for an int. A count of 0 is allowed: "x\{0*y\}z" gives "xz".
        if (star == std::string_view::npos || ec != std::errc() || end != body.data() + star ||
            count < 0) {
          error = "\\{ needs a count and \"*\"";
          return std::nullopt;
        }
        pos = star + 1;
        // The recursive call decodes the unit up to its \} and leaves pos past it, so repetitions
        // can nest. For "\{3*ab\}" the unit is "ab", appended three times as "ababab".
        const auto unit = decode(body, pos, true, error);
        if (!unit) return std::nullopt;
        for (int i = 0; i < count; ++i) out += *unit;
        break;
      }
      // Only a recursive call may meet \}; it returns the unit decoded so far.
      case '}':
        if (!inRepeat) {
          error = "\\} without \\{";
          return std::nullopt;
        }
        return out;
      default:
        error = std::string("unknown escape \\") + e;
        return std::nullopt;
    }
  }
  // Text left after the last escape is converted here. Reaching the end of the body inside a
  // repetition means its \} is missing.
  if (!flushPlain()) return std::nullopt;
  if (inRepeat) {
    error = "\\{ without \\}";
    return std::nullopt;
  }
  return out;
}

// quoted tells a decoded quoted text from a bare word, so a statement can refuse a quoted word
// where it wants a keyword or a file name.
struct Token {
  std::string text;
  bool quoted = false;
};

// Splits a statement line into bare words and decoded quoted texts.
std::optional<std::vector<Token>> tokenize(std::string_view line, std::string& error) {
  std::vector<Token> tokens;
  std::size_t i = 0;
  while (i < line.size()) {
    if (line[i] == ' ' || line[i] == '\t' || line[i] == '\r') {
      ++i;
      continue;
    }
    if (line[i] == '"') {
      std::size_t j = i + 1;
      while (j < line.size() && line[j] != '"') j += line[j] == '\\' ? 2 : 1;
      if (j >= line.size()) {
        error = "a quoted text without its closing quote";
        return std::nullopt;
      }
      std::size_t pos = 0;
      const auto text = decode(line.substr(i + 1, j - i - 1), pos, false, error);
      if (!text) return std::nullopt;
      tokens.push_back({*text, true});
      i = j + 1;
    } else {
      std::size_t j = i;
      while (j < line.size() && line[j] != ' ' && line[j] != '\t' && line[j] != '\r' && line[j] != '"') ++j;
      tokens.push_back({std::string(line.substr(i, j - i)), false});
      i = j;
    }
  }
  return tokens;
}

// Refuses an empty name, a leading "/", and any "..", even inside a name such as a..b. Every
// character must be a letter, a digit, "-", "_" or ".", plus "/" when allowSlash is set.
bool validName(const std::string& name, bool allowSlash) {
  if (name.empty() || name.front() == '/' || name.find("..") != std::string::npos) return false;
  for (char c : name) {
    const bool ok = std::isalnum(static_cast<unsigned char>(c)) || c == '-' || c == '_' || c == '.' ||
                    (allowSlash && c == '/');
    if (!ok) return false;
  }
  return true;
}

}  // namespace

std::optional<std::vector<Case>> parseCaseFile(std::string_view text, std::string& error) {
  std::vector<Case> cases;
  int lineNumber = 0;
  std::size_t start = 0;
  // Using <= reads a last line that has no newline. A text ending in "\n" yields one final empty
  // line, which is skipped as blank.
  while (start <= text.size()) {
    std::size_t end = text.find('\n', start);
    if (end == std::string_view::npos) end = text.size();
    const std::string_view line = text.substr(start, end - start);
    start = end + 1;
    ++lineNumber;
    // Every error is prefixed with the current line number, counting blank and comment lines.
    const auto fail = [&](const std::string& what) {
      error = "line " + std::to_string(lineNumber) + ": " + what;
      return std::nullopt;
    };
    const std::size_t first = line.find_first_not_of(" \t\r");
    // Past this check the line has a non-blank character, so a successful tokenize gives at least
    // one token and t[0] exists.
    if (first == std::string_view::npos || line[first] == '#') continue;
    std::string tokenError;
    const auto tokens = tokenize(line, tokenError);
    if (!tokens) return fail(tokenError);
    const std::vector<Token>& t = *tokens;
    const std::string& verb = t[0].text;
    auto quotedFrom = [&](std::size_t from) {
      for (std::size_t i = from; i < t.size(); ++i)
        if (!t[i].quoted) return false;
      return true;
    };
    if (verb == "case") {
      if (t.size() != 2 || !validName(t[1].text, false)) return fail("case needs one name");
      cases.push_back({t[1].text, {}});
      continue;
    }
    // Every statement other than case is added to the latest case, so one must already exist.
    if (cases.empty()) return fail("a statement before the first case");
    if (verb == "layer") {
      if (t.size() != 2 || t[1].quoted || (t[1].text != "raw" && t[1].text != "guarded")) {
        return fail("layer needs raw or guarded");
      }
      Statement s;
      s.kind = Statement::Kind::Layer;
      s.line = lineNumber;
      s.guarded = t[1].text == "guarded";
      cases.back().statements.push_back(std::move(s));
      continue;
    }
    // The file name is checked before the verb, so an unknown verb with a missing or bad name
    // reports the missing name.
    if (t.size() < 2 || t[1].quoted || !validName(t[1].text, true)) return fail("a file name is missing");
    Statement s;
    s.line = lineNumber;
    s.file = t[1].text;
    // Token counts include the verb: file takes 3, read 4 or 5, write 5, compare 2. Every token
    // from the third on must be quoted.
    if (verb == "file" && t.size() == 3 && quotedFrom(2)) {
      s.kind = Statement::Kind::File;
      s.text = t[2].text;
    } else if (verb == "read" && (t.size() == 4 || t.size() == 5) && quotedFrom(2)) {
      s.kind = Statement::Kind::Read;
      s.section = t[2].text;
      s.key = t[3].text;
      s.hasDefault = t.size() == 5;
      if (s.hasDefault) s.text = t[4].text;
    } else if (verb == "write" && t.size() == 5 && quotedFrom(2)) {
      s.kind = Statement::Kind::Write;
      s.section = t[2].text;
      s.key = t[3].text;
      s.text = t[4].text;
    } else if (verb == "compare" && t.size() == 2) {
      s.kind = Statement::Kind::Compare;
    } else {
      return fail("not a statement: " + std::string(line));
    }
    cases.back().statements.push_back(std::move(s));
  }
  return cases;
}

// The decode error text is dropped; only success or failure is reported.
std::optional<std::string> unquoteBytes(std::string_view quoted) {
  if (quoted.size() < 2 || quoted.front() != '"' || quoted.back() != '"') return std::nullopt;
  std::string error;
  std::size_t pos = 0;
  return decode(quoted.substr(1, quoted.size() - 2), pos, false, error);
}

std::string quoteBytes(std::string_view bytes) {
  std::string out = "\"";
  // Named escapes come first, printable ASCII stays as it is, and every other byte becomes
  // uppercase \xNN. No CR or LF is ever written out, so the result fits on one statement line.
  auto escapeOne = [&out](unsigned char b) {
    switch (b) {
      case '\\': out += "\\\\"; return;
      case '"': out += "\\\""; return;
      case '\r': out += "\\r"; return;
      case '\n': out += "\\n"; return;
      case '\t': out += "\\t"; return;
      default: break;
    }
    if (b >= 0x20 && b < 0x7F) {
      out += static_cast<char>(b);
    } else {
      char hex[5];
      std::snprintf(hex, sizeof hex, "\\x%02X", b);
      out += hex;
    }
  };
  constexpr std::size_t kFoldFrom = 32;  // bytes in a run before it is folded
  std::size_t i = 0;
  while (i < bytes.size()) {
    bool folded = false;
    // Tries a run of one byte and then of one byte pair. A run is folded once it covers at least
    // kFoldFrom bytes: 40 "x" gives \{40*x\}, 31 "z" stays as plain bytes, and "ab" repeated 16
    // times gives \{16*ab\}.
    for (std::size_t unit = 1; unit <= 2 && !folded; ++unit) {
      if (i + unit > bytes.size()) break;
      const std::string_view piece = bytes.substr(i, unit);
      std::size_t count = 1;
      while (bytes.substr(i + count * unit, unit) == piece) ++count;
      if (count * unit >= kFoldFrom) {
        out += "\\{" + std::to_string(count) + "*";
        for (char c : piece) escapeOne(static_cast<unsigned char>(c));
        out += "\\}";
        i += count * unit;
        folded = true;
      }
    }
    // A byte that starts no foldable run is printed alone.
    if (!folded) escapeOne(static_cast<unsigned char>(bytes[i++]));
  }
  return out + "\"";
}

}  // namespace vexlo::profile_diff
