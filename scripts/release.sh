#!/usr/bin/env bash
# Builds the release packages in dist/ and checks them:
# vexlo-<version>-win32.zip, for the 32-bit Windows host:
#   Vexlo7-1.7.cqp.dll     the plugin for the 32-bit host (i686 build)
#   plugin/Vexlo设置.ini   the sample question bank (GBK), its name stored as GBK bytes without the
#                          UTF-8 flag, which is how Chinese Windows unpacks it correctly
#   vexlo.exe              the vexlo tool, same i686 build (left out with a warning if it fails)
#   README.txt             a short guide in Chinese and English (UTF-8 with BOM, CR LF)
# vexlo-<version>-win64.zip, for robots on 64-bit Windows (NapCat, LLOneBot): the x86-64 vexlo.exe
#   (vexlo onebot) with the x86-64 plugin DLL beside it, the sample bank and README.txt; the very
#   build that the tests play under wine64 (build/win64), stripped of its debugging information.
# vexlo_<version>_amd64.deb, for Debian: vexlo in /usr/bin, the plugin in /usr/lib/vexlo/, the
#   sample bank in /usr/share/vexlo/, the unit vexlo-onebot.service and its config file
#   /etc/vexlo/onebot.conf (a conffile, kept on upgrade, readable by root only).
# Usage: scripts/release.sh                    build, package, check
#        scripts/release.sh --check FILE       only check a package (.zip or .deb; needs python3)
# Trees: build/release-native (the sample bank, vexlo and the plugin for the .deb),
# build/release-win32 (the 32-bit binaries) and build/win64 (the 64-bit ones).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
jobs=${VEXLO_JOBS:-2}

check_zip() {
  local zip=$1 arch=win32 objdump
  [[ "$zip" == *-win64.zip ]] && arch=win64
  if [ "$arch" = win32 ]; then
    objdump=$(command -v i686-w64-mingw32-objdump || true)
  else
    objdump=$(command -v x86_64-w64-mingw32-objdump || true)
  fi
  python3 - "$zip" "$objdump" "$arch" <<'EOF'
import codecs, os, struct, subprocess, sys, tempfile, zipfile
path, objdump, arch = sys.argv[1], sys.argv[2], sys.argv[3]
wanted_machine, machine_name = (0x14C, "32-bit Windows (i386)") if arch == "win32" else (0x8664, "64-bit Windows (x86-64)")
problems = []
def fail(text): problems.append(text)

def machine(data):
    if data[:2] != b"MZ": return None
    pe = struct.unpack_from("<I", data, 0x3C)[0]
    if data[pe:pe + 4] != b"PE\0\0": return None
    return struct.unpack_from("<H", data, pe + 4)[0]

with zipfile.ZipFile(path) as z:
    bad = z.testzip()
    if bad: fail(f"damaged entry {bad!r}")
    entries = {}
    for info in z.infolist():
        # Without the UTF-8 flag the module decodes names as cp437; that gives back the raw bytes.
        raw = info.filename.encode("utf-8" if info.flag_bits & 0x800 else "cp437")
        entries[raw] = info
        if info.flag_bits & 0x800: fail(f"{raw!r} carries the UTF-8 flag")
        extra = info.extra
        while len(extra) >= 4:
            tag, size = struct.unpack_from("<HH", extra)
            if tag == 0x7075: fail(f"{raw!r} carries a Unicode path field")
            extra = extra[4 + size:]
    bank_name = b"plugin/Vexlo" + "设置".encode("gbk") + b".ini"
    expected = {b"Vexlo7-1.7.cqp.dll", bank_name, b"README.txt"}
    optional = {b"vexlo.exe"}
    if arch == "win64":  # the package is for vexlo.exe onebot: it must be there
        expected, optional = expected | optional, set()
    for name in sorted(expected - entries.keys()): fail(f"missing {name!r}")
    for name in sorted(entries.keys() - expected - optional): fail(f"unexpected entry {name!r}")
    if b"vexlo.exe" not in entries: print("note: the package holds no vexlo.exe")

    with tempfile.TemporaryDirectory() as tmp:
        for raw, info in entries.items():
            data = z.read(info)
            if raw.endswith(b".dll") or raw.endswith(b".exe"):
                if machine(data) != wanted_machine: fail(f"{raw!r} is not a {machine_name} binary")
            if raw == b"Vexlo7-1.7.cqp.dll" and objdump:
                dll = os.path.join(tmp, "plugin.dll")
                open(dll, "wb").write(data)
                dump = subprocess.run([objdump, "-p", dll], capture_output=True, text=True).stdout
                if not any(line.startswith("Name") and line.endswith(" Vexlo7-1.7.cqp.dll")
                           for line in dump.splitlines()):
                    fail("the DLL does not name itself Vexlo7-1.7.cqp.dll")
                for export in ("info", "plugmain"):
                    if not any(line.split()[-1:] == [export] for line in dump.splitlines()
                               if "]" in line):
                        fail(f"the DLL does not export {export}")
            if raw == bank_name:
                try: data.decode("gbk")
                except UnicodeDecodeError as e: fail(f"the bank is not GBK: {e}")
                if not data or data.count(b"\n") != data.count(b"\r\n"):
                    fail("the bank's lines do not all end in CR LF")
            if raw == b"README.txt":
                if not data.startswith(codecs.BOM_UTF8): fail("README.txt lacks its UTF-8 mark")
                if data.count(b"\n") != data.count(b"\r\n"): fail("README.txt has lines without CR LF")
                text = data.decode("utf-8-sig", "replace")
                if "plugin" not in text or not any("\u4e00" <= c <= "\u9fff" for c in text):
                    fail("README.txt is not the Chinese and English guide")
if problems:
    print("\n".join(f"{path}: {p}" for p in problems), file=sys.stderr)
    sys.exit(1)
print(f"{path}: contents are as they should be")
EOF
}

# The .deb: its fields, its files with their owners and modes, the conffile, the unit, and that the
# programs are x86-64 ELF files.
check_deb() {
  local deb=$1 problems=() contents
  contents=$(dpkg-deb --contents "$deb")
  local want
  for want in "-rwxr-xr-x root/root .* ./usr/bin/vexlo$" \
              "-rw-r--r-- root/root .* ./usr/lib/vexlo/libvexlo-plugin.so$" \
              "-rw-r--r-- root/root .* ./usr/share/vexlo/Vexlo设置.ini$" \
              "-rw-r--r-- root/root .* ./lib/systemd/system/vexlo-onebot.service$" \
              "-rw------- root/root .* ./etc/vexlo/onebot.conf$"; do
    grep -Eq -- "$want" <<<"$contents" || problems+=("no entry like: $want")
  done
  [ "$(dpkg-deb --field "$deb" Package Architecture | tr '\n' ' ')" = "Package: vexlo Architecture: amd64 " ] ||
    problems+=("wrong Package or Architecture field")
  [ "$(dpkg-deb --ctrl-tarfile "$deb" | tar -xO ./conffiles)" = /etc/vexlo/onebot.conf ] ||
    problems+=("the config file is no conffile")
  local unpacked
  unpacked=$(mktemp -d)
  dpkg-deb --extract "$deb" "$unpacked"
  for elf in usr/bin/vexlo usr/lib/vexlo/libvexlo-plugin.so; do
    head -c 20 "$unpacked/$elf" | od -An -tx1 | tr -d ' \n' | grep -q '^7f454c46020101.*3e00$' ||
      problems+=("$elf is no x86-64 ELF file")
  done
  grep -q '^ExecStart=/usr/bin/vexlo onebot --config' "$unpacked/lib/systemd/system/vexlo-onebot.service" ||
    problems+=("the unit does not start the installed vexlo with its config file")
  rm -rf "$unpacked"
  if [ ${#problems[@]} -gt 0 ]; then
    printf '%s: %s\n' "$deb" "${problems[@]}" >&2
    return 1
  fi
  echo "$deb: contents are as they should be"
}

check() {
  case "$1" in
    *.deb) check_deb "$1" ;;
    *) check_zip "$1" ;;
  esac
}

if [ "${1-}" = "--check" ]; then
  check "$2"
  exit
fi

version=$(sed -n 's/^project(vexlo VERSION \([0-9.]*\).*/\1/p' "$root/CMakeLists.txt")
native=$root/build/release-native win32=$root/build/release-win32
win64=$root/build/win64
echo "Building the sample bank, vexlo and the plugin (native) and the plugin and tool (i686)..."
cmake -G Ninja -S "$root" -B "$native" -DCMAKE_BUILD_TYPE=Release -DVEXLO_TESTS=OFF >/dev/null
cmake --build "$native" -j "$jobs" --target vexlo_sample_bank vexlo vexlo_plugin
cmake -G Ninja -S "$root" -B "$win32" -DCMAKE_BUILD_TYPE=Release -DVEXLO_TESTS=OFF \
  -DCMAKE_TOOLCHAIN_FILE="$root/cmake/mingw-i686.cmake" >/dev/null
cmake --build "$win32" -j "$jobs" --target vexlo_plugin
tool_built=yes
cmake --build "$win32" -j "$jobs" --target vexlo || tool_built=no

stage=$(mktemp -d)
trap 'rm -rf "$stage"' EXIT
mkdir -p "$stage/plugin"
cp "$win32/bin/Vexlo7-1.7.cqp.dll" "$stage/"
[ "$tool_built" = yes ] && cp "$win32/bin/vexlo.exe" "$stage/"
# The bank keeps its name, spelt in GBK bytes inside the package.
for bank in "$native"/share/vexlo/*.ini; do
  gbk_name=$(basename "$bank" | iconv -f UTF-8 -t GBK)
  cp "$bank" "$stage/plugin/$gbk_name"
done

sed 's/$/\r/' >"$stage/README.body" <<'EOF'
Vexlo 群聊答题插件
==================

文件
  Vexlo7-1.7.cqp.dll      插件本体（32 位），放进机器人程序的插件文件夹。
  plugin\Vexlo设置.ini    示例题库，放进机器人程序所在文件夹下的 plugin 文件夹。
  vexlo.exe               终端工具：vexlo chat 可以在命令行里试玩（与插件放在同一文件夹）。

安装
  1. 把 Vexlo7-1.7.cqp.dll 复制到机器人程序的插件文件夹，并在程序中启用。
  2. 在机器人程序（.exe）所在的文件夹里建立 plugin 文件夹，把 Vexlo设置.ini 放进去。
     积分文件 plugin\Vexlo积分.ini 会在第一次出题时自动建立。
  3. 在群里发送：
       @Vexlo 出题        出一道题（@Vexlo 跳过：换一道）
       @Vexlo 你的答案    回答当前题目
       @Vexlo 提示        显示当前题目的答案
       @Vexlo 列表        列出题目分类
       @Vexlo 分类.2      选择第 2 类题目
       @Vexlo 帮助        显示全部命令
  题库是 GBK 编码的文本文件，可以用记事本编辑；修改后立即生效。

试玩
  在这个文件夹里打开命令行，运行 vexlo chat，输入 出题 开始。

Vexlo group-chat quiz plugin
============================

Files
  Vexlo7-1.7.cqp.dll      the plugin (32-bit); it goes into the robot host's plugin folder.
  plugin\Vexlo设置.ini    the sample question bank; it goes into a folder named plugin in the
                          folder of the host program (.exe).
  vexlo.exe               a terminal host: vexlo chat plays the quiz on the command line
                          (keep it beside the DLL).

Install
  1. Copy Vexlo7-1.7.cqp.dll into the host's plugin folder and enable it in the host.
  2. Make a folder plugin beside the host's .exe and put Vexlo设置.ini into it. The score book
     plugin\Vexlo积分.ini is created with the first question posted.
  3. In a group chat send @Vexlo followed by 出题 (a question), your answer, 提示 (show the
     answer), 列表 (the categories), 分类.2 (draw from category 2) or 帮助 (all commands).
  The bank is a GBK text file; edit it with Notepad, changes apply at once.

Try it
  Open a command prompt in this folder, run vexlo chat and type 出题.
EOF
{ printf '\xEF\xBB\xBF'; cat "$stage/README.body"; } >"$stage/README.txt"
rm "$stage/README.body"

mkdir -p "$root/dist"
zip_file=$root/dist/vexlo-$version-win32.zip
rm -f "$zip_file"
# LC_ALL=C keeps zip from adding UTF-8 name fields: the GBK name is stored as it is.
(cd "$stage" && LC_ALL=C zip -q -X -D -r "$zip_file" .)
check "$zip_file"
[ "$tool_built" = yes ] || echo "warning: vexlo.exe did not build for i686 and is not in the package" >&2
echo "Wrote $zip_file"

# The Debian package, from the native release tree.
echo "Building the Debian package..."
deb_root=$stage/deb
install -d "$deb_root/DEBIAN" "$deb_root/usr/bin" "$deb_root/usr/lib/vexlo" "$deb_root/usr/share/vexlo" \
  "$deb_root/lib/systemd/system" "$deb_root/etc/vexlo" "$deb_root/usr/share/doc/vexlo"
install -m 755 -s "$native/bin/vexlo" "$deb_root/usr/bin/vexlo"
install -m 644 -s "$native/bin/libvexlo-plugin.so" "$deb_root/usr/lib/vexlo/libvexlo-plugin.so"
install -m 644 "$native"/share/vexlo/*.ini "$deb_root/usr/share/vexlo/"
install -m 644 "$root/contrib/vexlo-onebot.service" "$deb_root/lib/systemd/system/"
install -m 600 "$root/contrib/onebot.conf" "$deb_root/etc/vexlo/onebot.conf"
install -m 644 "$root/README.md" "$deb_root/usr/share/doc/vexlo/README.md"
echo /etc/vexlo/onebot.conf >"$deb_root/DEBIAN/conffiles"
# The newest C library version the programs need, for the dependency.
glibc=$(objdump -T "$deb_root/usr/bin/vexlo" "$deb_root/usr/lib/vexlo/libvexlo-plugin.so" |
        grep -o 'GLIBC_[0-9.]*' | sed 's/GLIBC_//' | sort -uV | tail -n 1)
cat >"$deb_root/DEBIAN/control" <<EOF
Package: vexlo
Version: $version
Architecture: amd64
Maintainer: Vexlo developers <vexlo@localhost>
Depends: libc6 (>= $glibc), libstdc++6 (>= 12), libgcc-s1
Section: games
Priority: optional
Installed-Size: $(du -sk "$deb_root" | cut -f1)
Description: group-chat quiz plugin, its terminal host and its OneBot 11 bridge
 Vexlo posts questions from a question bank in group chats, judges the answers and keeps every
 member's points in a score book. vexlo chat plays it in a terminal; vexlo onebot plays it in the
 QQ groups of a OneBot 11 robot (NapCat, LLOneBot, Lagrange.OneBot, go-cqhttp), as the service
 vexlo-onebot (settings in /etc/vexlo/onebot.conf).
EOF
for script in postinst postrm; do
  cat >"$deb_root/DEBIAN/$script" <<'EOF'
#!/bin/sh
set -e
# systemd learns of the unit (or of its removal); the admin enables the service once the config
# file holds the robot's token.
if [ -d /run/systemd/system ]; then systemctl daemon-reload || true; fi
EOF
  chmod 755 "$deb_root/DEBIAN/$script"
done
deb_file=$root/dist/vexlo_${version}_amd64.deb
rm -f "$deb_file"
dpkg-deb --root-owner-group -Zxz --build "$deb_root" "$deb_file" >/dev/null
check "$deb_file"
echo "Wrote $deb_file"

# The 64-bit Windows package: the x86-64 build that the tests play under wine64.
echo "Building the x86-64 plugin and tool (the win64 tree)..."
if [ ! -f "$win64/CMakeCache.txt" ]; then
  cmake -G Ninja -S "$root" -B "$win64" -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DCMAKE_TOOLCHAIN_FILE="$root/cmake/mingw-x86_64.cmake" >/dev/null
fi
cmake --build "$win64" -j "$jobs" --target vexlo_plugin vexlo
stage64=$stage/win64
mkdir -p "$stage64/plugin"
for binary in Vexlo7-1.7.cqp.dll vexlo.exe; do
  x86_64-w64-mingw32-strip --strip-debug -o "$stage64/$binary" "$win64/bin/$binary"
done
cp "$stage"/plugin/* "$stage64/plugin/"
sed 's/$/\r/' >"$stage64/README.body" <<'EOF'
Vexlo 群聊答题（64 位 Windows，OneBot 11 机器人）
================================================

文件
  vexlo.exe               vexlo onebot：在 OneBot 11 机器人（NapCat、LLOneBot 等）所在的群里出题。
  Vexlo7-1.7.cqp.dll      插件本体（64 位），与 vexlo.exe 放在同一文件夹。
  plugin\Vexlo设置.ini    示例题库；积分文件 plugin\Vexlo积分.ini 会自动建立。
  （32 位的机器人程序请用 win32 包里的 32 位插件。）

运行
  在这个文件夹里打开命令行，运行
    vexlo.exe onebot --listen 127.0.0.1:6700 --token 你的令牌
  然后在机器人的设置里添加反向 WebSocket 客户端，地址 ws://127.0.0.1:6700/onebot/v11/ws，
  令牌（access token）与上面相同。选项也可以写进文件：vexlo.exe onebot --config 文件。
  在群里发送 @Vexlo 出题 开始；vexlo.exe chat 可以在命令行里试玩。

Vexlo group-chat quiz (64-bit Windows, OneBot 11 robots)
========================================================

Files
  vexlo.exe               vexlo onebot plays the quiz in the groups of a OneBot 11 robot
                          (NapCat, LLOneBot, ...).
  Vexlo7-1.7.cqp.dll      the plugin (64-bit); keep it beside vexlo.exe.
  plugin\Vexlo设置.ini    the sample question bank; the score book plugin\Vexlo积分.ini is made
                          when needed.
  (A 32-bit robot host takes the 32-bit plugin of the win32 package.)

Run
  Open a command prompt in this folder and run
    vexlo.exe onebot --listen 127.0.0.1:6700 --token YOUR-TOKEN
  then add a reverse WebSocket client in the robot's settings with the URL
  ws://127.0.0.1:6700/onebot/v11/ws and the same access token. The options may also stand in a
  file: vexlo.exe onebot --config FILE. Send @Vexlo 出题 in a group to start; vexlo.exe chat
  plays the quiz on the command line.
EOF
{ printf '\xEF\xBB\xBF'; cat "$stage64/README.body"; } >"$stage64/README.txt"
rm "$stage64/README.body"
zip64_file=$root/dist/vexlo-$version-win64.zip
rm -f "$zip64_file"
(cd "$stage64" && LC_ALL=C zip -q -X -D -r "$zip64_file" .)
check "$zip64_file"
echo "Wrote $zip64_file"
