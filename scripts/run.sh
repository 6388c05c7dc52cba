#!/usr/bin/env bash
# Installs the dependencies, builds the command-line tool and runs it; with no
# arguments it runs on its built-in sample (which writes into ./vyrcolor-sample).
#   scripts/run.sh [vyrcolor-cli arguments...]
set -euo pipefail
here="$(cd "$(dirname "$0")/.." && pwd)"
build="$here/build"
bash "$here/scripts/install-deps.sh"
log="$(mktemp)"
trap 'rm -f "$log"' EXIT
if ! { cmake -S "$here" -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo &&
       cmake --build "$build" -j"$(nproc)" --target vyrcolor-cli; } > "$log" 2>&1; then
  cat "$log" >&2
  echo "scripts/run.sh: the build failed" >&2
  exit 1
fi
"$build/cli/vyrcolor-cli" "$@"
