#!/usr/bin/env bash
# Times the Windows converter under wine against the Windows floor, as
# bench/run.sh does on Linux: cross-builds (Release, build-windows-bench)
# tarn2lumora.exe, generate_database.exe and floor.exe (floor_win32.cpp:
# only creating the same files with CreateFileW, WriteFile and CloseHandle,
# on one thread and on two; and, for what whole files cost, written under a
# temporary name and renamed into place, on two; and, for what the rename
# costs, made at their names pending deletion, on two), generates the
# benchmark database (fixed seed)
# and prints a markdown table of medians of RUNS runs. The converter is
# timed from the shell, wine's start of a program included; so is a program
# that does next to nothing (tarncrypt.exe --version), for that start. The
# floors time themselves from inside.
#
# Wine's file calls cost far more than Windows' own, so the figures say how
# the converter compares with the floor under wine, not how fast either is
# on Windows.
#
# Then, as bench/update.sh does on Linux, updating a folder: --replace into
# a folder of the same files against the run into an empty one, and into a
# folder of earlier, different files against the replace floor.
#
# Usage: bench/windows.sh [RUNS [GAMES]]   (default 7 runs, 4000 games)
set -euo pipefail
cd "$(dirname "$0")/.."

runs=${1:-7}
games=${2:-4000}
build=build-windows-bench

scripts/install-deps.sh windows >&2
source scripts/wine-env.sh "$build"
# One wine server for every run, so that no run pays for starting it.
wineserver -p </dev/null >/dev/null 2>&1 || true
trap 'wineserver -k 2>/dev/null || true' EXIT

cmake -S . -B "$build" -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64-x86_64.cmake \
  -DCMAKE_BUILD_TYPE=Release -DBUILD_BENCHMARKS=ON -DBUILD_TESTS=OFF -DBUILD_GUI=OFF >&2
cmake --build "$build" -j"$(nproc)" --target tarn2lumora tarncrypt generate_database floor >&2

cli="$build/bin/tarn2lumora.exe"
data="$PWD/$build/bench-data"
mkdir -p "$data"

median() { sort -g | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }
spread() { sort -g | awk 'NR == 1 { a = $1 } { b = $1 } END { printf "(%.3f-%.3f)", a, b }'; }
seconds() {
  local start=$EPOCHREALTIME
  "$@" >/dev/null
  awk -v a="$start" -v b="$EPOCHREALTIME" 'BEGIN { printf "%.6f\n", b - a }'
}
fresh() { rm -rf "$1"; sync; mkdir "$1"; }
# Wine shows the build machine's root as drive Z:.
win() { echo "Z:$1"; }

db="$data/games_$games.dat"
wine "$build/bench/generate_database.exe" "$games" "$(win "$db")" >/dev/null
ref="$data/ref_$games"
fresh "$ref"
wine "$cli" -q "$(win "$db")" "$(win "$ref")"
files=$(find "$ref" -type f | wc -l)
out_bytes=$(find "$ref" -type f -printf '%s\n' | awk '{ s += $1 } END { print s }')

out="$data/out_$games"
cli_times=() floor_times=() floor2_times=() renamed_times=() pending_times=() start_times=()
for ((i = 0; i < runs; i++)); do
  fresh "$out"
  cli_times+=("$(seconds wine "$cli" -q "$(win "$db")" "$(win "$out")")")
  [[ $(find "$out" -type f | wc -l) -eq $files ]] || { echo "the converter wrote too few files" >&2; exit 1; }
  fresh "$out"
  floor_times+=("$(wine "$build/bench/floor.exe" "$(win "$ref")" "$(win "$out")" 1 | tr -d '\r')")
  fresh "$out"
  floor2_times+=("$(wine "$build/bench/floor.exe" "$(win "$ref")" "$(win "$out")" 2 | tr -d '\r')")
  fresh "$out"
  renamed_times+=("$(wine "$build/bench/floor.exe" "$(win "$ref")" "$(win "$out")" 2 renamed | tr -d '\r')")
  fresh "$out"
  pending_times+=("$(wine "$build/bench/floor.exe" "$(win "$ref")" "$(win "$out")" 2 pending | tr -d '\r')")
  start_times+=("$(seconds wine "$build/bin/tarncrypt.exe" --version)")
done

# Updating, as bench/update.sh does on Linux: --replace into a folder that
# holds the same files, against the run into an empty folder above (both
# timed from the shell); and into a folder of earlier, different files (the
# new ones with a line added), against the replace floor on two threads.
earlier="$data/earlier_$games"
rm -rf "$earlier"
cp -a "$ref" "$earlier"
for file in "$earlier"/*.cht; do printf '; an earlier version\r\n' >> "$file"; done
copy_of() { rm -rf "$2"; cp -a "$1" "$2"; sync; }
same_times=() replace_times=() replace_floor_times=()
for ((i = 0; i < runs; i++)); do
  fresh "$out"
  wine "$cli" -q "$(win "$db")" "$(win "$out")"
  sync
  same_times+=("$(seconds wine "$cli" -q --replace "$(win "$db")" "$(win "$out")")")
  copy_of "$earlier" "$out"
  replace_times+=("$(seconds wine "$cli" -q --replace "$(win "$db")" "$(win "$out")")")
  copy_of "$earlier" "$out"
  replace_floor_times+=("$(wine "$build/bench/floor.exe" "$(win "$ref")" "$(win "$out")" 2 replace | tr -d '\r')")
done
rm -rf "$out" "$earlier"

cli_s=$(printf '%s\n' "${cli_times[@]}" | median)
floor_s=$(printf '%s\n' "${floor_times[@]}" | median)
floor2_s=$(printf '%s\n' "${floor2_times[@]}" | median)
renamed_s=$(printf '%s\n' "${renamed_times[@]}" | median)
pending_s=$(printf '%s\n' "${pending_times[@]}" | median)
start_s=$(printf '%s\n' "${start_times[@]}" | median)
faster_s=$(awk -v a="$floor_s" -v b="$floor2_s" 'BEGIN { print (a < b) ? a : b }')
secs() { awk -v s="$1" 'BEGIN { printf "%.3f s", s }'; }
ratio() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.2f", a / b }'; }

echo
echo "Under $(wine --version), $(nproc) cores, $(uname -sr); $runs runs each."
echo
echo "| Measure | $games games |"
echo "|---|---|"
echo "| Cheat files written | $files files, $(awk -v b="$out_bytes" 'BEGIN { printf "%.1f MiB", b / 1048576 }') |"
echo "| End to end: tarn2lumora.exe into an empty folder, median (range) | $(secs "$cli_s") $(printf '%s\n' "${cli_times[@]}" | spread) |"
echo "| Floor, one thread: CreateFileW, WriteFile, CloseHandle, median (range) | $(secs "$floor_s") $(printf '%s\n' "${floor_times[@]}" | spread) |"
echo "| Floor, two threads, median (range) | $(secs "$floor2_s") $(printf '%s\n' "${floor2_times[@]}" | spread) |"
echo "| Renamed into place, two threads, median (range) | $(secs "$renamed_s") $(printf '%s\n' "${renamed_times[@]}" | spread) |"
echo "| Renamed ÷ the faster floor | $(ratio "$renamed_s" "$faster_s") |"
echo "| Made at the name pending deletion, no rename, two threads, median (range) | $(secs "$pending_s") $(printf '%s\n' "${pending_times[@]}" | spread) |"
echo "| Made at the name ÷ the faster floor | $(ratio "$pending_s" "$faster_s") |"
echo "| A program that does next to nothing (tarncrypt.exe --version), median | $(secs "$start_s") |"
echo "| End to end ÷ the faster floor | $(ratio "$cli_s" "$faster_s") |"
echo "| End to end less the program start ÷ the faster floor | $(ratio "$(awk -v a="$cli_s" -v b="$start_s" 'BEGIN { print a - b }')" "$faster_s") |"
echo "| End to end less the program start ÷ renamed into place | $(ratio "$(awk -v a="$cli_s" -v b="$start_s" 'BEGIN { print a - b }')" "$renamed_s") |"
same_s=$(printf '%s\n' "${same_times[@]}" | median)
replace_s=$(printf '%s\n' "${replace_times[@]}" | median)
replace_floor_s=$(printf '%s\n' "${replace_floor_times[@]}" | median)
echo "| --replace, the same files there, median (range) | $(secs "$same_s") $(printf '%s\n' "${same_times[@]}" | spread) |"
echo "| Same files ÷ end to end into an empty folder | $(ratio "$same_s" "$cli_s") |"
echo "| --replace, earlier different files there, median (range) | $(secs "$replace_s") $(printf '%s\n' "${replace_times[@]}" | spread) |"
echo "| Replace floor, two threads: renamed, the earlier file linked and moved to .bak, median (range) | $(secs "$replace_floor_s") $(printf '%s\n' "${replace_floor_times[@]}" | spread) |"
echo "| --replace less the program start ÷ the replace floor | $(ratio "$(awk -v a="$replace_s" -v b="$start_s" 'BEGIN { print a - b }')" "$replace_floor_s") |"
