#!/bin/bash
# Peak resident memory of renderhost answering one large request, against an
# idle engine. Usage: bench/protocol/request_memory.sh <build-dir> [megabytes]
set -euo pipefail
build=${1:?build directory}
mb=${2:-40}
engine="$build/engine/renderhost/renderhost"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
python3 - "$mb" > "$work/big.txt" <<'PY'
import sys
n = int(sys.argv[1]) * 1000 * 1000
print('ProgressForPrintPage,%7B%22s%22%3A%22' + 'x' * n + '%22%7D')
PY
echo 'ProgressForPrintPage,{}' > "$work/idle.txt"
peak() { /usr/bin/time -f '%M' "$engine" < "$1" 2>&1 >/dev/null | tail -n 1; }
idle=$(peak "$work/idle.txt")
big=$(peak "$work/big.txt")
echo "request ${mb} MB: peak ${big} KB, idle ${idle} KB, above idle $(( (big - idle) / 1024 )) MB" \
     "($(python3 -c "print(round(($big - $idle) / 1024 / $mb, 2))")x the request)"
