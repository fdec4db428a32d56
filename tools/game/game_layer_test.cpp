// The game layer driven by a fake clock against the real engine over a temporary run directory:
// each call the layer asks for is a call of the dispatcher, each post is written down as a member
// would see it. No sockets, no waiting.
#include "tools/game/game_layer.h"

#include <gtest/gtest.h>

#include <memory>

#include "exam/exam_test_fixture.h"
#include "tools/chat/chat_texts.h"
#include "tools/chat/host_markers.h"
#include "tools/chat/run_directory.h"

namespace vexlo::game {
namespace {

// UTF-8 of a GBK literal (plain literals here are GBK): how a member sees a text.
std::string shown(std::string_view gbk) { return chat::gbkToShown(gbk); }

class GameLayerTest : public ExamTest {
 protected:
  void SetUp() override {
    ExamTest::SetUp();
    writeBank({{"内容类型", "类型", "1"},
               {"问题内容1", "标题", "Capitals"},
               {"问题内容1", "问题个数", "1"},
               {"问题内容1", "题目类型", "1"},
               {"问题内容1", "1", "Capital of France?|Paris"},
               {"问题内容2", "问题个数", "1"},
               {"问题内容2", "题目类型", "1"},
               {"问题内容2", "1", "国名?|中华人民共和国"}});
  }

  // Starts the layer with `rules`; `shared`: one engine for every group, else one per group.
  void start(GameRules rules, bool shared = true) {
    book = std::make_unique<ScoreBookFile>(
        platformProfileFiles(), runTime.runDirectory,
        std::filesystem::path(runTime.runDirectory) / chat::scoreBookFileInRunDirectory());
    HostFacts facts;
    facts.sharedQuestion = shared;
    facts.commandPrefix = "@Vexlo ";
    shared_ = shared;
    layer = std::make_unique<GameLayer>(rules, facts, *book,
                                        [this](std::string_view line) { log.emplace_back(line); });
  }

  // A member's message at `now`; then everything the layer asks for, carried out at once.
  MessageFate say(std::int64_t now, std::string text, std::string sender = "111",
                  std::string group = "10001", std::string role = "member",
                  std::string name = "") {
    const MessageFate fate =
        layer->onMessage(ChatMessage{"2", group, sender, role, name, std::move(text), {}}, now);
    run(now);
    return fate;
  }

  // Lets the clock reach `now` and carries out what the layer asks for.
  void run(std::int64_t now) {
    for (;;) {
      GameActions actions = layer->take(now);
      for (const Post& post : actions.posts) {
        posts.push_back(post.to.groupId + " " +
                        (post.fromPlugin ? shown(chat::replaceHostMarkers(post.text, post.to.senderId))
                                         : post.text));
      }
      for (const std::string& group : actions.memberLists) {
        memberRequests.push_back(group);
        if (members.contains(group)) layer->onMembers(group, members[group], now);
      }
      if (actions.calls.empty() && actions.memberLists.empty()) return;
      for (PluginCall& call : actions.calls) {
        ExamState& engine = shared_ ? state : engines[call.message.groupId];
        calledTexts.push_back(call.message.text);
        std::string message = call.message.text;
        const std::string reply = handleMessage(engine, runTime, message, call.message.chatKind,
                                                call.message.groupId, call.message.senderId, "");
        layer->onPluginReply(call.id, reply, now);
      }
    }
  }

  // The posts so far, and forgets them.
  std::vector<std::string> taken() { return std::exchange(posts, {}); }

  std::unique_ptr<ScoreBookFile> book;
  std::unique_ptr<GameLayer> layer;
  std::vector<std::string> posts, log, memberRequests, calledTexts;
  std::map<std::string, std::vector<Member>> members;
  std::map<std::string, ExamState> engines;
  bool shared_ = true;
};

GameRules timed(std::uint32_t seconds) {
  GameRules rules;
  rules.answerSeconds = seconds;
  return rules;
}

const std::string kPost = "10001 Capitals\r\n1.Capital of France?";
const std::string kReveal = "10001 " + shown("时间到！本题答案：Paris");

TEST_F(GameLayerTest, TimeUpRevealsTheAnswerAndPassesNoLateAnswer) {
  start(timed(10));
  say(0, "出题");
  EXPECT_EQ(taken(), std::vector<std::string>{kPost});
  run(9999);
  EXPECT_TRUE(taken().empty());
  EXPECT_EQ(layer->nextWake(), 10000);
  run(10000);
  EXPECT_EQ(taken(), std::vector<std::string>{kReveal});
  EXPECT_EQ(layer->nextWake(), std::nullopt);

  // A late answer is neither scored nor refused; a command still reaches the plugin.
  const MessageFate late = say(10500, "Paris", "222");
  EXPECT_FALSE(late.passed);
  EXPECT_EQ(late.note, "not passed: the question is over");
  EXPECT_TRUE(taken().empty());
  EXPECT_EQ(score("用户积分", "222"), "(absent)");
  say(10600, "提示");
  EXPECT_EQ(taken(), std::vector<std::string>{"10001 " + shown("答案是:\r\nParis")});

  // The next draw opens the group again.
  say(11000, "跳过");
  EXPECT_EQ(taken(), std::vector<std::string>{kPost});
  say(12000, "Paris", "222");
  EXPECT_EQ(taken(), std::vector<std::string>{"10001 " + shown("222:回答正确！积分+1，1分， 成绩:100分")});
  run(30000);  // answered: no reveal
  EXPECT_TRUE(taken().empty());
}

TEST_F(GameLayerTest, AnAnswerAtTheLimitIsLateEvenBeforeTheHostLetTimeRun) {
  start(timed(10));
  say(0, "出题");
  taken();
  EXPECT_FALSE(say(10000, "Paris").passed);
  EXPECT_EQ(taken(), std::vector<std::string>{kReveal});
  EXPECT_EQ(calledTexts, std::vector<std::string>{"出题"});
}

TEST_F(GameLayerTest, VerboseTellsALateAnswerSo) {
  GameRules rules = timed(5);
  rules.verbose = true;
  start(rules);
  say(0, "出题");
  run(5000);
  taken();
  say(6000, "Paris");
  EXPECT_EQ(taken(), std::vector<std::string>{"10001 " + shown("本题已结束，发“@Vexlo 出题”开始下一题")});
}

TEST_F(GameLayerTest, AutoNextDrawsUntilStopAfterUnansweredInARow) {
  GameRules rules = timed(10);
  rules.autoNext = true;
  rules.stopAfter = 2;
  start(rules);
  say(0, "出题");
  run(10000);
  // The next question is the plugin's own post, drawn by 跳过.
  EXPECT_EQ(taken(), (std::vector<std::string>{kPost, kReveal, kPost}));
  EXPECT_EQ(calledTexts, (std::vector<std::string>{"出题", "跳过"}));
  // An answer ends the row of unanswered questions, and the next question follows it.
  say(10500, "Paris");
  EXPECT_EQ(taken(), (std::vector<std::string>{
                         "10001 " + shown("111:回答正确！积分+1，1分， 成绩:100分"), kPost}));
  run(20499);
  EXPECT_TRUE(taken().empty());
  run(20500);
  EXPECT_EQ(taken(), (std::vector<std::string>{kReveal, kPost}));
  run(30500);
  EXPECT_EQ(taken(), (std::vector<std::string>{
                         kReveal, "10001 " + shown("连续2题无人作答，自动出题已停止。发“@Vexlo 出题”重新开始")}));
  EXPECT_EQ(layer->nextWake(), std::nullopt);
  EXPECT_EQ(log, std::vector<std::string>{"group 10001: no automatic question after 2 unanswered in a row"});
  // A member's draw starts a new row.
  say(40000, "出题");
  run(50000);
  EXPECT_EQ(taken(), (std::vector<std::string>{kPost, kReveal, kPost}));
}

TEST_F(GameLayerTest, AReplyOnItsWayIsPostedBeforeTheReveal) {
  start(timed(10));
  say(0, "出题");
  taken();
  // The answer reaches the layer before the limit; the plugin answers after it.
  layer->onMessage(ChatMessage{"2", "10001", "222", "member", "", "Paris", {}}, 9000);
  GameActions actions = layer->take(10000);
  ASSERT_EQ(actions.calls.size(), 1u);
  EXPECT_TRUE(actions.posts.empty());
  EXPECT_EQ(layer->nextWake(), std::nullopt);
  std::string message = actions.calls[0].message.text;
  layer->onPluginReply(actions.calls[0].id,
                       handleMessage(state, runTime, message, "2", "10001", "222", ""), 10200);
  run(10200);
  EXPECT_EQ(taken(), std::vector<std::string>{"10001 " + shown("222:回答正确！积分+1，1分， 成绩:100分")});
  run(20000);
  EXPECT_TRUE(taken().empty());
}

// A call that got no reply (its worker died): a draw leaves nothing to time, as after a new start of
// the host; a failed answer leaves the open question's clock running.
TEST_F(GameLayerTest, ACallWithoutAReplyLeavesNothingTimedBehind) {
  GameRules rules = timed(10);
  rules.autoNext = true;
  start(rules);
  layer->onMessage(ChatMessage{"2", "10001", "111", "member", "", "出题", {}}, 0);
  GameActions actions = layer->take(0);
  ASSERT_EQ(actions.calls.size(), 1u);
  layer->onPluginFailed(actions.calls[0].id);
  EXPECT_TRUE(layer->take(0).posts.empty());
  EXPECT_EQ(layer->nextWake(), std::nullopt);
  EXPECT_TRUE(say(20000, "Paris").passed);  // no question is over: the answer reaches the plugin
  say(20000, "出题");
  taken();
  layer->onMessage(ChatMessage{"2", "10001", "222", "member", "", "London", {}}, 21000);
  actions = layer->take(21000);
  ASSERT_EQ(actions.calls.size(), 1u);
  layer->onPluginFailed(actions.calls[0].id);
  EXPECT_EQ(layer->nextWake(), 30000);
  run(30000);
  EXPECT_EQ(taken(), (std::vector<std::string>{kReveal, kPost}));
}

TEST_F(GameLayerTest, HintsHideWholeCharactersAtEqualSteps) {
  GameRules rules = timed(30);
  rules.hints = 2;
  start(rules);
  say(0, "出题");
  taken();
  run(10000);
  run(20000);
  run(30000);
  EXPECT_EQ(taken(), (std::vector<std::string>{"10001 " + shown("提示：P____"),
                                               "10001 " + shown("提示：Pari_"), kReveal}));
  writeBank({{"内容类型", "类型", "2"}});
  say(40000, "出题");
  run(50000);
  run(60000);
  EXPECT_EQ(taken(), (std::vector<std::string>{"10001 " + shown("1.国名?"),
                                               "10001 " + shown("提示：中华_____"),
                                               "10001 " + shown("提示：中华人民共和_")}));
  // A hint that was missed gives way to the latest one due.
  say(65000, "出题");
  run(90000);
  EXPECT_EQ(taken(), (std::vector<std::string>{"10001 " + shown("1.国名?"),
                                               "10001 " + shown("提示：中华人民共和_")}));
}

TEST_F(GameLayerTest, LeaderboardShowsTheGroupsMembersByPointsWithTheirCards) {
  GameRules rules;
  rules.rankWord = shown("排行榜");
  rules.meWord = shown("我的积分");
  start(rules);
  writeScores({{"用户积分", "111", "5"},   {"正确题数", "111", "5"},
               {"用户积分", "222", "5"},   {"正确题数", "222", "6"}, {"错误题数", "222", "1"},
               {"用户积分", "333", "7"},   {"用户积分", "444", "9"},
               {"用户积分", "555", "2.5"}, {"正确题数", "555", "2"}, {"错误题数", "555", "-2"}});
  members["10001"] = {{"111", shown("小红")}, {"222", ""}, {"333", "Bob"}, {"555", ""}, {"666", "Eve"}};

  const MessageFate fate = say(0, " 排行榜", "111", "10001", "member", shown("小红"));
  EXPECT_FALSE(fate.passed);
  EXPECT_EQ(memberRequests, std::vector<std::string>{"10001"});
  // 444 is no member of this group; 666 has no record; 222 has no card: its id shows.
  EXPECT_EQ(taken(), std::vector<std::string>{"10001 " + shown("本群排行榜\r\n1. Bob 7分\r\n2. 小红 5分\r\n2. 222 5分\r\n4. 555 2.5分")});

  say(1000, "排行榜 全部");
  EXPECT_EQ(taken(), std::vector<std::string>{"10001 " + shown("总排行榜\r\n1. 444 9分\r\n2. Bob 7分\r\n3. 小红 5分\r\n3. 222 5分\r\n5. 555 2.5分")});
  EXPECT_EQ(memberRequests.size(), 1u);  // the list is kept for a while

  say(2000, "我的积分", "222");
  say(2100, "我的积分", "555");  // hand-edited counts: a total of 0
  say(2200, "我的积分", "666", "10001", "member", "Eve");
  EXPECT_EQ(taken(), (std::vector<std::string>{
                         "10001 " + shown("222：积分5，答对6题，答错1题，正确率85%，等级0，本群第2名"),
                         "10001 " + shown("555：积分2.5，答对2题，答错-2题，正确率0%，等级0，本群第4名"),
                         "10001 " + shown("Eve：还没有成绩")}));
  EXPECT_EQ(score("用户积分", "666"), "(absent)");  // nothing reached the plugin
}

TEST_F(GameLayerTest, LeaderboardWithoutAMemberListShowsTheMembersSeenAfterAWhile) {
  GameRules rules;
  rules.rankWord = shown("排行榜");
  start(rules);
  writeScores({{"用户积分", "111", "3"}, {"用户积分", "222", "4"}});
  say(0, "出题", "222", "10001", "member", "Bob");
  taken();
  say(100, "排行榜");
  EXPECT_TRUE(taken().empty());
  EXPECT_EQ(layer->nextWake(), 100 + GameLayer::memberWaitMs);
  run(100 + GameLayer::memberWaitMs);
  EXPECT_EQ(taken(), std::vector<std::string>{"10001 " + shown("本群排行榜\r\n1. Bob 4分\r\n2. 111 3分")});
}

TEST_F(GameLayerTest, LeaderboardsOfAnEmptyBook) {
  GameRules rules;
  rules.rankWord = shown("排行榜");
  start(rules);
  members["10001"] = {};
  say(0, "排行榜");
  say(0, "排行榜全部");
  EXPECT_EQ(taken(), (std::vector<std::string>{"10001 " + shown("本群还没有人有成绩"),
                                               "10001 " + shown("积分簿里还没有成绩")}));
}

TEST_F(GameLayerTest, AdminOnlyCommandsNeedTheOwnerAnAdminOrAnAdminId) {
  GameRules rules;
  rules.adminOnly = AdminScope{true, true, true};
  rules.admins = {"999"};
  start(rules);
  say(0, "出题");
  taken();
  struct Case {
    std::string text, sender, role;
    bool passed;
    std::string post;
  };
  const Case cases[] = {
      {"分类.2", "111", "member", false, shown("只有群主和管理员可以切换分类")},
      {" 分类 .2", "111", "", false, shown("只有群主和管理员可以切换分类")},
      {"1.1", "111", "member", false, shown("只有群主和管理员可以查看题库原文")},
      {"提示", "111", "member", false, shown("只有群主和管理员可以查看答案")},
      // Three parts: no selection, judged as a wrong answer.
      {"分类.3.4", "111", "member", true, shown("111:回答错误！积分-1，正确答案为：Paris，-1分， 成绩:0分")},
      {"列表", "111", "member", true, shown("分类问题标题如下\r\n\r\nCapitals 内容类型:1\r\n发送@Vexlo 分类.内容类型序号，即可设置内容类型")},
      {"1.1", "222", "admin", true, "Capital of France?|Paris"},
      {"提示", "333", "owner", true, shown("答案是:\r\nParis")},
      {"分类.2", "999", "member", true, shown("内容类型已配置成功")},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(shown(c.text) + " from " + c.sender);
    EXPECT_EQ(say(1000, c.text, c.sender, "10001", c.role).passed, c.passed);
    EXPECT_EQ(taken(), std::vector<std::string>{"10001 " + c.post});
  }
  EXPECT_EQ(bank("内容类型", "类型"), "2");
}

TEST_F(GameLayerTest, AnAnswerWithADotIsNoLookUp) {
  GameRules rules;
  rules.adminOnly.lookup = true;
  start(rules);
  writeBank({{"问题内容1", "1", "Pi?|3.14"}});
  say(0, "出题");
  taken();
  EXPECT_TRUE(say(100, "3.14").passed);
  EXPECT_EQ(taken(), std::vector<std::string>{"10001 " + shown("111:回答正确！积分+1，1分， 成绩:100分")});
}

TEST_F(GameLayerTest, LenientAnswersPassTheStoredAnswerAndNeverRewriteACommand) {
  GameRules rules;
  rules.lenient = true;
  start(rules);
  say(0, "出题");
  taken();
  const MessageFate fate = say(100, "ＰＡＲＩＳ。 ");
  EXPECT_EQ(fate.note, "lenient: passed as the stored answer");
  EXPECT_EQ(taken(), std::vector<std::string>{"10001 " + shown("111:回答正确！积分+1，1分， 成绩:100分")});
  say(200, "paris!?", "222");
  EXPECT_EQ(taken(), std::vector<std::string>{"10001 " + shown("222:请勿重复答题！")});
  // The stored answer is a command word: nothing is rewritten into it.
  writeScores({{"群答案", "10002", "列表"}});
  const MessageFate command = say(300, "列表。", "111", "10002");
  EXPECT_EQ(command.note, "");
  EXPECT_EQ(calledTexts.back(), "列表。");
  EXPECT_EQ(taken(), std::vector<std::string>{"10002 " + shown("111:请勿重复答题！")});
}

TEST_F(GameLayerTest, WithOneQuestionForAllGroupsAnAnsweredGroupTakesNoAnswerTillItsNextDraw) {
  start(timed(60), /*shared=*/true);
  say(0, "出题", "111", "10001");
  say(10, "出题", "222", "10002");
  taken();
  say(20, "Paris", "111", "10001");
  // The plugin's one question is closed now; 10002 keeps its clock and gets its reveal.
  say(30, "跳过", "222", "10002");  // reopens the plugin's question for every group
  EXPECT_FALSE(say(40, "Paris", "333", "10001").passed);
  EXPECT_EQ(score("用户积分", "333"), "(absent)");
  taken();
  run(60030);
  EXPECT_EQ(taken(), std::vector<std::string>{"10002 " + shown("时间到！本题答案：Paris")});
}

TEST_F(GameLayerTest, WithAnInstancePerGroupEachGroupJudgesItsOwnQuestion) {
  start(timed(60), /*shared=*/false);
  say(0, "出题", "111", "10001");
  say(10, "出题", "222", "10002");
  say(20, "Paris", "111", "10001");
  taken();
  say(30, "Paris", "222", "10002");
  say(40, "Paris", "333", "10001");  // passed: its own plugin refuses it
  EXPECT_EQ(taken(), (std::vector<std::string>{"10002 " + shown("222:回答正确！积分+1，1分， 成绩:100分"),
                                               "10001 " + shown("333:请勿重复答题！")}));
}

TEST_F(GameLayerTest, PacedPostsKeepTheirOrderAndStalePostsAreDroppedAndLogged) {
  GameRules rules;
  rules.sendIntervalMs = 1000;
  rules.sendStaleSeconds = 2;
  start(rules);
  say(0, "出题");
  say(0, "Paris");
  say(0, "Paris", "222");
  say(0, "0", "333");
  say(0, "0", "111", "10002");
  // The plugin answered every call at once; the posts leave one a second in each group.
  EXPECT_EQ(taken(), (std::vector<std::string>{kPost, "10002 " + shown("@Vexlo 出题|答案序号|跳过|0")}));
  EXPECT_EQ(layer->nextWake(), 1000);
  run(1000);
  EXPECT_EQ(taken(), std::vector<std::string>{"10001 " + shown("111:回答正确！积分+1，1分， 成绩:100分")});
  run(2000);
  EXPECT_EQ(taken(), std::vector<std::string>{"10001 " + shown("222:请勿重复答题！")});
  // The last one would leave at 3000, after waiting more than 2 s.
  EXPECT_EQ(layer->nextWake(), 2001);
  run(2001);
  EXPECT_TRUE(taken().empty());
  EXPECT_EQ(log, std::vector<std::string>{"dropped a post to 2/10001 that waited 2 s: @Vexlo " +
                                          shown("出题|答案序号|跳过|0")});
  EXPECT_EQ(layer->nextWake(), std::nullopt);
}

TEST_F(GameLayerTest, TheClockStartsWhenTheQuestionsOwnPostLeaves) {
  GameRules rules = timed(10);
  rules.sendIntervalMs = 1000;
  start(rules);
  say(0, "出题");
  say(0, "跳过");  // the first post leaves at once, the second a second later
  run(1000);
  EXPECT_EQ(taken(), (std::vector<std::string>{kPost, kPost}));
  run(10999);
  EXPECT_TRUE(taken().empty());
  run(11000);
  EXPECT_EQ(taken(), std::vector<std::string>{kReveal});
}

TEST_F(GameLayerTest, WithEveryRuleOffEveryMessageIsPassedAsItCameAndEveryReplyPostedAtOnce) {
  start(GameRules{});
  const std::vector<std::string> messages = {"出题", "排行榜", "我的积分", "分类.1", "1.1", "提示", "Paris"};
  for (const std::string& m : messages) EXPECT_TRUE(say(0, m).passed);
  EXPECT_EQ(calledTexts, messages);
  EXPECT_EQ(taken(), (std::vector<std::string>{
                         kPost, "10001 " + shown("111:回答错误！积分-1，正确答案为：Paris，-1分， 成绩:0分"),
                         "10001 " + shown("111:请勿重复答题！"), "10001 " + shown("内容类型已配置成功"),
                         "10001 Capital of France?|Paris", "10001 " + shown("答案是:\r\nParis"),
                         "10001 " + shown("111:请勿重复答题！")}));
  EXPECT_EQ(layer->nextWake(), std::nullopt);
}

}  // namespace
}  // namespace vexlo::game
