#!/usr/bin/env bash
# The Internet gateway's inbound side on N messages, run by hand:
#   internet/bench/inbound_bench.sh [N] [BIN]      (default 1000, build/bin)
# N messages (half of them with a 4 KB attachment) are handed to the accept
# program one run each, as the mail server does; then one run of the
# inbound program turns the spool into SMF messages in the gateway's in and
# iparcel. The yardstick is bench/file_work_ref doing the same file work on
# a copy of the spool (every file read whole, written to a temporary,
# renamed into place, deleted). Both with flushing on and off (QB_NOSYNC).
set -euo pipefail
cd "$(dirname "$0")/../.."
n=${1:-1000}
bin=$(cd "${2:-build/bin}" && pwd)
ref=$(cd "$bin/../bench" && pwd)/file_work_ref
dir=$(mktemp -d)
trap 'rm -rf "$dir"' EXIT

tree() {  # a fresh mail tree with the gateway inet and user JSMITH
  local m=$dir/$1/mail
  mkdir -p "$m/users/JSMITH/qb" "$m/users/JSMITH/iparcel" "$m/snd" "$m/parcel"
  for d in in iparcel out oparcel public; do mkdir -p "$m/gates/inet/$d"; done
  printf 'Domain = quillbay.test\r\nLocal-workgroup = QB\r\n' >"$m/gates/inet/public/INTERNET.INI"
  ln -s "$bin/inetin" "$m/gates/inet/public/INDROP.EXE"
  echo "$m"
}

attachment=$(head -c 3072 /dev/urandom | base64 -w 76)
message() {
  printf 'From: Arthur Dent <arthur@example.org>\r\nTo: jsmith@quillbay.test\r\n'
  printf 'Subject: message %d\r\nDate: Tue, 29 Dec 2026 10:15:00 +0000\r\nMIME-Version: 1.0\r\n' "$1"
  if (($1 % 2 == 0)); then
    printf 'Content-Type: multipart/mixed; boundary="b"\r\n\r\n--b\r\n'
    printf 'Content-Type: text/plain; charset=utf-8\r\n\r\nThe figures, caf\xc3\xa9 %d.\r\n--b\r\n' "$1"
    printf 'Content-Type: application/octet-stream\r\nContent-Transfer-Encoding: base64\r\n'
    printf 'Content-Disposition: attachment; filename="figures.bin"\r\n\r\n%s\r\n--b--\r\n' \
      "$attachment"
  else
    printf '\r\nThe figures, caf\xc3\xa9 %d.\r\n' "$1"
  fi
}

seconds() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.3f", b - a }'; }
per() { awk -v t="$1" -v n="$n" 'BEGIN { printf "%.3f ms", 1000 * t / n }'; }

for mode in nosync sync; do
  if [ "$mode" = nosync ]; then export QB_NOSYNC=1; flag=""; else unset QB_NOSYNC; flag=--sync; fi
  m=$(tree "$mode")
  for ((i = 0; i < n; i++)); do message "$i" >"$dir/$mode-m$i"; done
  start=$(date +%s.%N)
  for ((i = 0; i < n; i++)); do
    "$bin/qbaccept" "C:$m/gates/inet" arthur@example.org jsmith@quillbay.test <"$dir/$mode-m$i" >/dev/null
  done
  accepted=$(date +%s.%N)
  mkdir -p "$dir/$mode-ref/src" "$dir/$mode-ref/dst"
  cp "$m/gates/inet/spool/"[0-9A-F]* "$dir/$mode-ref/src/"
  start_in=$(date +%s.%N)
  (cd "$m/gates/inet/public" && ./INDROP.EXE)
  done_in=$(date +%s.%N)
  got=$(find "$m/gates/inet/in" -type f | wc -l)
  parcels=$(find "$m/gates/inet/iparcel" -type f | wc -l)
  start_ref=$(date +%s.%N)
  "$ref" "$dir/$mode-ref/src" "$dir/$mode-ref/tmp" "$dir/$mode-ref/dst" $flag
  done_ref=$(date +%s.%N)
  t_accept=$(seconds "$start" "$accepted")
  t_in=$(seconds "$start_in" "$done_in")
  t_ref=$(seconds "$start_ref" "$done_ref")
  echo "$mode: $n messages accepted in ${t_accept}s ($(per "$t_accept") each, one run each)"
  echo "$mode: inbound program ${t_in}s ($(per "$t_in") a message): $got SMF messages, $parcels parcel files"
  echo "$mode: file work reference ${t_ref}s ($(per "$t_ref") a message)"
done
