#!/usr/bin/env bash
# The counting loop (a million iterations, three lines each) in Taskloom, bash and Python, as
# whole processes. Prints each tool's CPU and wall time and Taskloom's lines per second.
#   bench/compare/counting_loop.sh [path/to/taskloom-console]
set -euo pipefail
top=$(cd "$(dirname "$0")/../.." && pwd)
console=${1:-$top/build/bin/taskloom-console}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

printf 'Let>i=0\nLabel>top\nLet>i=i+1\nIf>i<1000000,top\n' > "$work/loop.scp"
# The same loop with 2,000 lines before it, to show that jumps do not rescan the script.
{
    for k in $(seq 1 667); do printf 'Let>v%d=%d\n// comment %d\nLabel>l%d\n' "$k" "$k" "$k" "$k"; done
    cat "$work/loop.scp"
} > "$work/loop_end.scp"

measure() {  # name command...
    local name=$1
    shift
    /usr/bin/time -f "$name: %U s user, %S s system, %e s wall, %M KB" "$@" >/dev/null
}

measure "taskloom (loop at start)" "$console" --desktop=sim "$work/loop.scp"
measure "taskloom (loop after 2,000 lines)" "$console" --desktop=sim "$work/loop_end.scp"
measure "bash" bash -c 'i=0; while [ $i -lt 1000000 ]; do i=$((i+1)); done'
measure "python3" python3 -c $'i = 0\nwhile i < 1000000:\n    i += 1'
user=$( { /usr/bin/time -f '%U' "$console" --desktop=sim "$work/loop.scp" >/dev/null; } 2>&1 )
echo "taskloom: $(python3 -c "print(f'{3e6 / max($user, 0.001) / 1e6:.2f}')") million lines per second of CPU time"
