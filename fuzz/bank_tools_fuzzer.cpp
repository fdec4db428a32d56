// Fuzz target: the bank tools (import of INI, CSV and TSV source, check, export).
//
// Input: one byte choosing the source form and the selection, then the source (UTF-8 text for the
// importer; the same bytes also go to the checker and the exporter as a bank).
//
// Invariants: no crash and no sanitizer report; a successful import gives a bank that exports, and
// importing the export gives the same bytes again.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "fuzz/fuzz_support.h"
#include "tools/bank/bank_check.h"
#include "tools/bank/bank_import.h"

namespace {

std::string listed(const std::vector<vexlo::tools::Problem>& problems) {
  std::string out;
  for (const auto& p : problems) out += p.category + ": " + p.message + "; ";
  return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace vexlo::tools;
  using vexlo::fuzz::escaped;
  using vexlo::fuzz::fail;
  if (size < 1) return -1;
  const SourceFormat format = data[0] % 3 == 0 ? SourceFormat::Ini
                              : data[0] % 3 == 1 ? SourceFormat::Csv
                                                 : SourceFormat::Tsv;
  // The selection: none, or one of a few texts, among them ones the write guard must refuse.
  static const std::string_view selections[] = {"", "", "1", "2", "07", "1\r\n[x]", "a=b", " 3 "};
  const std::string_view selection = selections[(data[0] / 3) % std::size(selections)];
  const std::string_view source(reinterpret_cast<const char*>(data) + 1, size - 1);

  checkBank(source);
  exportBank(source);

  const BankBuild first = importBank(source, format, selection);
  if (first.bytes.empty()) return 0;
  checkBank(first.bytes);
  const BankBuild exported = exportBank(first.bytes);
  if (exported.bytes.empty()) {
    fail("an imported bank does not export: " + listed(exported.problems) + "\nbank: " +
         escaped(first.bytes));
  }
  const BankBuild second = importBank(exported.bytes, SourceFormat::Ini, "");
  if (second.bytes != first.bytes) {
    fail("import, export, import changed the bank: " + listed(second.problems) + "\nfirst:  " +
         escaped(first.bytes) + "\nsecond: " + escaped(second.bytes));
  }
  return 0;
}
