#!/bin/sh
# Scripted-console key polls per second: the launcher ignores every key but Enter and Esc, so a
# script of N letters and one Esc costs N polls that each press a key (plus the empty polls).
# Prints the median of five runs. Usage: bench/console_polls.sh [N]
set -eu
bin=${ISKARN_BIN:-$(dirname "$0")/../build/bin}
n=${1:-1000000}
script=$(mktemp)
disk=$(mktemp -d)
trap 'rm -rf "$script" "$disk"' EXIT
python3 -c "import sys; sys.stdout.write('x' * $n + '{Esc}')" > "$script"
for run in 1 2 3 4 5; do
  start=$(date +%s.%N)
  ISKARN_CONSOLE=script ISKARN_DATA="$disk" "$bin/launcher" < "$script" > /dev/null
  end=$(date +%s.%N)
  echo "$start $end"
done | sort -n -k3 | python3 -c "
import sys
times = sorted(float(b) - float(a) for a, b in (line.split() for line in sys.stdin))
print('key polls per second (median of 5 runs, $n keys each): %.0f' % ($n / times[2]))"

