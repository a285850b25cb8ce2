#!/bin/sh
# The browser version's figures in headless chromium: the compressed download, the cold load to
# the first picture, the hand-over in the page, the tab's CPU while the menu waits, the game's
# WebAssembly memory and the key-to-canvas time of a step (medians; node tests/browser/bench.mjs).
set -eu
here=$(dirname "$0")/..
export ISKARN_BIN=${ISKARN_BIN:-$here/build/bin}
exec node "$here/tests/browser/bench.mjs" "${BROWSER_BENCH_RUNS:-7}"
