#!/usr/bin/env bash
# Builds bench/games_list and bench/generate_database (Release, build-bench,
# with the Qt window), writes databases of GAMES games (a million by
# default): small games of about CHEATS cheats each (2 by default), and,
# unless SMALL_ONLY is set, games of the generator's own size (about 50
# cheats; 3.4 GB for a million games). Then prints a markdown table of what
# the window's games list takes on each, on the offscreen platform: opening
# the database (one read, and listing its games), the dialog shown and
# drawn, each keystroke of a word typed into the filter (filtered and drawn
# again; the slowest and the mean), a pattern, All, and the peak memory
# beside the database's size. Each is the best of RUNS runs (3 by default)
# on a machine shared with other work; memory the most.
#
# Usage: bench/games_list.sh [GAMES [CHEATS]]
# Environment: WORD, the word typed (default "dragon"); SMALL_ONLY; RUNS.
set -euo pipefail
cd "$(dirname "$0")/.."

games=${1:-1000000}
cheats=${2:-2}
word=${WORD:-dragon}
runs=${RUNS:-3}
build=build-bench

cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=Release -DBUILD_BENCHMARKS=ON \
  -DBUILD_TESTS=OFF -DBUILD_GUI=ON >&2
cmake --build "$build" -j"$(nproc)" --target games_list generate_database >&2

data="$build/bench-data"
mkdir -p "$data"
mib() { awk -v k="$1" 'BEGIN { printf "%.0f MiB", k / 1024 }'; }
# The least of a time over the runs, the most of a memory.
field() {
  sed -n "s/^$1=\([^ ]*\).*/\1/p" | sort -g | if [[ $1 == *_kib ]]; then tail -1; else head -1; fi
}

declare -A row
kinds=(small)
[[ -n ${SMALL_ONLY:-} ]] || kinds+=(full)
for kind in "${kinds[@]}"; do
  if [[ $kind == small ]]; then
    db="$data/games_${games}_cheats_$cheats.dat"
    [[ -f $db ]] || "$build/bench/generate_database" "$games" "$db" "$cheats"
  else
    db="$data/games_$games.dat"
    [[ -f $db ]] || "$build/bench/generate_database" "$games" "$db"
  fi
  # The database read from the page cache, as when it was just chosen.
  cat "$db" > /dev/null
  out=$(for ((run = 0; run < runs; ++run)); do
    QT_QPA_PLATFORM=offscreen "$build/bench/games_list" "$db" "$word" 2>/dev/null
  done)
  row[db,$kind]=$(mib $(($(stat -c %s "$db") / 1024)))
  row[open,$kind]="$(echo "$out" | field open_s) s"
  row[dialog,$kind]="$(echo "$out" | field dialog_s) s"
  row[slowest,$kind]="$(echo "$out" | field keys_slowest_s) s"
  row[mean,$kind]="$(echo "$out" | field keys_mean_s) s"
  row[shown,$kind]=$(echo "$out" | sed -n "s/^key_${#word}_s=.* shown=//p" | head -1)
  row[pattern,$kind]="$(echo "$out" | field pattern_s) s"
  row[all,$kind]="$(echo "$out" | field all_s) s"
  row[start,$kind]=$(mib "$(echo "$out" | field rss_start_kib)")
  row[peak,$kind]=$(mib "$(echo "$out" | field peak_kib)")
done

echo
echo "$games games; measured on $(nproc) cores, $(uname -sr), Qt offscreen; the word typed: '$word'."
echo
header="| Measure |"
rule="|---|"
for kind in "${kinds[@]}"; do
  [[ $kind == small ]] && header+=" About $cheats cheats a game |" || header+=" About 50 cheats a game |"
  rule+="---|"
done
echo "$header"
echo "$rule"
line() {
  local text="| $1 |"
  for kind in "${kinds[@]}"; do text+=" ${row[$2,$kind]} |"; done
  echo "$text"
}
line "Database" db
line "Opening: one read, the games listed" open
line "The dialog shown and drawn" dialog
line "A keystroke of the filter, the slowest" slowest
line "A keystroke of the filter, the mean" mean
line "Games the whole word shows" shown
line "The pattern '*$word*'" pattern
line "All, on every game" all
line "Memory of the program before the database" start
line "Peak memory" peak
