#!/usr/bin/env bash
# The Windows package as a user meets it: cpack's zip unpacked into a fresh
# folder holds the four programs, README.txt, LICENSE.txt and the manual
# pages as text, every text in CR LF lines and in Windows' words, and the
# programs run from there under wine, the converter finding tarncrypt.exe
# beside itself.
# Usage: windows_package_test.sh BUILD_DIR SOURCE_DIR (WINEPREFIX set)
set -euo pipefail
build=$1
source=$2
version=$(sed -n 's/^ *VERSION \([0-9.]*\)$/\1/p' "$source/CMakeLists.txt" | head -1)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

(cd "$build" && cpack -G ZIP -B "$work/out" >/dev/null)
zip="$work/out/tarn2lumora-$version-win64.zip"
[[ -f "$zip" ]] || { echo "no $zip"; ls "$work/out"; exit 1; }
mkdir "$work/unpacked"
(cd "$work/unpacked" && cmake -E tar xf "$zip")
top="$work/unpacked/tarn2lumora-$version-win64"

expected="LICENSE.txt
README.txt
lumora2tarn.exe
manual/lumora2tarn.txt
manual/tarn2lumora-gui.txt
manual/tarn2lumora.txt
manual/tarncrypt.txt
tarn2lumora-gui.exe
tarn2lumora.exe
tarncrypt.exe"
actual=$(cd "$top" && find . -type f | sed 's|^\./||' | LC_ALL=C sort)
if [[ "$actual" != "$expected" ]]; then
  echo "the package holds:"; echo "$actual"; echo "expected:"; echo "$expected"
  exit 1
fi
grep -q "^SYNOPSIS" "$top/manual/tarn2lumora.txt"
grep -q "Permission is hereby granted" "$top/LICENSE.txt"
grep -q "^Version $version\." "$top/README.txt"
for text in "$top"/*.txt "$top"/manual/*.txt; do
  name=${text#"$top"/}
  if grep -q $'\b' "$text"; then
    echo "$name has overstruck characters"; exit 1
  fi
  # Notepad of Windows 7 and 8 shows a text with bare LF as one line.
  if grep -qv $'\r$' "$text"; then
    echo "$name has lines that do not end with CR LF:"
    grep -nv $'\r$' "$text" | head -3; exit 1
  fi
  # What only Linux has, said to a Windows user.
  if found=$(grep -niE 'home folder|desktop menu|Linux|Debian|apt-get|/home/|~/|/dev/|SIG(PIPE|INT|TERM|HUP|KILL)|nohup|bash|symbolic link|\$ ' "$text"); then
    echo "$name speaks of Linux:"; echo "$found"; exit 1
  fi
done
# The texts as sentences, their lines joined.
says() { tr -s ' \r\n' ' ' <"$top/$1" | grep -F "$2" >/dev/null || { echo "$1 lacks: $2"; exit 1; }; }
says README.txt "look for tarncrypt.exe beside their own .exe"
says README.txt "Enter on OK, converts; in a field, starts no conversion"
says manual/tarn2lumora-gui.txt "Enter in a field starts no conversion"
says manual/tarn2lumora-gui.txt "c:\ at start"
says manual/tarn2lumora.txt "tarncrypt.exe The deciphering program."
says manual/tarn2lumora.txt "OUTDIR\CODE_ID.cht"
# Each program stands alone: no DLL beside it but the system's.
for exe in "$top"/*.exe; do
  if x86_64-w64-mingw32-objdump -p "$exe" | grep -i "DLL Name" | grep -iE "libstdc|libgcc|libwinpthread" >/dev/null; then
    echo "$exe needs the compiler's DLLs"; exit 1
  fi
done

# An enciphered example converts with the unpacked programs alone.
cp "$source/examples/sample.dat" "$work/plain.dat"
wine "$top/tarncrypt.exe" -e "$work/plain.dat" "$work/enciphered.dat"
mkdir "$work/cheats"
(cd "$work" && wine "$top/tarn2lumora.exe" enciphered.dat cheats) | grep "wrote 3 games" >/dev/null
[[ $(ls "$work/cheats" | wc -l) -eq 3 ]]
# Packed back, enciphered by the tarncrypt.exe beside lumora2tarn.exe.
(cd "$work" && wine "$top/lumora2tarn.exe" --encipher cheats packed.dat) | grep "packed 3 games" >/dev/null
mkdir "$work/again"
(cd "$work" && wine "$top/tarn2lumora.exe" packed.dat again) | grep "wrote 3 games" >/dev/null
diff -r "$work/cheats" "$work/again"
echo "package ok: $(basename "$zip")"
