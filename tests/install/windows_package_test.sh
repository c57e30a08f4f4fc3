#!/usr/bin/env bash
# The Windows package as a user meets it: cpack's zip unpacked into a fresh
# folder holds the three programs, the README, the license and the manual
# pages as text, and the programs run from there under wine, the converter
# finding tarncrypt.exe beside itself.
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

expected="LICENSE
README.md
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
if grep -q $'\b' "$top/manual/tarn2lumora.txt"; then
  echo "the manual page has overstruck characters"; exit 1
fi
# Each program stands alone: no DLL beside it but the system's.
for exe in "$top"/*.exe; do
  if x86_64-w64-mingw32-objdump -p "$exe" | grep -i "DLL Name" | grep -qiE "libstdc|libgcc|libwinpthread"; then
    echo "$exe needs the compiler's DLLs"; exit 1
  fi
done

# An enciphered example converts with the unpacked programs alone.
cp "$source/examples/sample.dat" "$work/plain.dat"
wine "$top/tarncrypt.exe" -e "$work/plain.dat" "$work/enciphered.dat"
mkdir "$work/cheats"
(cd "$work" && wine "$top/tarn2lumora.exe" enciphered.dat cheats) | grep -q "wrote 3 games"
[[ $(ls "$work/cheats" | wc -l) -eq 3 ]]
# Packed back, enciphered by the tarncrypt.exe beside lumora2tarn.exe.
(cd "$work" && wine "$top/lumora2tarn.exe" --encipher cheats packed.dat) | grep -q "packed 3 games"
mkdir "$work/again"
(cd "$work" && wine "$top/tarn2lumora.exe" packed.dat again) | grep -q "wrote 3 games"
diff -r "$work/cheats" "$work/again"
echo "package ok: $(basename "$zip")"
