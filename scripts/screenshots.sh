#!/usr/bin/env bash
# Takes the README's pictures of both windows under Xvfb, into docs/: during
# a run (OK reads Stop), after a run with Replace ticked, twice as wide,
# during and after a packing, and the games list filtered; and one of the
# keyboard focus on the Qt window's Replace box, into the build folder, to
# look at. The Qt window comes from BUILD-FOLDER (default build/, configured
# with -DBUILD_TESTS=ON -DBUILD_GUI=ON); the Win32 window from
# WINDOWS-BUILD-FOLDER (default build-windows/, as scripts/test-windows.sh
# leaves it), drawn by wine's X11 driver for the time of the pictures.
# Needs xvfb, x11-apps (xwd) and imagemagick.
# Usage: scripts/screenshots.sh [BUILD-FOLDER [WINDOWS-BUILD-FOLDER]]
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build}
windows_build=${2:-build-windows}

# Under Xvfb (the script runs itself there): the driver PREFIX... says which
# state its window is in, and waits for a line; the picture of each state
# goes to docs/window-PREFIX-STATE.png.
if [[ ${1:-} == --drive ]]; then
  name=$2 folder=$3
  shift 3
  mkfifo "$folder/go"
  "$@" <"$folder/go" | {
    exec 3>"$folder/go"
    while read -r state; do
      state=${state%$'\r'}
      case $state in
        focus) target=$folder/window-$name-$state.png ;;
        *) target=docs/window-$name-$state.png ;;
      esac
      xwd -root -silent | convert xwd:- -trim "$target"
      echo "$target"
      echo >&3
    done
  }
  exit 0
fi

shots=$(mktemp -d /tmp/cheats.XXXX)
trap 'rm -rf "$shots"' EXIT
screen=(xvfb-run -a -s '-screen 0 1024x768x24')

cmake --build "$build" --target window_shots >/dev/null
# The window's default output folder is the home folder: one made here.
mkdir -p "$shots/qt/home"
HOME="$shots/qt/home" QT_QPA_PLATFORM=xcb "${screen[@]}" \
  "$0" --drive qt "$shots/qt" "$build/tests/ui/window_shots" "$shots/qt"
cp "$shots/qt/window-qt-focus.png" "$build/"

if [[ -d $windows_build ]]; then
  export WINEPREFIX="$PWD/$windows_build/wine" WINEARCH=win64 WINEDEBUG=-all
  export WINEDLLOVERRIDES="mscoree,mshtml=;winemenubuilder.exe=d"
  cmake --build "$windows_build" --target ui_win32_window_shots >/dev/null
  drivers='HKCU\Software\Wine\Drivers'
  wine reg add "$drivers" /v Graphics /d x11 /f >/dev/null
  trap 'wine reg add "$drivers" /v Graphics /d null /f >/dev/null; wineserver -w; rm -rf "$shots"' EXIT
  wineserver -w
  mkdir -p "$shots/win32"
  "${screen[@]}" "$0" --drive win32 "$shots/win32" \
    wine "$windows_build/tests/ui/win32/ui_win32_window_shots.exe" "$(winepath -w "$shots/win32")"
fi
