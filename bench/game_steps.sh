#!/bin/sh
# Turn-loop figures (not a test): scripted steps per second while the player bumps the land's
# frame (each bump reads the key, tries the step, refuses it and prompts again), and the peak
# memory of a game of N bumps against one of 1,000 (it must not grow with the game's length).
# Usage: bench/game_steps.sh [N]   (default 1000000)
set -eu
bin=${ISKARN_BIN:-$(dirname "$0")/../build/bin}
n=${1:-1000000}
[ -x "$bin/ISKARN30" ] || { echo "no $bin/ISKARN30: build first" >&2; exit 1; }
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
: > "$work/ISKARN90.LOG"
# A new WARRIOR without sound starts on the west castle at column 16: "K" steps onto the frame.
for steps in 1000 "$n"; do
  python3 -c "import sys; sys.stdout.write('brand{Enter}4n' + 'K' * $steps)" > "$work/keys$steps"
done

measure() {  # steps -> "seconds peak-kB"
  status=0
  ISKARN_CONSOLE=script ISKARN_DATA="$work" /usr/bin/time -f "%e %M" -o "$work/time" \
    "$bin/ISKARN30" < "$work/keys$1" > /dev/null 2>"$work/stderr" || status=$?
  # The script runs out at the next key wait: status 3 is the expected end.
  [ "$status" -eq 3 ] || { echo "ISKARN30 ended with status $status" >&2; cat "$work/stderr" >&2; exit 1; }
  tail -n 1 "$work/time"
}

small=$(measure 1000)
for run in 1 2 3; do measure "$n"; done | sort -n | sed -n 2p > "$work/big"
big=$(cat "$work/big")
python3 - "$n" "$small" "$big" <<'PY'
import sys
n = int(sys.argv[1])
small_s, small_kb = map(float, sys.argv[2].split())
big_s, big_kb = map(float, sys.argv[3].split())
print("steps per second bumping a wall (median of 3 runs of %d): %.0f (bar: 50000)" % (n, n / big_s))
print("peak memory, 1000 steps: %.1f MB; %d steps: %.1f MB (bar: unchanged, under 32 MB)"
      % (small_kb / 1024, n, big_kb / 1024))
PY
