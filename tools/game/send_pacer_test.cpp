// Paced sends: order, the two paces, and stale posts.
#include "tools/game/send_pacer.h"

#include <gtest/gtest.h>

namespace vexlo::game {
namespace {

// The posts taken at `now`, as "chat:post", dropped ones as "dropped chat:post".
std::vector<std::string> takeAt(SendPacer<std::string>& pacer, std::int64_t now) {
  std::vector<std::string> out;
  for (auto& taken : pacer.take(now)) {
    out.push_back((taken.dropped ? "dropped " : "") + taken.chat + ":" + taken.post);
  }
  return out;
}

using Lines = std::vector<std::string>;

// With every pace 0, chatFreeAt and robotFreeAt are INT64_MIN, so one take empties every queue,
// always picking the lowest add order: a:1 (0), b:2 (1), a:3 (2). No queue remains, so nextDue
// finds nothing.
TEST(SendPacer, WithoutPacesEveryPostLeavesAtOnceInOrder) {
  SendPacer<std::string> pacer(Pace{});
  pacer.add("a", "1", 0);
  pacer.add("b", "2", 0);
  pacer.add("a", "3", 0);
  EXPECT_EQ(takeAt(pacer, 0), (Lines{"a:1", "b:2", "a:3"}));
  EXPECT_EQ(pacer.nextDue(), std::nullopt);
}

// At 10, a:1 leaves and chat a is busy until 10 + 1000 = 1010. b:3 leaves too, because b has never
// sent, while a:2 must wait. At 1010 a:2 leaves, which puts a:4 at 2010 or later, so it leaves at
// 2500.
TEST(SendPacer, EachChatKeepsItsIntervalAndOrder) {
  SendPacer<std::string> pacer(Pace{1000, 0, 0});
  pacer.add("a", "1", 0);
  pacer.add("a", "2", 0);
  pacer.add("b", "3", 10);
  pacer.add("a", "4", 20);
  EXPECT_EQ(takeAt(pacer, 10), (Lines{"a:1", "b:3"}));
  EXPECT_EQ(pacer.nextDue(), 1010);
  EXPECT_EQ(takeAt(pacer, 1009), Lines{});
  EXPECT_EQ(takeAt(pacer, 1010), Lines{"a:2"});
  EXPECT_EQ(takeAt(pacer, 2500), Lines{"a:4"});
  // A chat that sent long ago sends at once.
  pacer.add("a", "5", 9000);
  EXPECT_EQ(takeAt(pacer, 9000), Lines{"a:5"});
}

// perMinute 60 gives 60000 / 60 = 1000 ms between any two posts of the robot. a:2 leaves at 1000
// ahead of b:3 because its add order is lower (1 against 2). The add time does not decide the
// order.
TEST(SendPacer, TheRobotsRateTakesTheOldestPostFirst) {
  SendPacer<std::string> pacer(Pace{0, 60, 0});  // one a second
  pacer.add("a", "1", 0);
  pacer.add("a", "2", 0);
  pacer.add("b", "3", 5);
  pacer.add("c", "4", 6);
  EXPECT_EQ(takeAt(pacer, 0), Lines{"a:1"});
  EXPECT_EQ(pacer.nextDue(), 1000);
  EXPECT_EQ(takeAt(pacer, 1000), Lines{"a:2"});
  EXPECT_EQ(takeAt(pacer, 2000), Lines{"b:3"});
  EXPECT_EQ(takeAt(pacer, 2999), Lines{});
  EXPECT_EQ(takeAt(pacer, 3000), Lines{"c:4"});
}

// One post per 60000 / 30 = 2000 ms, and stale means a wait over 3000 ms. After a:2 leaves at
// 2000, the robot is next free at 4000, but a:3 goes stale at 0 + 3000 + 1 = 3001, so it is
// dropped there. A drop leaves lastAny_ at 2000, which lets a:4 leave at 4000.
TEST(SendPacer, APostThatWaitedTooLongIsDroppedAndTheNextKeepsItsTurn) {
  SendPacer<std::string> pacer(Pace{0, 30, 3});  // one every 2 s; stale after 3 s
  for (int i = 1; i <= 3; ++i) pacer.add("a", std::to_string(i), 0);
  EXPECT_EQ(takeAt(pacer, 0), Lines{"a:1"});
  EXPECT_EQ(takeAt(pacer, 2000), Lines{"a:2"});
  EXPECT_EQ(pacer.nextDue(), 3001);
  EXPECT_EQ(takeAt(pacer, 3001), Lines{"dropped a:3"});
  EXPECT_TRUE(pacer.empty());
  pacer.add("a", "4", 3500);
  EXPECT_EQ(takeAt(pacer, 4000), Lines{"a:4"});
}

}  // namespace
}  // namespace vexlo::game
