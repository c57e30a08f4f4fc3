#!/usr/bin/env bash
# The window program's own command line, before any window: --help (-h,
# /?) and --version print and exit 0 without a display; an unknown option
# is refused with the usage and exit 2; without a display to open
# the window on, or with one that does not answer, one line on standard
# error and exit 1 (Qt alone would abort with a core dump).
# Usage: gui_command_line_test.sh PATH-TO-tarn2lumora-gui
set -uo pipefail
gui=$1
out=$(mktemp -d)
trap 'rm -rf "$out"' EXIT
failures=0

fail() {
  echo "FAIL: $*" >&2
  failures=$((failures + 1))
}

# run NAME EXPECTED-STATUS ENV... -- ARGS...: runs the program with no
# display of its own and only the given variables on top.
run() {
  local name=$1 expected=$2
  shift 2
  local envs=()
  while [[ $1 != -- ]]; do envs+=("$1"); shift; done
  shift
  env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM "${envs[@]}" \
    "$gui" "$@" >"$out/$name.out" 2>"$out/$name.err" </dev/null
  local status=$?
  [[ $status == "$expected" ]] || fail "$name: exit status $status, expected $expected"
}

run help 0 -- --help
grep -q '^Usage: tarn2lumora-gui \[DATABASE\]$' "$out/help.out" || fail "help: no usage line"
[[ ! -s "$out/help.err" ]] || fail "help: wrote to standard error"

for option in -h /?; do
  name=help${option//[^a-z]/}
  run "$name" 0 -- "$option"
  grep -q '^Usage: tarn2lumora-gui \[DATABASE\]$' "$out/$name.out" || fail "$option: no usage line"
done

# An unknown option is refused with the usage, never taken for a database:
# before the window, so without a display too.
for option in --bogus -x; do
  name=refused${option//[^a-z]/}
  run "$name" 2 QT_QPA_PLATFORM=offscreen -- "$option"
  grep -q "^tarn2lumora-gui: unknown option '$option'$" "$out/$name.err" || fail "$option: $(cat "$out/$name.err")"
  grep -q '^Usage: tarn2lumora-gui \[DATABASE\]$' "$out/$name.err" || fail "$option: no usage"
  [[ ! -s "$out/$name.out" ]] || fail "$option: wrote to standard output"
done

run version 0 -- --version
grep -Eq '^tarn2lumora-gui [0-9]+\.[0-9]+\.[0-9]+$' "$out/version.out" || fail "version: $(cat "$out/version.out")"

for platform in "" xcb wayland; do
  name=nodisplay${platform:+-$platform}
  if [[ -n $platform ]]; then
    run "$name" 1 QT_QPA_PLATFORM=$platform -- /x/cheats.dat
  else
    run "$name" 1 -- /x/cheats.dat
  fi
  [[ $(wc -l <"$out/$name.err") == 1 ]] || fail "$name: not one line: $(cat "$out/$name.err")"
  grep -q '^tarn2lumora-gui: no display' "$out/$name.err" || fail "$name: $(cat "$out/$name.err")"
  [[ ! -s "$out/$name.out" ]] || fail "$name: wrote to standard output"
done

# A display that is named but does not answer (no X server at :97): one
# line and status 1 too, not the toolkit's lines and an abort.
run deaf 1 DISPLAY=:97 QT_QPA_PLATFORM=xcb -- /x/cheats.dat
[[ $(wc -l <"$out/deaf.err") == 1 ]] || fail "deaf: not one line: $(cat "$out/deaf.err")"
grep -q "^tarn2lumora-gui: the display ':97' does not answer" "$out/deaf.err" || fail "deaf: $(cat "$out/deaf.err")"

if ((failures == 0)); then echo "all passed"; fi
exit $((failures != 0))
