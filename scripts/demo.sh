#!/usr/bin/env bash
# Builds the system, lays out a small sample installation under out/demo and
# runs the mail transport over it: Joe's outgoing notes become SMF messages
# (indrop1), the router delivers them (hubrelay -1), and Ann's mailbox becomes
# notes in her directory (indrop2), which are then shown.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$(pwd)
scripts/build.sh build >/dev/null
bin=$root/build/bin

demo=$root/out/demo
rm -rf "$demo"
server=$demo/server/SYS          # the file server's volume
qb=$server/QB                    # the Quillbay data directory
mail=$demo/mhs/mail              # the mail tree
mkdir -p "$qb/BOOK" "$server/MAIL/RP" "$server/MAIL/1A2B" "$server/MAIL/1A2C"
for d in snd parcel users/ann/qb users/ann/iparcel users/joe/qb users/joe/iparcel gates; do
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

step() { printf '\n== %s\n' "$*"; }
tree() { (cd "$1" && find . -type f | sort | sed 's/^\.\//   /'); }

step "outgoing notes in RP"
tree "$server/MAIL/RP"

step "indrop1: RP -> send queue"
(cd "$demo" && "$qb/INDROP1.EXE" C:"$server/MAIL/RP" C:"$mail/snd" BOOK)
tree "$mail"

step "hubrelay -1: one routing cycle"
(cd "$demo" && MAIL=C:"$mail" "$bin/hubrelay" -1)
tree "$mail"

step "indrop2: Ann's and Joe's mailboxes -> their note directories"
(cd "$demo" && "$qb/INDROP2.EXE" C:"$mail/users/ann/qb" C:"$server/MAIL/1A2B" BOOK)
(cd "$demo" && "$qb/INDROP2.EXE" C:"$mail/users/joe/qb" C:"$server/MAIL/1A2C" BOOK)
tree "$server/MAIL"

for note in "$server"/MAIL/1A2B/*.QBI "$server"/MAIL/1A2C/*.QBI; do
  step "delivered note $(basename "$note")"
  "$bin/qbnote" show "$note"
done
