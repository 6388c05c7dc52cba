#!/bin/sh
# Builds the benchmark programs and prints the figures the README quotes:
# each program's paired figures (median [min-max] of alternating rounds of
# the two sides), under the machine's description.
#
#   bench/run_all.sh [build-dir]        (default: build-bench beside the sources)
#
# VYR_BENCH_ROUNDS sets the rounds per figure (default 11); VYR_BENCH_JOBS the
# build's parallel jobs (default 4).
set -eu

source_dir=$(cd "$(dirname "$0")/.." && pwd)
build_dir=${1:-"$source_dir/build-bench"}
jobs=${VYR_BENCH_JOBS:-4}
programs="transform_lcms transform_icm lcms_plugin imagetools cache"

cmake -S "$source_dir" -B "$build_dir" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVYR_BUILD_BENCH=ON >/dev/null
targets=""
for p in $programs; do targets="$targets bench_$p"; done
# shellcheck disable=SC2086
cmake --build "$build_dir" -j"$jobs" --target $targets >/dev/null

echo "machine: $(lscpu | sed -n 's/^Model name:[[:space:]]*//p'), $(nproc) hardware threads"
echo "load before: $(cut -d' ' -f1-3 /proc/loadavg)"
echo "rounds per figure: ${VYR_BENCH_ROUNDS:-11}"
for p in $programs; do
    echo
    echo "== bench_$p"
    "$build_dir/bench/bench_$p" --paired
done
echo
echo "load after: $(cut -d' ' -f1-3 /proc/loadavg)"
