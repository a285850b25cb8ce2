#!/bin/sh
# Sound timing figures (not a test): runs bench/sound_timing.cpp as built with the project.
# Usage: bench/sound_timing.sh [build directory [all|wav|device]] (default: build, all). The device
# part plays about 20 s in real time through SDL's dummy and disk drivers.
set -eu
here=$(cd "$(dirname "$0")" && pwd)
build=${1:-$(dirname "$here")/build}
probe="$build/bin/sound_timing"
[ -x "$probe" ] || { echo "no $probe: build first" >&2; exit 1; }
"$probe" "${2:-all}"
