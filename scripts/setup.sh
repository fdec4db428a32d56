#!/usr/bin/env bash
# Installs what building and testing Vexlo needs on Debian 12, and nothing when it is all there.
# Needs root (or sudo). The 32-bit Windows programs run under qemu user-mode emulation of Wine's
# 32-bit half (cmake/wine32-run.sh): that needs the i386 architecture, wine32 and qemu-user-static.
set -euo pipefail
packages=(cmake ninja-build g++ make libgtest-dev googletest libbenchmark-dev libcli11-dev
          g++-mingw-w64-i686 g++-mingw-w64-x86-64 binutils-mingw-w64-i686 wine64
          locales libc-bin zip unzip python3
          qemu-user-static wine32:i386)
missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
  echo "Installing: ${missing[*]}"
  sudo_cmd=()
  [ "$(id -u)" -eq 0 ] || sudo_cmd=(sudo)
  # wine32 is an i386 package: the architecture must be known before the package lists are read.
  dpkg --print-foreign-architectures | grep -qx i386 || "${sudo_cmd[@]}" dpkg --add-architecture i386
  "${sudo_cmd[@]}" apt-get update -q
  DEBIAN_FRONTEND=noninteractive "${sudo_cmd[@]}" apt-get install -y -q --no-install-recommends "${missing[@]}"
fi
