#!/usr/bin/env bash
# Times lumora2tarn packing the 40,000 cheat files of the converted benchmark
# database back into one database, against a floor that reads the same
# files on two threads and writes the same database bytes once
# (bench/pack_floor), median of RUNS runs each, files in the page cache.
# Target: at most 1.2 times the floor. Beside them, for what the gap is made
# of, writing the packed database's bytes alone (a copy of it by dd). Checks
# once that the packed database converts back to the same files, and that
# packing gives the same bytes every time.
#
# Usage: bench/pack.sh [RUNS]   (default 7)
set -euo pipefail
cd "$(dirname "$0")/.."

runs=${1:-7}
build=${BENCH_BUILD_DIR:-build-bench}
games=40000

cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=Release -DBUILD_BENCHMARKS=ON \
  -DBUILD_TESTS=OFF -DBUILD_GUI=OFF >&2
cmake --build "$build" -j"${BENCH_JOBS:-$(nproc)}" \
  --target tarn2lumora lumora2tarn generate_database pack_floor >&2

data="$build/bench-data"
mkdir -p "$data"
db="$data/games_$games.dat"
[[ -f $db ]] || "$build/bench/generate_database" "$games" "$db"
cheats="$data/pack_cheats_$games"
rm -rf "$cheats" "$data/pack_again"
mkdir "$cheats" "$data/pack_again"
"$build/bin/tarn2lumora" -q "$db" "$cheats"

# Checked once: the packed database converts back to the same files.
"$build/bin/lumora2tarn" -q --replace "$cheats" "$data/packed.dat"
"$build/bin/tarn2lumora" -q "$data/packed.dat" "$data/pack_again"
diff -rq "$cheats" "$data/pack_again" >/dev/null || { echo "packing changed the files" >&2; exit 1; }
cp "$data/packed.dat" "$data/first_packed.dat"

median() { sort -g | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }
seconds() {
  local start=$EPOCHREALTIME
  "$@" >/dev/null 2>&1
  awk -v a="$start" -v b="$EPOCHREALTIME" 'BEGIN { printf "%.6f\n", b - a }'
}

# Warm the page cache, then alternate the two so that both meet the same
# machine.
"$build/bench/pack_floor" "$cheats" >/dev/null 2>&1
floor_times=() pack_times=() write_times=()
for ((i = 0; i < runs; i++)); do
  rm -f "$data/floor.dat"
  # The whole process, as lumora2tarn's, with the bytes it writes read in
  # at once.
  floor_times+=("$(seconds "$build/bench/pack_floor" "$cheats" "$data/first_packed.dat" "$data/floor.dat")")
  # As the floor's, the last run's database is removed untimed: freeing
  # its blocks and pages is no part of packing.
  rm -f "$data/packed.dat"
  pack_times+=("$(seconds "$build/bin/lumora2tarn" -q --replace "$cheats" "$data/packed.dat")")
  rm -f "$data/copy.dat"
  write_times+=("$(seconds dd if="$data/packed.dat" of="$data/copy.dat" bs=64M status=none)")
done
rm -f "$data/copy.dat" "$data/floor.dat"
cmp -s "$data/packed.dat" "$data/first_packed.dat" || { echo "packing gave other bytes" >&2; exit 1; }
floor=$(printf '%s\n' "${floor_times[@]}" | median)
pack=$(printf '%s\n' "${pack_times[@]}" | median)
write=$(printf '%s\n' "${write_times[@]}" | median)
files=$(find "$cheats" -type f | wc -l)
bytes=$(stat -c %s "$data/packed.dat")
echo "| what | seconds (median of $runs) |"
echo "|---|---|"
echo "| floor: read $files cheat files on two threads, write the database once | $floor |"
echo "| lumora2tarn: pack them into $bytes bytes | $pack |"
echo "| beside: write those $bytes bytes alone | $write |"
awk -v p="$pack" -v f="$floor" 'BEGIN { printf "| ratio | %.2f (target at most 1.20) |\n", p / f }'

# Memory: one large cheat file (200,000 cheats) named to come first, among
# 200 small ones. Peak resident memory against the database's size: it
# must grow with the files' bytes, not with the first file's size times
# their number.
large="$data/pack_large_first"
rm -rf "$large"
mkdir "$large"
awk -v dir="$large" 'BEGIN {
  big = dir "/AAAA_00000000.cht"
  for (i = 0; i < 200000; i++) {
    printf "[cheat %d]\r\nON=ffffffff,1,0,0,0,%x,%x,0,0;\r\n", i, i % 256, int(i / 256) % 256 > big
  }
  printf "[GameInfo]\r\nName=Large\r\ngamecode=AAAA\r\ngameid=0x00000000\r\n" > big
  for (f = 1; f <= 200; f++) {
    small = sprintf("%s/B%03d_%08x.cht", dir, f, f)
    printf "[Items]\r\nMax HP=ffffffff,2,0,0,0,34,12,0,2,e7,3,0,0;\r\n[GameInfo]\r\nName=Small %d\r\ngamecode=B%03d\r\ngameid=0x%08x\r\n", f, f, f > small
    close(small)
  }
}'
peak_kib=$( { /usr/bin/time -v "$build/bin/lumora2tarn" -q --replace "$large" "$data/large.dat" >/dev/null; } 2>&1 |
  awk -F': ' '/Maximum resident set size/ { print $2 }')
echo
echo "| one large file first among 200 small ones | |"
echo "|---|---|"
echo "| cheat files | $(du -sb "$large" | cut -f1) bytes |"
echo "| database | $(stat -c %s "$data/large.dat") bytes |"
echo "| peak resident memory of lumora2tarn | $peak_kib KiB |"
