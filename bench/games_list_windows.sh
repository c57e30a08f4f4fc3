#!/usr/bin/env bash
# Times the Win32 window's games list under wine, as bench/games_list.sh
# does for the Qt one: cross-builds (Release, build-windows-bench, with the
# window) bench/games_list_win32.cpp and generate_database, writes a
# database of GAMES games (a million by default) of about CHEATS cheats each
# (2 by default), and prints a markdown table of what the list takes:
# opening the database, the dialog shown and drawn, each keystroke of a word
# typed into the filter, a pattern, All, and the memory. Each is the best of
# RUNS runs (3 by default); memory the most. The dialog is drawn on wine's
# null display driver.
#
# Wine's calls cost more than Windows' own: the figures say how the list
# behaves under wine, not how fast it is on Windows.
#
# Usage: bench/games_list_windows.sh [GAMES [CHEATS]]
# Environment: WORD, the word typed (default "dragon"); RUNS.
set -euo pipefail
cd "$(dirname "$0")/.."

games=${1:-1000000}
cheats=${2:-2}
word=${WORD:-dragon}
runs=${RUNS:-3}
build=build-windows-bench

scripts/install-deps.sh windows >&2
source scripts/wine-env.sh "$build"
# Windows are made on wine's null display driver, as the window's tests
# make them.
wine reg add 'HKCU\Software\Wine\Drivers' /v Graphics /d null /f >/dev/null
wineserver -p </dev/null >/dev/null 2>&1 || true
trap 'wineserver -k 2>/dev/null || true' EXIT

cmake -S . -B "$build" -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64-x86_64.cmake \
  -DCMAKE_BUILD_TYPE=Release -DBUILD_BENCHMARKS=ON -DBUILD_TESTS=OFF -DBUILD_GUI=ON >&2
cmake --build "$build" -j"$(nproc)" --target games_list generate_database >&2

data="$build/bench-data"
mkdir -p "$data"
db="$data/games_${games}_cheats_$cheats.dat"
[[ -f $db ]] || wine "$build/bench/generate_database.exe" "$games" "$(winepath -w "$db")" "$cheats"
cat "$db" > /dev/null
out=$(for ((run = 0; run < runs; ++run)); do
  wine "$build/bench/games_list.exe" "$(winepath -w "$db")" "$word" 2>/dev/null | tr -d '\r'
done)
mib() { awk -v k="$1" 'BEGIN { printf "%.0f MiB", k / 1024 }'; }
# The least of a time over the runs, the most of a memory.
field() {
  sed -n "s/^$1=\([^ ]*\).*/\1/p" | sort -g | if [[ $1 == *_kib ]]; then tail -1; else head -1; fi
}

echo
echo "$games games of about $cheats cheats; $(nproc) cores, $(uname -sr), $(wine --version), the Win32 window on wine's null driver; the word typed: '$word'."
echo
echo "| Measure | Time or memory |"
echo "|---|---|"
echo "| Database | $(mib $(($(stat -c %s "$db") / 1024))) |"
echo "| Opening: one read, the games listed | $(echo "$out" | field open_s) s |"
echo "| The dialog shown and drawn | $(echo "$out" | field dialog_s) s |"
echo "| A keystroke of the filter, the slowest | $(echo "$out" | field keys_slowest_s) s |"
echo "| A keystroke of the filter, the mean | $(echo "$out" | field keys_mean_s) s |"
echo "| Games the whole word shows | $(echo "$out" | sed -n "s/^key_${#word}_s=.* shown=//p" | head -1) |"
echo "| The pattern '*$word*' | $(echo "$out" | field pattern_s) s |"
echo "| All, on every game | $(echo "$out" | field all_s) s |"
echo "| Memory of the program before the database | $(mib "$(echo "$out" | field rss_start_kib)") |"
echo "| Peak memory | $(mib "$(echo "$out" | field peak_kib)") |"
