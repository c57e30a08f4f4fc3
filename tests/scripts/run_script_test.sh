#!/usr/bin/env bash
# ./run.sh builds quietly: with the build up to date, what it prints is the
# program's alone; when the build fails, it shows the build's output and one
# line of its own, and exits non-zero.
# The first case points run.sh at BUILD_DIR, the build the tests run from,
# which ctest finds up to date, so that no second build is made; the second
# runs a copy of run.sh in a project whose build fails at once.
# Usage: run_script_test.sh SOURCE_DIR BUILD_DIR
set -uo pipefail
source_dir=$(realpath "$1")
build_dir=$(realpath "$2")

# run.sh has scripts/install-deps.sh install what is missing first; a test
# installs nothing.
if ! missing=$("$source_dir/scripts/install-deps.sh" --check build); then
  echo "skipped: run.sh would install these packages first:" $missing
  exit 77
fi

tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT

failures=0
fail() {
  echo "FAIL: $*"
  failures=$((failures + 1))
}

# The build up to date: exactly the version line, and nothing on standard
# error, neither from the build nor from the packages' check.
TARN2LUMORA_RUN_BUILD="$build_dir" "$source_dir/run.sh" --version >"$tmp/out" 2>"$tmp/err"
status=$?
"$build_dir/bin/tarn2lumora" --version >"$tmp/version"
[[ $status -eq 0 ]] || fail "./run.sh --version exited with $status"
cmp -s "$tmp/out" "$tmp/version" ||
  fail "./run.sh --version printed '$(cat "$tmp/out")', not '$(cat "$tmp/version")'"
[[ ! -s "$tmp/err" ]] || fail "./run.sh --version printed on standard error: $(cat "$tmp/err")"

# A build that fails: its output on standard error between run.sh's first
# build line and its failure line, as build.log holds it, nothing on
# standard output, and a non-zero status.
project="$tmp/project"
mkdir -p "$project/scripts"
cp "$source_dir/run.sh" "$project/"
cp "$source_dir/scripts/install-deps.sh" "$project/scripts/"
cat >"$project/CMakeLists.txt" <<'EOF'
cmake_minimum_required(VERSION 3.16)
project(broken LANGUAGES NONE)
add_custom_target(broken ALL
  COMMAND ${CMAKE_COMMAND} -E echo "words of the build"
  COMMAND ${CMAKE_COMMAND} -E false
  VERBATIM)
EOF
"$project/run.sh" --version >"$tmp/out" 2>"$tmp/err"
status=$?
[[ $status -ne 0 ]] || fail "./run.sh exited with 0 after a failed build"
[[ ! -s "$tmp/out" ]] || fail "./run.sh printed on standard output: $(cat "$tmp/out")"
first="run.sh: building into build-run/ for the first time; this takes a few minutes"
last="run.sh: the build failed (its output is above, and in build-run/build.log)"
[[ "$(head -n 1 "$tmp/err")" == "$first" ]] ||
  fail "the first line is '$(head -n 1 "$tmp/err")', not '$first'"
[[ "$(tail -n 1 "$tmp/err")" == "$last" ]] ||
  fail "the last line is '$(tail -n 1 "$tmp/err")', not '$last'"
grep -qx "words of the build" "$tmp/err" || fail "the build's output is not shown"
sed '1d;$d' "$tmp/err" | cmp -s - "$project/build-run/build.log" ||
  fail "what is shown is not build-run/build.log"

if [[ $failures -ne 0 ]]; then
  echo "--- standard error of the last run:"
  cat "$tmp/err"
  exit 1
fi
echo "run.sh: all checks passed"
