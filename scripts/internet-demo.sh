#!/usr/bin/env bash
# The Internet gateway on the sample installation (run by scripts/demo.sh,
# or alone after it): starts the test mail server under SAMPLE/mailserver,
# adds the gateway INET (install-internet.sh), sends a note from Joe to
# Anne Ext at anne@ext.test and shows it in her Internet mailbox; then
# Anne's reply comes back to Joe as a note. Postfix needs root.
#   scripts/internet-demo.sh [SAMPLE] [BIN]      (default out/sample, build/bin)
set -euo pipefail
cd "$(dirname "$0")/.."
sample=$(cd "${1:-out/sample}" && pwd)
bin=$(cd "${2:-build/bin}" && pwd)
net=$sample/net
server=$sample/mailserver
work=$sample/demo
mkdir -p "$work"
step() { printf '\n== %s\n' "$*"; }
as() { local ws=$1; shift; QBSTATION=$sample/ws/$ws "$@"; }
export QB_TIMESCALE=0.1
joe=$(awk '$1 == "JOE" { print $3 }' "$sample/ids")

step "the test mail server: Postfix on 127.0.0.1:10025 only (scripts/mailserver.sh)"
scripts/mailserver.sh start "$server" "$bin"
trap 'scripts/mailserver.sh stop "$server"' EXIT
scripts/install-internet.sh "$sample" "$server" "$bin"
echo "gateway INET: $(tr -d '\r' <"$net/FS1/SYS/MHS/MAIL/GATES/INET/PUBLIC/INTERNET.INI" | grep -v '^;' | paste -sd ' ')"
rm -f "$net/FS1/SYS/MAIL/$joe"/*.QBI

step "Joe writes to Anne Ext, an Internet correspondent in the address book (qbnote build)"
printf 'Anne,\r\nthe price list is attached: 12 \234 a box.\r\nJoe\r\n' >"$work/prices.txt"
printf 'item,price\r\nbox,12\r\n' >"$work/PRICES.CSV"
as joe "$bin/qbnote" build 'FS1\SYS:MAIL\RP' --from "Joe Smith" --to "Anne Ext" \
  --subject "Price list" --text "$work/prices.txt" --attach "$work/PRICES.CSV"

export QBSTATION=$sample/ws/hub MAIL='F:\MHS\MAIL'
step "routing cycle: INDROP1 takes the note, the router puts it in GATES\\INET\\OUT, OUTDROP hands it to sendmail"
"$bin/hubrelay" -1 2>&1 | grep -v '^$' | sed 's/^/   /'
postqueue -c "$server/etc" -f
box=$server/mailboxes/anne/new
for _ in $(seq 100); do [ -n "$(ls -A "$box" 2>/dev/null)" ] && break; sleep 0.1; done

step "in Anne's Internet mailbox ($box)"
msg=$(ls -t "$box"/* | head -1)
sed -n '/^Date:/,$p' "$msg"

if [ ! -x "$bin/inetin" ] || [ ! -x "$bin/qbaccept" ]; then
  echo "(the gateway's inbound side is not built: no reply comes back)"
  exit 0
fi
step "Anne replies from the Internet (sendmail as anne@ext.test, to joe@qb.test)"
printf 'From: Anne Ext <anne@ext.test>\nTo: joe@qb.test\nSubject: Re: Price list\nMIME-Version: 1.0\nContent-Type: text/plain; charset=utf-8\n\nThanks Joe, 12 \xc2\xa3 is fine.\nAnne\n' |
  /usr/sbin/sendmail -C "$server/etc" -i -f anne@ext.test -- joe@qb.test
postqueue -c "$server/etc" -f
spool=$net/FS1/SYS/MHS/MAIL/GATES/INET/spool
for _ in $(seq 100); do [ -n "$(find "$spool" -maxdepth 1 -type f 2>/dev/null)" ] && break; sleep 0.1; done
for cycle in 1 2; do
  step "routing cycle: the gateway's INDROP brings the reply into IN, the router to Joe, INDROP2 makes a note"
  "$bin/hubrelay" -1 2>&1 | grep -v '^$' | sed 's/^/   /'
done
for note in "$net/FS1/SYS/MAIL/$joe"/*.QBI; do
  [ -e "$note" ] || continue
  step "delivered to Joe: $(basename "$note") (qbnote show, on Joe's workstation)"
  as joe "$bin/qbnote" show "FS1\\SYS:MAIL\\$joe\\$(basename "$note")"
done
