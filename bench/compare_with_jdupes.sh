#!/usr/bin/env bash
# Copies a real system folder, runs Sorvane's headless driver on the copy N times in a row (links left
# out through the kind criterion, as jdupes skips them) and checks that every run prints exactly the
# groups `jdupes -r -H` prints. See README.md.
set -euo pipefail

usage() {
    cat >&2 <<'TXT'
usage: bench/compare_with_jdupes.sh [--runs N] [--driver PATH] [--keep] [SOURCE]
  SOURCE        the folder to copy (default /usr/share/doc); the copy is made with cp -a
  --runs N      consecutive driver runs that must all agree with jdupes (default 10)
  --driver PATH Sorvane's headless driver (default build/bench/driver/sorvane_find_duplicates)
  --keep        leave the copy in place and print where it is
TXT
    exit 2
}

here="$(cd "$(dirname "$0")" && pwd)"
runs=10
driver="$(cd "$here/.." && pwd)/build/bench/driver/sorvane_find_duplicates"
keep=0
source=/usr/share/doc
while [ $# -gt 0 ]; do
    case "$1" in
        --runs) runs="$2"; shift 2 ;;
        --driver) driver="$2"; shift 2 ;;
        --keep) keep=1; shift ;;
        -h|--help|-*) usage ;;
        *) source="$1"; shift ;;
    esac
done
case "$runs" in ''|*[!0-9]*|0) usage ;; esac
[ -d "$source" ] || { echo "compare_with_jdupes: no folder $source" >&2; exit 2; }
[ -x "$driver" ] || { echo "compare_with_jdupes: driver not built: $driver" >&2; exit 2; }
command -v jdupes >/dev/null || { echo "compare_with_jdupes: jdupes is missing (tools/install-packages.sh bench)" >&2; exit 2; }

work="$(mktemp -d "${TMPDIR:-/tmp}/sorvane-jdupes.XXXXXX")"
[ "$keep" -eq 1 ] || trap 'rm -rf "$work"' EXIT
tree="$work/tree"
cp -a "$source" "$tree"
# Names that are not UTF-8, beside twins of theirs: copies of a few files of the tree.
i=0
while IFS= read -r -d '' file; do
    cp -p "$file" "$(dirname "$file")/$(printf 'copy\376%d' "$i")"
    cp -p "$file" "$(dirname "$file")/$(printf 'bad\377%d.txt' "$i")"
    i=$((i + 1))
    [ $i -lt 3 ] || break
done < <(find "$tree" -type f -size +0 -print0 | sort -z)

# Both outputs in one form: each group's paths sorted as bytes, groups sorted, one group per line with
# its paths separated by tabs. (Paths holding a line feed cannot be told apart in either output.)
normalize() {
    python3 -c '
import sys
groups = [sorted(g.split(b"\n")) for g in open(sys.argv[1], "rb").read().split(b"\n\n") if g.strip(b"\n")]
groups = sorted(b"\t".join(p for p in g if p) for g in groups)
sys.stdout.buffer.write(b"".join(g + b"\n" for g in groups))' "$1"
}

jdupes -r -q -H "$tree" >"$work/jdupes.raw"
normalize "$work/jdupes.raw" >"$work/jdupes.groups"
groups=$(wc -l <"$work/jdupes.groups")
failed=0
for run in $(seq 1 "$runs"); do
    "$driver" --no-cache --no-aliases "$tree" >"$work/sorvane.raw"
    normalize "$work/sorvane.raw" >"$work/sorvane.groups"
    if cmp -s "$work/jdupes.groups" "$work/sorvane.groups"; then
        echo "run $run: the same $groups groups as jdupes"
    else
        echo "run $run: groups differ from jdupes' ($groups groups); < jdupes only, > sorvane only:"
        diff "$work/jdupes.groups" "$work/sorvane.groups" | head -40 || true
        failed=1
    fi
done
files=$(find "$tree" -type f | wc -l)
links=$(find "$tree" -type l | wc -l)
echo "tree: copy of $source, $files files, $links symbolic links"
[ "$keep" -eq 0 ] || echo "copy kept in $tree"
exit "$failed"
