#!/usr/bin/env bash
# Fuzzes one reader for a given time with libFuzzer:  scripts/fuzz.sh TARGET [SECONDS] [OPTIONS...]
#   e.g. scripts/fuzz.sh fuzz_gsi 600      scripts/fuzz.sh fuzz_gsi 3600 -runs=1000000
# Builds (once) a clang build with KV_FUZZ=ON in build-fuzz, then runs the target over a working
# corpus seeded from its seed folders. Crashes and hangs land in build-fuzz/findings/TARGET; copy a
# reproducer into tests/fuzz/repro/TARGET/ and it runs with the tests from then on.
# KV_FUZZ_JOBS sets the build's parallel jobs (default 4), for a machine others build on too.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
target=${1:?usage: scripts/fuzz.sh TARGET [SECONDS] [OPTIONS...]}
seconds=${2:-600}
shift $(( $# >= 2 ? 2 : 1 ))
build="$top/build-fuzz"
if [ ! -f "$build/build.ninja" ]; then
  CC=clang CXX=clang++ cmake -S "$top" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DKV_FUZZ=ON -DKV_TESTS=ON
fi
cmake --build "$build" -j"${KV_FUZZ_JOBS:-4}" --target "$target"
seeds=$(awk -v t="$target" '$1 == t { $1 = ""; print }' "$build/fuzz_corpora.txt")
work="$build/corpus/$target"
findings="$build/findings/$target"
mkdir -p "$work" "$findings"
home=$(mktemp -d)
trap 'rm -rf "$home"' EXIT
mkdir -p "$home/share/Kovandor" "$home/tmp"
cd "$findings"
# shellcheck disable=SC2086
XDG_DATA_HOME="$home/share" HOME="$home" TMPDIR="$home/tmp" QT_QPA_PLATFORM=offscreen \
  ASAN_OPTIONS=detect_leaks=0 "$build/bin/$target" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=4096 \
  -max_len=65536 -print_final_stats=1 "$@" "$work" $seeds
