#!/usr/bin/env bash
# Builds the benchmarks (Release, build-bench), generates the benchmark
# databases (4,000 and 40,000 games, fixed seed) and prints a markdown table:
#   - end to end: the tarn2lumora command into an empty folder, against two
#     floors (bench/floor: only creating the same files with the same bytes,
#     on one thread and on two), median of RUNS runs each; target at most
#     1.10 times the faster floor; beside them, for what the gap is made of,
#     the same files written unnamed and linked into place on two threads (as
#     the converter writes them) and a program that does nothing (/bin/true);
#   - in memory: convert_bench, MB/s of database input, and the time of a
#     memcpy of the same output bytes; target at least 1000 MB/s;
#   - peak memory of the command (/usr/bin/time -v), against the database
#     size plus its largest cheat file plus 16 MiB;
#   - a --game pattern of 100 KB that matches nothing, plain and with
#     wildcards, listing nothing and looking for the nearest games, against
#     the listing of every game; target no slower than the listing.
#
# Usage: bench/run.sh [RUNS]   (default 7)
set -euo pipefail
cd "$(dirname "$0")/.."

runs=${1:-7}
build=build-bench
games_list=(4000 40000)

scripts/install-deps.sh test >&2
cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=Release -DBUILD_BENCHMARKS=ON \
  -DBUILD_TESTS=OFF -DBUILD_GUI=OFF >&2
cmake --build "$build" -j"$(nproc)" --target tarn2lumora convert_bench generate_database floor >&2

cli="$build/bin/tarn2lumora"
data="$build/bench-data"
mkdir -p "$data"

median() { sort -g | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }
# "(fastest-slowest)" of a list of seconds.
spread() { sort -g | awk 'NR == 1 { a = $1 } { b = $1 } END { printf "(%.3f-%.3f)", a, b }'; }
mib() { awk -v b="$1" 'BEGIN { printf "%.1f MiB", b / 1048576 }'; }
# Seconds taken by a command, from the shell's clock.
seconds() {
  local start=$EPOCHREALTIME
  "$@" >/dev/null
  awk -v a="$start" -v b="$EPOCHREALTIME" 'BEGIN { printf "%.6f\n", b - a }'
}
# The same for a command whose exit status does not matter (one that says
# no game matched).
seconds_any_status() {
  local start=$EPOCHREALTIME
  "$@" >/dev/null 2>&1 || true
  awk -v a="$start" -v b="$EPOCHREALTIME" 'BEGIN { printf "%.6f\n", b - a }'
}
# An empty folder, with earlier writes flushed so that they do not slow the
# next timed run.
fresh() { rm -rf "$1"; sync; mkdir "$1"; }

declare -A row
for games in "${games_list[@]}"; do
  db="$data/games_$games.dat"
  "$build/bench/generate_database" "$games" "$db"
  db_bytes=$(stat -c %s "$db")

  # The reference output: what the floor writes, and the largest file.
  ref="$data/ref_$games"
  fresh "$ref"
  "$cli" -q "$db" "$ref"
  files=$(find "$ref" -type f | wc -l)
  out_bytes=$(find "$ref" -type f -printf '%s\n' | awk '{ s += $1 } END { print s }')
  largest=$(find "$ref" -type f -printf '%s\n' | sort -g | tail -1)

  out="$data/out_$games"
  cli_times=() floor_times=() floor2_times=() unnamed_times=() true_times=()
  for ((i = 0; i < runs; i++)); do
    fresh "$out"
    cli_times+=("$(seconds "$cli" -q "$db" "$out")")
    fresh "$out"
    floor_times+=("$("$build/bench/floor" "$ref" "$out" 1)")
    fresh "$out"
    floor2_times+=("$("$build/bench/floor" "$ref" "$out" 2)")
    fresh "$out"
    unnamed_times+=("$("$build/bench/floor" "$ref" "$out" 2 unnamed)")
    true_times+=("$(seconds /bin/true)")
  done
  cli_s=$(printf '%s\n' "${cli_times[@]}" | median)
  floor_s=$(printf '%s\n' "${floor_times[@]}" | median)
  floor2_s=$(printf '%s\n' "${floor2_times[@]}" | median)
  faster_s=$(awk -v a="$floor_s" -v b="$floor2_s" 'BEGIN { print (a < b) ? a : b }')
  unnamed_s=$(printf '%s\n' "${unnamed_times[@]}" | median)
  true_s=$(printf '%s\n' "${true_times[@]}" | median)

  long_pattern=$(head -c 102400 /dev/zero | tr '\0' q)
  list_times=() long_times=() long_star_times=()
  for ((i = 0; i < runs; i++)); do
    list_times+=("$(seconds "$cli" --list "$db")")
    long_times+=("$(seconds_any_status "$cli" --list --game "$long_pattern" "$db")")
    long_star_times+=("$(seconds_any_status "$cli" --list --game "*$long_pattern*" "$db")")
  done
  for name in list long long_star; do
    declare -n times="${name}_times"
    row[$name,$games]="$(printf '%s\n' "${times[@]}" | median | awk '{ printf "%.3f s", $1 }') $(printf '%s\n' "${times[@]}" | spread)"
    unset -n times
  done

  fresh "$out"
  peak_kib=$(/usr/bin/time -v "$cli" -q "$db" "$out" 2>&1 >/dev/null |
             awk -F': ' '/Maximum resident set size/ { print $2 }')
  bound=$((db_bytes + largest + 16 * 1048576))
  rm -rf "$out"

  # The files of the runs above are written back first, so that the kernel
  # doing so does not share the cores with the conversion in memory.
  sync
  csv=$("$build/bench/convert_bench" "$db" --benchmark_repetitions="$runs" \
        --benchmark_report_aggregates_only=true --benchmark_format=csv 2>/dev/null)
  median_of() { # name column: real_time (ms) or bytes_per_second
    echo "$csv" | awk -F, -v name="\"$1/games_${games}${3:-}_median\"" -v col="$2" \
      'NR == 1 { for (i = 1; i <= NF; i++) c[$i] = i } $1 == name { print $c[col] }'
  }
  conv_ms=$(median_of convert real_time /real_time)
  conv_bps=$(median_of convert bytes_per_second /real_time)
  over_ms=$(median_of convert_overlapped real_time /real_time)
  over_bps=$(median_of convert_overlapped bytes_per_second /real_time)
  copy_ms=$(median_of memcpy_output real_time)

  row[db,$games]="$(mib "$db_bytes"), $games games"
  row[out,$games]="$files files, $(mib "$out_bytes")"
  row[cli,$games]="$(awk -v s="$cli_s" 'BEGIN { printf "%.3f s", s }') $(printf '%s\n' "${cli_times[@]}" | spread)"
  row[floor,$games]="$(awk -v s="$floor_s" 'BEGIN { printf "%.3f s", s }') $(printf '%s\n' "${floor_times[@]}" | spread)"
  row[floor2,$games]="$(awk -v s="$floor2_s" 'BEGIN { printf "%.3f s", s }') $(printf '%s\n' "${floor2_times[@]}" | spread)"
  row[unnamed,$games]="$(awk -v s="$unnamed_s" 'BEGIN { printf "%.3f s", s }') $(printf '%s\n' "${unnamed_times[@]}" | spread)"
  row[unnamed_ratio,$games]=$(awk -v a="$unnamed_s" -v b="$faster_s" 'BEGIN { printf "%.2f", a / b }')
  row[true,$games]=$(awk -v s="$true_s" 'BEGIN { printf "%.1f ms", s * 1000 }')
  row[ratio,$games]=$(awk -v a="$cli_s" -v b="$faster_s" 'BEGIN { printf "%.2f", a / b }')
  row[ratio1,$games]=$(awk -v a="$cli_s" -v b="$floor_s" 'BEGIN { printf "%.2f", a / b }')
  row[ratio2,$games]=$(awk -v a="$cli_s" -v b="$floor2_s" 'BEGIN { printf "%.2f", a / b }')
  row[mem,$games]=$(awk -v r="$conv_bps" 'BEGIN { printf "%.0f MB/s", r / 1e6 }')
  row[conv_ms,$games]=$(awk -v t="$conv_ms" 'BEGIN { printf "%.1f ms", t }')
  row[over,$games]=$(awk -v r="$over_bps" 'BEGIN { printf "%.0f MB/s", r / 1e6 }')
  row[over_ms,$games]=$(awk -v t="$over_ms" 'BEGIN { printf "%.1f ms", t }')
  row[copy_ms,$games]=$(awk -v t="$copy_ms" 'BEGIN { printf "%.1f ms", t }')
  row[copy_ratio,$games]=$(awk -v a="$conv_ms" -v b="$copy_ms" 'BEGIN { printf "%.1f", a / b }')
  row[peak,$games]=$(mib $((peak_kib * 1024)))
  row[bound,$games]=$(mib "$bound")
done

line() {
  local text="| $1 |"
  for games in "${games_list[@]}"; do text+=" ${row[$2,$games]} |"; done
  echo "$text $3 |"
}
echo
echo "Measured on $(nproc) cores, $(uname -sr); $runs runs each."
echo
header="| Measure |" rule="|---|"
for games in "${games_list[@]}"; do header+=" $games games |"; rule+="---|"; done
echo "$header Target |"
echo "$rule---|"
line "Database" db ""
line "Cheat files written" out ""
line "End to end: tarn2lumora into an empty folder, median (range)" cli ""
line "Floor, one thread: only creating the same files, median (range)" floor ""
line "Floor, two threads: the same, half the files each, median (range)" floor2 ""
line "End to end ÷ the faster floor" ratio "≤ 1.10"
line "End to end ÷ floor, one thread" ratio1 ""
line "End to end ÷ floor, two threads" ratio2 ""
line "Unnamed files linked into place, two threads, median (range)" unnamed ""
line "Unnamed files ÷ the faster floor" unnamed_ratio ""
line "A program that does nothing (/bin/true), median" true ""
line "In memory, one thread: database input converted (median)" mem "≥ 1000 MB/s"
line "In memory, one thread: one conversion" conv_ms ""
line "In memory, walk overlapped: database input converted (median)" over ""
line "In memory, walk overlapped: one conversion" over_ms ""
line "memcpy of the same output bytes" copy_ms ""
line "One-thread conversion ÷ memcpy" copy_ratio ""
line "--list of every game, median (range)" list ""
line "--list --game of 100 KB matching nothing, median (range)" long "≤ --list"
line "The same pattern between wildcards (*…*), median (range)" long_star "≤ --list"
line "Peak memory of the command" peak "≤ the bound below"
line "Bound: database + largest file + 16 MiB" bound ""
