// The leaderboard and a member's own record as the host posts them (UTF-8), every number counted
// as the plugin counts it: points and counts by its text-to-number rule, accuracy and level by
// the engine's own functions over the total it would store.
#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "tools/scores/score_board.h"

namespace vexlo::game {

// The name to show for a sender id (UTF-8), or empty to show the id.
using NameOf = std::function<std::string(const std::string& id)>;

// Returns the leaderboard of `rows` (the senders it covers: a group's members, or the whole book):
// a heading line, then the first `top` by points, one line each ("1. 小红 12分"); senders with the
// same points share a rank. `wholeBook` chooses the heading and the text for no rows at all.
std::string leaderboardText(std::vector<tools::ScoreRow> rows, bool wholeBook, const NameOf& nameOf,
                            std::size_t top = 10);

// Returns the sender's own record: points, right and wrong answers, accuracy, level and rank among
// `groupRows` (the group's members with a record, the sender among them); a short line when the
// sender has no record.
std::string ownRecordText(std::vector<tools::ScoreRow> groupRows, std::string_view senderId,
                          std::string_view name);

}  // namespace vexlo::game
