// What bounds the network side on an open port: its descriptors, its log of refusals and the queue
// of each connection.
#include "tools/onebot/descriptor_budget.h"

#include <gtest/gtest.h>

#include <vector>

#include "tools/onebot/outbox.h"
#include "tools/onebot/refusal_tally.h"

namespace vexlo::onebot {
namespace {

TEST(DescriptorBudget, KeepsTheReserveOutOfTheNetworksReachAndCallsBackOnReturn) {
  EXPECT_EQ(DescriptorBudget::forLimit(1024).capacity(), 1024 - DescriptorBudget::reserve);
  EXPECT_EQ(DescriptorBudget::forLimit(10).capacity(), 1u);
  DescriptorBudget budget(2);
  int returned = 0;
  budget.onReturn([&returned] { ++returned; });
  std::optional<DescriptorBudget::Ticket> a = budget.take();
  std::optional<DescriptorBudget::Ticket> b = budget.take();
  ASSERT_TRUE(a && b);
  EXPECT_FALSE(budget.take());
  EXPECT_EQ(budget.taken(), 2u);
  DescriptorBudget::Ticket moved = std::move(*b);  // a move hands the ticket on, returns nothing
  b.reset();
  EXPECT_EQ(returned, 0);
  a.reset();
  EXPECT_EQ(returned, 1);
  EXPECT_EQ(budget.taken(), 1u);
  EXPECT_TRUE(budget.take());  // taken and returned at once
  EXPECT_EQ(returned, 2);
  moved = DescriptorBudget::Ticket();
  EXPECT_EQ(budget.taken(), 0u);
}

TEST(DescriptorBudget, TheLimitIsRaisedToTheHardLimit) {
  const std::optional<std::size_t> limit = raiseDescriptorLimit();
#ifndef _WIN32
  ASSERT_TRUE(limit);
  EXPECT_GE(*limit, 64u);
  EXPECT_EQ(raiseDescriptorLimit(), limit);  // already raised
#else
  EXPECT_FALSE(limit);
#endif
}

// A peer that churns refused requests costs one line, then one summary per interval.
TEST(RefusalTally, LogsTheFirstRefusalAndThenOneSummaryPerInterval) {
  RefusalTally tally;
  EXPECT_EQ(tally.refused("refused A"), "refused A");
  EXPECT_TRUE(tally.open());
  for (int i = 0; i < 500; ++i) EXPECT_EQ(tally.refused("refused B" + std::to_string(i)), std::nullopt);
  EXPECT_EQ(tally.intervalEnded(), "refused 500 more connection requests within 60 s; the last "
                                   "one: refused B499");
  EXPECT_TRUE(tally.open());
  EXPECT_EQ(tally.refused("refused C"), std::nullopt);
  EXPECT_EQ(tally.intervalEnded(), "refused 1 more connection request within 60 s; the last one: "
                                   "refused C");
  EXPECT_EQ(tally.intervalEnded(), std::nullopt);  // a quiet interval ends the spell
  EXPECT_FALSE(tally.open());
  EXPECT_EQ(tally.refused("refused D"), "refused D");
}

TEST(Outbox, RefusesTextsBeyondItsBounds) {
  Outbox outbox;
  EXPECT_TRUE(outbox.push(std::string(Outbox::maxBytes + 1, 'x')));  // the first always fits
  EXPECT_FALSE(outbox.push("y"));
  outbox.pop();
  for (std::size_t i = 0; i < Outbox::maxTexts; ++i) ASSERT_TRUE(outbox.push("z"));
  EXPECT_FALSE(outbox.push("z"));
  EXPECT_EQ(outbox.size(), Outbox::maxTexts);
  outbox.clear();
  EXPECT_TRUE(outbox.push(std::string(Outbox::maxBytes - 1, 'x')));
  EXPECT_TRUE(outbox.push("1"));
  EXPECT_FALSE(outbox.push("2"));
  EXPECT_EQ(outbox.front().size(), Outbox::maxBytes - 1);
}

}  // namespace
}  // namespace vexlo::onebot
