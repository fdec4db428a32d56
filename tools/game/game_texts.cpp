// The game layer's texts, in UTF-8 (this file is compiled with the ordinary execution character set).
#include "tools/game/game_texts.h"

namespace vexlo::game::texts {

// Every line after the first in a multi-line post starts with this CR LF, so a post never ends
// with a break.
const std::string_view lineBreak = "\r\n";

// The answer follows this text directly, with nothing between them.
const std::string_view timeUp = "时间到！本题答案：";
// The head and tail enclose the draw command, which includes the host's command prefix.
const std::string_view questionOverHead = "本题已结束，发“";
const std::string_view questionOverTail = "”开始下一题";
// The unanswered count goes between the head and the middle, and the draw command goes between the
// middle and the tail.
const std::string_view autoStopHead = "连续";
const std::string_view autoStopMiddle = "题无人作答，自动出题已停止。发“";
const std::string_view autoStopTail = "”重新开始";

const std::string_view hintHead = "提示：";
// maskedAnswer writes this once for each hidden character, whether that character was one byte or
// two.
const std::string_view hiddenCharacter = "_";

const std::string_view rankWord = "排行榜";
const std::string_view meWord = "我的积分";
// The rank word, a blank and this word ask for the whole book instead of the group.
const std::string_view wholeBookWord = "全部";
const std::string_view groupBoardHead = "本群排行榜";
const std::string_view wholeBoardHead = "总排行榜";
const std::string_view emptyGroupBoard = "本群还没有人有成绩";
const std::string_view emptyWholeBoard = "积分簿里还没有成绩";
const std::string_view rankDot = ". ";
const std::string_view pointsUnit = "分";
// ownRecordText joins these pieces in order, putting a number after each of them except the tail.
const std::string_view recordPoints = "：积分";
const std::string_view recordRight = "，答对";
const std::string_view recordWrong = "题，答错";
const std::string_view recordAccuracy = "题，正确率";
const std::string_view recordLevel = "%，等级";
const std::string_view recordRank = "，本群第";
const std::string_view recordRankTail = "名";
const std::string_view noRecord = "：还没有成绩";

// There is one refusal for each AdminScope flag.
const std::string_view selectRefused = "只有群主和管理员可以切换分类";
const std::string_view lookupRefused = "只有群主和管理员可以查看题库原文";
const std::string_view hintRefused = "只有群主和管理员可以查看答案";

}  // namespace vexlo::game::texts
