#!/bin/sh
# Opens a saved result of N missing items (default 1,000,000) as XML, as the program writes it, and as a
# binary property list made of it (python3's plistlib: a document from elsewhere), each in a process of its
# own. Prints the bench's line for each form (peak resident while the document is opened, from VmHWM reset
# just before) and the process's maximum resident size from /usr/bin/time -v (the reset lowers that one
# too: both count the opening, not the making of the document).
#   bench/saved_result/both_forms.sh [--bench PATH] FOLDER [ITEMS]
set -eu
bench=build/bench/saved_result/sorvane_saved_result_bench
if [ "${1:-}" = "--bench" ]; then bench=$2; shift 2; fi
folder=${1:?usage: $0 [--bench PATH] FOLDER [ITEMS]}
items=${2:-1000000}
mkdir -p "$folder"
folder=$(cd "$folder" && pwd)
run() {
    form=$1
    shift
    log=$(mktemp)
    QT_QPA_PLATFORM=offscreen /usr/bin/time -v "$bench" "$folder" "$items" --missing "$@" 2>"$log" || true
    printf 'form=%s process_max_rss_mb=%s\n' "$form" \
        "$(awk -F: '/Maximum resident set size/ {printf "%.0f", $2 / 1024}' "$log")"
    rm -f "$log"
}
run xml --keep
python3 -c 'import plistlib, sys
with open(sys.argv[1], "rb") as xml: value = plistlib.load(xml)
with open(sys.argv[2], "wb") as binary: plistlib.dump(value, binary, fmt=plistlib.FMT_BINARY, sort_keys=False)' \
    "$folder/missing.svli" "$folder/missing-binary.svli"
rm -f "$folder/missing.svli"
run binary --document "$folder/missing-binary.svli"
rm -f "$folder/missing-binary.svli"
