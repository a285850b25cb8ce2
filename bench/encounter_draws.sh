#!/bin/sh
# Encounter draws per second (the bar: a million in under a second). Usage: bench/encounter_draws.sh
set -eu
bin=${ISKARN_BIN:-$(dirname "$0")/../build/bin}
[ -x "$bin/encounter_draws" ] || { echo "no $bin/encounter_draws: build first" >&2; exit 1; }
"$bin/encounter_draws"
