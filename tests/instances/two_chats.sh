#!/usr/bin/env bash
# Two `vexlo chat` processes on one run directory at the same time, each as its own sender in two
# groups, posting and answering in turn: every scored answer either acknowledges must be in the
# score book, and each sender's points must be its right answers minus its wrong ones. Without the
# run directory's lock one host rewrites the book from a copy read before the other's write and
# loses it. The book starts with 2,000 other senders, so that each call takes a while.
# Usage: two_chats.sh VEXLO PLUGIN [EMULATOR...]   (a VEXLO ending in .exe plays beside its copy)
set -euo pipefail
vexlo=$1 plugin=$2
shift 2
here=$(cd "$(dirname "$0")" && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
run=$work/试玩
mkdir -p "$run/plugin"
rounds=40

printf '[内容类型]\n类型=1\n[问题内容1]\n标题=T\n问题个数=1\n题目类型=1\n1=Q|B\n' >"$work/bank.utf8.ini"
bash "$here/../../samples/make_bank.sh" "$work/bank.utf8.ini" "$run/plugin/Vexlo设置.ini"
{
  for section in 用户积分 正确题数 错误题数 用户等级; do
    printf '[%s]\r\n' "$section"
    seq 3000000 3001999 | sed 's/$/=1\r/'
  done
} | iconv -f UTF-8 -t GBK >"$run/plugin/Vexlo积分.ini"

# Each player: its sender, then rounds in groups 10001 and 10002 by turns; every third answer wrong.
for sender in 111 222; do
  {
    echo "/sender $sender"
    for ((n = 0; n < rounds * 2; n++)); do
      echo "/group $((10001 + n % 2))"
      echo "出题"
      if ((n % 3 == 2)); then echo A; else echo B; fi
    done
  } >"$work/input.$sender"
done

if [[ $vexlo == *.exe ]]; then
  cp "$vexlo" "$plugin" "$run/"
  tool=("$@" "$run/$(basename "$vexlo")")
  chat=("${tool[@]}" chat)
  scores=("${tool[@]}" scores)
else
  chat=("$@" "$vexlo" chat --plugin "$plugin" --dir "$run")
  scores=("$@" "$vexlo" scores "$run")
fi
(cd "$run" && "${chat[@]}" <"$work/input.111" >"$work/output.111") &
first=$!
(cd "$run" && "${chat[@]}" <"$work/input.222" >"$work/output.222") &
second=$!
wait "$first"
wait "$second"

(cd "$run" && "${scores[@]}" --csv) | tr -d '\r' >"$work/scores.csv"
failed=0
for sender in 111 222; do
  right=$(grep -c '回答正确' "$work/output.$sender" || true)
  wrong=$(grep -c '回答错误' "$work/output.$sender" || true)
  row=$(awk -F, -v s="$sender" '$2 == s { print $3, $4, $5 }' "$work/scores.csv")
  read -r points stored_right stored_wrong <<<"$row"
  echo "sender $sender: acknowledged $right right and $wrong wrong; stored $stored_right right," \
       "$stored_wrong wrong, $points points"
  if [[ $right != "$stored_right" || $wrong != "$stored_wrong" ||
        $points != $((stored_right - stored_wrong)) || $((right + wrong)) != $((rounds * 2)) ]]; then
    failed=1
  fi
done
exit $failed
