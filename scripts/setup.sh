#!/usr/bin/env bash
# Installs what building and testing Vexlo needs on Debian 12, and nothing when it is all there.
# Usage: setup.sh [--list] [all|play]. "play" is what the native build of vexlo and the plugin needs (no
# tests, no Windows builds); "all" (the default, what CI uses) adds the tests, benchmarks, the fuzz
# tree and the Windows tool chains. --list prints the group's packages, one a line, and installs nothing.
# Needs root (or sudo). The 32-bit Windows programs run under qemu user-mode emulation of Wine's
# 32-bit half (cmake/wine32-run.sh): that needs the i386 architecture, wine32 and qemu-user-static.
# systemd gives systemd-analyze, which checks the unit of the Debian package.
set -euo pipefail
list=false
if [ "${1:-}" = --list ]; then list=true; shift; fi
group=${1:-all}
play_packages=(cmake ninja-build g++ make libcli11-dev libboost1.81-dev libboost-json1.81-dev)
more_packages=(libgtest-dev googletest libbenchmark-dev
               g++-mingw-w64-i686 g++-mingw-w64-x86-64 binutils-mingw-w64-i686 wine64
               qemu-user-static wine32:i386
               clang-14 libclang-rt-14-dev llvm-14
               locales libc-bin zip unzip python3 python3-websockets
               systemd)
case "$group" in
  play) packages=("${play_packages[@]}") ;;
  all)  packages=("${play_packages[@]}" "${more_packages[@]}") ;;
  *) echo "unknown package group: $group (play, all)" >&2; exit 2 ;;
esac
if $list; then printf '%s\n' "${packages[@]}"; exit 0; fi
missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
  echo "Installing: ${missing[*]}"
  sudo_cmd=()
  [ "$(id -u)" -eq 0 ] || sudo_cmd=(sudo)
  # wine32 is an i386 package: the architecture must be known before the package lists are read.
  if [[ " ${missing[*]} " == *":i386 "* ]] && ! dpkg --print-foreign-architectures | grep -qx i386; then
    "${sudo_cmd[@]}" dpkg --add-architecture i386
  fi
  "${sudo_cmd[@]}" apt-get update -q
  DEBIAN_FRONTEND=noninteractive "${sudo_cmd[@]}" apt-get install -y -q --no-install-recommends "${missing[@]}"
fi
