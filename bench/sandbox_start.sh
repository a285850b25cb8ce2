#!/bin/sh
# What a game's sandbox costs at its start, in microseconds (needs root). Usage:
# bench/sandbox_start.sh [RUNS]
set -eu
bin=${ISKARN_BIN:-$(dirname "$0")/../build/bin}
[ -x "$bin/sandbox_start" ] || { echo "no $bin/sandbox_start: build first" >&2; exit 1; }
"$bin/sandbox_start" "$@"
