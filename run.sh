#!/usr/bin/env bash
# Installs what is missing, builds (Release) and starts the tool:
#   ./run.sh                  opens the window
#   ./run.sh INPUT OUTDIR     converts with the command-line converter
#   ./run.sh --list INPUT     any other arguments go to the converter too
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"

"$here/scripts/install-deps.sh" build >&2
cmake -S "$here" -B "$here/build-run" -DCMAKE_BUILD_TYPE=Release -DBUILD_TESTS=OFF >/dev/null
cmake --build "$here/build-run" -j"$(nproc)" >&2

if [[ $# -eq 0 ]]; then
  exec "$here/build-run/bin/tarn2lumora-gui"
fi
exec "$here/build-run/bin/tarn2lumora" "$@"
