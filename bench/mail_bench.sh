#!/usr/bin/env bash
# Mail from end to end on a fresh sample installation, run by hand:
#   bench/mail_bench.sh [NOTES] [BIN]      (default 1000, build/bin)
# Half the notes go from Ann (FS1) to Bob (FS2), half from Bob to Ann. They
# are written into RP first (not timed); then routing cycles run until every
# note is delivered. Prints the time per note, the programs started, and
# the share of the time that starting programs costs: each start is priced
# at most at the mean time of a translator run with nothing to do, started
# from its server path (the start, reading its catalog and book, the empty
# listing, the exit).
set -euo pipefail
cd "$(dirname "$0")/.."
notes=${1:-1000}
bin=$(cd "${2:-build/bin}" && pwd)
dir=$(mktemp -d)
trap 'rm -rf "$dir"' EXIT
scripts/install-sample.sh "$dir/s" "$bin" >/dev/null
s=$dir/s net=$dir/s/net
id() { awk -v n="$1" '$1 == n { print $3 }' "$s/ids"; }
export QB_TIMESCALE=0.001 MAIL='F:\MHS\MAIL'

printf 'A note of the benchmark.\r\nIts second line.\r\n' >"$dir/text"
for ((i = 0; i < notes; i++)); do
  if ((i % 2 == 0)); then ws=ann rp='FS1\SYS:MAIL\RP' from="Ann Zed" to="Bob Able"
  else ws=bob rp='FS2\SYS:MAIL\RP' from="Bob Able" to="Ann Zed"; fi
  QBSTATION=$s/ws/$ws "$bin/qbnote" build "$rp" --from "$from" --to "$to" \
    --subject "n$i" --text "$dir/text" >/dev/null
done

delivered() {
  find "$net/FS1/SYS/MAIL/$(id ANN)" "$net/FS2/SYS/MAIL/$(id BOB)" -name '*.QBI' | wc -l
}
export QBSTATION=$s/ws/hub
cycles=0 starts=0
start=$(date +%s.%N)
while (($(delivered) < notes)) && ((cycles < 10)); do
  out=$("$bin/hubrelay" -1)
  cycles=$((cycles + 1))
  # The phases, as the router stamps them: pass 0 (INDROP1), routing, pass 1 (INDROP2).
  grep -E 'Loading qb gateway|Routing messages' <<<"$out" | sed "s/^/cycle $cycles: /"
  # hubrelay, each INDROP run, and each translator INDROP started (a count above 0).
  starts=$((starts + 1 + $(grep -c 'Loading qb gateway' <<<"$out") +
    $(grep -cE '^ +[1-9][0-9]* messages' <<<"$out")))
done
end=$(date +%s.%N)
got=$(delivered)
echo "cycle $cycles: ends $(date +%T)"

# Through the command interpreter, so the price holds two starts (the
# interpreter's and INDROP1's): an upper bound that the load cannot make
# negative.
mkdir -p "$net/FS1/SYS/MAIL/EMPTY"
runs=50
timed() {
  local t0 t1
  t0=$(date +%s.%N)
  for ((i = 0; i < runs; i++)); do "$bin/command" /C "$@" >/dev/null; done
  t1=$(date +%s.%N)
  awk -v a="$t0" -v b="$t1" -v n="$runs" 'BEGIN { print (b - a) / n }'
}
with=$(timed 'FS1\SYS:QB\INDROP1.EXE FS1\SYS:MAIL\EMPTY FS1\SYS:MHS\MAIL\SND BOOK')

awk -v n="$got" -v want="$notes" -v c="$cycles" -v st="$starts" -v a="$start" -v b="$end" \
    -v with="$with" 'BEGIN {
  total = b - a; per_start = with
  printf "%d of %d notes delivered in %d cycles, %.2f s: %.2f ms a note\n", n, want, c, total, total * 1000 / want
  printf "%d programs started, at most %.1f ms each: at most %.2f s, %.1f%% of the whole\n", st, per_start * 1000, st * per_start, 100 * st * per_start / total
}'
