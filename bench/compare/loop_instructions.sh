#!/usr/bin/env bash
# Machine instructions per iteration of the counting loop, counted by callgrind, in Taskloom and
# beside it in lua, python3, tclsh and bash (each skipped when not installed). Every tool runs
# the loop twice, for N1 and N2 iterations; the difference divided by N2 - N1 cancels start-up
# and tear-down. Builds nothing.
#   bench/compare/loop_instructions.sh [path/to/taskloom-console]
set -euo pipefail
top=$(cd "$(dirname "$0")/../.." && pwd)
console=${1:-$top/build/bin/taskloom-console}
n1=${N1:-20000}
n2=${N2:-40000}
command -v valgrind >/dev/null || { echo "valgrind is not installed" >&2; exit 1; }
[ -x "$console" ] || { echo "no taskloom-console at $console" >&2; exit 1; }
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# Instructions callgrind counts for one command line (the program's own, no children).
instructions() {
    valgrind --tool=callgrind --callgrind-out-file="$work/callgrind.out" "$@" \
        2>"$work/callgrind.err" >/dev/null || true
    sed -n 's/^==[0-9]*== Collected : \([0-9]*\).*/\1/p' "$work/callgrind.err"
}

# name, then a command template in which @N@ stands for the iteration count.
per_iteration() {
    local name=$1
    shift
    local a b args
    args=("${@//@N@/$n1}")
    a=$(instructions "${args[@]}")
    args=("${@//@N@/$n2}")
    b=$(instructions "${args[@]}")
    if [ -z "$a" ] || [ -z "$b" ]; then
        printf '%-10s failed under callgrind\n' "$name"
        return
    fi
    printf '%-10s %8d instructions per iteration\n' "$name" $(((b - a) / (n2 - n1)))
}

for n in "$n1" "$n2"; do
    printf 'Let>i=0\nLabel>top\nLet>i=i+1\nIf>i<%d,top\n' "$n" >"$work/loop$n.scp"
done
per_iteration taskloom "$console" --desktop=sim "$work/loop@N@.scp"

lua=$(command -v lua5.4 || command -v lua || true)
if [ -n "$lua" ]; then
    per_iteration lua "$lua" -e 'local i = 0 while i < @N@ do i = i + 1 end'
fi
if command -v python3 >/dev/null; then
    # The interpreter itself, not a wrapper script that would start it as a child.
    python=$(python3 -c 'import sys; print(sys.executable)')
    per_iteration python3 "$python" -c $'i = 0\nwhile i < @N@:\n    i = i + 1'
fi
if command -v tclsh >/dev/null; then
    printf 'set i 0\nwhile {$i < %s} {set i [expr {$i + 1}]}\n' "@N@" >"$work/loop.tcl.in"
    for n in "$n1" "$n2"; do sed "s/@N@/$n/" "$work/loop.tcl.in" >"$work/loop$n.tcl"; done
    per_iteration tclsh "$(command -v tclsh)" "$work/loop@N@.tcl"
fi
per_iteration bash "$(command -v bash)" -c 'i=0; while [ $i -lt @N@ ]; do i=$((i+1)); done'
