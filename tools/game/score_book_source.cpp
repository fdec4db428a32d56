// Reading the score book for the game layer.
#include "tools/game/score_book_source.h"

#include <fstream>
#include <iterator>

#include "runtime/profile_access.h"
#include "runtime/run_time.h"
#include "store/file_paths.h"
#include "store/fixed_texts.h"

namespace vexlo::game {

ScoreBookFile::ScoreBookFile(ProfileFiles& profiles, std::string runDirectory,
                             std::filesystem::path file)
    : profiles_(profiles), runDirectory_(std::move(runDirectory)), file_(std::move(file)) {}

// Builds a RunTime that carries only the run directory and the profile access, so that
// scoreBookPath finds the book where the plugin finds it; `file_` is not used here.
// readProfileText then reads the group's key in the group-answer section and falls back to the
// default answer, with nothing cached between calls.
std::string ScoreBookFile::groupAnswer(std::string_view groupId) {
  RunTime runTime;
  runTime.runDirectory = runDirectory_;
  runTime.profiles = &profiles_;
  return readProfileText(profiles_, scoreBookPath(runTime), vexlo::texts::groupAnswerSection,
                         groupId, vexlo::texts::defaultGroupAnswer);
}

// The whole file is read as raw bytes, since binary mode leaves line ends untranslated. When the
// file cannot be opened, or an I/O error breaks the read, the result is no rows. An empty file is
// still passed on to readScoreBook.
std::vector<tools::ScoreRow> ScoreBookFile::senders() {
  std::ifstream in(file_, std::ios::binary);
  if (!in) return {};
  const std::string bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  if (in.bad()) return {};
  return tools::readScoreBook(bytes);
}

}  // namespace vexlo::game
