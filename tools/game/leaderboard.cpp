// Building the leaderboard and the own record.
#include "tools/game/leaderboard.h"

#include <algorithm>

#include "exam/judge_answer.h"
#include "runtime/number_text.h"
#include "tools/chat/chat_texts.h"
#include "tools/game/game_texts.h"

namespace vexlo::game {
namespace {

// The id is shown only when there is no name lookup or the lookup returns empty; the id is treated
// as GBK and converted for display.
std::string shownName(const tools::ScoreRow& row, const NameOf& nameOf) {
  std::string name = nameOf ? nameOf(row.sender) : std::string();
  return name.empty() ? chat::gbkToShown(row.sender) : name;
}

}  // namespace

// The rows are taken by value because they are sorted here without touching the caller's list.
std::string leaderboardText(std::vector<tools::ScoreRow> rows, bool wholeBook, const NameOf& nameOf,
                            std::size_t top) {
  // With no rows, only the empty-board line is returned, with no heading.
  if (rows.empty()) return std::string(wholeBook ? texts::emptyWholeBoard : texts::emptyGroupBoard);
  tools::sortRows(rows, tools::ScoreColumn::Points);
  // The ranks run parallel to the sorted rows, and tied points share a rank, so ranks can repeat,
  // for example 1, 2, 2, 4.
  const std::vector<std::size_t> ranks = tools::ranksOf(rows, tools::ScoreColumn::Points);
  std::string out(wholeBook ? texts::wholeBoardHead : texts::groupBoardHead);
  // Listing stops at `top` or at the last row; a `top` of 0 leaves only the heading.
  for (std::size_t i = 0; i < rows.size() && i < top; ++i) {
    out += std::string(texts::lineBreak) + std::to_string(ranks[i]) + std::string(texts::rankDot) +
           shownName(rows[i], nameOf) + " " + realToText(rows[i].points) +
           std::string(texts::pointsUnit);
  }
  return out;
}

std::string ownRecordText(std::vector<tools::ScoreRow> groupRows, std::string_view senderId,
                          std::string_view name) {
  // Ranking the whole group first lets the sender's position in the sorted rows index its rank
  // directly.
  tools::sortRows(groupRows, tools::ScoreColumn::Points);
  const std::vector<std::size_t> ranks = tools::ranksOf(groupRows, tools::ScoreColumn::Points);
  const auto it = std::find_if(groupRows.begin(), groupRows.end(),
                               [&](const tools::ScoreRow& row) { return row.sender == senderId; });
  // The given name wins; an empty one falls back to the id converted from GBK, as on the
  // leaderboard.
  const std::string who = name.empty() ? chat::gbkToShown(senderId) : std::string(name);
  // A sender not among the rows gets the short no-record line, and the ranks are not used.
  if (it == groupRows.end()) return who + std::string(texts::noRecord);
  const tools::ScoreRow& row = *it;
  // Accuracy and level are both worked out from this single total, the one the plugin would store,
  // so they match its own numbers.
  const double total = scoredTotal(row.right, row.wrong);
  return who + std::string(texts::recordPoints) + realToText(row.points) +
         std::string(texts::recordRight) + realToText(row.right) + std::string(texts::recordWrong) +
         realToText(row.wrong) + std::string(texts::recordAccuracy) +
         integerToText(accuracyPercent(row.right, total)) + std::string(texts::recordLevel) +
         integerToText(levelOf(total)) + std::string(texts::recordRank) +
         std::to_string(ranks[static_cast<std::size_t>(it - groupRows.begin())]) +
         std::string(texts::recordRankTail);
}

}  // namespace vexlo::game
