// The command `vexlo scores`: the leaderboard of a score book.
#include <CLI/CLI.hpp>

#include "store/fixed_texts.h"
#include "tools/bank/tool_files.h"
#include "tools/commands.h"
#include "tools/scores/score_board.h"

namespace vexlo::tools {

namespace {

struct ScoresOptions {
  std::string path;
  std::string sort = "points";
  std::size_t top = 0;
  bool csv = false;
};

// Maps a --sort value to its column; any name not matched here, including "points", falls back to
// Points, and the IsMember check on --sort keeps other names from reaching it.
ScoreColumn columnNamed(const std::string& name) {
  if (name == "right") return ScoreColumn::Right;
  if (name == "wrong") return ScoreColumn::Wrong;
  if (name == "accuracy") return ScoreColumn::Accuracy;
  if (name == "level") return ScoreColumn::Level;
  if (name == "sender") return ScoreColumn::Sender;
  return ScoreColumn::Points;
}

int runScores(const ScoresOptions& options) {
  prepareUtf8Output();
  const LocatedFile located = locateProfileFile(options.path, texts::scoreBookTail);
  // Stays empty when no file was located, so a missing file and a failed read both end in the same
  // error below.
  std::optional<std::string> bytes;
  if (located.exists) {
    // Under the run directory's lock, so the board never shows half of a scored answer (on Windows
    // the plugin writes an answer's values one by one).
    const HeldRunLock held = holdRunLockFor(located.path, texts::scoreBookTail, "vexlo scores: ");
    bytes = readWholeFile(located.path);
  }
  if (!bytes) {
    writeError("vexlo scores: there is no score book at " + argumentAsUtf8(located.path) + "\n");
    return 1;
  }
  std::vector<ScoreRow> rows = readScoreBook(*bytes);
  // The same column drives both the sort order and the output, which is given it alongside the top
  // count.
  const ScoreColumn column = columnNamed(options.sort);
  sortRows(rows, column);
  writeOut(options.csv ? scoreCsv(rows, column, options.top) : scoreTable(rows, column, options.top));
  return 0;
}

}  // namespace

void addScoresCommand(CLI::App& app, int& exitCode) {
  // Shared so the fields CLI11 writes into stay alive after this function returns, since the
  // callback keeps its own copy of the pointer.
  auto options = std::make_shared<ScoresOptions>();
  CLI::App* scores = app.add_subcommand("scores", "Show the leaderboard of a score book");
  scores->allow_windows_style_options(false);  // a path may start with "/"
  scores->add_option("path", options->path,
                     "The run directory (whose plugin folder holds the score book) or a score "
                     "book file; default: the current directory");
  scores->add_option("--sort", options->sort, "The column to sort by (highest first)")
      ->check(CLI::IsMember({"points", "right", "wrong", "accuracy", "level", "sender"}));
  scores->add_option("--top", options->top, "Show only the first N rows");
  scores->add_flag("--csv", options->csv, "Write CSV instead of a table");
  // exitCode is captured by reference, so the caller's variable must outlive parsing.
  scores->callback([options, &exitCode] { exitCode = runScores(*options); });
}

}  // namespace vexlo::tools
