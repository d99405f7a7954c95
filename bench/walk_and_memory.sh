#!/usr/bin/env bash
# Two figures of one tree: the walk (a name-and-size search against `find TREE -printf '%s\n'`, files per
# second) and the memory per file ((peak on the tree - peak on an empty folder) / files) of the driver's
# content search and of jdupes. Median of N runs, warm cache. See README.md.
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
runs=5
driver="$(cd "$here/.." && pwd)/build/bench/driver/sorvane_find_duplicates"
while [ $# -gt 1 ]; do
    case "$1" in
        --runs) runs="$2"; shift 2 ;;
        --driver) driver="$2"; shift 2 ;;
        *) break ;;
    esac
done
[ $# -eq 1 ] && [ -d "$1" ] || { echo "usage: bench/walk_and_memory.sh [--runs N] [--driver PATH] TREE" >&2; exit 2; }
tree="$(cd "$1" && pwd)"
work="$(mktemp -d "${TMPDIR:-/tmp}/sorvane-walk.XXXXXX")"
trap 'rm -rf "$work"' EXIT
mkdir "$work/empty"
files=$(find "$tree" -type f | wc -l)
find "$tree" -type f -print0 | xargs -0 -r cat >/dev/null

# Median of column $2 (1 wall, 2 user, 3 system, 4 peak KiB) of the timings of "$@".
timed() {
    local out="$work/times"
    : >"$out"
    for ((i = 0; i < runs; i++)); do
        /usr/bin/time -f '%e %U %S %M' -a -o "$out" "$@" >/dev/null 2>&1 || true
    done
    cat "$out"
}
median() { sort -g | awk '{ v[NR] = $1 } END { if (NR % 2) print v[(NR + 1) / 2]; else printf "%.3f\n", (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }
column() { awk -v c="$1" '{ print $c }' | median; }

find_times=$(timed find "$tree" -printf '%s\n')
walk_times=$(timed "$driver" --name-size "$tree")
fw=$(column 1 <<<"$find_times"); fu=$(column 2 <<<"$find_times")
sw=$(column 1 <<<"$walk_times"); su=$(column 2 <<<"$walk_times")
echo "walk of $files files: find $fw s wall ($fu s user, $(awk -v n="$files" -v t="$fw" 'BEGIN { printf "%.0f", n / t }') files/s);" \
     "sorvane --name-size $sw s wall ($su s user, $(awk -v n="$files" -v t="$sw" 'BEGIN { printf "%.0f", n / t }') files/s);" \
     "ratio $(awk -v a="$sw" -v b="$fw" 'BEGIN { printf "%.2f", a / b }')"

for tool in sorvane jdupes; do
    if [ "$tool" = sorvane ]; then cmd=("$driver" --no-cache); else cmd=(jdupes -r -q); fi
    full=$(timed "${cmd[@]}" "$tree" | column 4)
    empty=$(timed "${cmd[@]}" "$work/empty" | column 4)
    echo "$tool: peak $full KiB on the tree, $empty KiB on an empty folder:" \
         "$(awk -v f="$full" -v e="$empty" -v n="$files" 'BEGIN { printf "%.0f", (f - e) * 1024 / n }') bytes per file"
done
