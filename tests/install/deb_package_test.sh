#!/usr/bin/env bash
# Builds the Debian package and checks what it holds and needs: the three
# programs with their manual pages, the completions, the copyright file, the
# changelog, the desktop entry and metainfo, dependencies found
# from the programs' shared libraries, and the maintainer set in the build.
# lintian must find no error and no warning. The unpacked converter must run.
# Usage: deb_package_test.sh BUILD_DIR WITH_GUI
set -euo pipefail
build=$1 with_gui=$2

fail() { echo "$*"; exit 1; }

tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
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
