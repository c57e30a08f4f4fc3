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

source scripts/wine-env.sh "$build"

# One wine server, with wine's services, from before the build to the end of
# the tests: the build lists the tests of some test programs by running them,
# and each test program would otherwise start the server and services anew
# (seconds on a busy machine), while ctest waits for them to go away because
# they hold the program's output open. `wineserver -p` returns once the
# server listens, so the first wine below finds it; it fails only when a
# server of this prefix is running already, which then serves instead.
wineserver -p </dev/null >/dev/null 2>&1 || true
# The prefix is left as made: on the null driver, at 96 DPI.
restore_prefix() {
  wineserver -k 2>/dev/null || true
  wineserver -w 2>/dev/null || true
  wine reg add 'HKCU\Software\Wine\Drivers' /v Graphics /d null /f >/dev/null 2>&1 || true
  wine reg delete 'HKCU\Control Panel\Desktop' /v LogPixels /f >/dev/null 2>&1 || true
  wine reg delete 'HKCU\Software\Wine\X11 Driver' /v Managed /f >/dev/null 2>&1 || true
  wineserver -w 2>/dev/null || true
}
trap restore_prefix EXIT
wine cmd /c exit </dev/null >/dev/null 2>&1

emulator="env;WINEPREFIX=$WINEPREFIX;WINEARCH=$WINEARCH;WINEDEBUG=$WINEDEBUG;WINEDLLOVERRIDES=$WINEDLLOVERRIDES;wine"
cmake -S . -B "$build" -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64-x86_64.cmake \
  -DCMAKE_BUILD_TYPE=Release -DBUILD_TESTS=ON -DWARNINGS_AS_ERRORS=$strict \
  "-DCMAKE_CROSSCOMPILING_EMULATOR=$emulator"
cmake --build "$build" -j"$(nproc)"

# The tests' own folders go when each test ends; one that stays is held by
# a handle something left open. Those of an earlier, interrupted run are
# cleared first.
test_folders() { compgen -G "$WINEPREFIX/drive_c/users/*/Temp/tarn2lumora-test-*" || true; }
test_folders | while read -r folder; do rm -rf "$folder"; done

ctest --test-dir "$build" --output-on-failure -j"$(nproc)"

# The window's tests that read what it draws on a screen, at 96 and at 144
# DPI (wine's LogPixels): on wine's X11 driver under Xvfb, with a server of
# their own, since the driver and the DPI are read when a process starts.
# Their screenshots are left in $build/screenshots for a person to look at.
mkdir -p "$build/screenshots"
for dpi in 96 144; do
  wineserver -k 2>/dev/null || true
  wineserver -w 2>/dev/null || true
  wine reg add 'HKCU\Software\Wine\Drivers' /v Graphics /d x11 /f >/dev/null
  # Xvfb has no window manager: wine draws the frame and the title bar.
  wine reg add 'HKCU\Software\Wine\X11 Driver' /v Managed /d N /f >/dev/null
  wine reg add 'HKCU\Control Panel\Desktop' /v LogPixels /t REG_DWORD /d "$dpi" /f >/dev/null
  wineserver -w
  TARN2LUMORA_TEST_DPI=$dpi TARN2LUMORA_SCREENSHOT="Z:$PWD/$build/screenshots/win32-${dpi}dpi.bmp" \
    xvfb-run -a -s '-screen 0 1024x768x24' bash -c \
    'wine "$0" --gtest_filter="*OnScreen*:*Dpi*"; status=$?; wineserver -k; exit $status' \
    "$build/tests/ui/win32/ui_win32_unit1_test.exe"
  convert "$build/screenshots/win32-${dpi}dpi.bmp" -trim +repage "$build/screenshots/win32-${dpi}dpi.png"
done

left=$(test_folders)
if [[ -n "$left" ]]; then
  echo "the Windows tests left their folders behind:"
  echo "$left"
  exit 1
fi
