#!/usr/bin/env bash
# Times updating a folder, each way beside its floor (bench/floor), and
# prints a markdown table of medians of RUNS runs:
#   - `--replace` into a folder that holds the same files, against a run
#     into an empty folder: nothing is to be written; target at most 1.2;
#   - `--replace` into a folder of earlier, different files, against the
#     replace floor on two threads, as the converter writes (each new file
#     under a temporary name, the earlier one linked aside and renamed to
#     .bak, the new one renamed into place); target at most 1.10;
#   - a plain re-run into a folder of earlier, different files (each new file
#     written as .cht.bak), against its floor on two threads.
# The earlier files are the new ones with a line added, as an older
# database's would differ. Before each timed run the folder is made afresh
# and written back, so that one run's writes do not slow the next.
#
# Usage: bench/update.sh [RUNS [GAMES...]]   (default 5 runs; 4000 and
#        65536 games)
set -euo pipefail
cd "$(dirname "$0")/.."

runs=${1:-5}
shift || true
games_list=("$@")
[[ ${#games_list[@]} -eq 0 ]] && games_list=(4000 65536)
build=build-bench

scripts/install-deps.sh test >&2
cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=Release -DBUILD_BENCHMARKS=ON \
  -DBUILD_TESTS=OFF -DBUILD_GUI=OFF >&2
cmake --build "$build" -j"$(nproc)" --target tarn2lumora generate_database floor >&2

cli="$build/bin/tarn2lumora"
data="$build/bench-data"
mkdir -p "$data"

median() { sort -g | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }
seconds() {
  local start=$EPOCHREALTIME
  "$@" >/dev/null
  awk -v a="$start" -v b="$EPOCHREALTIME" 'BEGIN { printf "%.6f\n", b - a }'
}
# Makes the folder $1 a copy of the folder $2 (empty when $2 is empty).
fresh() {
  rm -rf "$1"
  if [[ -n "${2:-}" ]]; then cp -a "$2" "$1"; else mkdir "$1"; fi
  sync
}
ratio() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.2f", a / b }'; }
secs() { awk -v s="$1" 'BEGIN { printf "%.3f s", s }'; }

declare -A row
for games in "${games_list[@]}"; do
  db="$data/games_$games.dat"
  [[ -f "$db" ]] || "$build/bench/generate_database" "$games" "$db"
  ref="$data/ref_$games"
  fresh "$ref"
  "$cli" -q "$db" "$ref"
  earlier="$data/earlier_$games"
  fresh "$earlier" "$ref"
  for file in "$earlier"/*.cht; do printf '; an earlier version\r\n' >> "$file"; done

  out="$data/update_$games"
  empty=() same=() replace=() replace_floor=() rerun=() rerun_floor=()
  for ((i = 0; i < runs; i++)); do
    fresh "$out"
    empty+=("$(seconds "$cli" -q "$db" "$out")")
    sync
    same+=("$(seconds "$cli" -q --replace "$db" "$out")")
    fresh "$out" "$earlier"
    replace+=("$(seconds "$cli" -q --replace "$db" "$out")")
    fresh "$out" "$earlier"
    replace_floor+=("$("$build/bench/floor" "$ref" "$out" 2 replace)")
    fresh "$out" "$earlier"
    rerun+=("$(seconds "$cli" -q "$db" "$out")")
    fresh "$out" "$earlier"
    rerun_floor+=("$("$build/bench/floor" "$ref" "$out" 2 rerun)")
  done
  rm -rf "$out"
  for name in empty same replace replace_floor rerun rerun_floor; do
    declare -n list=$name
    row[$name,$games]=$(printf '%s\n' "${list[@]}" | median)
  done
done

line() { # title, then for each size the cell's text from a function of games
  local text="| $1 |"
  for games in "${games_list[@]}"; do text+=" $($2 "$games") |"; done
  echo "$text $3 |"
}
cell() { secs "${row[$1,$2]}"; }
same_ratio() { ratio "${row[same,$1]}" "${row[empty,$1]}"; }
replace_ratio() { ratio "${row[replace,$1]}" "${row[replace_floor,$1]}"; }
rerun_ratio() { ratio "${row[rerun,$1]}" "${row[rerun_floor,$1]}"; }
echo
echo "Measured on $(nproc) cores, $(uname -sr), $(df -T "$data" | awk 'NR == 2 { print $2 }'); $runs runs each, medians."
echo
header="| Measure |" rule="|---|"
for games in "${games_list[@]}"; do header+=" $games games |"; rule+="---|"; done
echo "$header Target |"
echo "$rule---|"
line "Into an empty folder" "cell empty" ""
line "\`--replace\`, the same files there" "cell same" ""
line "Same files ÷ empty folder" same_ratio "≤ 1.2"
line "\`--replace\`, earlier different files there" "cell replace" ""
line "Replace floor, two threads" "cell replace_floor" ""
line "\`--replace\` ÷ replace floor" replace_ratio "≤ 1.10"
line "Plain re-run, earlier different files there" "cell rerun" ""
line "Re-run floor, two threads" "cell rerun_floor" ""
line "Plain re-run ÷ its floor" rerun_ratio ""
