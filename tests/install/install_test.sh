#!/usr/bin/env bash
# Installs the build into a temporary DESTDIR and checks what the desktop
# meets there (the desktop entry and AppStream metainfo, validated), then
# uses the installed programs as a user would: from a folder that holds no
# tarncrypt, on a plain and an enciphered database, which must give the same
# cheat files.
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
fail() { echo "$*"; exit 1; }

if [[ "$with_gui" == ON ]]; then
  test -x "$usr/bin/tarn2lumora-gui" || fail "missing bin/tarn2lumora-gui"
  desktop="$usr/share/applications/tarn2lumora-gui.desktop"
  report=$(desktop-file-validate "$desktop") || fail "$report"
  # Hints (such as two main categories, Utility and Game) are advice only.
  grep -E '(error|warning):' <<<"$report" && fail "the desktop entry has faults"
  exec_program=$(sed -n 's/^Exec=\([^ ]*\).*/\1/p' "$desktop")
  test -x "$usr/bin/$exec_program" || fail "the desktop entry runs $exec_program, which is not installed"
  icon=$(sed -n 's/^Icon=//p' "$desktop")
  test -s "$usr/share/icons/hicolor/scalable/apps/$icon.svg" || fail "no icon named $icon"
  test -s "$usr/share/metainfo/io.github.tarn2lumora.metainfo.xml" || fail "missing the AppStream metainfo"
  # Checks the metainfo, and that it names the desktop entry installed.
  appstreamcli validate-tree --no-net --pedantic "$tmp/root"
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
