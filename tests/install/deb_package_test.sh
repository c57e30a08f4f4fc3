#!/usr/bin/env bash
# Builds the Debian package and checks what it holds and needs: the three
# programs, the desktop entry, the manual pages, and dependencies found from
# the programs' shared libraries. The unpacked converter must run.
# Usage: deb_package_test.sh BUILD_DIR WITH_GUI
set -euo pipefail
build=$1 with_gui=$2

tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
(cd "$build" && cpack -G DEB -B "$tmp/package" >/dev/null)
deb=$(ls "$tmp"/package/tarn2lumora_*.deb)

depends=$(dpkg-deb -f "$deb" Depends)
echo "Depends: $depends"
[[ "$depends" == *libc6* && "$depends" == *libstdc++6* ]] || { echo "C++ runtime not among the dependencies"; exit 1; }
contents=$(dpkg-deb -c "$deb")
for path in ./usr/bin/tarn2lumora ./usr/bin/tarncrypt ./usr/share/man/man1/tarn2lumora.1.gz \
            ./usr/share/man/man1/tarncrypt.1.gz; do
  grep -q " $path\$" <<<"$contents" || { echo "the package lacks $path"; exit 1; }
done
if [[ "$with_gui" == ON ]]; then
  [[ "$depends" == *libqt6widgets6* ]] || { echo "Qt Widgets not among the dependencies"; exit 1; }
  for path in ./usr/bin/tarn2lumora-gui ./usr/share/applications/tarn2lumora-gui.desktop \
              ./usr/share/icons/hicolor/scalable/apps/tarn2lumora.svg; do
    grep -q " $path\$" <<<"$contents" || { echo "the package lacks $path"; exit 1; }
  done
fi

dpkg-deb -x "$deb" "$tmp/unpacked"
"$tmp/unpacked/usr/bin/tarn2lumora" --version
