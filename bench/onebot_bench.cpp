// The cost of `vexlo onebot` on top of the plugin: a driver that plays the OneBot 11 implementation
// (a WebSocket server on loopback), starts `vexlo onebot --connect` against it on a 10,000-sender
// score book, once with a worker per group (the default) and once with --shared-instance (the
// plugin in the bridge's own process), each twice, by turns. For each run it measures the time
// from sending a message event to receiving its action (median, p99, one message at a time), and
// the events handled per second when they come in bursts spread over 1, 8 and 64 groups. The same
// message through `plugmain` alone, in this process on a copy of the same files, is the baseline.
// Usage: onebot_bench [MESSAGES [BURST [WARM-UP]]] (default 2000 messages, bursts of 100, 8
// untimed messages per group before the groups are timed).
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include <boost/asio/ip/tcp.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/websocket.hpp>

#include "bench/bench_files.h"
#include "tools/chat/run_directory.h"
#include "tools/plugin_module.h"

extern char** environ;

namespace {

namespace fs = std::filesystem;
namespace beast = boost::beast;
namespace websocket = beast::websocket;
using tcp = boost::asio::ip::tcp;
using Clock = std::chrono::steady_clock;

constexpr long kSenders = 10000;
constexpr long kFirstGroup = 10001;
constexpr const char* kGroup = "10001";
// The quick-command message: a reply every time, and the three score book reads of every message.
constexpr const char* kCommand = "0";
const long kGroupCounts[] = {1, 8, 64};

void writeFile(const fs::path& path, const std::string& bytes) {
  fs::create_directories(path.parent_path());
  std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
}

void prepareRunDirectory(const fs::path& directory) {
  writeFile(directory / vexlo::chat::bankFileInRunDirectory(), vexlo::bench::oneQuestionBank());
  writeFile(directory / vexlo::chat::scoreBookFileInRunDirectory(),
            vexlo::bench::scoreBook(kSenders, kGroup));
}

struct Figures {
  double median = 0, p99 = 0;  // microseconds
};

Figures figures(std::vector<double> micros) {
  std::sort(micros.begin(), micros.end());
  return {micros[micros.size() / 2], micros[std::min(micros.size() - 1, micros.size() * 99 / 100)]};
}

double microsSince(Clock::time_point start) {
  return std::chrono::duration<double, std::micro>(Clock::now() - start).count();
}

std::string event(long sequence, long group) {
  return R"({"time":1700000000,"self_id":10000,"post_type":"message","message_type":"group",)"
         R"("sub_type":"normal","message_id":)" + std::to_string(sequence) +
         R"(,"group_id":)" + std::to_string(group) + R"(,"user_id":)" +
         vexlo::bench::senderId(kSenders - 1) +
         R"(,"sender":{"card":"","nickname":"n"},"message":[{"type":"text","data":{"text":"@Vexlo )" +
         kCommand + R"("}}]})";
}

// One run of the bridge, connected to this program.
class BridgeRun {
 public:
  BridgeRun(const fs::path& directory, bool shared) {
    const std::string url = "ws://127.0.0.1:" + std::to_string(acceptor_.local_endpoint().port()) + "/";
    std::vector<std::string> arguments = {VEXLO_TOOL_FILE, "onebot", "--quiet", "--connect", url,
                                          "--dir", directory.string(), "--plugin", VEXLO_PLUGIN_FILE,
                                          "--send-interval", "0", "--send-rate", "0"};
    if (shared) arguments.push_back("--shared-instance");
    std::vector<char*> argv;
    for (std::string& a : arguments) argv.push_back(a.data());
    argv.push_back(nullptr);
    if (posix_spawn(&child_, VEXLO_TOOL_FILE, nullptr, nullptr, argv.data(), environ) != 0) {
      std::fprintf(stderr, "cannot start %s\n", VEXLO_TOOL_FILE);
      std::exit(2);
    }
    ws_ = std::make_unique<websocket::stream<tcp::socket>>(acceptor_.accept());
    ws_->next_layer().set_option(tcp::no_delay(true));
    ws_->accept();
    ws_->text(true);
  }
  ~BridgeRun() {
    ws_->close(websocket::close_code::normal);
    kill(child_, SIGTERM);
    int status = 0;
    waitpid(child_, &status, 0);
  }

  void send(const std::string& text) { ws_->write(boost::asio::buffer(text)); }
  void receive() {
    ws_->read(buffer_);
    buffer_.consume(buffer_.size());
  }

  // One message at a time, event to action, in microseconds.
  std::vector<double> latencies(long messages) {
    std::vector<double> micros;
    for (long i = 0; i < messages; ++i) {
      const auto start = Clock::now();
      send(event(i, kFirstGroup));
      receive();
      micros.push_back(microsSince(start));
    }
    return micros;
  }

  // Events per second in bursts of `burst` spread over `groups` groups by turns, after `warmUp`
  // untimed messages in each group (each group's worker started, and its copy of the score book
  // read and indexed, before the clock starts).
  double eventsPerSecond(long messages, long burst, long groups, long warmUp) {
    for (long i = 0; i < warmUp; ++i) {
      for (long g = 0; g < groups; ++g) send(event(g, kFirstGroup + g));
      for (long g = 0; g < groups; ++g) receive();
    }
    const long bursts = std::max(1L, messages / burst);
    const auto start = Clock::now();
    long sequence = 0;
    for (long b = 0; b < bursts; ++b) {
      for (long i = 0; i < burst; ++i, ++sequence) send(event(sequence, kFirstGroup + sequence % groups));
      for (long i = 0; i < burst; ++i) receive();
    }
    return static_cast<double>(bursts * burst) / (microsSince(start) / 1e6);
  }

 private:
  boost::asio::io_context context_;
  tcp::acceptor acceptor_{context_, tcp::endpoint(boost::asio::ip::make_address("127.0.0.1"), 0)};
  pid_t child_ = 0;
  std::unique_ptr<websocket::stream<tcp::socket>> ws_;
  beast::flat_buffer buffer_;
};

struct RunFigures {
  const char* mode;
  Figures latency;
  std::vector<double> rates;  // for each of kGroupCounts
};

}  // namespace

int main(int argc, char** argv) {
  const long messages = argc > 1 ? std::atol(argv[1]) : 2000;
  const long burst = argc > 2 ? std::max(1L, std::atol(argv[2])) : 100;
  const long warmUp = argc > 3 ? std::max(0L, std::atol(argv[3])) : 8;
  const fs::path work = fs::temp_directory_path() / ("vexlo-onebot-bench-" + std::to_string(getpid()));
  prepareRunDirectory(work / "bridge");
  prepareRunDirectory(work / "alone");

  // plugmain alone.
  setenv("VEXLO_RUN_DIRECTORY", (work / "alone").c_str(), 1);
  std::string error;
  std::unique_ptr<vexlo::PluginModule> plugin = vexlo::PluginModule::load(VEXLO_PLUGIN_FILE, error);
  if (!plugin) {
    std::fprintf(stderr, "%s\n", error.c_str());
    return 2;
  }
  const std::string sender = vexlo::bench::senderId(kSenders - 1);
  std::vector<double> alone;
  for (long i = 0; i < messages; ++i) {
    const auto start = Clock::now();
    plugin->plugmain(" 0", "2", kGroup, sender.c_str(), "");
    alone.push_back(microsSince(start));
  }
  plugin.reset();

  // The bridge with workers and with the shared instance, by turns.
  std::vector<RunFigures> runs;
  for (int round = 0; round < 2; ++round) {
    for (const bool shared : {false, true}) {
      BridgeRun bridge(work / "bridge", shared);
      RunFigures run{shared ? "shared instance" : "workers", figures(bridge.latencies(messages)), {}};
      for (const long groups : kGroupCounts) {
        run.rates.push_back(bridge.eventsPerSecond(messages, burst, groups, warmUp));
      }
      runs.push_back(std::move(run));
    }
  }
  fs::remove_all(work);

  const Figures a = figures(alone);
  std::printf("messages: %ld, score book of %ld senders, message \"@Vexlo %s\", bursts of %ld, "
              "%ld untimed messages per group first\n",
              messages, kSenders, kCommand, burst, warmUp);
  std::printf("%-36s %10s %10s\n", "event -> action, one at a time", "median us", "p99 us");
  std::printf("%-36s %10.1f %10.1f\n", "plugmain alone", a.median, a.p99);
  for (const RunFigures& run : runs) {
    std::printf("%-36s %10.1f %10.1f\n", (std::string("through the bridge, ") + run.mode).c_str(),
                run.latency.median, run.latency.p99);
  }
  for (std::size_t i = 0; i + 1 < runs.size(); i += 2) {
    std::printf("%-36s %10.1f\n", "added by a worker (run by run)",
                runs[i].latency.median - runs[i + 1].latency.median);
  }
  std::printf("%-36s %10s %10s %10s %12s\n", "events per second", "1 group", "8 groups",
              "64 groups", "64 / 1");
  for (const RunFigures& run : runs) {
    std::printf("%-36s %10.0f %10.0f %10.0f %12.2f\n", (std::string("through the bridge, ") + run.mode).c_str(),
                run.rates[0], run.rates[1], run.rates[2], run.rates[2] / run.rates[0]);
  }
  std::printf("plugmain alone at its median: %.0f calls per second\n", 1e6 / a.median);
  return 0;
}
