#!/usr/bin/env bash
# Times sorvane-find's folder search against its file search on the same tree, warm page cache, the two
# runs taking turns so that a change in the machine's load falls on both; prints the median wall time
# of each and their ratio. See README.md.
set -euo pipefail

usage() {
    echo "usage: bench/folder_copies.sh [--runs N] [--find PATH] TREE" >&2
    exit 2
}

here="$(cd "$(dirname "$0")" && pwd)"
runs=9
find_program="$(cd "$here/.." && pwd)/build/bin/sorvane-find"
tree=""
while [ $# -gt 0 ]; do
    case "$1" in
        --runs) runs="$2"; shift 2 ;;
        --find) find_program="$2"; shift 2 ;;
        -*) usage ;;
        *) [ -z "$tree" ] || usage; tree="$1"; shift ;;
    esac
done
[ -n "$tree" ] && [ -d "$tree" ] || usage
[ -x "$find_program" ] || { echo "bench/folder_copies.sh: $find_program is not built" >&2; exit 2; }

find "$tree" -type f -print0 | xargs -0 cat > /dev/null
"$find_program" -q "$tree" > /dev/null || true
"$find_program" -q --folders "$tree" > /dev/null || true

seconds() {  # wall seconds of one run
    local start end
    start=$(date +%s.%N)
    "$@" > /dev/null || true
    end=$(date +%s.%N)
    echo "$end - $start" | bc -l
}
median() { sort -g | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }

files=() folders=()
for _ in $(seq "$runs"); do
    files+=("$(seconds "$find_program" -q "$tree")")
    folders+=("$(seconds "$find_program" -q --folders "$tree")")
done
f=$(printf '%s\n' "${files[@]}" | median)
d=$(printf '%s\n' "${folders[@]}" | median)
printf 'files: %d, folders: %d\n' "$(find "$tree" -type f | wc -l)" "$(find "$tree" -type d | wc -l)"
printf 'file search   %.3f s (median of %d)\nfolder search %.3f s\nratio         %.3f\n' "$f" "$runs" "$d" \
    "$(echo "$d / $f" | bc -l)"
