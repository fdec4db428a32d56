// The random profile differential run's helper program.
//
//   profile_diff_random generate SEED COUNT
//       prints COUNT random cases (random_cases.h) as one case file
//   profile_diff_random check CASE_FILE WINDOWS_OUTPUT NATIVE_OUTPUT
//       compares the two outputs of profile_case for the case file, result by result; a result
//       that differs is accepted only as one of the known differences (known_differences.h).
//       Prints every other difference and a count per known difference; exit status 0 when every
//       difference is a known one, 1 otherwise, 2 on unreadable input.
#include <cstdint>
#include <fstream>
#include <iostream>
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "tests/profile_diff/case_file.h"
#include "tests/profile_diff/known_differences.h"
#include "tests/profile_diff/random_cases.h"

using namespace vexlo::profile_diff;

namespace {

std::optional<std::string> fileText(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return std::nullopt;
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

// The printed lines of each case of one output, by case name.
std::map<std::string, std::vector<std::string>> linesByCase(const std::string& output) {
  std::map<std::string, std::vector<std::string>> out;
  std::vector<std::string>* current = nullptr;
  std::istringstream in(output);
  for (std::string line; std::getline(in, line);) {
    if (line.rfind("case ", 0) == 0) {
      current = &out[line.substr(5)];
    } else if (current != nullptr) {
      current->push_back(line);
    }
  }
  return out;
}

// Finds the statement a printed line reports on and the bytes it reports: "<line> read <quoted>",
// "<line> write ok|failed", "file <name> <quoted>|missing".
bool locate(const Case& c, const std::string& line, std::size_t& statement, std::string& result) {
  const std::size_t space = line.find(' ');
  if (space == std::string::npos) return false;
  const std::string head = line.substr(0, space);
  std::string rest = line.substr(space + 1);
  for (std::size_t i = 0; i < c.statements.size(); ++i) {
    const Statement& s = c.statements[i];
    if (head == "file") {
      if (s.kind != Statement::Kind::Compare || rest.rfind(s.file + " ", 0) != 0) continue;
      rest = rest.substr(s.file.size() + 1);
    } else if (head != std::to_string(s.line)) {
      continue;
    } else {
      rest = rest.substr(rest.find(' ') + 1);
    }
    statement = i;
    const auto bytes = rest.front() == '"' ? unquoteBytes(rest) : std::optional<std::string>(rest);
    if (!bytes) return false;
    result = *bytes;
    return true;
  }
  return false;
}

int check(const std::string& casePath, const std::string& windowsPath, const std::string& nativePath) {
  const auto caseText = fileText(casePath);
  const auto windowsText = fileText(windowsPath);
  const auto nativeText = fileText(nativePath);
  if (!caseText || !windowsText || !nativeText) {
    std::cerr << "cannot read the case file or an output\n";
    return 2;
  }
  std::string error;
  const auto cases = parseCaseFile(*caseText, error);
  if (!cases) {
    std::cerr << casePath << ": " << error << "\n";
    return 2;
  }
  auto windows = linesByCase(*windowsText);
  auto native = linesByCase(*nativeText);
  std::map<std::string_view, int> known;
  int faults = 0, differing = 0;
  for (const Case& c : *cases) {
    bool caseDiffers = false;
    auto fault = [&](const std::string& what) {
      std::cout << "DIFFERS: case " << c.name << ": " << what << "\n";
      ++faults;
    };
    if (!windows.count(c.name) || !native.count(c.name)) {
      fault("missing from an output");
      continue;
    }
    const auto& w = windows[c.name];
    const auto& n = native[c.name];
    if (w.size() != n.size()) {
      fault("the two sides printed " + std::to_string(w.size()) + " and " + std::to_string(n.size()) +
            " lines");
      continue;
    }
    for (std::size_t i = 0; i < w.size(); ++i) {
      if (w[i] == n[i]) continue;
      caseDiffers = true;
      Difference d;
      d.testCase = &c;
      std::size_t other = 0;
      if (!locate(c, w[i], d.statement, d.windows) || !locate(c, n[i], other, d.native) ||
          other != d.statement) {
        fault("unreadable lines\n  --- " + w[i].substr(0, 300) + "\n  +++ " + n[i].substr(0, 300));
        continue;
      }
      if (const KnownDifference* k = explain(d)) {
        ++known[k->name];
        continue;
      }
      fault("line " + std::to_string(c.statements[d.statement].line) + " (--- Windows, +++ portable engine)\n  --- " +
            w[i].substr(0, 400) + "\n  +++ " + n[i].substr(0, 400));
    }
    differing += caseDiffers;
  }
  for (const KnownDifference& k : knownDifferences()) {
    if (known.count(k.name)) {
      std::cout << "known difference " << k.name << " (" << statusName(k.status)
                << "): " << known[k.name] << " results\n";
    }
  }
  if (faults != 0) {
    std::cout << "FAILED: " << faults << " results differ beyond the known differences ("
              << cases->size() << " cases)\n";
    return 1;
  }
  std::cout << "PASSED: " << cases->size() << " cases agree (" << differing
            << " of them only by known differences)\n";
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  const std::vector<std::string> args(argv + 1, argv + argc);
  if (args.size() == 3 && args[0] == "generate") {
    std::cout << randomCases(std::stoull(args[1]), std::stoi(args[2]));
    return 0;
  }
  if (args.size() == 4 && args[0] == "check") return check(args[1], args[2], args[3]);
  std::cerr << "usage: profile_diff_random generate SEED COUNT\n"
               "       profile_diff_random check CASE_FILE WINDOWS_OUTPUT NATIVE_OUTPUT\n";
  return 2;
}
