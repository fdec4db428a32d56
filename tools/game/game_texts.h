// The game layer's own texts: what the host, not the plugin, posts in a chat (a reveal, a hint, a
// leaderboard, a refusal). Written once, in UTF-8, in game_texts.cpp; they stay UTF-8, since the
// host shows them as they are, and none of them looks like a reply of the plugin. Pieces are
// joined with nothing between them; "\r\n" ends a line inside a post.
#pragma once

#include <string_view>

namespace vexlo::game::texts {

extern const std::string_view lineBreak;  // CR LF between the lines of one post

// The time limit.
extern const std::string_view timeUp;            // 时间到！本题答案：  (then the answer)
extern const std::string_view questionOverHead;  // 本题已结束，发“  (then the draw command)
extern const std::string_view questionOverTail;  // ”开始下一题
extern const std::string_view autoStopHead;      // 连续  (then the count)
extern const std::string_view autoStopMiddle;    // 题无人作答，自动出题已停止。发“  (then the draw command)
extern const std::string_view autoStopTail;      // ”重新开始

// Letter hints.
extern const std::string_view hintHead;         // 提示：  (then the answer with characters hidden)
extern const std::string_view hiddenCharacter;  // _

// The leaderboard and the own record.
extern const std::string_view rankWord;        // 排行榜 (the default of --rank-word)
extern const std::string_view meWord;          // 我的积分 (the default of --me-word)
extern const std::string_view wholeBookWord;   // 全部 (after the rank word: the whole score book)
extern const std::string_view groupBoardHead;  // 本群排行榜
extern const std::string_view wholeBoardHead;  // 总排行榜
extern const std::string_view emptyGroupBoard; // 本群还没有人有成绩
extern const std::string_view emptyWholeBoard; // 积分簿里还没有成绩
extern const std::string_view rankDot;         // ". " between a rank and a name
extern const std::string_view pointsUnit;      // 分
extern const std::string_view recordPoints;    // ：积分
extern const std::string_view recordRight;     // ，答对
extern const std::string_view recordWrong;     // 题，答错
extern const std::string_view recordAccuracy;  // 题，正确率
extern const std::string_view recordLevel;     // %，等级
extern const std::string_view recordRank;      // ，本群第
extern const std::string_view recordRankTail;  // 名
extern const std::string_view noRecord;        // ：还没有成绩

// Refusals of admin control, one per guarded command.
extern const std::string_view selectRefused;  // 只有群主和管理员可以切换分类
extern const std::string_view lookupRefused;  // 只有群主和管理员可以查看题库原文
extern const std::string_view hintRefused;    // 只有群主和管理员可以查看答案

}  // namespace vexlo::game::texts
