#!/usr/bin/env bash
# Times a search of a generated iTunes library with Sorvane's headless driver and gives its peak memory
# per track. The tracks are listed in the order of their files' names, which is how a library that
# iTunes itself filed looks, and what made unbalanced trees lists. See README.md.
set -euo pipefail

usage() {
    cat >&2 <<'TXT'
usage: bench/itunes_library.sh [--tracks N] [--files N] [--runs N] [--driver PATH] [--work DIR]
  --tracks N    records in the library (default 80000)
  --files N     distinct song files the records name, record i naming file i mod N (default: one per
                record); with fewer files than records, every further record of a file is refused as
                one already found, so the figure is the cost of reading the records
  --runs N      timed runs, the median is shown (default 5)
  --driver PATH Sorvane's headless driver (default build/bench/driver/sorvane_find_duplicates)
  --work DIR    where the songs and the library are written (default a temporary folder, removed after)
TXT
    exit 2
}

here="$(cd "$(dirname "$0")" && pwd)"
tracks=80000
files=""
runs=5
driver="$(cd "$here/.." && pwd)/build/bench/driver/sorvane_find_duplicates"
work=""
while [ $# -gt 0 ]; do
    case "$1" in
        --tracks) tracks="$2"; shift 2 ;;
        --files) files="$2"; shift 2 ;;
        --runs) runs="$2"; shift 2 ;;
        --driver) driver="$2"; shift 2 ;;
        --work) work="$2"; shift 2 ;;
        *) usage ;;
    esac
done
[ -n "$files" ] || files="$tracks"
for n in "$tracks" "$files" "$runs"; do
    case "$n" in ''|*[!0-9]*|0) usage ;; esac
done
[ -x "$driver" ] || { echo "itunes_library: driver not built: $driver" >&2; exit 2; }
[ -x /usr/bin/time ] || { echo "itunes_library: /usr/bin/time is missing (Debian package 'time')" >&2; exit 1; }
if [ -z "$work" ]; then
    work="$(mktemp -d "${TMPDIR:-/tmp}/sorvane-itunes.XXXXXX")"
    trap 'rm -rf "$work"' EXIT
fi
mkdir -p "$work"

# Songs of 1 to 4 KiB (every tenth a copy of the one before), named in library order, and the library.
python3 - "$work" "$tracks" "$files" <<'PY'
import os, sys, urllib.parse
work, tracks, files = sys.argv[1], int(sys.argv[2]), int(sys.argv[3])
music = os.path.join(work, "Music")
os.makedirs(music, exist_ok=True)
for i in range(files):
    path = os.path.join(music, "%07d.mp3" % i)
    if os.path.exists(path):
        continue
    seed = i - 1 if i % 10 == 9 else i
    size = 1024 + (seed * 7919) % 3072
    block = ("song %d " % seed).encode()
    with open(path, "wb") as f:
        f.write((block * (size // len(block) + 1))[:size])
def library(path, count):
    with open(path, "w", encoding="utf-8") as out:
        out.write('<?xml version="1.0" encoding="UTF-8"?>\n<!DOCTYPE plist PUBLIC "-//Apple//DTD PLIST 1.0//EN" '
                  '"http://www.apple.com/DTDs/PropertyList-1.0.dtd">\n<plist version="1.0">\n<dict>\n'
                  '\t<key>Major Version</key><integer>1</integer>\n\t<key>Tracks</key>\n\t<dict>\n')
        for i in range(count):
            url = "file://localhost" + urllib.parse.quote(os.path.join(music, "%07d.mp3" % (i % files)))
            out.write("\t\t<key>%d</key>\n\t\t<dict>\n\t\t\t<key>Track ID</key><integer>%d</integer>\n"
                      "\t\t\t<key>Name</key><string>Song number %d</string>\n"
                      "\t\t\t<key>Artist</key><string>Artist %d</string>\n"
                      "\t\t\t<key>Album</key><string>Album %d</string>\n"
                      "\t\t\t<key>Kind</key><string>MPEG audio file</string>\n"
                      "\t\t\t<key>Total Time</key><integer>%d</integer>\n"
                      "\t\t\t<key>Track Type</key><string>File</string>\n"
                      "\t\t\t<key>Location</key><string>%s</string>\n\t\t</dict>\n"
                      % (i + 1, i + 1, i, i % 997, i % 4999, 180000 + i % 60000, url))
        out.write("\t</dict>\n</dict>\n</plist>\n")
library(os.path.join(work, "library.xml"), tracks)
library(os.path.join(work, "empty.xml"), 0)
PY

median() { sort -g | awk '{ v[NR] = $1 } END { if (NR % 2) print v[(NR + 1) / 2]; else printf "%.3f\n", (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }
measure() {
    local library="$1" out="$2"
    : >"$out"
    for ((i = 1; i <= runs; i++)); do
        /usr/bin/time -f '%e %M' -o "$work/time" "$driver" --no-cache --itunes "$library" >"$work/groups" 2>/dev/null || true
        tail -n 1 "$work/time" >>"$out"
    done
}
measure "$work/empty.xml" "$work/empty.times"
measure "$work/library.xml" "$work/library.times"
wall=$(awk '{ print $1 }' "$work/library.times" | median)
peak=$(awk '{ print $2 }' "$work/library.times" | median)
floor=$(awk '{ print $2 }' "$work/empty.times" | median)
groups=$(awk 'BEGIN { RS = "" } END { print NR }' "$work/groups")
bytes=$(stat -c %s "$work/library.xml")
echo "library: $tracks tracks naming $files files, $bytes bytes; $groups groups found"
echo "median of $runs runs: wall $wall s, peak $((peak / 1024)) MiB (empty library $((floor / 1024)) MiB)"
awk -v p="$peak" -v f="$floor" -v t="$tracks" 'BEGIN { printf "bytes per track: %.0f\n", (p - f) * 1024 / t }'
echo "load average: $(cut -d' ' -f1-3 /proc/loadavg)"
