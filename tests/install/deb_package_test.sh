#!/usr/bin/env bash
# Builds the Debian package and checks what it holds and needs: the four
# programs with their manual pages, the completions, the copyright file, the
# changelog, the desktop entry and metainfo, dependencies found
# from the programs' shared libraries, and the maintainer set in the build.
# lintian must find no error and no warning. The unpacked converter must run.
# Then the package is installed as a user installs it, with apt, its
# dependencies from Debian; the installed programs convert the sample and
# pack it back, and apt removes the package again, leaving none of its
# files. That part needs root (or sudo without a password) and a system
# without tarn2lumora installed; elsewhere it is skipped (status 77).
# Usage: deb_package_test.sh BUILD_DIR WITH_GUI SAMPLE_DATABASE
set -euo pipefail
build=$1 with_gui=$2 sample=$(realpath "$3")

fail() { echo "$*"; exit 1; }

tmp=$(mktemp -d)
installed=
as_root=()
cleanup() {
  # A test that failed half-way takes its package off the system.
  if [[ -n "$installed" ]]; then
    "${as_root[@]}" apt-get remove -y -q -o DPkg::Lock::Timeout=300 tarn2lumora >/dev/null 2>&1 || true
  fi
  rm -rf "$tmp"
}
trap cleanup EXIT
(cd "$build" && cpack -G DEB -B "$tmp/package" >/dev/null)
deb=$(ls "$tmp"/package/tarn2lumora_*.deb)

depends=$(dpkg-deb -f "$deb" Depends)
echo "Depends: $depends"
[[ "$depends" == *libc6* && "$depends" == *libstdc++6* ]] || fail "C++ runtime not among the dependencies"
[[ $(dpkg-deb -f "$deb" Recommends) == *bash-completion* ]] \
  || fail "bash-completion, which reads the completions, is not recommended"
contents=$(dpkg-deb -c "$deb")
paths=(./usr/bin/tarn2lumora ./usr/bin/tarncrypt ./usr/bin/lumora2tarn
       ./usr/share/man/man1/lumora2tarn.1.gz ./usr/share/bash-completion/completions/lumora2tarn
       ./usr/share/man/man1/tarn2lumora.1.gz ./usr/share/man/man1/tarncrypt.1.gz
       ./usr/share/bash-completion/completions/tarn2lumora
       ./usr/share/bash-completion/completions/tarncrypt
       ./usr/share/doc/tarn2lumora/copyright
       ./usr/share/doc/tarn2lumora/changelog.gz
       ./usr/share/doc/tarn2lumora/README.md)
# The pages the README links to lie beside it, as in the source tree.
source=$(sed -n 's/^CMAKE_HOME_DIRECTORY:INTERNAL=//p' "$build/CMakeCache.txt")
for page in "$source"/docs/*.md; do
  paths+=("./usr/share/doc/tarn2lumora/docs/${page##*/}")
done
if [[ "$with_gui" == ON ]]; then
  [[ "$depends" == *libqt6widgets6* ]] || fail "Qt Widgets not among the dependencies"
  [[ "$depends" == *libqt6svg6* ]] || fail "Qt's SVG plugins (the window's icon) not among the dependencies"
  paths+=(./usr/bin/tarn2lumora-gui ./usr/share/man/man1/tarn2lumora-gui.1.gz
          ./usr/share/bash-completion/completions/tarn2lumora-gui
          ./usr/share/applications/tarn2lumora-gui.desktop
          ./usr/share/icons/hicolor/scalable/apps/tarn2lumora.svg
          ./usr/share/metainfo/io.github.tarn2lumora.metainfo.xml)
fi
for path in "${paths[@]}"; do
  grep -q " $path\$" <<<"$contents" || fail "the package lacks $path"
done

dpkg-deb -x "$deb" "$tmp/unpacked"
doc="$tmp/unpacked/usr/share/doc/tarn2lumora"

# The maintainer is set once, in the build's cache, and the package, its
# changelog and its copyright file all name that one.
maintainer=$(sed -n 's/^TARN2LUMORA_MAINTAINER:STRING=//p' "$build/CMakeCache.txt")
[[ -n "$maintainer" ]] || fail "the build sets no TARN2LUMORA_MAINTAINER"
gzip -dc "$doc/changelog.gz" >"$tmp/changelog"
declare -A named_by=(
  [package]=$(dpkg-deb -f "$deb" Maintainer)
  [changelog]=$(dpkg-parsechangelog -l "$tmp/changelog" -S Maintainer)
  [copyright]=$(sed -n 's/^Upstream-Contact: //p' "$doc/copyright")
)
for where in "${!named_by[@]}"; do
  [[ "${named_by[$where]}" == "$maintainer" ]] \
    || fail "the $where names '${named_by[$where]}' as maintainer, the build '$maintainer'"
done
[[ $(dpkg-parsechangelog -l "$tmp/changelog" -S Version) == $(dpkg-deb -f "$deb" Version) ]] \
  || fail "the changelog's latest entry is not for version $(dpkg-deb -f "$deb" Version)"

# Infos are shown but allowed. The ones left are hardening-no-bindnow and
# hardening-no-fortify-functions (the build sets no hardening flags, as
# dpkg-buildflags would) and binary-has-unneeded-section .comment (CPack's
# strip keeps that section).
status=0
report=$(lintian --fail-on error,warning --display-info "$deb" 2>&1) || status=$?
grep -v '^running with root privileges' <<<"$report" || true
((status == 0)) || fail "lintian finds errors or warnings"

"$tmp/unpacked/usr/bin/tarn2lumora" --version

if ((EUID != 0)); then
  if sudo -n true 2>/dev/null; then
    as_root=(sudo -n)
  else
    echo "the package's contents are right; not installed with apt, which needs root"
    exit 77
  fi
fi
if dpkg-query -W -f='${Status}' tarn2lumora 2>/dev/null | grep -q ' installed$'; then
  echo "the package's contents are right; not installed with apt, as tarn2lumora is installed here already"
  exit 77
fi
# As the README has it: apt install ./tarn2lumora_VERSION_ARCH.deb
installed=yes
(cd "$(dirname "$deb")" && "${as_root[@]}" apt install -y -q -o DPkg::Lock::Timeout=300 "./$(basename "$deb")") \
  >"$tmp/apt-install.log" 2>&1 || { cat "$tmp/apt-install.log"; fail "apt cannot install the package"; }
[[ $(dpkg-query -W -f='${Status}' tarn2lumora) == "install ok installed" ]] || fail "apt did not install tarn2lumora"
programs=(tarn2lumora tarncrypt lumora2tarn)
[[ "$with_gui" == ON ]] && programs+=(tarn2lumora-gui)
for program in "${programs[@]}"; do
  [[ $(command -v "$program") == "/usr/bin/$program" ]] || fail "$program is not on PATH from /usr/bin"
done
# The installed programs, found on PATH from a folder of the user's, on the
# sample and on an enciphered copy of it, and packed back.
mkdir "$tmp/work"
(
  cd "$tmp/work"
  cp "$sample" sample.dat
  said=$(tarn2lumora sample.dat cheats)
  grep -qx "wrote 3 games into 'cheats' (0 warnings)" <<<"$said" || fail "the sample converted with: $said"
  tarncrypt -e sample.dat enciphered.dat
  tarn2lumora enciphered.dat deciphered >/dev/null
  diff -r cheats deciphered || fail "the enciphered sample converted otherwise"
  lumora2tarn --quiet cheats packed.dat
  tarn2lumora packed.dat again >/dev/null
  diff -r cheats again || fail "the packed sample converted otherwise"
)

"${as_root[@]}" apt remove -y -q -o DPkg::Lock::Timeout=300 tarn2lumora >"$tmp/apt-remove.log" 2>&1 ||
  { cat "$tmp/apt-remove.log"; fail "apt cannot remove the package"; }
installed=
if dpkg-query -W -f='${Status}' tarn2lumora 2>/dev/null | grep -q ' installed$'; then
  fail "apt left tarn2lumora installed"
fi
while read -r path; do
  path=${path#.}
  [[ -z "$path" || -d "$path" ]] && continue
  [[ ! -e "$path" ]] || fail "apt remove left $path"
done < <(dpkg-deb -c "$deb" | awk '{ print $6 }')
echo "apt installs the package, whose programs convert the sample, and removes it"
