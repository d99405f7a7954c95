#!/usr/bin/env bash
# Runs Sorvane's headless driver and the peer duplicate finders on one tree with a warm page cache,
# checks that they all find the same duplicate groups, and prints the median wall time, CPU time
# (user + system) and peak memory of each over N runs. See README.md.
set -euo pipefail

usage() {
    cat >&2 <<'TXT'
usage: bench/side_by_side.sh [--runs N] [--driver PATH] [--find PATH]
                             [--tools "sorvane sorvane-find jdupes rmlint fdupes rdfind"]
                             [--markdown] [--label NAME] [--cold] TREE
  --runs N      timed runs per tool, the median is shown (default 5)
  --driver PATH Sorvane's headless driver (default build/bench/driver/sorvane_find_duplicates); it prints
                groups as one path per line, groups separated by a blank line
  --find PATH   the installed command line program (default build/bin/sorvane-find), run as
                "sorvane-find -q TREE": the same output
  --tools LIST  which tools to run, in this order (default all six)
  --markdown    print the figures as rows for bench/RESULTS.md
  --label NAME  the tree's name in the markdown rows (default: the tree folder's name)
  --cold        drop the page cache before every timed run (root only: /proc/sys/vm/drop_caches)
TXT
    exit 2
}

here="$(cd "$(dirname "$0")" && pwd)"
runs=5
driver="$(cd "$here/.." && pwd)/build/bench/driver/sorvane_find_duplicates"
find_program="$(cd "$here/.." && pwd)/build/bin/sorvane-find"
tools="sorvane sorvane-find jdupes rmlint fdupes rdfind"
markdown=0
cold=0
label=""
tree=""
while [ $# -gt 0 ]; do
    case "$1" in
        --runs) runs="$2"; shift 2 ;;
        --driver) driver="$2"; shift 2 ;;
        --find) find_program="$2"; shift 2 ;;
        --tools) tools="$2"; shift 2 ;;
        --markdown) markdown=1; shift ;;
        --label) label="$2"; shift 2 ;;
        --cold) cold=1; shift ;;
        -h|--help) usage ;;
        -*) usage ;;
        *) [ -z "$tree" ] || usage; tree="$1"; shift ;;
    esac
done
[ -n "$tree" ] && [ -d "$tree" ] || usage
case "$runs" in ''|*[!0-9]*|0) usage ;; esac
tree="$(cd "$tree" && pwd)"
[ -n "$label" ] || label="$(basename "$tree")"
if [ "$cold" = 1 ] && ! { [ "$(id -u)" = 0 ] && [ -w /proc/sys/vm/drop_caches ]; }; then
    echo "side_by_side: --cold drops the page cache, which only root may do" >&2
    exit 1
fi
cache="warm cache"
[ "$cold" = 0 ] || cache="cold cache"
[ -x /usr/bin/time ] || { echo "side_by_side: /usr/bin/time is missing (Debian package 'time')" >&2; exit 1; }

work="$(mktemp -d "${TMPDIR:-/tmp}/sorvane-side-by-side.XXXXXX")"
trap 'rm -rf "$work"' EXIT

# The command line of a tool on a folder; its raw output goes to stdout (rdfind writes a results file
# instead). What follows the folder (a timer and its options) is put in front of the tool itself, so that
# the timer measures the tool's own process and no shell between them.
run_tool() {
    local tool="$1" raw="$2" folder="$3"
    shift 3
    case "$tool" in
        sorvane) "$@" "$driver" --no-cache "$folder" >"$raw" ;;
        # Status 1 says that nothing was found (an empty folder): not a failure here.
        sorvane-find) "$@" "$find_program" -q "$folder" >"$raw" || [ $? = 1 ] ;;
        jdupes) "$@" jdupes -r -q "$folder" >"$raw" ;;
        fdupes) "$@" fdupes -r -q "$folder" >"$raw" ;;
        rmlint) (cd "$work" && "$@" rmlint -T df -o fdupes "$folder" >"$raw" 2>/dev/null) ;;
        rdfind) (cd "$work" && "$@" rdfind -dryrun true -outputname "$raw" "$folder" >/dev/null) ;;
    esac
}

# Every tool's output in one form: the paths of each group sorted, groups sorted by their first path,
# groups separated by a blank line.
normalise() {
    local tool="$1" raw="$2"
    python3 - "$tool" "$raw" <<'PY'
import sys, collections
tool, raw = sys.argv[1], sys.argv[2]
groups = []
with open(raw, encoding="utf-8", errors="surrogateescape") as f:
    if tool == "rdfind":
        byid = collections.defaultdict(list)
        for line in f:
            if line.startswith("#") or not line.strip():
                continue
            fields = line.rstrip("\n").split(" ", 7)
            if len(fields) == 8:
                byid[abs(int(fields[1]))].append(fields[7])
        groups = list(byid.values())
    else:
        current = []
        for line in f:
            line = line.rstrip("\n")
            if line.strip():
                current.append(line)
            elif current:
                groups.append(current)
                current = []
        if current:
            groups.append(current)
groups = sorted(sorted(g) for g in groups if len(g) > 1)
sys.stdout.write("\n\n".join("\n".join(g) for g in groups) + ("\n" if groups else ""))
PY
}

median() { sort -g | awk '{ v[NR] = $1 } END { if (NR == 0) print "nan"; else if (NR % 2) print v[(NR + 1) / 2]; else printf "%.3f\n", (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }

present=()
for tool in $tools; do
    case "$tool" in
        sorvane)
            if [ ! -x "$driver" ]; then
                echo "side_by_side: skipping sorvane: no driver at $driver" >&2
                continue
            fi ;;
        sorvane-find)
            if [ ! -x "$find_program" ]; then
                echo "side_by_side: skipping sorvane-find: not built at $find_program" >&2
                continue
            fi ;;
        jdupes|rmlint|fdupes|rdfind)
            if ! command -v "$tool" >/dev/null; then
                echo "side_by_side: skipping $tool: not installed (Debian package '$tool')" >&2
                continue
            fi ;;
        *) echo "side_by_side: unknown tool '$tool'" >&2; exit 2 ;;
    esac
    present+=("$tool")
done
[ ${#present[@]} -gt 0 ] || { echo "side_by_side: no tool to run" >&2; exit 1; }

# Warm the page cache: read every file once, then one untimed run of each tool. A cold run drops the
# cache (file bytes, folders and inodes) before each timed run instead.
[ "$cold" = 1 ] || find "$tree" -type f -print0 | xargs -0 -r cat >/dev/null
treefiles=$(find "$tree" -type f | wc -l)
mkdir "$work/empty"
load_before=$(cut -d' ' -f1-3 /proc/loadavg)

# Wall, user and system time and peak memory (KiB) of one run of a tool on a folder. The peak is the
# tool's alone: a shell started in between would report its own peak whenever the tool's is smaller.
timed_run() {
    local folder="$1" tool="$2" raw="$3" out="$4"
    if [ "$cold" = 1 ]; then
        sync
        echo 3 >/proc/sys/vm/drop_caches
    fi
    local start=$EPOCHREALTIME
    run_tool "$tool" "$raw" "$folder" /usr/bin/time -f '%e %U %S %M' -o "$out"
    local end=$EPOCHREALTIME
    # time's own wall figure has a 10 ms step, as long as a whole warm search: take the shell's clock
    # (microseconds) for it instead.
    awk -v s="$start" -v e="$end" 'END { $1 = sprintf("%.3f", e - s); print }' "$out" >"$out.wall" \
        && mv "$out.wall" "$out"
}

declare -A wall cpu peak floor perfile
for tool in "${present[@]}"; do
    run_tool "$tool" "$work/$tool.raw" "$tree"
    normalise "$tool" "$work/$tool.raw" >"$work/$tool.groups"
    : >"$work/$tool.times"
    for ((i = 1; i <= runs; i++)); do
        # The paths go to the timed shell as arguments, never inside its command text.
        timed_run "$tree" "$tool" "$work/$tool.raw.$i" "$work/$tool.time"
        tail -n 1 "$work/$tool.time" >>"$work/$tool.times"
        rm -f "$work/$tool.raw.$i"
    done
    # The same tool on an empty folder: its fixed floor, left out of the bytes per file.
    : >"$work/$tool.floor"
    for ((i = 1; i <= 3; i++)); do
        timed_run "$work/empty" "$tool" "$work/$tool.raw.empty" "$work/$tool.time" || true
        tail -n 1 "$work/$tool.time" >>"$work/$tool.floor"
    done
    floor[$tool]=$(awk '{ print $4 }' "$work/$tool.floor" | median)
    wall[$tool]=$(awk '{ print $1 }' "$work/$tool.times" | median)
    cpu[$tool]=$(awk '{ printf "%.2f\n", $2 + $3 }' "$work/$tool.times" | median)
    peak[$tool]=$(awk '{ printf "%.1f\n", $4 / 1024 }' "$work/$tool.times" | median)
    perfile[$tool]=$(awk '{ print $4 }' "$work/$tool.times" | median \
        | awk -v f="${floor[$tool]}" -v n="$treefiles" '{ if (n > 0) printf "%.0f\n", ($1 - f) * 1024 / n; else print "-" }')
done
load_after=$(cut -d' ' -f1-3 /proc/loadavg)

# Agreement: every tool against the first one.
reference="${present[0]}"
groups=$(awk 'BEGIN { RS = ""; n = 0 } { n++ } END { print n }' "$work/$reference.groups")
files=$(grep -c . "$work/$reference.groups" || true)
agree=1
for tool in "${present[@]:1}"; do
    if ! cmp -s "$work/$reference.groups" "$work/$tool.groups"; then
        agree=0
        echo "side_by_side: $tool finds other groups than $reference:" >&2
        diff "$work/$reference.groups" "$work/$tool.groups" | head -n 20 >&2 || true
    fi
done

fastest=""
for tool in "${present[@]}"; do
    case "$tool" in sorvane|sorvane-find) continue ;; esac
    if [ -z "$fastest" ] || awk -v a="${wall[$tool]}" -v b="${wall[$fastest]}" 'BEGIN { exit !(a < b) }'; then
        fastest="$tool"
    fi
done
ratio() {
    if [ -z "$fastest" ]; then echo "-"; return; fi
    awk -v a="${wall[$1]}" -v b="${wall[$fastest]}" 'BEGIN { if (b > 0) printf "%.2f\n", a / b; else print "-" }'
}

if [ "$markdown" = 1 ]; then
    for tool in "${present[@]}"; do
        printf '| %s | %s | %s | %s | %s | %s | %s |\n' "$label" "$tool" "${wall[$tool]}" "${cpu[$tool]}" \
            "${peak[$tool]}" "${perfile[$tool]}" "$(ratio "$tool")"
    done
    echo "<!-- $label ($cache): $treefiles files, $groups groups; load average $load_before before, $load_after after -->"
else
    echo "tree: $tree ($groups groups, $files files in groups; median of $runs runs, $cache)"
    echo "load average: $load_before before, $load_after after"
    printf '%-8s %10s %10s %12s %12s %16s\n' tool "wall s" "cpu s" "peak MiB" "bytes/file" "x fastest peer"
    for tool in "${present[@]}"; do
        printf '%-8s %10s %10s %12s %12s %16s\n' "$tool" "${wall[$tool]}" "${cpu[$tool]}" "${peak[$tool]}" \
            "${perfile[$tool]}" "$(ratio "$tool")"
    done
    if [ "$agree" = 1 ]; then echo "all tools find the same groups"; fi
fi
[ "$agree" = 1 ]
