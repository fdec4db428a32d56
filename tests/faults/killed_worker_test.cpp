// A host's worker killed with SIGKILL, between messages and during them, many times in one game:
// the host goes on, a killed worker costs at most the message it was handling, the next message
// gets a new worker, and the score book stays whole, with every acknowledged scored answer in it.
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <future>
#include <mutex>
#include <random>

#include "tests/faults/plugin_player.h"
#include "tools/instances/instance_pool.h"
#include "tools/instances/worker_instance.h"

namespace vexlo::faults {
namespace {

using instances::CallResult;
using instances::PluginCall;

// The pool of a host in `dir` with vexlo workers; it remembers the process of the last worker it
// started.
class Host {
 public:
  explicit Host(const std::string& dir) {
    instances::WorkerCommand command;
    command.program = VEXLO_TOOL_FILE;
    command.plugin = VEXLO_PLUGIN_FILE;
    command.runDirectory = dir;
    instances::PoolSettings settings;
    settings.sweepInterval = std::chrono::milliseconds(0);
    pool_ = std::make_unique<instances::InstancePool>(
        [command](std::string& error) { return instances::startWorker(command, error); }, settings,
        [this](instances::LogLevel, std::string_view line) {
          const std::string started = "group 10001: started worker ";
          std::lock_guard guard(mutex_);
          if (line.substr(0, started.size()) == started) {
            worker_ = std::stol(std::string(line.substr(started.size())));
          }
        });
  }
  CallResult send(const std::string& message) {
    return pool_->call(PluginCall{message, "2", "10001", "111"});
  }
  std::future<CallResult> sendLater(const std::string& message) {
    auto done = std::make_shared<std::promise<CallResult>>();
    pool_->submit(PluginCall{message, "2", "10001", "111"},
                  [done](CallResult r) { done->set_value(std::move(r)); });
    return done->get_future();
  }
  pid_t worker() {
    std::lock_guard guard(mutex_);
    return static_cast<pid_t>(worker_);
  }

 private:
  std::mutex mutex_;
  long worker_ = -1;
  std::unique_ptr<instances::InstancePool> pool_;
};

struct Tally {
  long right = 0, wrong = 0, lost = 0;
  void count(const CallResult& r) {
    if (!r.answered) ++lost;
    else if (r.reply.rfind("[name]:回答正确", 0) == 0) ++right;
    else if (r.reply.rfind("[name]:回答错误", 0) == 0) ++wrong;
  }
};

TEST(KilledWorker, CostsAtMostItsMessageAndLeavesTheBookWhole) {
  const int rounds = 120;
  RunDirectory dir;
  Host host(dir.path());
  std::mt19937 random(20261213);
  Tally tally;
  int idleKills = 0, busyKills = 0;
  for (int n = 0; n < rounds; ++n) {
    const CallResult posted = host.send("出题");
    tally.count(posted);
    const std::string answer = n % 3 == 2 ? "A" : "B";
    switch (random() % 4) {
      case 0: {  // killed between two messages: the next one must still be answered
        const pid_t worker = host.worker();
        ::kill(worker, SIGKILL);
        siginfo_t info{};
        ::waitid(P_PID, static_cast<id_t>(worker), &info, WEXITED | WNOWAIT);  // dead, not reaped
        ++idleKills;
        const CallResult r = host.send(answer);
        EXPECT_TRUE(r.answered) << "a worker killed while idle cost a message: " << r.failure;
        tally.count(r);
        break;
      }
      case 1: {  // killed while it handles the answer (or just before, or just after)
        std::future<CallResult> pending = host.sendLater(answer);
        const pid_t worker = host.worker();
        ::usleep(static_cast<useconds_t>(random() % 2000));  // a varying moment, not a measurement
        ::kill(worker, SIGKILL);
        ++busyKills;
        tally.count(pending.get());
        break;
      }
      default:
        tally.count(host.send(answer));
    }
    ASSERT_EQ(dir.damage(), "") << "round " << n;
  }
  const CallResult last = host.send("出题");
  EXPECT_TRUE(last.answered) << "the host goes on: " << last.failure;

  std::string problem;
  const SenderScores s = dir.scoresOf("111", &problem);
  EXPECT_EQ(problem, "");
  EXPECT_EQ(s.points, s.right - s.wrong);
  EXPECT_EQ(s.level, (s.right + s.wrong) / 10);
  // Every acknowledged answer is stored; a message whose worker died may or may not be.
  EXPECT_GE(s.right, tally.right);
  EXPECT_GE(s.wrong, tally.wrong);
  EXPECT_LE(s.right + s.wrong, tally.right + tally.wrong + tally.lost);
  EXPECT_LE(tally.lost, busyKills) << "only a message in the hands of a killed worker is lost";
  std::printf("%d kills between messages, %d during them: %ld right and %ld wrong answers "
              "acknowledged, %ld messages without reply; stored %ld right, %ld wrong\n",
              idleKills, busyKills, tally.right, tally.wrong, tally.lost, s.right, s.wrong);
}

}  // namespace
}  // namespace vexlo::faults
