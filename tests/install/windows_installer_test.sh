#!/usr/bin/env bash
# The Windows installer as a user meets it, under wine: cpack's NSIS
# installer, run silently, puts the programs into Program Files side by
# side with their documents, the window into the Start menu and the
# uninstaller into the registry, and leaves PATH alone; the installed
# converter converts an enciphered database from another folder, finding
# tarncrypt.exe beside itself, and the commands README.txt shows run as
# written; while the window is open, the uninstaller and the installer
# change nothing, and once it is closed the uninstaller leaves nothing
# behind. Then PATH: /PATH adds the folder and the uninstaller takes it
# off, and a PATH too long to be changed whole is left as it was.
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
environment_key='HKLM\SYSTEM\CurrentControlSet\Control\Session Manager\Environment'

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
# The system's PATH, as the registry holds it.
system_path() {
  wine reg query "$environment_key" /v Path | tr -d '\r' | sed -n 's/^ *Path *REG_[A-Z_]* *//p'
}
set_system_path() {
  wine reg add "$environment_key" /v Path /t REG_EXPAND_SZ /d "$1" /f >/dev/null
}
original_path=$(system_path)
[[ -n "$original_path" ]] || { echo "wine's PATH is empty"; exit 1; }
# The commands of README.txt name files on drive D:, which is made here.
drive_d="$WINEPREFIX/dosdevices/d:"
[[ ! -e "$drive_d" && ! -L "$drive_d" ]] || { echo "wine has a drive D: already"; exit 1; }
window_pid=
# A test that failed half-way must not leave an installation for the next.
cleanup() {
  if [[ -n "$window_pid" ]]; then kill "$window_pid" 2>/dev/null || true; fi
  rm -f "$drive_d"
  set_system_path "$original_path" || true
  rm -rf "$installed" "$drive_c/ProgramData/Microsoft/Windows/Start Menu/Programs/"tarn2lumora*
  wine reg delete "$uninstall_key" /f >/dev/null 2>&1 || true
  wine reg delete "$vendor_key" /f >/dev/null 2>&1 || true
  rm -rf "$work"
}
trap cleanup EXIT

# Runs the uninstaller silently in place (_?=), so that its status is seen
# (run as usual, it starts a copy of itself and returns 0 at once).
uninstall_in_place() {
  printf '"C:\\Program Files\\tarn2lumora\\Uninstall.exe" /S _?=C:\\Program Files\\tarn2lumora\r\nexit %%errorlevel%%\r\n' \
    >"$work/uninstall.cmd"
  wine cmd /c "Z:$work/uninstall.cmd" >/dev/null 2>&1
}

(cd "$build" && cpack -G NSIS -B "$work/out" >/dev/null)
installer="$work/out/tarn2lumora-$version-win64.exe"
[[ -f "$installer" ]] || { echo "no $installer"; ls "$work/out"; exit 1; }
x86_64-w64-mingw32-objdump -f "$installer" | grep "pei-x86-64" >/dev/null ||
  { echo "the installer is not a 64-bit program"; exit 1; }
# No line naming the installer's maker under its pages: makensis's own
# ("Nullsoft Install System v3.08") stands unless the script, with what it
# includes, sets another, as its text after the preprocessor shows.
branding=$(cd "$work/out/_CPack_Packages/win64/NSIS" && makensis -PPO project.nsi | grep -i '^ *BrandingText' || true)
[[ "$branding" =~ ^\ *BrandingText\ \"\ \"$ ]] ||
  { echo "the installer's pages show a branding line:"; echo "${branding:-none, so makensis shows its own}"; exit 1; }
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
[[ $(system_path) == "$original_path" ]] || { echo "installed without /PATH, PATH became: $(system_path)"; exit 1; }

# The installed converter, run from another folder, deciphers through the
# installed tarncrypt.exe beside it.
cp "$source/examples/sample.dat" "$work/plain.dat"
wine "$installed/tarncrypt.exe" -e "$work/plain.dat" "$work/enciphered.dat"
mkdir "$work/cheats"
(cd "$work" && wine "C:\\Program Files\\tarn2lumora\\tarn2lumora.exe" enciphered.dat cheats) |
  grep "wrote 3 games" >/dev/null
[[ $(ls "$work/cheats" | wc -l) -eq 3 ]]

# The commands README.txt shows for a Command Prompt, run as written from
# another drive, each to succeed, on an enciphered database at the path
# they name on drive D:.
mkdir -p "$work/d/Games"
ln -s "$work/d" "$drive_d"
cp "$work/enciphered.dat" "$work/d/Games/cheats.dat"
commands=$(tr -d '\r' <"$installed/README.txt" |
           awk '/^In a Command Prompt/ { on = 1; next }
                on && /^  [^ ]/ { print substr($0, 3); seen = 1; next }
                seen { exit }')
[[ "$commands" == 'cd /d "C:\Program Files\tarn2lumora"'* ]] ||
  { echo "README.txt's commands do not begin in the installation:"; echo "$commands"; exit 1; }
{
  echo '@echo off'
  while IFS= read -r command; do
    echo "$command"
    echo "if errorlevel 1 exit /b 1"
  done <<<"$commands"
} | sed 's/$/\r/' >"$work/readme.cmd"
(cd "$work" && wine cmd /c readme.cmd) >"$work/readme.out" 2>&1 ||
  { echo "README.txt's commands fail:"; echo "$commands"; cat "$work/readme.out"; exit 1; }
for game in ABCD KRTX PZL3; do
  grep -q "^$game" "$work/readme.out" || { echo "--list did not list $game:"; cat "$work/readme.out"; exit 1; }
done
written=$(cd "$work/d/Games/Lumora cheats" && ls | LC_ALL=C sort | paste -sd ' ')
# The second run of KRTX finds its file holding its bytes and leaves it.
[[ "$written" == "ABCD_00002a1f.cht KRTX_00c0ffee.cht PZL3_000001a4.cht" ]] ||
  { echo "README.txt's commands wrote: $written"; exit 1; }
grep -q "1 unchanged" "$work/readme.out" ||
  { echo "README.txt's second run of KRTX did not leave it unchanged:"; cat "$work/readme.out"; exit 1; }
cmp "$work/d/Games/plain.dat" "$source/examples/sample.dat"
rm "$drive_d"

# While the window is open, its program cannot be removed: the uninstaller
# says so and changes nothing (silent, it ends with status 2).
before_uninstall=$(cd "$installed" && find . | LC_ALL=C sort)
wine "$installed/tarn2lumora-gui.exe" >/dev/null 2>&1 &
window_pid=$!
# Started once wine has mapped its program into the process.
for _ in $(seq 150); do
  grep -q 'tarn2lumora-gui\.exe' "/proc/$window_pid/maps" 2>/dev/null && break
  sleep 0.2
done
status=0
uninstall_in_place || status=$?
((status == 2)) || { echo "with the window open, the uninstaller ended with $status, not 2"; exit 1; }
[[ $(cd "$installed" && find . | LC_ALL=C sort) == "$before_uninstall" ]] ||
  { echo "with the window open, the uninstaller removed:"; diff <(echo "$before_uninstall") <(cd "$installed" && find . | LC_ALL=C sort); exit 1; }
wine reg query "$uninstall_key" >/dev/null 2>&1 || { echo "with the window open, the uninstaller unregistered it"; exit 1; }
# Nor can it be replaced: the installer, run again, stops as well.
status=0
wine "$installer" /S || status=$?
((status == 2)) || { echo "with the window open, the installer ended with $status, not 2"; exit 1; }
[[ $(cd "$installed" && find . | LC_ALL=C sort) == "$before_uninstall" ]] ||
  { echo "with the window open, the installer changed the installation"; exit 1; }
kill "$window_pid"
wait "$window_pid" 2>/dev/null || true
window_pid=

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

# PATH. Each case: the system's PATH before, whether /PATH is given, and
# what PATH must be once installed, and once uninstalled. NSIS strings
# hold 1023 characters; a PATH reaching that, before or after the folder
# is added, is left alone.
folder='C:\Program Files\tarn2lumora'
# A PATH of N characters: wine's own, then entries up to N.
path_of_length() {
  local path=$original_path i=0
  while ((${#path} < $1)); do path+=";C:\Tools\t$((i++))"; done
  path=${path:0:$1}
  [[ $path != *';' ]] || path="${path%;}x"
  echo "$path"
}
fits=$(path_of_length $((1022 - 1 - ${#folder})))
too_long=$(path_of_length $((1023 - 1 - ${#folder})))
unreadable=$(path_of_length 1500)
cases=(
  "$original_path|/PATH|$original_path;$folder|$original_path"
  "$original_path;|/PATH|$original_path;$folder|$original_path"
  "$original_path;$folder\\|/PATH|$original_path;$folder\\|$original_path;$folder\\"
  "$fits|/PATH|$fits;$folder|$fits"
  "$too_long|/PATH|$too_long|$too_long"
  "$unreadable|/PATH|$unreadable|$unreadable"
)
for case in "${cases[@]}"; do
  IFS='|' read -r before option expected uninstalled <<<"$case"
  set_system_path "$before"
  wine "$installer" /S $option
  got=$(system_path)
  [[ "$got" == "$expected" ]] ||
    { echo "PATH of ${#before} characters, installed with $option, became (${#got}):"; echo "$got"; exit 1; }
  # The uninstaller takes off only what the installer added.
  uninstall_in_place
  got=$(system_path)
  [[ "$got" == "$uninstalled" ]] ||
    { echo "PATH of ${#before} characters, uninstalled, became (${#got}):"; echo "$got"; exit 1; }
  rm -rf "$installed"
done
# Installed again, without /PATH, over an installation that had put its
# folder on PATH: the folder stays there, once.
set_system_path "$original_path"
wine "$installer" /S /PATH
wine "$installer" /S
[[ $(system_path) == "$original_path;$folder" ]] ||
  { echo "installed again, PATH became: $(system_path)"; exit 1; }
# A PATH grown too long since the installation is left as it is.
grown="$(system_path);$(path_of_length 1500)"
set_system_path "$grown"
uninstall_in_place
[[ $(system_path) == "$grown" ]] || { echo "the uninstaller changed a PATH too long to be read whole"; exit 1; }
echo "installer ok: $(basename "$installer")"
