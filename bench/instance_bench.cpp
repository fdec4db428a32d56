// The cost of plugin instances in worker processes: a call through a worker (the host's pool, the
// channel, the worker holding the run directory's lock) against `plugmain` called in this process,
// one message at a time (median, p99), on a score book of 10,000 senders; and messages per second
// when 1, 8 or 64 groups each have their own worker and send at once, against the shared instance.
// Usage: instance_bench [MESSAGES [REPETITIONS]] (default 2000 messages, 5 repetitions, median).
#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <latch>
#include <string>
#include <vector>

#include "bench/bench_files.h"
#include "tools/chat/plugin_library.h"
#include "tools/chat/run_directory.h"
#include "tools/instances/host_instances.h"
#include "tools/instances/instance_pool.h"
#include "tools/instances/local_instance.h"
#include "tools/instances/worker_instance.h"
#include "tools/run_lock/run_directory_lock.h"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;
using namespace vexlo;

constexpr long kSenders = 10000;
constexpr const char* kGroup = "10001";
// The quick-command message: a reply every time, and the three score book reads of every message.
constexpr const char* kCommand = " 0";

void writeFile(const fs::path& path, const std::string& bytes) {
  fs::create_directories(path.parent_path());
  std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
}

void prepareRunDirectory(const fs::path& directory) {
  writeFile(directory / chat::bankFileInRunDirectory(), bench::oneQuestionBank());
  writeFile(directory / chat::scoreBookFileInRunDirectory(), bench::scoreBook(kSenders, kGroup));
}

struct Figures {
  double median = 0, p99 = 0;  // microseconds
};

Figures figures(std::vector<double> micros) {
  std::sort(micros.begin(), micros.end());
  return {micros[micros.size() / 2], micros[std::min(micros.size() - 1, micros.size() * 99 / 100)]};
}

double median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  return values[values.size() / 2];
}

double microsSince(Clock::time_point start) {
  return std::chrono::duration<double, std::micro>(Clock::now() - start).count();
}

instances::PluginCall message(const std::string& group, const std::string& text) {
  return instances::PluginCall{text, "2", group, bench::senderId(kSenders - 1)};
}

std::unique_ptr<instances::InstancePool> workerPool(const fs::path& directory) {
  instances::WorkerCommand command;
  command.program = VEXLO_TOOL_FILE;
  command.plugin = VEXLO_PLUGIN_FILE;
  command.runDirectory = directory;
  instances::PoolSettings settings = instances::poolSettings(instances::InstanceOptions{});
  settings.sweepInterval = std::chrono::milliseconds(0);
  settings.waitingLimit = std::size_t(1) << 20;  // a burst waits whole
  return std::make_unique<instances::InstancePool>(
      [command](std::string& error) { return instances::startWorker(command, error); }, settings,
      [](instances::LogLevel level, std::string_view line) {
        if (level == instances::LogLevel::error) {
          std::fprintf(stderr, "%.*s\n", static_cast<int>(line.size()), line.data());
        }
      });
}

// Messages per second: `messages` spread over `groups` groups by turns, all submitted at once.
// `texts` are sent in turn within each group.
double throughput(instances::InstancePool& pool, int groups, long messages,
                  const std::vector<std::string>& texts) {
  // Warm: each group's worker started, its copy of the score book read and indexed.
  for (int round = 0; round < 8; ++round) {
    for (int g = 0; g < groups; ++g) pool.call(message(std::to_string(20001 + g), kCommand));
  }
  std::latch done(messages);
  const auto start = Clock::now();
  for (long i = 0; i < messages; ++i) {
    const std::string& text = texts[static_cast<std::size_t>(i / groups) % texts.size()];
    if (!pool.submit(message(std::to_string(20001 + i % groups), text),
                     [&done](instances::CallResult) { done.count_down(); })) {
      std::fprintf(stderr, "a message was refused\n");
      done.count_down();
    }
  }
  done.wait();
  return static_cast<double>(messages) / (microsSince(start) / 1e6);
}

}  // namespace

int main(int argc, char** argv) {
  std::setvbuf(stdout, nullptr, _IOLBF, 0);  // each figure as soon as it is known
  const long messages = argc > 1 ? std::max(64L, std::atol(argv[1])) : 2000;
  const int repetitions = argc > 2 ? std::max(1, std::atoi(argv[2])) : 5;
  const fs::path work =
      fs::temp_directory_path() / ("vexlo-instance-bench-" + std::to_string(getpid()));
  prepareRunDirectory(work / "alone");
  prepareRunDirectory(work / "workers");

  // plugmain alone, in this process.
  setenv("VEXLO_RUN_DIRECTORY", (work / "alone").c_str(), 1);
  std::string error;
  std::unique_ptr<chat::PluginLibrary> plugin = chat::loadPlugin(VEXLO_PLUGIN_FILE, error);
  if (!plugin) {
    std::fprintf(stderr, "%s\n", error.c_str());
    return 2;
  }
  const std::string sender = bench::senderId(kSenders - 1);

  // The same plugin as the shared instance: the pool's thread, the lock.
  run_lock::RunDirectoryLock lock(work / "alone" / "plugin");
  instances::PoolSettings sharedSettings;
  sharedSettings.sharedInstance = true;
  sharedSettings.sweepInterval = std::chrono::milliseconds(0);
  sharedSettings.waitingLimit = std::size_t(1) << 20;
  instances::InstancePool shared(
      [&](std::string&) -> std::unique_ptr<instances::Instance> {
        return std::make_unique<instances::LocalInstance>(*plugin, lock);
      },
      sharedSettings, nullptr);
  shared.call(message(kGroup, kCommand));

  // Through a worker, on a copy of the same files.
  std::unique_ptr<instances::InstancePool> workers = workerPool(work / "workers");
  workers->call(message(kGroup, kCommand));

  // The three one after the other for each message, so that the load of the shared machine falls
  // on them alike.
  std::vector<double> alone, sharedTimes, workerTimes, added;
  for (long i = 0; i < messages; ++i) {
    auto start = Clock::now();
    plugin->plugmain(kCommand, "2", kGroup, sender);
    alone.push_back(microsSince(start));
    start = Clock::now();
    shared.call(message(kGroup, kCommand));
    sharedTimes.push_back(microsSince(start));
    start = Clock::now();
    workers->call(message(kGroup, kCommand));
    workerTimes.push_back(microsSince(start));
    added.push_back(workerTimes.back() - alone.back());
  }

  const Figures a = figures(alone), sh = figures(sharedTimes), w = figures(workerTimes);
  std::sort(added.begin(), added.end());
  std::printf("%ld messages \"%s\" one at a time, score book of %ld senders\n", messages, kCommand,
              kSenders);
  std::printf("%-44s %10s %10s\n", "", "median us", "p99 us");
  std::printf("%-44s %10.1f %10.1f\n", "plugmain in this process", a.median, a.p99);
  std::printf("%-44s %10.1f %10.1f\n", "shared instance (pool, lock, this process)", sh.median,
              sh.p99);
  std::printf("%-44s %10.1f %10.1f\n", "through a worker (pool, channel, lock)", w.median, w.p99);
  std::printf("%-44s %10.1f %10.1f\n", "added by a worker (difference of the above)",
              w.median - a.median, w.p99 - a.p99);
  std::printf("%-44s %10.1f\n", "added by a worker (median of the differences)",
              added[added.size() / 2]);

  // Messages per second by active groups; the median of the repetitions.
  const std::vector<std::string> command = {kCommand};
  // A draw, then a right answer (scored: one replacement of the score book, flushed to disk).
  const std::vector<std::string> round = {std::string(texts::drawCommand), "B"};
  std::printf("\nmessages per second, %d repetitions, median\n", repetitions);
  std::printf("%-28s %16s %16s\n", "", "quick command", "draw + answer");
  const long scoredMessages = std::max(64L, messages / 4);
  struct Row {
    const char* name;
    int groups;
    bool sharedInstance;
    std::vector<double> quick, scored;
  };
  std::vector<Row> rows = {{"shared instance, 1 group", 1, true, {}, {}},
                           {"shared instance, 64 groups", 64, true, {}, {}},
                           {"workers, 1 group", 1, false, {}, {}},
                           {"workers, 8 groups", 8, false, {}, {}},
                           {"workers, 64 groups", 64, false, {}, {}}};
  // Every row once per repetition, so that the load of the shared machine falls on all rows alike.
  for (int r = 0; r < repetitions; ++r) {
    for (Row& row : rows) {
      instances::InstancePool& pool = row.sharedInstance ? shared : *workers;
      row.quick.push_back(throughput(pool, row.groups, messages, command));
      // One question for 64 groups scores one answer and refuses the others (writing nothing):
      // no figure to compare.
      if (!row.sharedInstance || row.groups == 1) {
        row.scored.push_back(throughput(pool, row.groups, scoredMessages, round));
      }
    }
  }
  for (const Row& row : rows) {
    if (row.scored.empty()) {
      std::printf("%-28s %16.0f %16s\n", row.name, median(row.quick), "-");
    } else {
      std::printf("%-28s %16.0f %16.0f\n", row.name, median(row.quick), median(row.scored));
    }
  }
  workers.reset();
  shared.stop();
  std::error_code ec;
  fs::remove_all(work, ec);
  return 0;
}
