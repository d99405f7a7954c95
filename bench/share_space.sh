#!/usr/bin/env bash
# Sharing the space of copies, side by side: `sorvane-find --share-space` and `jdupes -B` on two equal trees
# of one loop btrfs volume, each timed from a cold cache (search and sharing together), with the free space
# each gave back. As root (loop device, mount, drop_caches). See README.md.
set -euo pipefail

usage() {
    cat >&2 <<'TXT'
usage: bench/share_space.sh [--gib N] [--groups G] [--dir DIR] [--find PATH] [--keep]
  --gib N      GiB of copies to share in each tree (default 10)
  --groups G   duplicate groups, each a kept file and two copies (default 20)
  --dir DIR    where the volume's image lies (default /var/tmp)
  --find PATH  sorvane-find (default build/bin/sorvane-find)
  --keep       leave the volume mounted and print where
TXT
    exit 2
}

here="$(cd "$(dirname "$0")" && pwd)"
gib=10
groups=20
dir=/var/tmp
find="$(cd "$here/.." && pwd)/build/bin/sorvane-find"
keep=0
while [ $# -gt 0 ]; do
    case "$1" in
        --gib) gib="$2"; shift 2 ;;
        --groups) groups="$2"; shift 2 ;;
        --dir) dir="$2"; shift 2 ;;
        --find) find="$2"; shift 2 ;;
        --keep) keep=1; shift ;;
        *) usage ;;
    esac
done
[ "$(id -u)" -eq 0 ] || { echo "share_space: needs root (loop device, mount)" >&2; exit 2; }
[ -x "$find" ] || { echo "share_space: sorvane-find not built: $find" >&2; exit 2; }
command -v jdupes >/dev/null || { echo "share_space: jdupes is missing" >&2; exit 2; }
command -v mkfs.btrfs >/dev/null || { echo "share_space: mkfs.btrfs is missing" >&2; exit 2; }

# Each tree: G groups of a kept file and two copies; the copies make N GiB.
file_mib=$(( gib * 1024 / (groups * 2) ))
need_gib=$(( gib * 3 + 4 ))   # two trees of copies and kept files, and room for the file system
avail_gib=$(( $(df --output=avail -k "$dir" | tail -1) / 1024 / 1024 ))
if [ "$avail_gib" -lt "$need_gib" ]; then
    echo "share_space: $dir has ${avail_gib} GiB free, ${need_gib} GiB are needed; try a smaller --gib" >&2
    exit 2
fi

image="$(mktemp "$dir/sorvane-share-bench.XXXXXX.img")"
mnt="$(mktemp -d "${TMPDIR:-/tmp}/sorvane-share-bench.XXXXXX")"
cleanup() {
    if [ "$keep" -eq 0 ]; then
        umount "$mnt" 2>/dev/null || true
        rm -f "$image"
        rmdir "$mnt" 2>/dev/null || true
    fi
}
trap cleanup EXIT
truncate -s "${need_gib}G" "$image"
mkfs.btrfs -q -f "$image" >/dev/null
mount -o loop "$image" "$mnt"

echo "making two trees of $groups groups, $file_mib MiB files ($gib GiB of copies each)" >&2
for g in $(seq 1 "$groups"); do
    mkdir -p "$mnt/sorvane/g$g" "$mnt/jdupes/g$g"
    head -c "$(( file_mib * 1024 * 1024 ))" /dev/urandom > "$mnt/sorvane/g$g/kept"
    for copy in "$mnt/sorvane/g$g/copy1" "$mnt/sorvane/g$g/copy2" "$mnt/jdupes/g$g/kept" "$mnt/jdupes/g$g/copy1" "$mnt/jdupes/g$g/copy2"; do
        cp --reflink=never "$mnt/sorvane/g$g/kept" "$copy"
    done
done
sync

free_bytes() { sync; btrfs filesystem sync "$mnt" >/dev/null 2>&1 || true; df --output=avail -B1 "$mnt" | tail -1; }
cold() { sync; echo 3 > /proc/sys/vm/drop_caches; }

run() {  # label, command...
    local label="$1"; shift
    cold
    local before after start end
    before=$(free_bytes)
    start=$(date +%s.%N)
    "$@" >/dev/null 2>"$mnt/$label.err" || { echo "share_space: $label failed:" >&2; cat "$mnt/$label.err" >&2; }
    end=$(date +%s.%N)
    after=$(free_bytes)
    printf '| %s | %.1f | %.2f |\n' "$label" "$(echo "$end - $start" | bc)" "$(echo "($after - $before) / 1073741824" | bc -l)"
}

echo "| tool | seconds (cold) | GiB back |"
echo "|---|---|---|"
run "sorvane-find --share-space" "$find" --share-space --keep first -q "$mnt/sorvane"
run "jdupes -B" jdupes -r -B -q "$mnt/jdupes"
[ "$keep" -eq 0 ] || echo "the volume stays mounted at $mnt (image $image)" >&2
