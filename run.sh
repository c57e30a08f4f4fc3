#!/usr/bin/env bash
# Installs what is missing, builds (Release) and starts the tool:
#   ./run.sh                  opens the window
#   ./run.sh INPUT OUTDIR     converts with the command-line converter
#   ./run.sh --list INPUT     any other arguments go to the converter too
# The build is quiet: its output goes to build-run/build.log and is shown
# only when the build fails, so that what follows is the program's alone.
# TARN2LUMORA_RUN_BUILD=FOLDER builds in FOLDER instead; a FOLDER already
# configured is built as it was configured (the tests point run.sh at their
# own build so).
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
build="${TARN2LUMORA_RUN_BUILD:-$here/build-run}"
shown="${TARN2LUMORA_RUN_BUILD:-build-run}"
configure=(cmake -S "$here" -B "$build" -DCMAKE_BUILD_TYPE=Release -DBUILD_TESTS=OFF)
if [[ -n "${TARN2LUMORA_RUN_BUILD:-}" && -f "$build/CMakeCache.txt" ]]; then
  configure=(true)
fi

"$here/scripts/install-deps.sh" build >&2
if [[ ! -d "$build" ]]; then
  echo "run.sh: building into $shown/ for the first time; this takes a few minutes" >&2
fi
mkdir -p "$build"
if ! { "${configure[@]}" && cmake --build "$build" -j"$(nproc)"; } >"$build/build.log" 2>&1; then
  cat "$build/build.log" >&2
  echo "run.sh: the build failed (its output is above, and in $shown/build.log)" >&2
  exit 1
fi

if [[ $# -eq 0 ]]; then
  exec "$build/bin/tarn2lumora-gui"
fi
exec "$build/bin/tarn2lumora" "$@"
