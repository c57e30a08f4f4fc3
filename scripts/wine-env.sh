# Sourced by every script that runs the Windows programs under wine:
#   source scripts/wine-env.sh BUILD_DIR
# The wine prefix (wine's C: drive and registry) lives in BUILD_DIR/wine and
# is made once; wine says nothing, asks nothing (no Mono or Gecko
# installers), adds no menu entries to the host and makes its windows on
# its null display driver, so that runs reach no X display. A script that
# wants wine's windows on a display switches the driver itself.
export WINEPREFIX="$PWD/$1/wine"
export WINEARCH=win64
export WINEDEBUG=-all
export WINEDLLOVERRIDES="mscoree,mshtml=;winemenubuilder.exe=d"
unset DISPLAY WAYLAND_DISPLAY

mkdir -p "$1"
if [[ ! -f "$WINEPREFIX/.tarn2lumora-ready" ]]; then
  # Made once; later runs start in a second or less instead of ten.
  wineboot -i
  wine reg add 'HKCU\Software\Wine\Drivers' /v Graphics /d null /f >/dev/null
  wineserver -w
  touch "$WINEPREFIX/.tarn2lumora-ready"
fi
