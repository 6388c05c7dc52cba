#!/usr/bin/env bash
# Installs the dependencies, builds the command-line tool and runs it; with no
# arguments it runs on its built-in sample.
#   scripts/run.sh [vyrcolor-cli arguments...]
set -euo pipefail
here="$(cd "$(dirname "$0")/.." && pwd)"
build="$here/build"
bash "$here/scripts/install-deps.sh"
cmake -S "$here" -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo > /dev/null
cmake --build "$build" -j"$(nproc)" --target vyrcolor-cli > /dev/null
exec "$build/cli/vyrcolor-cli" "$@"
