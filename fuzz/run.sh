#!/usr/bin/env bash
# Builds the conversion fuzzer with clang in build-fuzz, writes its seed
# corpus, and fuzzes for a bounded time. Exits non-zero when the fuzzer finds
# a crash, a read outside the data, a hang, a leak or an input that takes
# too much memory; the input that did it is left in build-fuzz/fuzz/artifacts.
#
# Usage: fuzz/run.sh [SECONDS]   (default 120)
#        FUZZ_BUILD_DIR=DIR fuzz/run.sh ...   builds in DIR instead
set -euo pipefail
cd "$(dirname "$0")/.."

seconds=${1:-120}
build=${FUZZ_BUILD_DIR:-build-fuzz}

cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DCMAKE_CXX_COMPILER=clang++ -DBUILD_FUZZERS=ON -DBUILD_TESTS=OFF -DBUILD_GUI=OFF
cmake --build "$build" -j"$(nproc)" --target convert_fuzzer pack_fuzzer make_seed_corpus

work="$build/fuzz"
rm -rf "$work/seeds"
mkdir -p "$work/seeds" "$work/corpus" "$work/artifacts"
"$work/make_seed_corpus" "$work/seeds"

# A quarter of the time goes to the cheat-file reader of lumora2tarn.
pack_seconds=$(( seconds / 4 > 0 ? seconds / 4 : 1 ))
seconds=$(( seconds - pack_seconds > 0 ? seconds - pack_seconds : 1 ))

# The corpus grown by earlier runs is kept in the build folder and reused.
"$work/convert_fuzzer" \
  -max_total_time="$seconds" -timeout=10 -rss_limit_mb=1024 -malloc_limit_mb=512 \
  -max_len=65536 -print_final_stats=1 -artifact_prefix="$work/artifacts/" \
  "$work/corpus" "$work/seeds"

mkdir -p "$work/pack_corpus"
"$work/pack_fuzzer" \
  -max_total_time="$pack_seconds" -timeout=10 -rss_limit_mb=1024 -malloc_limit_mb=512 \
  -max_len=16384 -print_final_stats=1 -artifact_prefix="$work/artifacts/" \
  "$work/pack_corpus" fuzz/pack_seeds
