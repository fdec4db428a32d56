// The known differences. Each predicate looks at the inputs that reach the file of the differing
// result: the starting bytes of that file, the writes to it before that result, and the differing
// read or write itself.
#include "tests/profile_diff/known_differences.h"

#include <algorithm>
#include <optional>

#include "runtime/code_page.h"
#include "runtime/unicode_text.h"

namespace vexlo::profile_diff {

namespace {

bool isBlank(char c) { return c == ' ' || c == '\t' || c == '\x0B' || c == '\x0C' || c == '\x1A'; }
bool isLineBreak(char c) { return c == '\r' || c == '\n'; }

// What reached one file of a case up to the differing result.
struct FileInputs {
  std::optional<std::string> start;          // the bytes of its "file" statement, if any
  std::vector<const Statement*> calls;       // its writes, and the differing read or write last
  std::vector<bool> guarded;                 // for each call: through the guarded layer
  bool folderMissing = false;                // it lies in a folder no "file" statement made
};

FileInputs inputsOf(const Difference& d) {
  const auto& statements = d.testCase->statements;
  const std::string& name = statements[d.statement].file;
  const std::size_t slash = name.rfind('/');
  FileInputs in;
  in.folderMissing = slash != std::string::npos;
  bool guarded = false;
  for (std::size_t i = 0; i < statements.size() && i <= d.statement; ++i) {
    const Statement& s = statements[i];
    if (s.kind == Statement::Kind::Layer) guarded = s.guarded;
    if (s.kind == Statement::Kind::File && slash != std::string::npos &&
        s.file.compare(0, slash + 1, name, 0, slash + 1) == 0) {
      in.folderMissing = false;
    }
    if (s.file != name) continue;
    if (s.kind == Statement::Kind::File) {
      in.start = s.text;
      in.calls.clear();
      in.guarded.clear();
    } else if (s.kind == Statement::Kind::Write || (s.kind == Statement::Kind::Read && i == d.statement)) {
      // An earlier read changes nothing, so only its own inputs can explain a read.
      in.calls.push_back(&s);
      in.guarded.push_back(guarded);
    }
  }
  return in;
}

const Statement& statementOf(const Difference& d) { return d.testCase->statements[d.statement]; }

bool anyCall(const FileInputs& in, bool (*test)(const Statement&, bool guarded)) {
  for (std::size_t i = 0; i < in.calls.size(); ++i)
    if (test(*in.calls[i], in.guarded[i])) return true;
  return false;
}

// True when a lead byte 0x81-0xFE is followed by no byte or by one that cannot be a second byte.
bool holdsInvalidGbk(std::string_view text) { return !gbk::isWellFormed(text); }

enum class Mark { None, Utf8, Utf16Le, Utf16Be };

Mark markOf(const FileInputs& in) {
  if (!in.start) return Mark::None;
  const std::string_view s = *in.start;
  if (s.substr(0, 3) == "\xEF\xBB\xBF") return Mark::Utf8;
  if (s.substr(0, 2) == "\xFF\xFE") return Mark::Utf16Le;
  if (s.substr(0, 2) == "\xFE\xFF") return Mark::Utf16Be;
  return Mark::None;
}

// The characters of a file with a byte-order mark, as UTF-8; `wellFormed` is false when a byte or
// a UTF-16 unit formed no character (a last odd byte of UTF-16 is left out: see oddUtf16).
std::string markedText(const FileInputs& in, bool& wellFormed) {
  std::string_view s = *in.start;
  if (markOf(in) == Mark::Utf16Le || markOf(in) == Mark::Utf16Be) s = s.substr(0, s.size() & ~std::size_t{1});
  switch (markOf(in)) {
    case Mark::Utf8:
      wellFormed = unicode::isValidUtf8(s.substr(3));
      return std::string(s.substr(3));
    case Mark::Utf16Le:
      return unicode::utf16BytesToUtf8(s.substr(2), unicode::ByteOrder::LittleEndian, &wellFormed);
    case Mark::Utf16Be:
      return unicode::utf16BytesToUtf8(s.substr(2), unicode::ByteOrder::BigEndian, &wellFormed);
    case Mark::None:
      break;
  }
  wellFormed = true;
  return std::string();
}

// The starting text of the file: its bytes, or the characters (as UTF-8) of a file with a
// byte-order mark, where the syntax's ASCII bytes stand as they are.
std::string startText(const FileInputs& in) {
  if (!in.start) return std::string();
  if (markOf(in) == Mark::None) return *in.start;
  bool wellFormed = true;
  return markedText(in, wellFormed);
}

// The texts of a call that reach the file or the lookup (a write's value as the guard cuts it).
// The guarded layer ends names at a NUL and cuts a written value at its first CR, LF or NUL.
std::vector<std::string_view> textsOf(const Statement& s, bool guarded) {
  std::string_view section = s.section, key = s.key, value = s.text;
  if (guarded) {
    section = section.substr(0, section.find('\0'));
    key = key.substr(0, key.find('\0'));
    if (s.kind == Statement::Kind::Write) value = value.substr(0, value.find_first_of(std::string_view("\r\n\0", 3)));
  }
  return {section, key, value};
}

// The run of blanks, CR and LF at one end of a name holds a CR or LF.
bool lineBreakAtEnd(std::string_view name) {
  std::size_t i = 0;
  while (i < name.size() && (isBlank(name[i]) || isLineBreak(name[i]))) {
    if (isLineBreak(name[i++])) return true;
  }
  std::size_t j = name.size();
  while (j > i && (isBlank(name[j - 1]) || isLineBreak(name[j - 1]))) {
    if (isLineBreak(name[--j])) return true;
  }
  return false;
}

// A write's value as the engine stores it: up to its first NUL.
std::string_view storedValue(const Statement& s, bool guarded) {
  std::string_view value = textsOf(s, guarded)[2];
  return value.substr(0, value.find('\0'));
}

bool isWriteOnlyCompare(const Difference& d, const FileInputs& in) {
  return statementOf(d).kind == Statement::Kind::Compare && !in.start;
}

// ---- The deliberate differences ----

// Wine turns a lead byte without a valid second byte into "?" and takes the next byte with it
// (even a line break, which glues two lines); the engine keeps such bytes as they are, so no value
// a user wrote is changed or lost.
bool invalidGbk(const Difference& d) {
  const FileInputs in = inputsOf(d);
  if (in.start && markOf(in) == Mark::None && holdsInvalidGbk(*in.start)) return true;
  return anyCall(in, [](const Statement& s, bool guarded) {
    const auto texts = textsOf(s, guarded);
    return std::any_of(texts.begin(), texts.end(), holdsInvalidGbk) ||
           (s.kind == Statement::Kind::Read && holdsInvalidGbk(s.text));
  });
}

// When the 10240-byte buffer cuts a double-byte character, Wine counts its first byte but leaves
// it unwritten; the engine ends the value at the last whole character.
bool cutInsideCharacter(const Difference& d) {
  return statementOf(d).kind == Statement::Kind::Read && d.windows.size() == 10239 &&
         d.windows.back() == '\0' && d.native == d.windows.substr(0, 10238);
}

// Wine writes the whole file again at every change, normalising every line (Windows edits the
// file in place); the engine keeps the bytes outside the changed line. A file built only by writes
// still comes out the same, unless a write left trailing blanks on a section or key name (the next
// change of the file trims them on Wine), or a raw write put a line break into the file or a key
// that reads as a header ("[x]=1" becomes "[x]").
bool rewriteNormalises(const Difference& d) {
  const FileInputs in = inputsOf(d);
  if (!isWriteOnlyCompare(d, in)) return false;
  return anyCall(in, [](const Statement& s, bool guarded) {
    if (s.kind != Statement::Kind::Write) return false;
    const auto texts = textsOf(s, guarded);
    if ((!texts[0].empty() && isBlank(texts[0].back())) || (!texts[1].empty() && isBlank(texts[1].back()))) {
      return true;
    }
    if (guarded) return false;
    if (std::any_of(texts.begin(), texts.end(), [](std::string_view t) {
          return t.find_first_of("\r\n") != std::string_view::npos;
        })) {
      return true;
    }
    const std::size_t first = s.key.find_first_not_of(" \t\x0B\x0C\x1A");
    return first != std::string::npos && s.key[first] == '[' && s.key.find(']') != std::string::npos;
  });
}

// A UTF-16 file of an odd number of bytes: Windows reads the stray last byte as a unit whose other
// byte it takes from whatever memory follows its buffer (0x00, 0x0D and 0xEE seen), so what reads
// and writes give there changes from run to run; the engine makes that byte 0x00.
bool strayUtf16Byte(const Difference& d) {
  const FileInputs in = inputsOf(d);
  return (markOf(in) == Mark::Utf16Le || markOf(in) == Mark::Utf16Be) && in.start->size() % 2 != 0;
}

// Wine writes the section named "" without its header line, so after Wine's first change of a
// file, the entries under a "[]" header (never reachable before) belong to the section above it.
// Windows edits in place and keeps the header, as the engine does.
bool emptyHeaderMergedByRewrite(const Difference& d) {
  const FileInputs in = inputsOf(d);
  if (!in.start) return false;
  const bool changed = anyCall(in, [](const Statement& s, bool) { return s.kind == Statement::Kind::Write; });
  if (!changed) return false;
  const std::string bytes = startText(in);
  std::size_t start = 0;
  while (start < bytes.size()) {
    const std::size_t end = std::min(bytes.find_first_of("\r\n", start), bytes.size());
    const std::string_view line = std::string_view(bytes).substr(start, end - start);
    const std::size_t first = line.find_first_not_of(" \t\x0B\x0C\x1A");
    if (first != std::string_view::npos && line[first] == '[') {
      const std::size_t next = line.find_first_not_of(" \t\x0B\x0C\x1A", first + 1);
      if (next != std::string_view::npos && line[next] == ']') return true;
    }
    start = end + 1;
  }
  return false;
}

// A raw write of a section or key name with CR or LF at an end: Wine writes the line break into
// the file (the name is split over two lines); the engine drops it with the blanks there. The
// guarded layer refuses such names, so the plugin never writes one.
bool nameLineBreaks(const Difference& d) {
  return anyCall(inputsOf(d), [](const Statement& s, bool guarded) {
    if (s.kind != Statement::Kind::Write || guarded) return false;
    const auto texts = textsOf(s, guarded);
    return lineBreakAtEnd(texts[0]) || lineBreakAtEnd(texts[1]);
  });
}

// A value written with trailing blanks: Wine stores them until its next rewrite of the file trims
// them; the engine never stores them. Reads give the same value either way.
bool valueTrailingBlanks(const Difference& d) {
  const FileInputs in = inputsOf(d);
  if (!isWriteOnlyCompare(d, in)) return false;
  return anyCall(in, [](const Statement& s, bool guarded) {
    const std::string_view value = storedValue(s, guarded);
    return s.kind == Statement::Kind::Write && !value.empty() && isBlank(value.back());
  });
}

}  // namespace

std::string_view statusName(KnownDifference::Status status) {
  switch (status) {
    case KnownDifference::Status::Deliberate: return "deliberate";
    case KnownDifference::Status::PendingEngineFix: return "pending engine fix";
    case KnownDifference::Status::Undecided: return "undecided";
  }
  return "";
}

const std::vector<KnownDifference>& knownDifferences() {
  using S = KnownDifference::Status;
  // The reason for each entry is the comment on its predicate above.
  static const std::vector<KnownDifference> list = {
      {"invalid-gbk", S::Deliberate, invalidGbk},
      {"cut-inside-character", S::Deliberate, cutInsideCharacter},
      {"rewrite-normalises", S::Deliberate, rewriteNormalises},
      {"empty-header-merged-by-rewrite", S::Deliberate, emptyHeaderMergedByRewrite},
      {"raw-name-line-breaks", S::Deliberate, nameLineBreaks},
      {"stray-utf16-byte", S::Deliberate, strayUtf16Byte},
      {"written-trailing-blanks", S::Deliberate, valueTrailingBlanks},
  };
  return list;
}

const KnownDifference* explain(const Difference& d) {
  for (const KnownDifference& k : knownDifferences())
    if (k.matches(d)) return &k;
  return nullptr;
}

}  // namespace vexlo::profile_diff
