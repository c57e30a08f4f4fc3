#!/usr/bin/env bash
# The Windows installer as a user meets it, under wine: cpack's NSIS
# installer, run silently, puts the programs into Program Files side by
# side with their documents, the window into the Start menu and the
# uninstaller into the registry; the installed converter converts an
# enciphered database from another folder, finding tarncrypt.exe beside
# itself; the silent uninstaller then leaves nothing behind.
# Usage: windows_installer_test.sh BUILD_DIR SOURCE_DIR (WINEPREFIX set)
set -euo pipefail
build=$1
source=$2
version=$(sed -n 's/^ *VERSION \([0-9.]*\)$/\1/p' "$source/CMakeLists.txt" | head -1)
work=$(mktemp -d)
drive_c="$WINEPREFIX/drive_c"
installed="$drive_c/Program Files/tarn2lumora"
uninstall_key='HKLM\Software\Microsoft\Windows\CurrentVersion\Uninstall\tarn2lumora'
vendor_key='HKLM\Software\the tarn2lumora developers'

# What lies where an installer writes: the program folders, the Start menu
# and the desktops and documents of every user (a per-user installation
# goes there). Other tests, running beside this one, write elsewhere.
drive_c_files() {
  (cd "$drive_c" && for place in "Program Files" "Program Files (x86)" ProgramData \
                                 users/*/Desktop users/*/Documents \
                                 users/*/AppData/Roaming/Microsoft/Windows/"Start Menu"; do
    if [[ -e $place ]]; then find "$place"; fi
  done | LC_ALL=C sort)
}
# The machine's settings that name tarn2lumora, and the user's keys that a
# per-user installation makes (the user's other keys hold the file dialog's
# recent folders, which other tests fill).
registry_mentions() {
  wine reg export 'HKLM\Software' "Z:$work/hklm.reg" /y >/dev/null 2>&1
  iconv -f UTF-16LE -t UTF-8 "$work/hklm.reg" | tr -d '\r' | grep -i tarn2lumora || true
  for key in 'HKCU\Software\Microsoft\Windows\CurrentVersion\Uninstall\tarn2lumora' \
             'HKCU\Software\the tarn2lumora developers'; do
    if wine reg query "$key" >/dev/null 2>&1; then echo "$key"; fi
  done
}
# A test that failed half-way must not leave an installation for the next.
cleanup() {
  rm -rf "$installed" "$drive_c/ProgramData/Microsoft/Windows/Start Menu/Programs/"tarn2lumora*
  wine reg delete "$uninstall_key" /f >/dev/null 2>&1 || true
  wine reg delete "$vendor_key" /f >/dev/null 2>&1 || true
  rm -rf "$work"
}
trap cleanup EXIT

(cd "$build" && cpack -G NSIS -B "$work/out" >/dev/null)
installer="$work/out/tarn2lumora-$version-win64.exe"
[[ -f "$installer" ]] || { echo "no $installer"; ls "$work/out"; exit 1; }
x86_64-w64-mingw32-objdump -f "$installer" | grep "pei-x86-64" >/dev/null ||
  { echo "the installer is not a 64-bit program"; exit 1; }
# Its version resource, which Explorer shows, in UTF-16: the zero bytes
# dropped, each key runs into its value.
for entry in "ProductNametarn2lumora" "ProductVersion$version" \
             "FileDescriptiontarn2lumora $version installer"; do
  tr -d '\000' <"$installer" | grep -aF "$entry" >/dev/null ||
    { echo "the installer's version resource lacks $entry"; exit 1; }
done

before_files=$(drive_c_files)
before_registry=$(registry_mentions)
[[ -z "$before_registry" ]] || { echo "the registry names tarn2lumora already:"; echo "$before_registry"; exit 1; }

# Installed silently into the default folder, as an administrator (wine's
# user is one): for every user. Run again, as over an earlier version, it
# replaces the installation there (a program lost since comes back).
wine "$installer" /S
rm "$installed/tarncrypt.exe"
wine "$installer" /S
expected="LICENSE.txt
README.txt
Uninstall.exe
lumora2tarn.exe
manual/lumora2tarn.txt
manual/tarn2lumora-gui.txt
manual/tarn2lumora.txt
manual/tarncrypt.txt
tarn2lumora-gui.exe
tarn2lumora.exe
tarncrypt.exe"
actual=$(cd "$installed" 2>/dev/null && find . -type f | sed 's|^\./||' | LC_ALL=C sort)
if [[ "$actual" != "$expected" ]]; then
  echo "the installation holds:"; echo "$actual"; echo "expected:"; echo "$expected"
  exit 1
fi

# The Start menu holds the window, README and the uninstaller, each
# pointing into the installation.
menu="$drive_c/ProgramData/Microsoft/Windows/Start Menu/Programs/tarn2lumora"
points_to() {
  [[ -f "$menu/$1" ]] || { echo "no Start-menu entry $1:"; ls -R "$drive_c/ProgramData/Microsoft/Windows/Start Menu" || true; exit 1; }
  # A shell link holds its target's path, in UTF-16 or in ANSI.
  tr -d '\000' <"$menu/$1" | grep -aiF "Program Files\\tarn2lumora\\$2" >/dev/null ||
    { echo "$1 does not point to $2"; exit 1; }
}
points_to tarn2lumora.lnk tarn2lumora-gui.exe
points_to "tarn2lumora README.lnk" README.txt
points_to Uninstall.lnk Uninstall.exe

wine reg query "$uninstall_key" /v UninstallString | tr -d '\r' |
  grep -iF 'C:\Program Files\tarn2lumora\Uninstall.exe' >/dev/null ||
  { echo "the uninstaller is not registered"; exit 1; }

# The installed converter, run from another folder, deciphers through the
# installed tarncrypt.exe beside it.
cp "$source/examples/sample.dat" "$work/plain.dat"
wine "$installed/tarncrypt.exe" -e "$work/plain.dat" "$work/enciphered.dat"
mkdir "$work/cheats"
(cd "$work" && wine "C:\\Program Files\\tarn2lumora\\tarn2lumora.exe" enciphered.dat cheats) |
  grep "wrote 3 games" >/dev/null
[[ $(ls "$work/cheats" | wc -l) -eq 3 ]]

# Uninstalled silently. The uninstaller runs a copy of itself from the
# temporary folder and returns at once; the copy removes the folder.
wine "$installed/Uninstall.exe" /S
for _ in $(seq 600); do
  [[ -e "$installed" ]] || break
  sleep 0.1
done
[[ ! -e "$installed" ]] || { echo "the uninstaller left:"; find "$installed"; exit 1; }
# Wait for the copy to end, so that what it removes last is gone too.
for _ in $(seq 100); do
  after_files=$(drive_c_files)
  [[ "$after_files" != "$before_files" ]] || break
  sleep 0.1
done
if [[ "$after_files" != "$before_files" ]]; then
  echo "the uninstaller left on drive C:"
  diff <(echo "$before_files") <(echo "$after_files") || true
  exit 1
fi
after_registry=$(registry_mentions)
[[ -z "$after_registry" ]] || { echo "the uninstaller left in the registry:"; echo "$after_registry"; exit 1; }
echo "installer ok: $(basename "$installer")"
