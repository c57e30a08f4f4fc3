#!/usr/bin/env bash
# Installs what is missing, builds, and runs every test: first in a release
# build, then again in a build with the address and undefined-behaviour
# sanitizers, then the Windows programs cross-built and run under wine.
# Exits non-zero on any failure.
set -euo pipefail
cd "$(dirname "$0")"

scripts/install-deps.sh test

jobs=$(nproc)
strict=OFF
[[ -n "${CI:-}" ]] && strict=ON

cmake -S . -B build -DCMAKE_BUILD_TYPE=Release -DBUILD_TESTS=ON -DBUILD_GUI=ON -DWARNINGS_AS_ERRORS=$strict
cmake --build build -j"$jobs"
ctest --test-dir build --output-on-failure -j"$jobs"

sanitize="-fsanitize=address,undefined -fno-sanitize-recover=all -fno-omit-frame-pointer"
cmake -S . -B build-asan -DCMAKE_BUILD_TYPE=Debug -DBUILD_TESTS=ON -DBUILD_GUI=ON -DWARNINGS_AS_ERRORS=$strict \
  -DCMAKE_CXX_FLAGS="$sanitize" -DCMAKE_EXE_LINKER_FLAGS="$sanitize"
cmake --build build-asan -j"$jobs"
UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
  ctest --test-dir build-asan --output-on-failure -j"$jobs"

scripts/test-windows.sh
