// Random cases: a small model of what each file of a case holds (its sections and keys), so that
// most reads and writes meet entries that exist, in other spellings, and the rest miss.
#include "tests/profile_diff/random_cases.h"

#include <algorithm>
#include <cctype>
#include <optional>
#include <random>
#include <string_view>
#include <vector>

#include "runtime/code_page.h"
#include "runtime/unicode_text.h"
#include "tests/profile_diff/case_file.h"

namespace vexlo::profile_diff {

namespace {

// Texts below are GBK bytes (this file is compiled with the GBK execution character set). 乕 乗 乚
// 亅 have "[", "\", "]" and "|" as their second byte, 乤 has "A".
const std::vector<std::string> kSections = {"s",  "sec", "Sec2", "a b", "用户积分", "群答案", "问题内容1",
                                            "乚", "u乚", "乗亅", "乕x", "s乤", "x]y", "10001"};
const std::vector<std::string> kKeys = {"k",  "key1", "K2", "a b", "10001", "123456", "题目", "乕",
                                        "k乚", "乗",  "亅|", "k乤", ";c", "#h",    "1"};
const std::vector<std::string> kValues = {
    "v",   "1",   "100",  "中文",  "题目|答案", "乗亅乚乕", "a b",   "x=y",   ";v",
    "#v",  "\"q\"", "'q'", "\" q \"", "\"",       "'",        "\"a\"b\"", "`v`", "问题答案"};
const std::vector<std::string> kDefaults = {"DEF",   "  DEF  ", "DEF\t", "\"DEF\"", "'d'", "\"DEF",
                                            "问题答案", "",       "DEF ",  "\t",     "d"};
const char* const kBlanks[] = {" ", "\t", "\x0B", "\x0C", "\x1A"};

class Random {
 public:
  explicit Random(std::uint64_t seed) : engine_(seed) {}
  std::size_t below(std::size_t n) { return n == 0 ? 0 : static_cast<std::size_t>(engine_() % n); }
  bool percent(unsigned p) { return below(100) < p; }
  template <class T>
  const T& pick(const std::vector<T>& from) {
    return from[below(from.size())];
  }

 private:
  std::mt19937_64 engine_;  // the same sequence on every platform
};

bool isBlank(char c) { return c == ' ' || c == '\t' || c == '\x0B' || c == '\x0C' || c == '\x1A'; }

// True when the raw profile functions may be given this name: Windows crashes on a name that is
// empty once trimmed, and a NUL would end the text early on one side only.
bool rawSafe(std::string_view name) {
  if (name.find('\0') != std::string_view::npos) return false;
  return std::any_of(name.begin(), name.end(),
                     [](char c) { return !isBlank(c) && c != '\r' && c != '\n'; });
}

struct Entry {
  std::string section;
  std::string key;
  std::string value;
};

// What the generator knows of one file of a case.
struct FileModel {
  std::string name;
  bool exists = false;
  bool handMade = false;
  std::vector<std::string> sections;
  std::vector<Entry> entries;

  void put(const std::string& section, const std::string& key, const std::string& value) {
    // The nameless part before the first header is never named in a call.
    if (!section.empty() && std::find(sections.begin(), sections.end(), section) == sections.end()) {
      sections.push_back(section);
    }
    for (Entry& e : entries) {
      if (e.section == section && e.key == key) {
        e.value = value;
        return;
      }
    }
    entries.push_back({section, key, value});
  }
};

class Generator {
 public:
  Generator(std::uint64_t seed, std::string& out) : random_(seed), out_(out) {}

  void generateCase(const std::string& name) {
    out_ += "case " + name + "\n";
    guarded_ = random_.percent(40);
    if (guarded_) out_ += "layer guarded\n";
    std::vector<FileModel> files(2);
    files[0].name = "a.ini";
    files[1].name = random_.percent(20) ? "sub/w.ini" : "w.ini";
    if (random_.percent(75)) handMade(files[0]);
    if (random_.percent(15)) handMade(files[1]);
    FileModel missing;
    missing.name = "nodir/m.ini";
    const std::size_t steps = 3 + random_.below(12);
    for (std::size_t i = 0; i < steps; ++i) {
      if (random_.percent(8)) {
        guarded_ = !guarded_;
        out_ += guarded_ ? "layer guarded\n" : "layer raw\n";
      }
      FileModel& file = random_.percent(4) ? missing : files[random_.percent(70) ? 0 : 1];
      if (random_.percent(55)) {
        read(file);
      } else {
        write(file);
      }
    }
    for (const FileModel* f : {&files[0], &files[1], &missing}) {
      if (!f->handMade && (f->exists || f == &missing)) out_ += "compare " + f->name + "\n";
    }
  }

 private:
  std::string blanks() {
    std::string out;
    for (std::size_t n = 1 + random_.below(3); n > 0; --n) out += kBlanks[random_.below(5)];
    return out;
  }

  // Another spelling of a name that the profile functions take for the same one (letter case,
  // blanks around it), now and then one they may not (line breaks, control bytes, a NUL).
  // Written names get trailing blanks rarely: after them Wine's next change of the file differs
  // from the engine's bytes (a known difference), which would leave most written files unchecked.
  std::string variant(const std::string& name, bool written = false) {
    std::string out = name;
    if (random_.percent(30)) {
      for (char& c : out) {
        if (std::isalpha(static_cast<unsigned char>(c)) && random_.percent(50)) c ^= 0x20;
      }
    }
    if (random_.percent(15)) out = blanks() + out;
    if (random_.percent(written ? 2 : 15)) out += blanks();
    if (random_.percent(1)) out += random_.percent(50) ? "\r" : "\n";
    if (random_.percent(1)) out = (random_.percent(50) ? "\r\n" : "\n") + out;
    if (guarded_) {
      if (random_.percent(5)) out = std::string(1, static_cast<char>(1 + random_.below(31))) + out;
      if (random_.percent(3)) out += std::string("\0junk", 5);
      if (random_.percent(2)) out = random_.percent(50) ? "" : blanks();
    }
    return guarded_ || rawSafe(out) ? out : name;
  }

  // A value to write or to put in a file.
  std::string value() {
    switch (random_.below(12)) {
      case 0:
        return blanks() + random_.pick(kValues) + blanks();
      case 1:
        return "";
      case 2:
        return longValue();
      case 3: {  // bytes the code page treats specially
        const std::string odd[] = {"\x80", "\xFF", "a\xA0" "b", "\xFE\xFE", "\x01v", "\xA1\xA1v\xA1\xA1"};
        return random_.pick(kValues) + odd[random_.below(6)];
      }
      case 4:
        if (random_.percent(25)) {  // a lead byte without a valid second byte
          const std::string bad[] = {"ab\xB1", "a\xB1 b", "\x81\x7F", "\xB1" "="};
          return bad[random_.below(4)];
        }
        return random_.pick(kValues) + random_.pick(kValues);
      default:
        return random_.pick(kValues);
    }
  }

  // A value of about 10239 bytes: plain, with a double-byte character near the cut, or quoted.
  std::string longValue() {
    const std::size_t n = 10228 + random_.below(16);
    switch (random_.below(4)) {
      case 0:
        return std::string(n, 'x');
      case 1:
        return std::string(n, 'x') + "中";
      case 2:
        return "\"" + std::string(n, 'x') + "\"";
      default: {
        std::string pairs = random_.percent(50) ? "x" : "";
        while (pairs.size() < n) pairs += "乗";
        return pairs;
      }
    }
  }

  std::string lineEnd(int mode) {
    const char* const ends[] = {"\r\n", "\n", "\r", "\r\r\n", "\n\r"};
    if (mode < 3) return ends[mode];
    return ends[random_.below(random_.percent(80) ? 3 : 5)];
  }

  // A section of the file, or a new name now and then.
  std::string sectionFor(FileModel& file) {
    if (!file.sections.empty() && random_.percent(75)) return random_.pick(file.sections);
    return random_.pick(kSections);
  }

  std::string keyFor(FileModel& file, const std::string& section) {
    std::vector<std::string> keys;
    for (const Entry& e : file.entries)
      if (e.section == section) keys.push_back(e.key);
    if (!keys.empty() && random_.percent(75)) return random_.pick(keys);
    return random_.pick(kKeys);
  }

  void handMade(FileModel& file) {
    file.handMade = true;
    file.exists = true;
    const int mode = static_cast<int>(random_.below(4));
    std::vector<std::string> lines;
    auto entryLine = [&](const std::string& section, const std::string& key) {
      const std::string v = value();
      switch (random_.below(14)) {
        case 0: lines.push_back(blanks() + key + blanks() + "=" + blanks() + v + blanks()); break;
        case 1: lines.push_back(key + "=\"" + v + "\""); break;
        case 2: lines.push_back(key + "="); break;
        case 3: lines.push_back(key); break;
        case 4: lines.push_back(";" + key + "=" + v); break;
        case 5: lines.push_back("#" + key + "=" + v); break;
        case 6: lines.push_back("=" + v); break;
        case 7: lines.push_back(key + "=" + v + std::string("\0junk", 5)); break;
        case 8: lines.push_back(key + "=" + v + " ;comment"); break;
        default: lines.push_back(key + "=" + v); break;
      }
      file.put(section, key, v);
    };
    if (random_.percent(25)) entryLine("", random_.pick(kKeys));
    const std::size_t sections = 1 + random_.below(4);
    for (std::size_t i = 0; i < sections; ++i) {
      // A repeated section, in another letter case now and then.
      std::string name = !file.sections.empty() && random_.percent(25) ? random_.pick(file.sections)
                                                                        : random_.pick(kSections);
      std::string spelled = name;
      if (random_.percent(30)) {
        for (char& c : spelled)
          if (std::isalpha(static_cast<unsigned char>(c))) c ^= 0x20;
      }
      switch (random_.below(14)) {
        case 0: lines.push_back("  [ " + spelled + " ]  "); break;
        case 1: lines.push_back("[" + spelled + "] junk"); break;
        case 2: lines.push_back("[" + spelled + "];c"); break;
        case 3: lines.push_back("[" + spelled + "]]"); break;
        case 4: lines.push_back("[[" + spelled + "]"); break;
        case 5: lines.push_back("[" + spelled); break;
        case 6: lines.push_back("[]"); break;
        case 7: lines.push_back(";[" + spelled + "]"); break;
        default: lines.push_back("[" + spelled + "]"); break;
      }
      if (std::find(file.sections.begin(), file.sections.end(), name) == file.sections.end()) {
        file.sections.push_back(name);
      }
      for (std::size_t n = random_.below(6); n > 0; --n) {
        if (random_.percent(10)) lines.push_back(random_.percent(50) ? "" : blanks());
        if (random_.percent(8)) lines.push_back("; " + random_.pick(kValues));
        std::string key = keyFor(file, name);
        if (random_.percent(20)) {
          for (char& c : key)
            if (std::isalpha(static_cast<unsigned char>(c))) c ^= 0x20;
        }
        entryLine(name, key);
      }
    }
    std::string bytes;
    for (std::size_t i = 0; i < lines.size(); ++i) {
      bytes += lines[i];
      if (i + 1 < lines.size() || random_.percent(80)) bytes += lineEnd(mode);
    }
    if (random_.percent(15)) bytes = withByteOrderMark(bytes);
    out_ += "file " + file.name + " " + quoteBytes(bytes) + "\n";
  }

  // The file in UTF-8, UTF-16LE or UTF-16BE with its byte-order mark; now and then with what no
  // GBK text can hold (a character beyond U+FFFF, a character GBK lacks, invalid UTF-8, an odd
  // number of bytes in UTF-16).
  std::string withByteOrderMark(const std::string& gbkBytes) {
    std::optional<std::string> utf8 = gbkToUtf8(gbkBytes);
    if (!utf8) return gbkBytes;
    const std::size_t at = utf8->rfind('=') == std::string::npos ? utf8->size() : utf8->rfind('=') + 1;
    switch (random_.below(10)) {
      case 0: utf8->insert(at, "\xF0\x9F\x98\x80"); break;                  // U+1F600
      case 1: utf8->insert(utf8->rfind('\n') == std::string::npos ? 0 : utf8->rfind('\n') + 1,
                           "\xEA\xB0\x80=1\r\n"); break;                     // U+AC00 as a key
      default: break;
    }
    switch (random_.below(3)) {
      case 0: {
        if (random_.percent(10)) utf8->insert(at, "\xC0");
        return "\xEF\xBB\xBF" + *utf8;
      }
      default: {
        const auto order = random_.percent(50) ? unicode::ByteOrder::LittleEndian
                                               : unicode::ByteOrder::BigEndian;
        std::string bytes = order == unicode::ByteOrder::LittleEndian ? "\xFF\xFE" : "\xFE\xFF";
        bytes += unicode::utf8ToUtf16Bytes(*utf8, order);
        if (random_.percent(10)) bytes += 'x';
        return bytes;
      }
    }
  }

  void read(FileModel& file) {
    const std::string section = sectionFor(file);
    const std::string key = keyFor(file, section);
    out_ += "read " + file.name + " " + quoteBytes(variant(section)) + " " + quoteBytes(variant(key));
    if (random_.percent(50)) {
      std::string def = random_.percent(90) ? random_.pick(kDefaults) : value();
      if (random_.percent(3)) def = std::string(1 + random_.below(3), ' ');
      if (!guarded_ && def.find('\0') != std::string::npos) def = "DEF";
      out_ += " " + quoteBytes(def);
    }
    out_ += "\n";
  }

  void write(FileModel& file) {
    std::string section, key, text;
    const bool fresh = !file.exists;
    std::size_t layout = fresh ? 0 : random_.below(6);
    if ((layout == 2 || layout == 3) && file.entries.empty()) layout = 1;
    switch (layout) {
      case 0:  // a new section (or the first one of a new file)
        section = random_.pick(kSections);
        key = random_.pick(kKeys);
        text = value();
        break;
      case 1:  // a new key, most likely in an existing section
        section = sectionFor(file);
        key = random_.pick(kKeys);
        text = value();
        break;
      case 2: case 3: {  // an existing entry: a new value or the same one
        const Entry& e = random_.pick(file.entries);
        section = e.section;
        key = e.key;
        text = random_.percent(40) ? e.value : value();
        break;
      }
      case 4:  // an empty value
        section = sectionFor(file);
        key = keyFor(file, section);
        break;
      default:  // odd texts: line breaks, a key that reads as another entry
        section = sectionFor(file);
        key = random_.percent(30) ? (random_.percent(50) ? "a=b" : "[x]") : keyFor(file, section);
        text = value();
        if (random_.percent(50)) {
          text.insert(random_.below(text.size() + 1), random_.percent(50) ? "\n" : "\r");
        } else if (guarded_) {
          text.insert(random_.below(text.size() + 1), std::string(1, '\0'));
        }
        break;
    }
    // The raw functions take a value up to a NUL on Windows only (a value may come from a guarded
    // write before).
    if (!guarded_) text = text.substr(0, text.find('\0'));
    // Trailing blanks of a written value are rare for the same reason as in variant().
    if (!random_.percent(3)) {
      while (!text.empty() && isBlank(text.back())) text.pop_back();
    }
    if (section.empty() || key.empty() || !rawSafe(section) || !rawSafe(key)) return;
    if (file.name.rfind("nodir/", 0) != 0) {
      file.exists = true;
      file.put(section, key, text);
    }
    out_ += "write " + file.name + " " + quoteBytes(variant(section, true)) + " " + quoteBytes(variant(key, true)) +
            " " + quoteBytes(text) + "\n";
  }

  Random random_;
  std::string& out_;
  bool guarded_ = false;
};

}  // namespace

std::string randomCases(std::uint64_t seed, int count) {
  std::string out = "# Random cases, seed " + std::to_string(seed) + "\n";
  Generator generator(seed, out);
  for (int n = 0; n < count; ++n) {
    generator.generateCase("r" + std::to_string(seed) + "-" + std::to_string(n));
    out += "\n";
  }
  return out;
}

}  // namespace vexlo::profile_diff
