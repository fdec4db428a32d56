// Importing a bank from UTF-8 source (INI or a CSV/TSV table) and exporting it back.
#include "tools/bank/bank_import.h"

#include <map>
#include <set>

#include "runtime/code_page.h"
#include "runtime/profile_document.h"
#include "store/fixed_texts.h"
#include "tools/bank/bank_layout.h"
#include "tools/bank/bank_text_rules.h"
#include "tools/bank/csv_table.h"
#include "tools/bank/encoding_scan.h"
#include "tools/bank/write_guard.h"

namespace vexlo::tools {

namespace {

// An error whose place and section or key are optional; 0 and empty strings mean none is named.
Problem error(std::string category, std::string message, std::size_t line = 0,
              std::size_t column = 0, std::string section = {}, std::string key = {}) {
  return {Severity::Error, std::move(category), std::move(section), std::move(key), line, column,
          std::move(message)};
}

bool hasError(const std::vector<Problem>& problems) {
  return countOf(problems, Severity::Error) > 0;
}

// The UTF-8 text of a source without its byte-order mark, converted to GBK; failures are errors.
std::string sourceAsGbk(std::string_view utf8Source, std::vector<Problem>& problems) {
  // A UTF-16 mark stops the conversion with a single error and returns empty text.
  const ByteOrderMark mark = byteOrderMarkOf(utf8Source);
  if (mark == ByteOrderMark::Utf16Le || mark == ByteOrderMark::Utf16Be) {
    problems.push_back(error("encoding", "the source is UTF-16; save it as UTF-8"));
    return {};
  }
  // The mark is cut off before converting, so it never reaches the GBK text. Each failure keeps
  // the line and column it has in the text after the mark.
  GbkConversion converted = convertUtf8ToGbk(utf8Source.substr(byteOrderMarkLength(mark)));
  for (const BadCharacter& bad : converted.failures) {
    problems.push_back(error("encoding",
                             bad.malformed ? "the bytes " + bad.shown + " are not UTF-8 (the source must be UTF-8)"
                                           : "\"" + bad.shown + "\" has no GBK form, so the bank cannot hold it",
                             bad.at.line, bad.at.column));
  }
  // The converted text is returned even when some characters failed; callers look for errors in
  // problems, not at the text.
  return std::move(converted.gbk);
}

// Makes GBK section and key names readable in problems through shownText.
std::string shown(std::string_view gbk) { return shownText(gbk); }

// Reports every NUL of a UTF-8 source (after its byte-order mark) with its place.
void reportNuls(std::string_view utf8Source, std::vector<Problem>& problems) {
  // findNuls gets false here; exportBank passes true for a GBK bank without a mark.
  const std::string_view text = utf8Source.substr(byteOrderMarkLength(byteOrderMarkOf(utf8Source)));
  for (const TextPosition& at : findNuls(text, false)) {
    problems.push_back(error("encoding",
                             "a NUL byte: the host ends the line there and would lose the rest",
                             at.line, at.column));
  }
}

// Sets the bank's bytes to the text of `layout` when every entry passes the plugin's write guard
// unchanged and the text reads back as `layout`; otherwise reports why and leaves them empty.
void writeGuarded(BankBuild& build, const BankLayout& layout) {
  // Every entry is passed to profileWriteRefusal, and every refusal is reported before returning,
  // so one run lists them all.
  for (const BankSection& section : layout) {
    for (const BankEntry& entry : section.entries) {
      if (const auto why = profileWriteRefusal(section.name, entry.key, entry.value)) {
        build.problems.push_back(error("unwritable", *why, 0, 0, shown(section.name), shown(entry.key)));
      }
    }
  }
  // Errors already in build.problems also stop the build here, leaving bytes empty.
  if (hasError(build.problems)) return;
  // The bank is written with CRLF line ends.
  std::string bytes = layoutText(layout, "\r\n");
  // Parses the text just built and compares its layout with the intended one. Any difference
  // leaves bytes empty, so a bank is written only when it reads back exactly as built.
  if (layoutOf(ProfileDocument::parse(bytes)) != layout) {
    build.problems.push_back(error("unwritable", "the bank would not read back as it was built"));
    return;
  }
  build.bytes = std::move(bytes);
}

// The source with the text of its comment lines (first non-blank character ";" or "#") taken
// out: they never reach the bank, so a character GBK cannot hold may stand in them.
std::string withoutCommentText(std::string_view source) {
  // A 3-byte UTF-8 mark is copied through unchanged, so sourceAsGbk can still recognise it and
  // drop it.
  std::size_t begin = byteOrderMarkOf(source) == ByteOrderMark::Utf8 ? 3 : 0;
  std::string out(source.substr(0, begin));
  while (begin < source.size()) {
    std::size_t end = source.find_first_of("\r\n", begin);
    if (end == std::string_view::npos) end = source.size();
    const std::string_view line = source.substr(begin, end - begin);
    const std::string_view start = gbk::trimBlanks(line);
    // A comment line shrinks to a lone ";". It stays a comment, and the line count is kept, so
    // later lines keep their numbers for error positions. For example, "  # 😀 note" becomes ";".
    out += !start.empty() && (start[0] == ';' || start[0] == '#') ? std::string_view(";") : line;
    std::size_t next = end;
    // "\r\n", a lone "\r" and a lone "\n" each count as one break and are copied unchanged, so
    // "\n\n" stays two lines.
    if (next < source.size() && source[next] == '\r') ++next;
    if (next < source.size() && source[next] == '\n' && (next == end || source[end] == '\r')) ++next;
    out += source.substr(end, next - end);
    begin = next;
  }
  return out;
}

// Compares bytes exactly; substr also copes with names shorter than the prefix.
bool isCategoryName(std::string_view name) {
  return name.substr(0, texts::categorySectionPrefix.size()) == texts::categorySectionPrefix;
}

// Strips comment text, converts to GBK, rejects NULs and parses. It then rebuilds each section in
// source order, reporting structure problems, and hands the result to canonicalLayout with the
// selection and then to writeGuarded.
BankBuild importIni(std::string_view utf8Source, std::string_view selection) {
  BankBuild build;
  std::vector<Problem>& problems = build.problems;
  const std::string withoutComments = withoutCommentText(utf8Source);
  // Converting after comments are stripped means a character GBK cannot hold is no error inside a
  // comment; the test puts an emoji there.
  const std::string gbkText = sourceAsGbk(withoutComments, problems);
  if (hasError(problems)) return build;
  // NULs are looked for only when conversion had no error, so a source reports either bad
  // characters or NULs, not both at once.
  reportNuls(withoutComments, problems);
  if (hasError(problems)) return build;
  const ProfileDocument document = ProfileDocument::parse(gbkText);

  BankLayout kept;
  std::vector<std::string> seenSections;
  for (const ProfileSection& section : document.sections()) {
    // Before the first header, comment-like lines are skipped and every other line is an error.
    // This headerless section is never kept.
    if (!section.hasHeader) {
      for (const ProfileEntry& entry : section.entries) {
        if (isCommentLike(entry)) continue;
        problems.push_back(error("layout", "a line before the first section header belongs to no section",
                                 0, 0, "", shown(entry.key)));
      }
      continue;
    }
    // Each header is compared with every earlier one through gbk::namesEqual. The duplicate is
    // still kept, but its error stops the build at the end.
    for (const std::string& seen : seenSections) {
      if (gbk::namesEqual(seen, section.name)) {
        problems.push_back(error("section", "appears a second time; the host would read only the first",
                                 0, 0, shown(section.name)));
      }
    }
    seenSections.push_back(section.name);
    BankSection out{section.name, true, {}};
    std::set<std::string> keys;
    std::size_t questionLines = 0;
    for (const ProfileEntry& entry : section.entries) {
      if (isCommentLike(entry)) continue;
      if (!entry.hasValue) {
        problems.push_back(error("layout", "not a key=value line", 0, 0, shown(section.name),
                                 shown(entry.key)));
        continue;
      }
      // In a category section, whole-number keys are question lines: they are counted and may
      // repeat. The test shows 5, 2, 9, 4 coming out as 1 to 4. Other keys are compared
      // upper-cased, so "k" and "K" collide.
      if (isCategoryName(section.name) && isWholeNumber(entry.key)) {
        ++questionLines;
      } else if (!keys.insert(upperAscii(entry.key)).second) {
        problems.push_back(error("key", "appears a second time in this section", 0, 0,
                                 shown(section.name), shown(entry.key)));
      }
      // Duplicates are still added; their error alone keeps the build from being written.
      out.entries.push_back({entry.key, readValueOf(entry), true});
    }
    // The stated count is compared as text, so "07" against 7 question lines also warns. It is
    // only a warning; the round-trip test shows 7 replaced by 4.
    if (isCategoryName(section.name)) {
      const std::optional<std::string> given = document.find(section.name, texts::questionCountKey);
      if (given && *given != std::to_string(questionLines)) {
        problems.push_back({Severity::Warning, "count", shown(section.name),
                            shown(texts::questionCountKey), 0, 0,
                            "\"" + shown(*given) + "\" in the source is replaced by " +
                                std::to_string(questionLines) + ", the number of question lines"});
      }
    }
    kept.push_back(std::move(out));
  }
  // Nothing reaches canonicalLayout or writeGuarded once any error is known.
  if (hasError(problems)) return build;
  writeGuarded(build, canonicalLayout(kept, selection));
  return build;
}

std::string trimmed(std::string_view text) {
  return std::string(gbk::trimBlanks(text));
}

// Checks encoding and NULs on the whole UTF-8 source, then reads the records and groups rows by
// category number in order of first appearance. It builds one section per category holding the
// title, the kind and questions numbered from 1.
BankBuild importTable(std::string_view utf8Source, char delimiter, std::string_view selection) {
  BankBuild build;
  std::vector<Problem>& problems = build.problems;
  // Only the problems are used. Cells are converted one at a time by gbkOf once the whole source
  // has passed without error.
  sourceAsGbk(utf8Source, problems);  // reports every character GBK cannot hold, with its place
  if (hasError(problems)) return build;
  // NUL and table errors are gathered with no stop between them, so one run lists all of them.
  reportNuls(utf8Source, problems);
  const std::size_t markLength = byteOrderMarkLength(byteOrderMarkOf(utf8Source));
  const Table table = readTable(utf8Source.substr(markLength), delimiter);
  for (const TableError& bad : table.errors) {
    problems.push_back(error("table", bad.message, bad.line, bad.column));
  }

  // A category's first title and kind, the lines that set them (for later messages), and its
  // question lines as GBK "question|answer".
  struct Category {
    std::string number, title, kind;
    std::size_t titleLine = 0, kindLine = 0;
    std::vector<std::string> lines;
  };
  std::vector<Category> categories;
  std::map<std::string, std::size_t> byNumber;
  // An empty result would mean no GBK form, but every cell comes from a source that already
  // converted without error.
  auto gbkOf = [](std::string_view utf8) { return utf8ToGbk(utf8).value_or(std::string()); };

  // Only the first non-blank record can be a heading, and only when its first cell is not a whole
  // number, as in "category,title,...".
  bool firstRecord = true;
  for (const TableRecord& record : table.records) {
    bool blank = true;
    for (const TableField& field : record.fields) blank = blank && trimmed(field.text).empty();
    if (blank) continue;
    // fields is not empty here, because a record with no fields counts as blank and was skipped.
    const bool heading = firstRecord && !isWholeNumber(trimmed(record.fields[0].text));
    firstRecord = false;
    if (heading) continue;
    // A row with the wrong field count is reported at column 1 and skipped; later rows are still
    // read.
    if (record.fields.size() != 5) {
      problems.push_back(error("table",
                               "a row needs 5 fields (category number, title, kind, question, "
                               "answer); this one has " + std::to_string(record.fields.size()),
                               record.line, 1));
      continue;
    }
    const TableField& numberField = record.fields[0];
    const std::string number = trimmed(numberField.text);
    if (!isWholeNumber(number)) {
      problems.push_back(error("table", "the category number \"" + number + "\" is not a whole number",
                               numberField.line, numberField.column));
      continue;
    }
    // emplace keeps the first index for a number. The key is the trimmed text, so "2" and "02" are
    // two different categories.
    auto [at, fresh] = byNumber.emplace(number, categories.size());
    if (fresh) categories.push_back({number, {}, {}, 0, 0, {}});
    Category& category = categories[at->second];
    // Title and kind: the first row that gives one sets it; a later different one is an error.
    auto setOnce = [&](const TableField& field, std::string& value, std::size_t& line,
                       const char* what) {
      const std::string text = trimmed(field.text);
      // An empty cell leaves the value alone, so later rows may leave title and kind blank, as in
      // "2,,,".
      if (text.empty()) return;
      if (text.find_first_of("\r\n") != std::string::npos) {
        problems.push_back(error("table", std::string("the ") + what +
                                              " holds a line break; a bank line is one line",
                                 field.line, field.column));
        return;
      }
      if (value.empty()) {
        value = text;
        line = field.line;
      } else if (value != text) {
        problems.push_back(error("table",
                                 std::string("category ") + number + " already has the " + what +
                                     " \"" + value + "\" (line " + std::to_string(line) + ")",
                                 field.line, field.column));
      }
    };
    setOnce(record.fields[1], category.title, category.titleLine, "title");
    setOnce(record.fields[2], category.kind, category.kindLine, "kind");
    std::string parts[2];
    bool usable = true;
    // Fields 3 and 4 are the question and answer. Each is tested for being empty, holding a line
    // break, or holding "|", and both are reported before the row is dropped.
    for (int i = 0; i < 2; ++i) {
      const TableField& field = record.fields[static_cast<std::size_t>(3 + i)];
      const char* what = i == 0 ? "question" : "answer";
      parts[i] = trimmed(field.text);
      if (parts[i].empty()) {
        problems.push_back(error("table", std::string("the ") + what + " is empty", field.line, field.column));
        usable = false;
      } else if (parts[i].find_first_of("\r\n") != std::string::npos) {
        problems.push_back(error("table", std::string("the ") + what +
                                              " holds a line break; a bank line is one line",
                                 field.line, field.column));
        usable = false;
      } else if (parts[i].find('|') != std::string::npos) {
        problems.push_back(error("table", std::string("the ") + what +
                                              " holds \"|\", which separates question and answer",
                                 field.line, field.column));
        usable = false;
      }
    }
    // Question numbers are not stored; they come from the line's position when the section is
    // built.
    if (usable) category.lines.push_back(gbkOf(parts[0]) + "|" + gbkOf(parts[1]));
  }
  // "no question" is added only when nothing else was reported, for example when the table is just
  // a heading row.
  if (categories.empty() && problems.empty()) {
    problems.push_back(error("table", "the table holds no question"));
  }
  if (hasError(problems)) return build;

  BankLayout layout;
  for (const Category& category : categories) {
    // The section name is the prefix followed by the number exactly as written.
    BankSection section{std::string(texts::categorySectionPrefix) + category.number, true, {}};
    if (!category.title.empty()) {
      section.entries.push_back({std::string(texts::titleKey), gbkOf(category.title), true});
    }
    if (!category.kind.empty()) {
      section.entries.push_back({std::string(texts::questionKindKey), gbkOf(category.kind), true});
    }
    // Questions are numbered from 1 in row order within their category.
    for (std::size_t i = 0; i < category.lines.size(); ++i) {
      section.entries.push_back({std::to_string(i + 1), category.lines[i], true});
    }
    layout.push_back(std::move(section));
  }
  writeGuarded(build, canonicalLayout(layout, selection));
  return build;
}

}  // namespace

// Matching on the upper-cased name lets ".csv" and ".Csv" both match. ".tab" counts as TSV, and
// every other name, one without an extension included, counts as INI.
SourceFormat sourceFormatOf(std::string_view fileName) {
  const std::string name = upperAscii(fileName);
  auto endsWith = [&](std::string_view tail) {
    return name.size() >= tail.size() && name.compare(name.size() - tail.size(), tail.size(), tail) == 0;
  };
  if (endsWith(".CSV")) return SourceFormat::Csv;
  if (endsWith(".TSV") || endsWith(".TAB")) return SourceFormat::Tsv;
  return SourceFormat::Ini;
}

// The selection is converted once, up front; if it fails, the build holds only that error.
BankBuild importBank(std::string_view utf8Source, SourceFormat format, std::string_view selection) {
  std::string gbkSelection;
  if (!selection.empty()) {
    const std::optional<std::string> converted = utf8ToGbk(selection);
    if (!converted) {
      BankBuild build;
      build.problems.push_back(error("selection", "the selected category has no GBK form"));
      return build;
    }
    gbkSelection = *converted;
  }
  switch (format) {
    case SourceFormat::Csv:
      return importTable(utf8Source, ',', gbkSelection);
    case SourceFormat::Tsv:
      return importTable(utf8Source, '\t', gbkSelection);
    case SourceFormat::Ini:
      break;
  }
  return importIni(utf8Source, gbkSelection);
}

// A bank without a mark must be GBK: text that looks like UTF-8 is refused, and invalid GBK bytes
// are each reported. NULs are checked for a markless or UTF-8-marked file. The bank is then parsed
// into a layout, written with "\n" line ends, and converted to UTF-8.
BankBuild exportBank(std::string_view bankBytes) {
  BankBuild build;
  const ByteOrderMark mark = byteOrderMarkOf(bankBytes);
  // With a mark the GBK checks are skipped.
  if (mark == ByteOrderMark::None) {
    if (looksLikeUtf8(bankBytes)) {
      build.problems.push_back(error("encoding",
                                     "the file is UTF-8 already, not a GBK bank (the host would "
                                     "read it as garbled GBK)"));
      return build;
    }
    for (const BadCharacter& bad : findInvalidGbk(bankBytes)) {
      build.problems.push_back(
          error("encoding", "the bytes " + bad.shown + " are no GBK character", bad.at.line, bad.at.column));
    }
  }
  // The host stops a line at a NUL; the source would lose the rest of it without a word.
  if (mark == ByteOrderMark::None || mark == ByteOrderMark::Utf8) {
    const std::string_view body = bankBytes.substr(byteOrderMarkLength(mark));
    for (const TextPosition& at : findNuls(body, mark == ByteOrderMark::None)) {
      build.problems.push_back(error("encoding", "a NUL byte: the host ends the line there",
                                     at.line, at.column));
    }
  }
  if (hasError(build.problems)) return build;
  // The source is rebuilt from the parsed layout, not copied byte for byte, so the round trip in
  // the tests depends on importing it giving the same bank again.
  const std::string gbkText = layoutText(layoutOf(ProfileDocument::parse(bankBytes)), "\n");
  const std::optional<std::string> utf8 = gbkToUtf8(gbkText);
  if (!utf8) {
    // This error names no place.
    build.problems.push_back(error("encoding", "the bank holds text that has no UTF-8 form"));
    return build;
  }
  build.bytes = *utf8;
  return build;
}

}  // namespace vexlo::tools
