#!/usr/bin/env bash
# Makes a release: builds and runs every test (./test.sh: the release build,
# the sanitizers, the Windows programs under wine, and the packages
# installed as their users install them), then puts into dist/
#   tarn2lumora_VERSION_ARCH.deb    the Debian package: apt install ./...deb
#   tarn2lumora-VERSION-win64.exe   the Windows installer
#   tarn2lumora-VERSION-win64.zip   the Windows programs without installer
#   tarn2lumora-VERSION.tar.gz      the source of the commit checked out
#   SHA256SUMS                      their checksums: sha256sum -c SHA256SUMS
# The packages are those of the builds just tested (build/ and
# build-windows/). The source is what git holds at HEAD, so the release
# refuses a working tree that holds more: changes not committed, or files
# neither committed nor ignored, which the builds might have used.
# Exits non-zero on any failure, leaving an earlier dist/ as it was.
set -euo pipefail
cd "$(dirname "$0")/.."

if [[ -n $(git status --porcelain) ]]; then
  echo "release.sh: the source is made from HEAD; commit, stash or remove these first:" >&2
  git status --short >&2
  exit 1
fi

./test.sh

version=$(sed -n 's/^ *VERSION \([0-9.]*\)$/\1/p' CMakeLists.txt | head -1)
staging=$(mktemp -d)
trap 'rm -rf "$staging"' EXIT
mkdir "$staging/dist"
(cd build && cpack -G DEB -B "$staging/deb")
(cd build-windows && cpack -G "NSIS;ZIP" -B "$staging/windows")
git archive --format=tar.gz --prefix="tarn2lumora-$version/" \
  -o "$staging/dist/tarn2lumora-$version.tar.gz" HEAD
mv "$staging"/deb/tarn2lumora_"$version"_*.deb \
   "$staging/windows/tarn2lumora-$version-win64.exe" \
   "$staging/windows/tarn2lumora-$version-win64.zip" "$staging/dist/"
(cd "$staging/dist" && sha256sum -- * >SHA256SUMS)

rm -rf dist
mv "$staging/dist" dist
echo "release $version in dist/:"
(cd dist && ls -l && sha256sum -c --quiet SHA256SUMS)
