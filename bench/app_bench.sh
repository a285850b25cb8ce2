#!/bin/sh
# The browser app's figures in headless chromium: a second visit to the first picture with the
# network gone, and a tap on the touch bar to the changed canvas (node tests/browser/app_bench.mjs).
set -eu
here=$(dirname "$0")/..
export ISKARN_BIN=${ISKARN_BIN:-$here/build/bin}
exec node "$here/tests/browser/app_bench.mjs" "${APP_BENCH_RUNS:-9}"
