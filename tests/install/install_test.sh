#!/usr/bin/env bash
# Installs the build into a temporary DESTDIR and checks what a user and the
# desktop meet there: the manual pages, the completions, the license, the
# desktop entry and AppStream metainfo (validated), then uses the installed
# programs as a user would: from a folder that holds no tarncrypt, on a plain
# and an enciphered database, which must give the same cheat files.
# Usage: install_test.sh BUILD_DIR SOURCE_DIR WITH_GUI
set -euo pipefail
build=$1 source=$2 with_gui=$3

tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
DESTDIR="$tmp/root" cmake --install "$build" --prefix /usr >/dev/null
usr="$tmp/root/usr"

fail() { echo "$*"; exit 1; }

programs=(tarn2lumora tarncrypt lumora2tarn)
[[ "$with_gui" == ON ]] && programs+=(tarn2lumora-gui)
for program in "${programs[@]}"; do
  test -x "$usr/bin/$program" || fail "missing bin/$program"
  page="$usr/share/man/man1/$program.1.gz"
  test -s "$page" || fail "missing man page $program.1.gz"
  gzip -t "$page"
  [[ $(lexgrog "$page") == *"\"$program - "* ]] || fail "whatis cannot read the NAME of $program.1.gz"
done
for program in "${programs[@]}"; do
  completion="$usr/share/bash-completion/completions/$program"
  bash -c 'source "$1" && complete -p "$2"' _ "$completion" "$program" >/dev/null \
    || fail "$completion does not complete $program"
done

# The copyright file is in Debian's machine-readable form and carries the
# project's MIT license word for word as LICENSE has it, in the paragraph
# that holds the license's text. (LICENSE itself is not installed: Debian
# wants the license in the copyright file alone.)
doc="$usr/share/doc/tarn2lumora"
head -n1 "$doc/copyright" | grep -qx 'Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/' \
  || fail "copyright is not in the machine-readable format"
grep -q '@' <(grep '^Upstream-Contact:' "$doc/copyright") || fail "copyright names no contact"
grep -q '@[A-Z_]*@' "$doc/copyright" && fail "copyright holds an unfilled placeholder"
mit_in_copyright=$(awk 'on && /^ / { print; next } on { exit } prev == "" && /^License: MIT$/ { on = 1 } { prev = $0 }' \
                       "$doc/copyright" \
                     | sed 's/^ //; s/^\.$//')
mit_in_license=$(sed -n '/^Permission is hereby/,$p' "$source/LICENSE")
[[ "$mit_in_copyright" == "$mit_in_license" ]] || fail "the MIT license in copyright differs from LICENSE"
gzip -t "$doc/changelog.gz"

if [[ "$with_gui" == ON ]]; then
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
# Packed back, enciphered by the installed tarncrypt, and converted again.
mkdir "$tmp/from-packed"
"$usr/bin/lumora2tarn" --quiet --encipher "$tmp/from-plain" packed.dat
"$usr/bin/tarn2lumora" packed.dat "$tmp/from-packed"
diff -r "$tmp/from-plain" "$tmp/from-packed"
echo "the installed lumora2tarn packs the cheat files back"
