#!/usr/bin/env bash
# Builds the converter and bench/generate_shared_database (Release,
# build-bench), writes databases of GAMES games (16 million by default, a
# 256 MB database) that all share one record, and prints a markdown table of
# what the converter takes for them (bench/first_file):
#   - one name: every game has the same code and identifier, so the run
#     writes one .cht and one .bak and every later game replaces the .bak;
#     converted whole: time to the first file, time to the end, peak memory;
#   - distinct names: no name repeats, so the run would write GAMES files;
#     it is stopped (SIGINT) once the first file is there: time to the first
#     file and peak memory up to then (the survey of the index, which comes
#     before any file, is where the memory went), and the processor time up
#     to then, steadier than the clock on a busy machine;
#   - pairs: every name twice, stopped the same way.
# against the bound of the README: the database, its largest file and 16 MiB.
#
# Usage: bench/many_games.sh [GAMES]
# Environment: OUTDIR, the folder the files go into (default: a folder in
# /dev/shm, else in the build folder); CLI, the converter to time (default:
# the one built here; give an older build to compare).
set -euo pipefail
cd "$(dirname "$0")/.."

games=${1:-16000000}
build=build-bench

cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=Release -DBUILD_BENCHMARKS=ON \
  -DBUILD_TESTS=OFF -DBUILD_GUI=OFF >&2
cmake --build "$build" -j"$(nproc)" --target tarn2lumora generate_shared_database first_file >&2

cli=${CLI:-$build/bin/tarn2lumora}
data="$build/bench-data"
mkdir -p "$data"
if [[ -z ${OUTDIR:-} ]]; then
  if [[ -d /dev/shm && -w /dev/shm ]]; then OUTDIR=/dev/shm/tarn2lumora-many-games; else OUTDIR="$data/many-games-out"; fi
fi

mib() { awk -v b="$1" 'BEGIN { printf "%.1f MiB", b / 1048576 }'; }
field() { sed -n "s/.*$1=\([^ ]*\).*/\1/p"; }

declare -A row
kinds=(one distinct pairs)
for names in "${kinds[@]}"; do
  db="$data/shared_${names}_$games.dat"
  [[ -f $db ]] || "$build/bench/generate_shared_database" "$games" "$names" "$db"
  db_bytes=$(stat -c %s "$db")
  rm -rf "$OUTDIR"; mkdir -p "$OUTDIR"
  stop=(--stop-after-first)
  [[ $names == one ]] && stop=()
  sync
  line=$("$build/bench/first_file" "${stop[@]}" "$OUTDIR" "$cli" -q "$db" "$OUTDIR")
  largest=$(find "$OUTDIR" -type f -printf '%s\n' | sort -g | tail -1)
  rm -rf "$OUTDIR"
  peak_kib=$(echo "$line" | field peak_kib)
  bound=$((db_bytes + ${largest:-0} + 16 * 1048576))
  row[db,$names]=$(mib "$db_bytes")
  row[first,$names]="$(echo "$line" | field first) s"
  row[cpu,$names]="$(echo "$line" | field cpu) s"
  if [[ $names == one ]]; then
    row[total,$names]="$(echo "$line" | field total) s"
  else
    row[total,$names]="(stopped after the first file)"
  fi
  row[peak,$names]=$(mib $((peak_kib * 1024)))
  row[bound,$names]=$(mib "$bound")
  row[status,$names]=$(echo "$line" | field status)
done

echo
echo "$games games sharing one record; measured on $(nproc) cores, $(uname -sr); $(basename "$cli") into $OUTDIR."
echo
echo "| Measure | One name | Distinct names | Every name twice |"
echo "|---|---|---|---|"
line() { echo "| $1 | ${row[$2,one]} | ${row[$2,distinct]} | ${row[$2,pairs]} |"; }
line "Database" db
line "Time to the first file" first
line "Time to the end" total
line "Processor time (user and system) of the run" cpu
line "Peak memory" peak
line "Bound: database + largest file + 16 MiB" bound
line "Exit status" status
