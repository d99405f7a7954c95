#!/usr/bin/env bash
# Runs a command on a crowded machine, as a person's often is: extra block volumes mounted (loop ext4
# images, and an exFAT image through FUSE where exfat-fuse is installed), which every program lists beside
# its own, and a CPU load above the core count. Whatever happens, the load stops and the volumes go.
#
#   tools/crowded.sh [COMMAND...]     default: a shell
#   CROWD_VOLUMES   how many volumes (default 6; the last is the exFAT one when it can be)
#   CROWD_LOAD      how many busy loops (default: a third more than the cores)
#   CROWD_DIR       where the volumes are mounted (default: a new folder in /tmp)
#   CROWD_CHURN     seconds between a stick plugged in and pulled out again during the run (default 0: none)
# Needs root (or sudo) and loop devices.
set -euo pipefail

volumes=${CROWD_VOLUMES:-6}
cores=$(nproc)
load=${CROWD_LOAD:-$(( cores + (cores + 2) / 3 ))}
sudo=()
[[ $(id -u) -eq 0 ]] || sudo=(sudo)
# Names that fall before, between and after those of the tests' own folders, whatever the list's order.
names=("Archive" "Backup Disk" "Camera Card" "Media" "Travel" "Zip Stick" "Old Stick" "Spare")

crowd_dir=${CROWD_DIR:-$(mktemp -d /tmp/sorvane-crowd-XXXXXX)}
mkdir -p "$crowd_dir"
mounted=() loops=() busy=() churn=()

cleanup() {
  local status=$? point loop pid
  set +e
  for pid in "${churn[@]}" "${busy[@]}"; do kill "$pid" 2>/dev/null; done
  for pid in "${churn[@]}" "${busy[@]}"; do wait "$pid" 2>/dev/null; done
  for point in "${mounted[@]}"; do
    "${sudo[@]}" umount "$point" 2>/dev/null || "${sudo[@]}" umount -l "$point" 2>/dev/null
  done
  for loop in "${loops[@]}"; do "${sudo[@]}" losetup -d "$loop" 2>/dev/null; done
  rm -rf "$crowd_dir"
  echo "crowded: load stopped, ${#mounted[@]} volumes unmounted" >&2
  exit "$status"
}
trap cleanup EXIT
trap 'exit 130' INT
trap 'exit 143' TERM HUP

# A volume as a person's stick or disk: a small image with a label and a file or two.
mount_volume() {
  local index=$1 name=$2 kind=$3 image="$crowd_dir/.image$1" point="$crowd_dir/$2" loop
  truncate -s 32M "$image" || return 1
  mkdir -p "$point" || return 1
  if [[ "$kind" == exfat ]]; then
    mkfs.exfat -L "${name:0:11}" "$image" >/dev/null || return 1
    loop=$("${sudo[@]}" losetup --find --show "$image") || return 1
    loops+=("$loop")
    "${sudo[@]}" mount.exfat-fuse "$loop" "$point" >/dev/null || return 1
  else
    mkfs.ext4 -q -F -L "${name:0:16}" "$image" || return 1
    "${sudo[@]}" mount -o loop "$image" "$point" || return 1
  fi
  mounted+=("$point")
  mountpoint -q "$point" || return 1
  "${sudo[@]}" mkdir -p "$point/Folder" || return 1
  echo "a file of the volume $name" | "${sudo[@]}" tee "$point/Folder/note.txt" >/dev/null
}

exfat=no
command -v mkfs.exfat >/dev/null && command -v mount.exfat-fuse >/dev/null && [[ -c /dev/fuse ]] && exfat=yes
for (( i = 0; i < volumes; i++ )); do
  kind=ext4
  [[ $exfat == yes && $i == $(( volumes - 1 )) ]] && kind=exfat
  if ! mount_volume "$i" "${names[i % ${#names[@]}]}$( (( i < ${#names[@]} )) || echo " $i")" "$kind"; then
    # A machine without loop devices (or the right to use them) still gets the load.
    echo "crowded: WARNING: volume $((i + 1)) of $volumes could not be mounted here; going on with ${#mounted[@]}" >&2
    break
  fi
done
types=$(for point in "${mounted[@]}"; do findmnt -n -o FSTYPE --mountpoint "$point"; done | sort | uniq -c | xargs)
echo "crowded: ${#mounted[@]} volumes in $crowd_dir ($types)" >&2

for (( i = 0; i < load; i++ )); do
  ( trap - EXIT INT TERM HUP; while :; do :; done ) &
  busy+=($!)
done
echo "crowded: $load busy loops on $cores cores" >&2

# A stick plugged in and pulled out again and again while the run goes on, as a person's often is: every
# program sees volumes come and go in the middle of its work. It unmounts its own volume when stopped.
plug_and_pull() {
  local period=$1 image="$crowd_dir/.churn-image" point="$crowd_dir/Churn Stick" plugged=no
  pull() {
    [[ $plugged == yes ]] && { "${sudo[@]}" umount "$point" 2>/dev/null || "${sudo[@]}" umount -l "$point" 2>/dev/null; }
    plugged=no
  }
  trap 'pull; exit 0' TERM INT HUP
  trap - EXIT
  truncate -s 32M "$image" && mkfs.ext4 -q -F -L "Churn Stick" "$image" && mkdir -p "$point" || return 0
  while :; do
    sleep "$period" & wait $!
    if [[ $plugged == no ]]; then
      "${sudo[@]}" mount -o loop "$image" "$point" 2>/dev/null && plugged=yes
    else
      pull
    fi
  done
}
if [[ ${CROWD_CHURN:-0} != 0 ]]; then
  plug_and_pull "$CROWD_CHURN" &
  churn+=($!)
  echo "crowded: a stick plugged in and pulled out every $CROWD_CHURN s" >&2
fi

status=0
if (( $# )); then "$@" || status=$?; else "${SHELL:-bash}" || status=$?; fi
exit "$status"
