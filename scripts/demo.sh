#!/usr/bin/env bash
# Builds the system and the sample installation (scripts/install-sample.sh,
# out/sample, its Service Manager installed by HUBSETUP) when it is not
# there, and runs mail through it as the Service Manager does: users on two
# file servers leave notes in RP, the loop QBSERVIC.BAT runs through COMMAND
# until a key in its DELAY window ends it, and its routing cycles
# (HUBRELAY -1) start the QB gateway's INDROP, which starts INDROP1, INDROP2
# and INDROP3, and the notes arrive in the users' directories, each
# signalled to a listening workstation. qbq shows the queues before and
# after; the delivered notes, the signals and the gateway window are shown
# last.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$(pwd)

# One progress line while it builds (the first build takes a minute or so);
# the build's own output goes to out/build.log, and its end is shown if it fails.
mkdir -p out
log=$root/out/build.log
: >"$log"
progress() {
  while IFS= read -r line; do
    printf '%s\n' "$line" >>"$log"
    case "$line" in
      \[*/*\]*) if [ -t 1 ]; then printf '\rbuilding %-12s' "${line%%]*}]"; fi ;;
    esac
  done
}
echo "building into build/ (output in out/build.log)..."
if ! scripts/build.sh build 2>&1 | progress; then
  printf '\n'
  tail -30 "$log"
  echo "the build failed: see out/build.log"
  exit 1
fi
[ -t 1 ] && printf '\r%-40s\r' ''
bin=$root/build/bin

sample=$root/out/sample
# An installation made before QBMHSCON registered it is made afresh.
[ -d "$sample/net" ] && [ ! -e "$sample/net/FS1/SYS/qbservic.bat" ] && rm -rf "$sample"
[ -d "$sample/net" ] || scripts/install-sample.sh "$sample"
net=$sample/net
id() { awk -v n="$1" '$1 == n { print $3 }' "$sample/ids"; }
ann=$(id ANN) joe=$(id JOE) bob=$(id BOB)
work=$sample/demo
rm -rf "$work"
mkdir -p "$work"
# What an earlier run left: its notes and its log.
rm -f "$net"/FS?/SYS/MAIL/*/*.QBI

step() { printf '\n== %s\n' "$*"; }
as() { local ws=$1; shift; QBSTATION=$sample/ws/$ws "$@"; }
export QB_TIMESCALE=0.1   # the gateway's pauses, a tenth as long

step "the names QBMHSCON registered on each server (its QBNETDIR.TAB, qbtables list)"
for fs in FS1 FS2; do as admin "$bin/qbtables" list "$fs\\SYS:QB\\QBNETDIR.TAB"; done

step "the users' workstations leave notes in RP (qbnote build)"
printf 'Hello Joe,\r\nlunch on Friday?\r\nAnn\r\n' >"$work/lunch.txt"
printf 'Bob,\r\nthe figures are attached.\r\nAnn\r\n' >"$work/figures.txt"
printf 'All,\r\nstaff meeting at ten.\r\nJoe\r\n' >"$work/meeting.txt"
printf 'Pay me double.\r\n' >"$work/forged.txt"
printf 'region,total\r\nnorth,42\r\n' >"$work/FIGURES.CSV"
rp1='FS1\SYS:MAIL\RP'
as ann "$bin/qbnote" build "$rp1" --from "Ann Zed" --to "Joe Smith" --subject "Lunch" \
  --text "$work/lunch.txt"
as ann "$bin/qbnote" build "$rp1" --from "Ann Zed" --to "Bob Able" --subject "Sales figures" \
  --text "$work/figures.txt" --attach "$work/FIGURES.CSV"
printf 'Joe,\r\nsent from the other server.\r\nBob\r\n' >"$work/bob.txt"
as bob "$bin/qbnote" build 'FS2\SYS:MAIL\RP' --from "Bob Able" --to "Joe Smith" --subject "From FS2" \
  --text "$work/bob.txt"
as joe "$bin/qbnote" build "$rp1" --from "Joe Smith" --to "Staff" --subject "Meeting" \
  --text "$work/meeting.txt"
as joe "$bin/qbnote" build "$rp1" --from "Joe Smith" --to "Ann Zed, Nobody Here" --subject "Hello?" \
  --text "$work/meeting.txt"
echo "(written on Ann's workstation, signed as Joe:)"
as ann "$bin/qbnote" build "$rp1" --from "Joe Smith" --to "Bob Able" --subject "Raise" \
  --text "$work/forged.txt"
echo "(and a fax reply for the group Staff, from the fax gateway:)"
printf 'SMF-70\r\nFrom: FAXUSER @ FAX\r\nTo: STAFF @ SALES\r\nSubject: Fax received\r\n\r\n2 pages from +1 555 0100\r\n' \
  >"$net/FS1/SYS/MHS/MAIL/GATES/FAX/IN/FAX00001"

export QBSTATION=$sample/ws/hub MAIL='F:\MHS\MAIL'
step "qbq: what waits in RP and in the mail tree"
"$bin/qbq" -r "$rp1" || true

# The users' workstations listen for new-mail signals; one listener here
# stands in for the three, its address file in each user's RP\SQ entry.
"$bin/ipxlisten" --address-file "$work/station.adr" --timeout 60 >"$work/signals.txt" &
listener=$!
for _ in $(seq 100); do [ -s "$work/station.adr" ] && break; sleep 0.05; done
cp "$work/station.adr" "$net/FS1/SYS/MAIL/RP/SQ/$ann"
cp "$work/station.adr" "$net/FS1/SYS/MAIL/RP/SQ/$joe"
cp "$work/station.adr" "$net/FS2/SYS/MAIL/RP/SQ/$bob"
# The gateway window, as the Service Manager's screen shows it.
"$bin/qbscreen" watch "QUILLBAY GATEWAY" "$work/window.txt" 60 &
watcher=$!

step "the Service Manager's loop: F:\\QBSERVIC.BAT, as HUBSETUP wrote it, through COMMAND"
echo "(each pass: HUBRELAY -1, one routing cycle with INDROP before and after it, then"
echo " DELAY 5; in the DELAY window of the third pass a key is typed into the key queue)"
PATH="$bin:$PATH" COMSPEC="C:$bin/command" "$bin/command" /C 'F:\QBSERVIC.BAT' \
  >"$work/loop.txt" 2>&1 </dev/null &
loop=$!
passes() { grep -c '>DELAY 5' "$work/loop.txt" || true; }
for _ in $(seq 1200); do [ "$(passes)" -ge 3 ] && break; sleep 0.05; done
"$bin/qbscreen" type esc
rc=0
wait "$loop" || rc=$?
tr -d '\r' <"$work/loop.txt" | grep -v '^ *$' | sed 's/^/   /'
echo "(the loop ended with exit code $rc after $(passes) passes: DELAY took the key)"
sleep 0.3
kill "$listener" "$watcher" 2>/dev/null || true
wait "$listener" "$watcher" 2>/dev/null || true

step "qbq: what is left"
"$bin/qbq" -r "$rp1" || true

for who in ann:FS1:$ann joe:FS1:$joe bob:FS2:$bob; do
  IFS=: read -r ws fs dir <<<"$who"
  for note in "$net/$fs/SYS/MAIL/$dir"/*.QBI; do
    [ -e "$note" ] || continue
    step "delivered to ${ws^}: $fs\\SYS:MAIL\\$dir\\$(basename "$note") (qbnote show, on ${ws^}'s workstation)"
    as "$ws" "$bin/qbnote" show "$fs\\SYS:MAIL\\$dir\\$(basename "$note")"
  done
done

step "new-mail signals the workstations received (ipxlisten: kind 3 a note, kind 2 a report)"
cat "$work/signals.txt"

step "the gateway window as the Service Manager's screen held it (qbscreen, rows 3 to 11)"
if [ -s "$work/window.txt" ]; then sed -n 3,11p "$work/window.txt"; else echo "(not seen)"; fi

# The Internet gateway: a note leaving for the Internet and a reply coming back.
if [ "$EUID" -eq 0 ]; then
  scripts/internet-demo.sh "$sample" "$bin"
else
  step "the Internet gateway needs root for its mail server: sudo scripts/internet-demo.sh"
fi
