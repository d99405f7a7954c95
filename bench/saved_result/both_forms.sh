#!/bin/sh
# Opens a saved result of N missing items (default 1,000,000) written as XML and as a binary property list,
# each in a process of its own, and prints the bench's line for each form (peak resident while the
# document is opened, from VmHWM reset just before) with the process's maximum resident size from
# /usr/bin/time -v beside it (the reset lowers that one too: both count the opening, not the making of
# the document).
#   bench/saved_result/both_forms.sh [--bench PATH] FOLDER [ITEMS]
set -eu
bench=build/bench/saved_result/sorvane_saved_result_bench
if [ "${1:-}" = "--bench" ]; then bench=$2; shift 2; fi
folder=${1:?usage: $0 [--bench PATH] FOLDER [ITEMS]}
items=${2:-1000000}
mkdir -p "$folder"
for form in xml binary; do
    flag=""
    [ "$form" = binary ] && flag="--binary"
    log=$(mktemp)
    QT_QPA_PLATFORM=offscreen /usr/bin/time -v "$bench" "$folder" "$items" --missing $flag 2>"$log" || true
    printf 'form=%s process_max_rss_mb=%s\n' "$form" \
        "$(awk -F: '/Maximum resident set size/ {printf "%.0f", $2 / 1024}' "$log")"
    rm -f "$log"
done
