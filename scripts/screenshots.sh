#!/usr/bin/env bash
# Takes the README's pictures of the Qt window under Xvfb: during a run
# (OK reads Stop) and after a run with Replace ticked, into docs/; and one
# of the keyboard focus on the Replace box, into the build folder, to look
# at. Needs a build folder configured with -DBUILD_TESTS=ON -DBUILD_GUI=ON
# (default: build/), and xvfb, x11-apps (xwd) and imagemagick.
# Usage: scripts/screenshots.sh [BUILD-FOLDER]
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build}

# Under Xvfb (the script runs itself there): the driver says which state
# the window is in, and waits for a line.
if [[ ${2:-} == --drive ]]; then
  shots=$3
  mkfifo "$shots/go"
  "$build/tests/ui/window_shots" "$shots" <"$shots/go" | {
    exec 3>"$shots/go"
    while read -r state; do
      case $state in
        running) target=docs/window-running.png ;;
        replaced) target=docs/window-replaced.png ;;
        *) target=$build/window-$state.png ;;
      esac
      xwd -root -silent | convert xwd:- -trim "$target"
      echo "$target"
      echo >&3
    done
  }
  exit 0
fi

cmake --build "$build" --target window_shots >/dev/null
shots=$(mktemp -d)
trap 'rm -rf "$shots"' EXIT
# The window's default output folder is the home folder: one made here.
mkdir -p "$shots/home"
HOME="$shots/home" QT_QPA_PLATFORM=xcb xvfb-run -a -s '-screen 0 800x600x24' \
  "$0" "$build" --drive "$shots"
