#!/usr/bin/env bash
# Builds the fuzz tree (clang, libFuzzer, ASan + UBSan) and runs each fuzz target for a given time.
# Usage: scripts/fuzz.sh [SECONDS] [TARGET...]   (default: 60 seconds each; targets plugmain,
# profile, bank_tools). Seeds are made afresh from the samples (fuzz/make_corpus.py); what a run
# learns is kept in build/fuzz/corpus/<target> for the next run, and an input that crashes or
# breaks an invariant is written to build/fuzz/findings/. Prints the executions per second of each
# target; exits 1 when any target found something.
set -uo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
seconds=${1:-60}
shift || true
targets=("$@")
[ ${#targets[@]} -gt 0 ] || targets=(plugmain profile bank_tools)
tree=$root/build/fuzz

"$root/scripts/build.sh" fuzz || { echo "fuzz: the fuzz tree does not build" >&2; exit 1; }
python3 "$root/fuzz/make_corpus.py" "$root" "$tree/seeds" >/dev/null || exit 1
symbolizer=$(command -v llvm-symbolizer-14 || command -v llvm-symbolizer || true)
[ -n "$symbolizer" ] && export ASAN_SYMBOLIZER_PATH=$symbolizer
mkdir -p "$tree/findings"

status=0
for target in "${targets[@]}"; do
  program=$tree/bin/${target}_fuzzer
  [ -x "$program" ] || { echo "fuzz: no target $target" >&2; status=1; continue; }
  mkdir -p "$tree/corpus/$target"
  log=$tree/findings/$target.log
  "$program" "$tree/corpus/$target" "$tree/seeds/$target" -dict="$tree/seeds/$target.dict" \
    -max_total_time="$seconds" -timeout=20 -print_final_stats=1 \
    -artifact_prefix="$tree/findings/$target-" >"$log" 2>&1
  result=$?
  rate=$(sed -n 's/^stat::average_exec_per_sec: *//p' "$log")
  runs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log")
  if [ "$result" -eq 0 ]; then
    echo "fuzz $target: ${seconds} s, ${runs:-?} runs, ${rate:-?} exec/s, nothing found"
  else
    echo "fuzz $target: FOUND something (exit $result); the input is in $tree/findings/:"
    grep -E -A12 "BROKEN INVARIANT|ERROR: (Address|Undefined|libFuzzer)|runtime error" "$log" | head -40
    status=1
  fi
done
exit $status
