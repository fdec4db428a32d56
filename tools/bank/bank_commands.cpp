// The command `vexlo bank`: check | import | export, for the authors of question banks.
#include <CLI/CLI.hpp>

#include "store/fixed_texts.h"
#include "tools/bank/bank_check.h"
#include "tools/bank/bank_import.h"
#include "tools/bank/tool_files.h"
#include "tools/commands.h"

namespace vexlo::tools {

namespace {

// Options of `bank check`. words starts from defaultHostWords(), and the callback below replaces a
// word only when its option was typed on the command line.
struct CheckOptions {
  std::string path;
  bool json = false;
  HostWords words = defaultHostWords();
};

// Options of `bank import`. format and selection stay empty unless given: an empty format leaves
// the file's extension to decide, and an empty selection reaches importBank without conversion.
struct ImportOptions {
  std::string source;
  std::string destination;
  std::string format;
  std::string selection;
  bool force = false;
  bool quiet = false;
};

struct ExportOptions {
  std::string bank;
  std::string destination;
};

// A problem with the file as a whole, not with a section or key: section and key are empty, and
// line and column are 0.
Problem fileProblem(std::string message) {
  return {Severity::Error, "file", "", "", 0, 0, std::move(message)};
}

// In JSON the report is written even for an empty list. As text, nothing at all is written when
// there is no problem.
void show(std::string_view file, const std::vector<Problem>& problems, bool json) {
  if (json) {
    writeOut(problemsAsJson(file, problems));
  } else if (!problems.empty()) {
    writeOut(problemsAsText(file, problems));
  }
}

// Locates the bank from a run directory or a file path, then gathers file-level problems followed
// by checkBank's. It prints them and returns 1 only when at least one is an error, so warnings
// alone exit 0.
int runCheck(const CheckOptions& options) {
  prepareUtf8Output();
  const LocatedFile located = locateProfileFile(options.path, texts::bankTail);
  const std::string shownPath = argumentAsUtf8(located.path);
  std::vector<Problem> problems;
  std::optional<std::string> bytes;
  // The three cases exclude each other: no file, an unreadable file, or a readable one. Only the
  // last runs checkBank, and the assignment inside the condition keeps the bytes for it.
  if (!located.exists) {
    problems.push_back(fileProblem("there is no bank file here (the host reads plugin/" +
                                   argumentAsUtf8(located.hostName) + " in its own folder)"));
  } else if (!(bytes = readWholeFile(located.path))) {
    problems.push_back(fileProblem("the file cannot be read"));
  } else {
    // A file with the wrong name is still checked in full, so its author sees every content
    // problem together with the name problem.
    if (!located.nameMatches) {
      problems.push_back(fileProblem("the host reads only a file named " +
                                     argumentAsUtf8(located.hostName) +
                                     " in its plugin folder; it will not read this one"));
    }
    const std::vector<Problem> found = checkBank(*bytes, options.words);
    problems.insert(problems.end(), found.begin(), found.end());
  }
  // Unlike show(), the text branch calls problemsAsText even for an empty list.
  if (options.json) {
    show(shownPath, problems, true);
  } else {
    writeOut(problemsAsText(shownPath, problems));
  }
  return countOf(problems, Severity::Error) > 0 ? 1 : 0;
}

// Reads the source, builds the bank with importBank, then checks the built bytes again with
// checkBank. It writes only when the build has no error and the check has none or --force is
// given, and it holds the run lock while writing.
int runImport(const ImportOptions& options) {
  prepareUtf8Output();
  const std::string shownSource = argumentAsUtf8(options.source);
  const std::string shownDestination = argumentAsUtf8(options.destination);
  const std::optional<std::string> source = readWholeFile(options.source);
  if (!source) {
    writeError("vexlo bank import: cannot read " + shownSource + "\n");
    return 1;
  }
  // The extension decides unless --format names a format. For example, "q.txt --format csv" is
  // read as CSV, and "q.csv" without --format is also CSV.
  SourceFormat format = sourceFormatOf(shownSource);
  if (options.format == "ini") format = SourceFormat::Ini;
  if (options.format == "csv") format = SourceFormat::Csv;
  if (options.format == "tsv") format = SourceFormat::Tsv;
  const BankBuild build = importBank(*source, format, argumentAsUtf8(options.selection));
  // --quiet hides a report only when it holds no error; errors are always shown.
  if (!options.quiet || countOf(build.problems, Severity::Error) > 0) {
    show(shownSource, build.problems, false);
  }
  if (countOf(build.problems, Severity::Error) > 0) {
    writeError("vexlo bank import: nothing written\n");
    return 1;
  }
  // checkBank gets the bank bytes alone here, so --rank-word and --me-word, which exist only on
  // `check`, play no part in an import.
  std::vector<Problem> checked = checkBank(build.bytes);
  if (!options.quiet || countOf(checked, Severity::Error) > 0) {
    writeOut(problemsAsText(shownDestination, checked));
  }
  if (countOf(checked, Severity::Error) > 0 && !options.force) {
    writeError("vexlo bank import: the bank has errors; nothing written (--force writes it anyway)\n");
    return 1;
  }
  // The braces end the lock's life right after the write, so it is released before any error
  // message or return.
  bool written = false;
  {
    // A host may be in the middle of a message that reads the bank and writes it back (a category
    // selection): the new bank waits for it, and it for the new bank.
    const HeldRunLock held =
        holdRunLockFor(options.destination, texts::bankTail, "vexlo bank import: ");
    written = writeWholeFile(options.destination, build.bytes);
  }
  if (!written) {
    writeError("vexlo bank import: cannot write " + shownDestination + "\n");
    return 1;
  }
  return countOf(checked, Severity::Error) > 0 ? 1 : 0;  // written with --force, still in error
}

// Reads the located bank, converts it with exportBank and always shows its problems. The UTF-8
// source is written only when none of them is an error. A missing file and an unreadable one give
// the same message.
int runExport(const ExportOptions& options) {
  prepareUtf8Output();
  const LocatedFile located = locateProfileFile(options.bank, texts::bankTail);
  const std::string shownPath = argumentAsUtf8(located.path);
  const std::optional<std::string> bytes =
      located.exists ? readWholeFile(located.path) : std::nullopt;
  if (!bytes) {
    writeError("vexlo bank export: cannot read " + shownPath + "\n");
    return 1;
  }
  const BankBuild build = exportBank(*bytes);
  show(shownPath, build.problems, false);
  if (countOf(build.problems, Severity::Error) > 0) {
    writeError("vexlo bank export: nothing written\n");
    return 1;
  }
  if (!writeWholeFile(options.destination, build.bytes)) {
    writeError("vexlo bank export: cannot write " + argumentAsUtf8(options.destination) + "\n");
    return 1;
  }
  return 0;
}

}  // namespace

// Each option struct lives in a shared_ptr captured by its callback, so it outlives this function.
// Each callback stores its run's result in exitCode, which must therefore outlive the parse.
void addBankCommands(CLI::App& app, int& exitCode) {
  CLI::App* bank = app.add_subcommand("bank", "Check, import and export question banks");
  // Exactly one of check, import or export must follow `bank`.
  bank->require_subcommand(1);
  // Paths may start with "/" (under Wine, or typed the POSIX way): never take them for options.
  bank->allow_windows_style_options(false);

  auto check = std::make_shared<CheckOptions>();
  CLI::App* checkCommand = bank->add_subcommand(
      "check", "Report every problem of a question bank; exits 1 when there is an error");
  checkCommand->add_option("path", check->path,
                           "The run directory (whose plugin folder holds the bank the host reads) or "
                           "a bank file; default: the current directory");
  checkCommand->add_flag("--json", check->json, "Report as JSON");
  // capture_default_str lets the help text show the default word taken from defaultHostWords().
  CLI::Option* rankWord = checkCommand->add_option("--rank-word", check->words.rankWord,
                           "The hosts' word for the leaderboard: an answer equal to it is reported "
                           "(empty: none)")
      ->capture_default_str();
  CLI::Option* meWord = checkCommand->add_option("--me-word", check->words.meWord,
                           "The hosts' word for a player's own record: an answer equal to it is "
                           "reported (empty: none)")
      ->capture_default_str();
  checkCommand->callback([check, rankWord, meWord, &exitCode] {
    // A word given arrives in the command line's encoding; the defaults are UTF-8 already.
    if (rankWord->count() > 0) check->words.rankWord = argumentAsUtf8(check->words.rankWord);
    if (meWord->count() > 0) check->words.meWord = argumentAsUtf8(check->words.meWord);
    // The callback runs after CLI11 has parsed every option, so check holds the final values.
    exitCode = runCheck(*check);
  });

  auto import = std::make_shared<ImportOptions>();
  CLI::App* importCommand = bank->add_subcommand(
      "import", "Build a GBK question bank from a UTF-8 source (INI, CSV or TSV), then check it");
  importCommand->add_option("source", import->source, "The UTF-8 source file")->required();
  importCommand->add_option("-o,--output", import->destination, "The bank file to write")->required();
  // IsMember rejects any other value at parse time, so runImport sees only "ini", "csv", "tsv" or
  // an empty string.
  importCommand->add_option("--format", import->format, "ini, csv or tsv (default: by extension)")
      ->check(CLI::IsMember({"ini", "csv", "tsv"}));
  importCommand->add_option("--select", import->selection,
                            "The category questions are drawn from (default: the source's own, "
                            "else the first category)");
  importCommand->add_flag("--force", import->force, "Write the bank even when the check finds errors");
  importCommand->add_flag("-q,--quiet", import->quiet, "Say nothing when the bank has no error");
  importCommand->callback([import, &exitCode] { exitCode = runImport(*import); });

  auto exporting = std::make_shared<ExportOptions>();
  CLI::App* exportCommand =
      bank->add_subcommand("export", "Write a question bank back as UTF-8 INI source");
  exportCommand->add_option("bank", exporting->bank,
                            "The run directory or the bank file; default: the current directory");
  exportCommand->add_option("-o,--output", exporting->destination, "The UTF-8 source to write")
      ->required();
  exportCommand->callback([exporting, &exitCode] { exitCode = runExport(*exporting); });
}

}  // namespace vexlo::tools
