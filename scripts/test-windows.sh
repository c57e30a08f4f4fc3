#!/usr/bin/env bash
# Cross-builds the Windows programs into build-windows/ with mingw-w64 and
# runs their tests under wine, headless and without questions. The wine
# prefix (wine's C: drive and registry) lives in build-windows/wine.
# Exits non-zero on any failure.
set -euo pipefail
cd "$(dirname "$0")/.."

scripts/install-deps.sh windows

build=build-windows
strict=OFF
[[ -n "${CI:-}" ]] && strict=ON

export WINEPREFIX="$PWD/$build/wine"
export WINEARCH=win64
export WINEDEBUG=-all
# No Mono or Gecko installers (they would ask), no menu entries for the host.
export WINEDLLOVERRIDES="mscoree,mshtml=;winemenubuilder.exe=d"
# Test runs must not reach the user's X display.
unset DISPLAY WAYLAND_DISPLAY

mkdir -p "$build"
if [[ ! -f "$WINEPREFIX/.tarn2lumora-ready" ]]; then
  # Made once; later runs start in a second or less instead of ten. Windows
  # are made on wine's null display driver: the window's tests need no X
  # server.
  wineboot -i
  wine reg add 'HKCU\Software\Wine\Drivers' /v Graphics /d null /f >/dev/null
  wineserver -w
  touch "$WINEPREFIX/.tarn2lumora-ready"
fi

# One wine server, with wine's services, from before the build to the end of
# the tests: the build lists the tests of some test programs by running them,
# and each test program would otherwise start the server and services anew
# (seconds on a busy machine), while ctest waits for them to go away because
# they hold the program's output open. `wineserver -p` returns once the
# server listens, so the first wine below finds it; it fails only when a
# server of this prefix is running already, which then serves instead.
wineserver -p </dev/null >/dev/null 2>&1 || true
trap 'wineserver -k 2>/dev/null || true' EXIT
wine cmd /c exit </dev/null >/dev/null 2>&1

emulator="env;WINEPREFIX=$WINEPREFIX;WINEARCH=$WINEARCH;WINEDEBUG=$WINEDEBUG;WINEDLLOVERRIDES=$WINEDLLOVERRIDES;wine"
cmake -S . -B "$build" -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64-x86_64.cmake \
  -DCMAKE_BUILD_TYPE=Release -DBUILD_TESTS=ON -DWARNINGS_AS_ERRORS=$strict \
  "-DCMAKE_CROSSCOMPILING_EMULATOR=$emulator"
cmake --build "$build" -j"$(nproc)"

ctest --test-dir "$build" --output-on-failure -j"$(nproc)"
