#!/usr/bin/env bash
# Builds the system, lays out a small sample installation under out/demo and
# runs the mail transport over it: Joe's outgoing notes become SMF messages
# (indrop1), the router delivers them (hubrelay -1) to Ann's and Joe's
# mailboxes and to a fax gateway, and the mailboxes become notes in the
# users' directories (indrop2), each signalled to a listening workstation.
# qbq shows the queues before and after; the delivered notes are shown last.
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

demo=$root/out/demo
rm -rf "$demo"
server=$demo/server/SYS          # the file server's volume
qb=$server/QB                    # the Quillbay data directory
mail=$demo/mhs/mail              # the mail tree
station=$demo/station            # Ann's and Joe's workstation
mkdir -p "$qb/BOOK" "$server/MAIL/RP/SQ" "$server/MAIL/1A2B" "$server/MAIL/1A2C" "$station"
for d in snd parcel users/ann/qb users/ann/iparcel users/joe/qb users/joe/iparcel \
         gates/fax/in gates/fax/iparcel gates/fax/out gates/fax/oparcel gates/fax/public; do
  mkdir -p "$mail/$d"
done
# The installation holds the programs under their DOS names, beside their data.
ln -s "$bin/indrop1" "$qb/INDROP1.EXE"
ln -s "$bin/indrop2" "$qb/INDROP2.EXE"
cp build/data/TEMPLATE.CAT "$qb/"
"$bin/qbbook" build data/sample_book.txt "$qb/BOOK" >/dev/null

printf 'Hello Ann,\r\nthe sales figures are in.\r\nJoe\r\n' >"$demo/text.txt"
printf 'region,total\r\nnorth,42\r\n' >"$demo/FIGURES.CSV"
"$bin/qbnote" build "$server/MAIL/RP" --from "Joe Smith" --to "Ann Zed" \
  --subject "Sales figures" --text "$demo/text.txt" --attach "$demo/FIGURES.CSV" >/dev/null
"$bin/qbnote" build "$server/MAIL/RP" --from "Joe Smith" --to "Ann Zed" --cc "Bob Able" \
  --subject "Lunch on Friday" --text "$demo/text.txt" >/dev/null
"$bin/qbnote" build "$server/MAIL/RP" --from "Joe Smith" --to "Fax Office" \
  --subject "Order" --text "$demo/text.txt" >/dev/null
# A message dropped into the send queue by hand, with no sender.
printf 'SMF-70\r\nTo: ANN @ SALES\r\n\r\nwho am I?\r\n' >"$mail/snd/NOSENDER"

step() { printf '\n== %s\n' "$*"; }
files() { (cd "$1" && find . -type f | sort | sed 's/^\.\//   /'); }
export MAIL=C:$mail

rp=C:$server/MAIL/RP
step "qbq -r RP: the outgoing notes the mail client left, and the send queue"
"$bin/qbq" -r "$rp"

step "indrop1: RP -> send queue"
(cd "$demo" && "$qb/INDROP1.EXE" C:"$server/MAIL/RP" C:"$mail/snd" BOOK)

step "qbq: what waits in the mail tree before routing"
"$bin/qbq" -r "$rp"

step "hubrelay -1 -q -l hubrelay.log: one routing cycle, quiet; its log, out/demo/hubrelay.log"
(cd "$demo" && "$bin/hubrelay" -1 -q -l hubrelay.log)
tr -d '\r' <"$demo/hubrelay.log"

step "qbq: what waits after routing (Bob has no mailbox: Joe gets a failure notice)"
"$bin/qbq" -r "$rp"

step "indrop2: Ann's and Joe's mailboxes -> their note directories, signalled"
# The workstation listens for new-mail signals; its address file sits in
# RP\SQ under each user directory's name.
"$bin/ipxlisten" --address-file "$server/MAIL/RP/SQ/1A2B" --count 3 --timeout 5 \
  >"$demo/signals.txt" &
listener=$!
for _ in $(seq 50); do [ -s "$server/MAIL/RP/SQ/1A2B" ] && break; sleep 0.1; done
cp "$server/MAIL/RP/SQ/1A2B" "$server/MAIL/RP/SQ/1A2C"
(cd "$demo" && QBSTATION=$station "$qb/INDROP2.EXE" C:"$mail/users/ann/qb" C:"$server/MAIL/1A2B" BOOK)
(cd "$demo" && QBSTATION=$station "$qb/INDROP2.EXE" C:"$mail/users/joe/qb" C:"$server/MAIL/1A2C" BOOK)
wait "$listener" || true
files "$server/MAIL"

step "the listener on the workstation (ipxlisten): kind 3 a note, kind 2 a report"
cat "$demo/signals.txt"

step "qbq: what is left (the fax gateway's program would take its message)"
"$bin/qbq" -r "$rp"

for note in "$server"/MAIL/1A2B/*.QBI "$server"/MAIL/1A2C/*.QBI; do
  step "delivered note $(basename "$note")"
  "$bin/qbnote" show "$note"
done
