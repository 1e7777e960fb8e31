#!/usr/bin/env bash
# The Internet gateway's outbound side, run by hand:
#   internet/bench/outdrop_bench.sh [MESSAGES] [BIN]     (default 1000, build/bin)
# Puts MESSAGES router copies (a short text in code page 437 and one 2 KB
# attachment each) into a gateway's out and oparcel, then times OUTDROP
# handing them all over, against outdrop_ref doing the same file and
# process work without any conversion. Both run twice: with a submission
# command that only reads its input (the gateway's own cost), and, when
# QB_MAILSERVER names a running test mail server, with its real sendmail.
set -euo pipefail
cd "$(dirname "$0")/../.."
n=${1:-1000}
bin=$(cd "${2:-build/bin}" && pwd)
ref=$bin/../bench/outdrop_ref
dir=$(mktemp -d)
trap 'rm -rf "$dir"' EXIT
gate=$dir/mail/gates/inet
mkdir -p "$gate"/{in,iparcel,out,oparcel,public}
ln -s "$bin/outdrop" "$gate/public/OUTDROP.EXE"
printf '#!/bin/sh\nexec cat >/dev/null\n' >"$dir/reader"
chmod +x "$dir/reader"
head -c 2048 /dev/urandom >"$dir/attachment"

fill() {
  for ((i = 0; i < n; i++)); do
    name=$(printf 'hb%06d' "$i")
    printf '\003\n230Sender: JOE @ SALES (Joe Smith)\nFrom: JOE @ SALES (Joe Smith)\nTo: CAROL @ INET {carol@ext.test} (Carol)\nDate: 30-Dec-26 11:20:00 -0300\nSubject: message %d\nAttachment-name: DATA.BIN\nAttachment-date: 01-Dec-2026 09:30:00 -0300\n242Send-to: CAROL @ INET {carol@ext.test} (Carol)\nAttachment: %s\n\nCaf\202 au lait, line one.\r\nLine two.\r\n' \
      "$i" "$name.a" >"$gate/out/$name"
    cp "$dir/attachment" "$gate/oparcel/$name.a"
  done
}

timed() {  # label, command...
  local label=$1
  shift
  fill
  local start end
  start=$(date +%s.%N)
  "$@" >/dev/null
  end=$(date +%s.%N)
  left=$(find "$gate/out" -type f | wc -l)
  awk -v l="$label" -v s="$start" -v e="$end" -v n="$n" -v left="$left" \
    'BEGIN { printf "%-34s %7.2f s  %6.2f ms/message  (%d left)\n", l, e - s, (e - s) * 1000 / n, left }'
}

run() {  # label, sendmail command
  printf 'Domain = qb.test\nLocal-workgroup = SALES\nSendmail = %s\n' "$2" >"$gate/public/INTERNET.INI"
  timed "outdrop, $1" "$gate/public/OUTDROP.EXE"
  # shellcheck disable=SC2086
  timed "outdrop_ref, $1" "$ref" "$gate/out" "$gate/oparcel" "$dir/ref.tmp" $2
}

export QB_NOSYNC=1
echo "$n messages, each with a 2 KB attachment"
run "input only" "$dir/reader"
if [ -n "${QB_MAILSERVER:-}" ] && postfix -c "$QB_MAILSERVER/etc" status >/dev/null 2>&1; then
  run "Postfix sendmail" "/usr/sbin/sendmail -C $QB_MAILSERVER/etc -i -f joe@qb.test -- carol@ext.test"
else
  echo "(no running mail server under QB_MAILSERVER: the sendmail runs are left out)"
fi
