#!/usr/bin/env bash
# Builds the fuzz targets with clang and runs each for N seconds (default 20)
# on its seed corpus. Usage: scripts/fuzz.sh [seconds] [target-name-filter]
set -euo pipefail
cd "$(dirname "$0")/.."
secs=${1:-20}
filter=${2:-}
scripts/setup.sh
CC=clang CXX=clang++ cmake -S . -B build-fuzz -G Ninja -DQB_FUZZ=ON -DQB_BENCH=OFF \
  -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
ninja -C build-fuzz fuzz_all > build-fuzz/ninja.log 2>&1 || { tail -40 build-fuzz/ninja.log; exit 1; }
shopt -s nullglob
# Targets run side by side, one per core: each still gets its full time.
jobs_max=$(nproc)
results=$(mktemp -d)
run_one() {
  local target=$1 name base prefix corpus work
  name=$(basename "$target")
  # Seeds live in <folder>/fuzz/corpus/<target>, with or without the
  # "_fuzz" suffix or the folder prefix ("router_reader_fuzz" -> router/fuzz/corpus/reader).
  base=${name%_fuzz}
  prefix=${name%%_*}
  corpus=""
  for d in */fuzz/corpus/"$name" */fuzz/corpus/"$base" */*/fuzz/corpus/"$base" \
           "$prefix"/fuzz/corpus/"${base#*_}" "$prefix"/fuzz/corpus; do
    [ -d "$d" ] && corpus=$d && break
  done
  work=$(mktemp -d)
  [ -n "$corpus" ] && cp -r "$corpus"/. "$work"/
  echo "fuzz $name for ${secs}s (corpus: ${corpus:-none})"
  if "$target" -max_total_time="$secs" -timeout=10 -rss_limit_mb=2048 -print_final_stats=0 \
    "$work" >"$results/$name.log" 2>&1; then
    rm -f "$results/$name.log"
  else
    mv "$results/$name.log" "$results/$name.failed"
  fi
  rm -rf "$work"
}
ran=0
for target in build-fuzz/fuzz/*; do
  name=$(basename "$target")
  [ -n "$filter" ] && [[ "$name" != *"$filter"* ]] && continue
  while [ "$(jobs -rp | wc -l)" -ge "$jobs_max" ]; do wait -n || true; done
  run_one "$target" &
  ran=$((ran + 1))
done
wait
failed=("$results"/*.failed)
if [ ${#failed[@]} -gt 0 ]; then
  for f in "${failed[@]}"; do echo "== $(basename "$f" .failed) failed:"; tail -50 "$f"; done
  rm -rf "$results"
  exit 1
fi
rm -rf "$results"
echo "fuzz targets run clean: $ran"
