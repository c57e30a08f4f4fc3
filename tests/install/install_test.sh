#!/usr/bin/env bash
# Installs the build into a temporary DESTDIR and uses the installed programs
# as a user would: from a folder that holds no tarncrypt, on a plain and an
# enciphered database, which must give the same cheat files.
# Usage: install_test.sh BUILD_DIR SOURCE_DIR WITH_GUI
set -euo pipefail
build=$1 source=$2 with_gui=$3

tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
DESTDIR="$tmp/root" cmake --install "$build" --prefix /usr >/dev/null
usr="$tmp/root/usr"

for program in tarn2lumora tarncrypt; do
  test -x "$usr/bin/$program" || { echo "missing bin/$program"; exit 1; }
  test -s "$usr/share/man/man1/$program.1.gz" || { echo "missing man page $program.1.gz"; exit 1; }
  gzip -t "$usr/share/man/man1/$program.1.gz"
done
if [[ "$with_gui" == ON ]]; then
  test -x "$usr/bin/tarn2lumora-gui" || { echo "missing bin/tarn2lumora-gui"; exit 1; }
  desktop-file-validate "$usr/share/applications/tarn2lumora-gui.desktop"
  test -s "$usr/share/icons/hicolor/scalable/apps/tarn2lumora.svg"
fi

mkdir "$tmp/work" "$tmp/from-plain" "$tmp/from-enciphered"
cd "$tmp/work"
cp "$source/examples/sample.dat" plain.dat
"$usr/bin/tarncrypt" -e plain.dat enciphered.dat
"$usr/bin/tarn2lumora" plain.dat "$tmp/from-plain"
"$usr/bin/tarn2lumora" enciphered.dat "$tmp/from-enciphered"

test -f enciphered.dat.out || { echo "the deciphered copy is missing"; exit 1; }
cmp plain.dat enciphered.dat.out
diff -r "$tmp/from-plain" "$tmp/from-enciphered"
count=$(ls "$tmp/from-plain" | wc -l)
[[ $count -eq 3 ]] || { echo "expected 3 cheat files, found $count"; exit 1; }
test ! -e "$tmp/work/tarncrypt"
echo "installed programs convert plain and enciphered databases alike"
