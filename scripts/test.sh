#!/usr/bin/env bash
# Builds every tree and runs every test: native, sanitized, Windows x86-64 under wine64 and the shipped
# Windows i686 build under emulated 32-bit Wine (unit tests, scenarios, transcripts, export tables), the
# differential tests of our profile engine against Wine's profile functions, then each fuzz target for
# 30 s, then the release packages, and the Debian package installed, played and removed again (this
# needs root, or sudo). Ends with one summary line: "N passed, N failed".
set -uo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"
passed=0; failed=0; broken=()

run_ctest() {  # run_ctest TREE: runs the tree's tests and adds up the results
  local tree=$1 log
  log=$(mktemp)
  echo "== ctest: $tree"
  (cd "build/$tree" && ctest --output-on-failure -j "$(nproc)" --timeout 900) 2>&1 | tee "$log"
  local line p f
  line=$(grep -E "tests passed, [0-9]+ tests failed out of [0-9]+" "$log" | tail -n 1)
  if [ -z "$line" ]; then
    if grep -q "No tests were found" "$log"; then rm -f "$log"; return; fi
    broken+=("$tree: ctest did not finish"); failed=$((failed + 1)); rm -f "$log"; return
  fi
  f=$(sed -E 's/.* ([0-9]+) tests failed out of ([0-9]+).*/\1/' <<<"$line")
  local total
  total=$(sed -E 's/.* tests failed out of ([0-9]+).*/\1/' <<<"$line")
  p=$((total - f))
  passed=$((passed + p)); failed=$((failed + f))
  [ "$f" -eq 0 ] || broken+=("$tree: $f failed")
  rm -f "$log"
}

build() {  # build TREE [cmake args]: a failed build counts as a failure
  echo "== build: $1"
  if ! scripts/build.sh "$@"; then broken+=("$1: build failed"); failed=$((failed + 1)); return 1; fi
}

build win64 && run_ctest win64
build win32 && run_ctest win32
build native -DVEXLO_WIN64_BUILD="$root/build/win64" && run_ctest native
build asan && run_ctest asan

# The fuzz targets, 30 seconds each (clang tree build/fuzz); any finding fails.
for target in plugmain profile bank_tools; do
  echo "== fuzz: $target"
  if scripts/fuzz.sh 30 "$target"; then passed=$((passed + 1)); else broken+=("fuzz $target"); failed=$((failed + 1)); fi
done

echo "== release package"
if scripts/release.sh; then passed=$((passed + 1)); else broken+=("release package"); failed=$((failed + 1)); fi

# The Debian package as an admin installs it: dpkg -i, the installed vexlo onebot from its config
# file against the test implementation to a scored answer, the unit checked by systemd, removed again.
installed_package() {
  local deb sudo_cmd=() status=0
  deb=$(ls dist/vexlo_*_amd64.deb 2>/dev/null | tail -n 1)
  [ -n "$deb" ] || { echo "no Debian package in dist/" >&2; return 1; }
  [ "$(id -u)" -eq 0 ] || sudo_cmd=(sudo)
  "${sudo_cmd[@]}" dpkg -i "$deb" || return 1
  "${sudo_cmd[@]}" /usr/bin/python3 tests/onebot/onebot_test.py --mode package --vexlo /usr/bin/vexlo || status=1
  systemd-analyze verify /lib/systemd/system/vexlo-onebot.service || status=1
  "${sudo_cmd[@]}" dpkg --purge vexlo || status=1
  [ ! -e /usr/bin/vexlo ] && [ ! -e /etc/vexlo/onebot.conf ] || { echo "the package left files behind" >&2; status=1; }
  return "$status"
}
echo "== Debian package installed"
if installed_package; then passed=$((passed + 1)); else broken+=("Debian package installed"); failed=$((failed + 1)); fi

echo
for b in "${broken[@]}"; do echo "FAILED: $b"; done
echo "$passed passed, $failed failed"
[ "$failed" -eq 0 ]
