#!/usr/bin/env bash
# Runs a 32-bit Windows program with the GBK code page (936), as the tests need it.
# Usage: cmake/wine32-run.sh program.exe [args...]
# These machines cannot execute 32-bit x86 code natively, so the 32-bit half of Wine runs under qemu
# user-mode emulation, talking to the native 64-bit wineserver. Kept in the cache folder and made once,
# under a lock: the zh_CN.UTF-8 locale, a Wine prefix of its own (a 64-bit prefix whose syswow64
# folder holds Wine's 32-bit DLLs; a 32-bit wineboot cannot start under emulation), and the small
# library of cmake/wine32-mmap.c that the emulated Wine needs to start in about a second.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
cache="${VEXLO_CACHE:-${XDG_CACHE_HOME:-${HOME:-/tmp}/.cache}/vexlo}"
qemu=$(command -v qemu-i386-static || command -v qemu-i386) || {
  echo "wine32-run.sh: qemu-i386-static is missing (scripts/setup.sh installs it)" >&2; exit 1; }
wine32=/usr/lib/wine/wine
wine64=/usr/lib/wine/wine64
wineserver=/usr/lib/wine/wineserver64
windows32=/usr/lib/i386-linux-gnu/wine/i386-windows
mmap_lib="$cache/wine32/vexlo-mmap.so"
export WINEPREFIX="$cache/wineprefix32" WINEDEBUG="${WINEDEBUG:--all}" WINESERVER="$wineserver"
# No debugger on a crash: it cannot attach to an emulated process and would wait for ever.
export WINEDLLOVERRIDES="${WINEDLLOVERRIDES:-mscoree,mshtml=;winedbg.exe=d}"
locale=(LOCPATH="$cache/locale" LC_ALL=zh_CN.UTF-8)
mkdir -p "$cache/wine32"

if [ ! -f "$WINEPREFIX/.vexlo-ready" ] || [ "$here/wine32-mmap.c" -nt "$mmap_lib" ]; then
  (
    flock 9
    if [ "$here/wine32-mmap.c" -nt "$mmap_lib" ]; then
      gcc -m32 -O2 -fPIC -shared -ffreestanding -nostdlib -fno-stack-protector \
          -o "$mmap_lib.new" "$here/wine32-mmap.c"
      mv -f "$mmap_lib.new" "$mmap_lib"
    fi
    if [ ! -f "$WINEPREFIX/.vexlo-ready" ]; then
      if [ ! -d "$cache/locale/zh_CN.UTF-8" ]; then
        mkdir -p "$cache/locale"
        localedef -i zh_CN -f UTF-8 "$cache/locale/zh_CN.UTF-8" >/dev/null 2>&1 || true
      fi
      env "${locale[@]}" "$wine64" wineboot --init >/dev/null 2>&1 || true
      "$wineserver" -w 2>/dev/null || true
      syswow64="$WINEPREFIX/drive_c/windows/syswow64"
      mkdir -p "$syswow64"
      for dll in "$windows32"/*; do
        [ -e "$syswow64/$(basename "$dll")" ] || ln -s "$dll" "$syswow64/"
      done
      touch "$WINEPREFIX/.vexlo-ready"
    fi
  ) 9>"$cache/wineprefix32.lock"
fi

# Standard error goes to a file, shown after the run: the wineserver and Wine's service processes
# that a run may start keep the standard error they inherit open until they end, and a pipe there
# would keep the caller (ctest) waiting for them.
# Under emulation a crash can end the process with status 0 (Wine's client losing its server, as seen
# when a GoogleTest program sent a failure to OutputDebugStringA); the messages on standard error
# tell, and turn such a run into a failure.
# SIGTERM and SIGINT are passed on to the emulated program (a server under test is stopped that
# way), and its messages are still shown when it ends.
errors=$(mktemp)
trap 'rm -f "$errors"' EXIT
status=0
env "${locale[@]}" WINELOADERNOEXEC=1 "$qemu" -E LD_PRELOAD="$mmap_lib" "$wine32" "$@" \
  <&0 2>"$errors" &
program=$!
trap 'kill -TERM "$program" 2>/dev/null || true' TERM INT
while :; do
  status=0
  wait "$program" || status=$?
  kill -0 "$program" 2>/dev/null || break  # else a signal interrupted the wait
done
cat "$errors" >&2
if grep -qE '^wine client error|^qemu: uncaught target signal|^wine: Unhandled' "$errors"; then
  echo "wine32-run.sh: $1 crashed under emulation (exit status $status)" >&2
  [ "$status" -ne 0 ] || status=70
fi
exit "$status"
