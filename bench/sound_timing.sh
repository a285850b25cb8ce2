#!/bin/sh
# Sound timing figures (not a test): builds bench/sound_timing.cpp against the console library of
# a build and runs it. Usage: bench/sound_timing.sh [build directory [all|wav|device]]
# (default: build, all). The device part plays about 20 s in real time through SDL's dummy and
# disk drivers.
set -eu
here=$(cd "$(dirname "$0")" && pwd)
source=$(dirname "$here")
build=${1:-$source/build}
library="$build/console/libconsole.a"
[ -f "$library" ] || { echo "no console library at $library: build first" >&2; exit 1; }
probe=$(mktemp -d)
trap 'rm -rf "$probe"' EXIT
c++ -std=c++20 -O2 -Wall -Wextra -Werror -I "$source" "$here/sound_timing.cpp" "$library" \
  -o "$probe/sound_timing" $(pkg-config --libs sdl2 ncursesw)
"$probe/sound_timing" "${2:-all}"
