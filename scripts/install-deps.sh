#!/usr/bin/env bash
# Installs the Debian packages the project needs that are not installed yet.
# Usage: scripts/install-deps.sh [--check] [build|windows|test|all]
#   build    the Linux programs
#   windows  the Windows cross-build and wine to test it (scripts/test-windows.sh)
#   test     both, and what the tests use
#   --check  install nothing: print the packages that are missing, one a
#            line, and exit 1 if there are any
# Prints nothing when everything is installed.
set -euo pipefail

check=false
if [[ "${1:-}" == "--check" ]]; then
  check=true
  shift
fi

build_packages=(cmake make g++ pkg-config libcli11-dev qt6-base-dev libgl-dev libqt6svg6)
test_packages=(googletest libgtest-dev libgmock-dev libbenchmark-dev clang libclang-rt-14-dev
               desktop-file-utils appstream lintian groff-base man-db dpkg-dev xauth xvfb
               time nlohmann-json3-dev
               fuse3 libfuse3-dev fusefat exfat-fuse dosfstools exfatprogs)
windows_packages=(cmake make libcli11-dev nlohmann-json3-dev googletest groff-base nsis
                  g++-mingw-w64-x86-64-posix wine wine64
                  xvfb xauth imagemagick)

case "${1:-all}" in
  build) wanted=("${build_packages[@]}") ;;
  windows) wanted=("${windows_packages[@]}") ;;
  test|all) wanted=("${build_packages[@]}" "${test_packages[@]}" "${windows_packages[@]}") ;;
  *) echo "usage: $0 [build|windows|test|all]" >&2; exit 2 ;;
esac

missing=()
for package in "${wanted[@]}"; do
  status=$(dpkg-query -W -f='${Status}' "$package" 2>/dev/null || true)
  [[ "$status" == "install ok installed" ]] || missing+=("$package")
done
[[ ${#missing[@]} -eq 0 ]] && exit 0
if $check; then
  printf '%s\n' "${missing[@]}"
  exit 1
fi

echo "Installing: ${missing[*]}"
sudo=()
[[ $(id -u) -eq 0 ]] || sudo=(sudo)
"${sudo[@]}" apt-get update -qq
DEBIAN_FRONTEND=noninteractive "${sudo[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}"
