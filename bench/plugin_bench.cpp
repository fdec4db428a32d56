// Benchmarks of the plugin on score books of 1,000 to 1,000,000 senders: one plugmain call through
// the real exports for a message that is no command, a right answer and the listing, and a message
// that must read the book again because another process changed it; one profile read and one
// profile write beneath them; and the physical floor they are measured against: one read of the
// whole score book, and one write of it to a temporary file, flushed, renamed over the book, with
// the folder flushed. Counters give the score book's size, the heap one profile read keeps (the
// parsed form of the book) and the peak heap growth of a profile write (counted by this program's
// allocator).
#include <benchmark/benchmark.h>
#include <dlfcn.h>
#include <fcntl.h>
#include <malloc.h>
#include <stdlib.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <new>
#include <string>

#include "runtime/code_page.h"
#include "runtime/platform.h"
#include "runtime/profile_access.h"
#include "runtime/profile_document.h"
#include "runtime/run_time.h"
#include "bench/bench_files.h"
#include "store/file_paths.h"
#include "store/fixed_texts.h"

// A counting allocator: live and peak heap bytes of this program (the plugin has its own).
namespace {
std::atomic<std::size_t> liveBytes{0}, peakBytes{0};
void countUp(void* p) {
  std::size_t now = liveBytes += malloc_usable_size(p);
  std::size_t peak = peakBytes.load();
  while (now > peak && !peakBytes.compare_exchange_weak(peak, now)) {
  }
}
}  // namespace

void* operator new(std::size_t n) {
  void* p = std::malloc(n ? n : 1);
  if (!p) throw std::bad_alloc();
  countUp(p);
  return p;
}
void* operator new[](std::size_t n) { return operator new(n); }
void operator delete(void* p) noexcept {
  if (!p) return;
  liveBytes -= malloc_usable_size(p);
  std::free(p);
}
void operator delete[](void* p) noexcept { operator delete(p); }
void operator delete(void* p, std::size_t) noexcept { operator delete(p); }
void operator delete[](void* p, std::size_t) noexcept { operator delete(p); }

namespace {

namespace fs = std::filesystem;
using namespace vexlo;

using Plugmain = const char* (*)(const char*, const char*, const char*, const char*, const char*);

constexpr const char* kGroup = "10001";

using bench::senderId;

struct Fixture {
  RunTime runTime;
  fs::path folder;
  Plugmain plugmain = nullptr;

  Fixture() {
    runTime.runDirectory = platformRunDirectory();  // this program's directory (ASCII)
    runTime.profiles = &platformProfileFiles();
    folder = fs::path(runTime.runDirectory) / "plugin";
    fs::create_directories(folder);
    // The plugin takes the same run directory.
    setenv("VEXLO_RUN_DIRECTORY", runTime.runDirectory.c_str(), 1);
    // VEXLO_BENCH_PLUGIN names another build of the plugin (an older one, to compare in one run).
    const char* pluginFile = std::getenv("VEXLO_BENCH_PLUGIN");
    if (pluginFile == nullptr || *pluginFile == '\0') pluginFile = VEXLO_PLUGIN_FILE;
    void* module = dlopen(pluginFile, RTLD_NOW | RTLD_LOCAL);
    if (!module) {
      std::fprintf(stderr, "cannot load %s: %s\n", pluginFile, dlerror());
      std::exit(2);
    }
    plugmain = reinterpret_cast<Plugmain>(dlsym(module, "plugmain"));
    writeFile(nativePath(bankPath(runTime)), bench::oneQuestionBank());
  }

  // The on-disk path of a plugin path: the file name spelled in UTF-8 in the plugin folder.
  fs::path nativePath(const std::string& gbkPath) const {
    auto name = gbkToUtf8(std::string_view(gbkPath).substr(gbkPath.find_last_of('\\') + 1));
    return folder / fs::path(std::u8string(name->begin(), name->end()));
  }

  fs::path scoreBookFile() const { return nativePath(scoreBookPath(runTime)); }

  static void writeFile(const fs::path& path, const std::string& bytes) {
    std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
  }

  // Writes a score book of `senders` senders (points, counts and level each) and one group answer.
  std::size_t makeScoreBook(long senders) {
    const std::string out = bench::scoreBook(senders, kGroup);
    writeFile(scoreBookFile(), out);
    return out.size();
  }
};

Fixture& fixture() {
  static Fixture f;
  return f;
}

long lastSize = -1;
std::size_t prepared(long senders) {
  static std::size_t bytes = 0;
  if (senders != lastSize) {
    bytes = fixture().makeScoreBook(senders);
    lastSize = senders;
  }
  return bytes;
}

void setCommon(benchmark::State& state, std::size_t bytes) {
  state.counters["file_bytes"] = static_cast<double>(bytes);
}

// The sender at the end of every section: the farthest key a read has to find.
std::string lastSender(long senders) { return senderId(senders - 1); }

void BM_MessageNoCommand(benchmark::State& state) {
  auto& f = fixture();
  std::size_t bytes = prepared(state.range(0));
  std::string sender = lastSender(state.range(0));
  for (auto _ : state) benchmark::DoNotOptimize(f.plugmain("hello", "2", kGroup, sender.c_str(), nullptr));
  setCommon(state, bytes);
}

void BM_MessageRightAnswer(benchmark::State& state) {
  auto& f = fixture();
  std::size_t bytes = prepared(state.range(0));
  std::string sender = lastSender(state.range(0));
  const std::string draw(texts::drawCommand);
  for (auto _ : state) {
    state.PauseTiming();
    f.plugmain(draw.c_str(), "2", kGroup, sender.c_str(), nullptr);
    state.ResumeTiming();
    benchmark::DoNotOptimize(f.plugmain("B", "2", kGroup, sender.c_str(), nullptr));
  }
  setCommon(state, bytes);
}

void BM_MessageList(benchmark::State& state) {
  auto& f = fixture();
  std::size_t bytes = prepared(state.range(0));
  std::string sender = lastSender(state.range(0));
  const std::string list(texts::listCommand);
  for (auto _ : state)
    benchmark::DoNotOptimize(f.plugmain(list.c_str(), "2", kGroup, sender.c_str(), nullptr));
  setCommon(state, bytes);
}

// One profile read (the last sender's level) and one write (its points), through the same
// run-time code as the plugin. A read reports the heap the parsed form of the book holds between
// accesses (its bytes and its index); a write reports its peak heap growth.
void BM_ProfileRead(benchmark::State& state) {
  auto& f = fixture();
  std::size_t bytes = prepared(state.range(0));
  std::string sender = lastSender(state.range(0));
  std::string path = scoreBookPath(f.runTime);
  for (auto _ : state) {
    benchmark::DoNotOptimize(readProfileText(*f.runTime.profiles, path, texts::levelSection, sender));
  }
  setCommon(state, bytes);
  // The kept form once its index is made (after its first few lookups).
  const ProfileDocument kept = ProfileDocument::parse(bench::scoreBook(state.range(0), kGroup));
  for (int i = 0; i < 20; ++i) benchmark::DoNotOptimize(kept.find(texts::levelSection, sender));
  state.counters["kept_heap_bytes"] = static_cast<double>(kept.heapBytes());
}

void BM_ProfileWrite(benchmark::State& state) {
  auto& f = fixture();
  std::size_t bytes = prepared(state.range(0));
  std::string sender = lastSender(state.range(0));
  std::string path = scoreBookPath(f.runTime);
  std::size_t peak = 0;
  long n = 0;
  for (auto _ : state) {
    std::string value = std::to_string(n++ % 2 ? 12 : 13);  // a real change every time
    std::size_t before = liveBytes.load();
    peakBytes = before;
    writeProfileText(*f.runTime.profiles, path, texts::pointsSection, sender, value);
    peak = std::max(peak, peakBytes.load() - before);
  }
  setCommon(state, bytes);
  state.counters["peak_heap_bytes"] = static_cast<double>(peak);
}

// Writes `all` to a temporary file beside `file`, flushes it, renames it over `file` and flushes
// the folder: the floor of a write.
void floorWrite(const fs::path& file, const std::string& all) {
  fs::path temporary = file;
  temporary += ".tmp";
  const int fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  benchmark::DoNotOptimize(::write(fd, all.data(), all.size()));
  ::fsync(fd);
  ::close(fd);
  ::rename(temporary.c_str(), file.c_str());
  const int folder = ::open(file.parent_path().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  ::fsync(folder);
  ::close(folder);
}

double wallMicroseconds() {
  timespec t{};
  ::clock_gettime(CLOCK_MONOTONIC, &t);
  return static_cast<double>(t.tv_sec) * 1e6 + static_cast<double>(t.tv_nsec) / 1e3;
}

double cpuMicroseconds() {
  timespec t{};
  ::clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
  return static_cast<double>(t.tv_sec) * 1e6 + static_cast<double>(t.tv_nsec) / 1e3;
}

// The floor of a read: open the score book, read all of it with one read into a buffer sized from
// its length, close it.
void BM_FloorRead(benchmark::State& state) {
  auto& f = fixture();
  std::size_t bytes = prepared(state.range(0));
  const fs::path file = f.scoreBookFile();
  std::string all(bytes + 1, '\0');
  for (auto _ : state) {
    const int fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC);
    benchmark::DoNotOptimize(::read(fd, all.data(), all.size()));
    ::close(fd);
  }
  setCommon(state, bytes);
}

// The floor of a write: a score book's bytes (in memory) written to a temporary file beside it,
// flushed to disk, renamed over a file of the folder, and the folder flushed.
void BM_FloorWrite(benchmark::State& state) {
  auto& f = fixture();
  std::size_t bytes = prepared(state.range(0));
  const std::string all = bench::scoreBook(state.range(0), kGroup);
  const fs::path floorFile = f.folder / "floor.ini";
  for (auto _ : state) floorWrite(floorFile, all);
  fs::remove(floorFile);
  setCommon(state, bytes);
}

// A scored answer and, right after it, the floor of its write (a book of the same size, written to
// another file in the same folder): both meet the same load, so their ratio holds on a busy
// machine. Counters: each one's wall and CPU time in µs per iteration, and the ratios.
void BM_ScoredAnswerBesideFloor(benchmark::State& state) {
  auto& f = fixture();
  std::size_t bytes = prepared(state.range(0));
  std::string sender = lastSender(state.range(0));
  const std::string draw(texts::drawCommand);
  const std::string all = bench::scoreBook(state.range(0), kGroup);
  const fs::path floorFile = f.folder / "floor.ini";
  double answerWall = 0, answerCpu = 0, floorWall = 0, floorCpu = 0;
  for (auto _ : state) {
    state.PauseTiming();
    f.plugmain(draw.c_str(), "2", kGroup, sender.c_str(), nullptr);
    state.ResumeTiming();
    const double w0 = wallMicroseconds(), c0 = cpuMicroseconds();
    benchmark::DoNotOptimize(f.plugmain("B", "2", kGroup, sender.c_str(), nullptr));
    const double w1 = wallMicroseconds(), c1 = cpuMicroseconds();
    floorWrite(floorFile, all);
    const double w2 = wallMicroseconds(), c2 = cpuMicroseconds();
    answerWall += w1 - w0, answerCpu += c1 - c0, floorWall += w2 - w1, floorCpu += c2 - c1;
  }
  fs::remove(floorFile);
  setCommon(state, bytes);
  const double n = static_cast<double>(state.iterations());
  state.counters["answer_wall_us"] = answerWall / n;
  state.counters["floor_wall_us"] = floorWall / n;
  state.counters["answer_cpu_us"] = answerCpu / n;
  state.counters["floor_cpu_us"] = floorCpu / n;
  state.counters["wall_ratio"] = answerWall / floorWall;
  state.counters["cpu_ratio"] = answerCpu / floorCpu;
}

// The floor of the listing under the rule that every access looks at its file: one stat of the
// bank for each of the listing's 100 reads, and one of the score book for its write.
void BM_FloorListingLooks(benchmark::State& state) {
  auto& f = fixture();
  std::size_t bytes = prepared(state.range(0));
  const std::string bank = f.nativePath(bankPath(f.runTime)).string();
  const std::string book = f.scoreBookFile().string();
  struct stat info {};
  for (auto _ : state) {
    benchmark::DoNotOptimize(::stat(book.c_str(), &info));
    for (int i = 0; i < 100; ++i) benchmark::DoNotOptimize(::stat(bank.c_str(), &info));
  }
  setCommon(state, bytes);
}

// A message that is no command right after another process changed the score book (one entry of
// another sender rewritten in place, outside the timing): the book is read again and its index made
// anew.
void BM_MessageAfterOutsideChange(benchmark::State& state) {
  auto& f = fixture();
  std::size_t bytes = prepared(state.range(0));
  std::string sender = lastSender(state.range(0));
  const fs::path file = f.scoreBookFile();
  const std::string book = bench::scoreBook(state.range(0), kGroup);
  long n = 0;
  for (auto _ : state) {
    state.PauseTiming();
    std::string changed = book;
    changed[changed.size() - 3] = static_cast<char>('0' + n++ % 10);  // the last sender's level
    Fixture::writeFile(file, changed);
    state.ResumeTiming();
    benchmark::DoNotOptimize(f.plugmain("hello", "2", kGroup, sender.c_str(), nullptr));
  }
  lastSize = -1;  // the book is no longer the prepared one
  setCommon(state, bytes);
}

void sizes(benchmark::internal::Benchmark* b) {
  b->Arg(1000)->Arg(100000)->Arg(1000000)->Unit(benchmark::kMicrosecond);
}

BENCHMARK(BM_FloorRead)->Apply(sizes);
BENCHMARK(BM_FloorWrite)->Apply(sizes);
BENCHMARK(BM_FloorListingLooks)->Apply(sizes);
BENCHMARK(BM_MessageNoCommand)->Apply(sizes);
BENCHMARK(BM_MessageRightAnswer)->Apply(sizes);
BENCHMARK(BM_ScoredAnswerBesideFloor)->Apply(sizes);
BENCHMARK(BM_MessageList)->Apply(sizes);
BENCHMARK(BM_MessageAfterOutsideChange)->Apply(sizes);
BENCHMARK(BM_ProfileRead)->Apply(sizes);
BENCHMARK(BM_ProfileWrite)->Apply(sizes);

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  struct rusage before {};
  getrusage(RUSAGE_SELF, &before);
  benchmark::RunSpecifiedBenchmarks();
  struct rusage after {};
  getrusage(RUSAGE_SELF, &after);
  std::printf("peak resident set: %ld KiB at start of the runs, %ld KiB at the end\n",
              before.ru_maxrss, after.ru_maxrss);
  benchmark::Shutdown();
  return 0;
}
