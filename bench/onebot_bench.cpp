// The cost of `vexlo onebot` on top of the plugin: a driver that plays the OneBot 11 implementation
// (a WebSocket server on loopback), starts `vexlo onebot --connect` against it on a 10,000-sender
// score book, and measures the time from sending a message event to receiving its action (median,
// p99, one message at a time), and the events handled per second when they come in bursts. The
// same message through `plugmain` alone, in this process on a copy of the same files, is the
// baseline. Usage: onebot_bench [MESSAGES [BURST]] (default 2000 messages, bursts of 100).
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
constexpr const char* kGroup = "10001";
// The quick-command message: a reply every time, and the three score book reads of every message.
constexpr const char* kCommand = "0";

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

std::string event(long sequence) {
  return R"({"time":1700000000,"self_id":10000,"post_type":"message","message_type":"group",)"
         R"("sub_type":"normal","message_id":)" + std::to_string(sequence) +
         R"(,"group_id":10001,"user_id":)" + vexlo::bench::senderId(kSenders - 1) +
         R"(,"sender":{"card":"","nickname":"n"},"message":[{"type":"text","data":{"text":"@Vexlo )" +
         kCommand + R"("}}]})";
}

}  // namespace

int main(int argc, char** argv) {
  const long messages = argc > 1 ? std::atol(argv[1]) : 2000;
  const long burst = argc > 2 ? std::max(1L, std::atol(argv[2])) : 100;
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

  // The bridge, connecting to this program.
  boost::asio::io_context context;
  tcp::acceptor acceptor(context, tcp::endpoint(boost::asio::ip::make_address("127.0.0.1"), 0));
  const std::string url = "ws://127.0.0.1:" + std::to_string(acceptor.local_endpoint().port()) + "/";
  const std::string dir = (work / "bridge").string();
  std::vector<std::string> arguments = {VEXLO_TOOL_FILE, "onebot", "--quiet", "--connect", url,
                                        "--dir", dir, "--plugin", VEXLO_PLUGIN_FILE};
  std::vector<char*> argvBridge;
  for (std::string& a : arguments) argvBridge.push_back(a.data());
  argvBridge.push_back(nullptr);
  pid_t child = 0;
  if (posix_spawn(&child, VEXLO_TOOL_FILE, nullptr, nullptr, argvBridge.data(), environ) != 0) {
    std::fprintf(stderr, "cannot start %s\n", VEXLO_TOOL_FILE);
    return 2;
  }
  websocket::stream<tcp::socket> ws(acceptor.accept());
  ws.next_layer().set_option(tcp::no_delay(true));
  ws.accept();
  ws.text(true);
  beast::flat_buffer buffer;

  // One message at a time: event to action.
  std::vector<double> bridged;
  for (long i = 0; i < messages; ++i) {
    const auto start = Clock::now();
    ws.write(boost::asio::buffer(event(i)));
    ws.read(buffer);
    bridged.push_back(microsSince(start));
    buffer.consume(buffer.size());
  }

  // Bursts of events, then their actions.
  const long bursts = std::max(1L, messages / burst);
  const auto start = Clock::now();
  for (long b = 0; b < bursts; ++b) {
    for (long i = 0; i < burst; ++i) ws.write(boost::asio::buffer(event(i)));
    for (long i = 0; i < burst; ++i) {
      ws.read(buffer);
      buffer.consume(buffer.size());
    }
  }
  const double seconds = microsSince(start) / 1e6;

  ws.close(websocket::close_code::normal);
  kill(child, SIGTERM);
  int status = 0;
  waitpid(child, &status, 0);
  fs::remove_all(work);

  const Figures a = figures(alone), b = figures(bridged);
  std::printf("messages: %ld, score book of %ld senders, message \"@Vexlo %s\"\n", messages,
              kSenders, kCommand);
  std::printf("%-34s %10s %10s\n", "", "median us", "p99 us");
  std::printf("%-34s %10.1f %10.1f\n", "plugmain alone", a.median, a.p99);
  std::printf("%-34s %10.1f %10.1f\n", "event -> action through the bridge", b.median, b.p99);
  std::printf("%-34s %10.1f %10.1f\n", "added by the bridge", b.median - a.median, b.p99 - a.p99);
  std::printf("bursts of %ld: %.0f events/s through the bridge; plugmain alone: %.0f calls/s\n",
              burst, static_cast<double>(bursts * burst) / seconds, 1e6 / a.median);
  return 0;
}
