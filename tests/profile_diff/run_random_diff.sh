#!/usr/bin/env bash
# The random profile differential run: generates random cases from a seed, runs them through the
# portable engine and, in one start of wine64, through the Windows profile functions, and accepts a
# differing result only when it is one of the known differences.
# Usage: run_random_diff.sh RANDOM_PROGRAM NATIVE_PROGRAM WINDOWS_PROGRAM WINE_RUNNER
# VEXLO_RANDOM_SEED and VEXLO_RANDOM_CASES choose the seed and the number of cases (default: seed
# 20261212, 300 cases, as CI runs it). An empty WINDOWS_PROGRAM skips the test (exit 77). On a
# failure the cases and both outputs are kept, and their folder is printed.
set -euo pipefail
random=$1 native=$2 windows=$3 runner=$4
seed=${VEXLO_RANDOM_SEED:-20261212} count=${VEXLO_RANDOM_CASES:-300}

source "$(dirname "$0")/windows_program.sh"
require_windows_program "$windows"

work=$(mktemp -d)
keep=0
trap '[ "$keep" = 1 ] || rm -rf "$work"' EXIT
cd "$work"
echo "seed $seed, $count cases"
"$random" generate "$seed" "$count" >cases.txt
"$native" cases.txt >native.out || { keep=1; echo "FAILED: the native case program failed; see $work"; exit 1; }
"$runner" "$windows" cases.txt >windows.out || { keep=1; echo "FAILED: the Windows case program failed; see $work"; exit 1; }
if ! "$random" check cases.txt windows.out native.out; then
  keep=1
  echo "The cases and both outputs are in $work"
  exit 1
fi
