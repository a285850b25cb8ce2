#!/bin/sh
# A long scripted game with fights (not a test): random keys walk the land and answer every fight,
# new characters follow the dead ones, and the peak memory of a game of N keys is set against one
# of 1,000 (it must not grow with the game's length). A dump every 500 keys shows how many of the
# sampled screens stood in a fight.
# Usage: bench/game_fights.sh [N]   (default 100000)
set -eu
bin=${ISKARN_BIN:-$(dirname "$0")/../build/bin}
n=${1:-100000}
[ -x "$bin/ISKARN30" ] || { echo "no $bin/ISKARN30: build first" >&2; exit 1; }
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
: > "$work/ISKARN90.LOG"
for keys in 1000 "$n"; do
  python3 - "$keys" > "$work/keys$keys" <<'PY'
import random, sys
random.seed(7)
# Directions, strokes, the surprise answers, the menu's choices, a type, no sound, game 1, Enter.
alphabet = list("GHIKMOPQ") * 6 + list("HBLHBL") * 3 + list("ARSN4nYA1") + ["{Enter}"] * 2
out = ["brand{Enter}4n"]
for i in range(int(sys.argv[1])):
    out.append(random.choice(alphabet))
    if i % 500 == 499:
        out.append("{dump}")
sys.stdout.write("".join(out))
PY
done

measure() {  # keys -> "seconds peak-kB fight-screens dumps"
  status=0
  ISKARN_CONSOLE=script ISKARN_DATA="$work" /usr/bin/time -f "%e %M" -o "$work/time" \
    "$bin/ISKARN30" < "$work/keys$1" > "$work/out" 2>"$work/stderr" || status=$?
  [ "$status" -eq 3 ] || { echo "ISKARN30 ended with status $status" >&2; cat "$work/stderr" >&2; exit 1; }
  fights=$(grep -c -E "STRIKE QUICKLY|Finish him off|attack or retreat" "$work/out" || true)
  dumps=$(grep -c "=== screen ===" "$work/out" || true)
  echo "$(tail -n 1 "$work/time") $fights $dumps"
}

small=$(measure 1000)
big=$(measure "$n")
python3 - "$n" "$small" "$big" <<'PY'
import sys
n = int(sys.argv[1])
small = sys.argv[2].split()
big = sys.argv[3].split()
print("game of %d random keys: %.1f s, %s of %s sampled screens in a fight" % (n, float(big[0]), big[2], big[3]))
print("peak memory, 1000 keys: %.1f MB; %d keys: %.1f MB (bar: unchanged)"
      % (float(small[1]) / 1024, n, float(big[1]) / 1024))
PY
