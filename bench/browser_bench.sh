#!/bin/sh
# The browser version's figures in headless chromium: the compressed download, the cold load to
# the first picture, the hand-over in the page, the tab's CPU while the menu waits, the game's
# WebAssembly memory and the key-to-canvas time of a step (medians; node tests/browser/bench.mjs).
# Then in each engine, Chromium, Firefox ESR and WebKitGTK: the idle CPU of all the browser's
# processes at the menu beside a blank page's, the key to the painted canvas, a first visit's
# requests and the cold load (node tests/browser/engines_bench.mjs; ENGINES=... picks engines).
set -eu
here=$(dirname "$0")/..
export ISKARN_BIN=${ISKARN_BIN:-$here/build/bin}
node "$here/tests/browser/bench.mjs" "${BROWSER_BENCH_RUNS:-7}"
# shellcheck disable=SC2086 # ENGINES is a list of words
exec node "$here/tests/browser/engines_bench.mjs" "${ENGINES_BENCH_RUNS:-5}" ${ENGINES:-}
