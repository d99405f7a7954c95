#!/usr/bin/env bash
# Installs the Debian packages of packages.txt that the given goals need and that are missing.
set -euo pipefail
top="$(cd "$(dirname "$0")/.." && pwd)"
goals=" $* "
wanted=()
while read -r pkg needs; do
  [[ -z "$pkg" || "$pkg" == \#* ]] && continue
  for goal in $needs; do
    if [[ "$goals" == *" $goal "* ]]; then wanted+=("$pkg"); break; fi
  done
done < "$top/packages.txt"

missing=()
for pkg in "${wanted[@]}"; do
  status=$(dpkg-query -W -f='${Status}' "$pkg" 2>/dev/null || true)
  [[ "$status" == "install ok installed" ]] || missing+=("$pkg")
done
[[ ${#missing[@]} -eq 0 ]] && exit 0

echo "Installing: ${missing[*]}"
sudo=()
[[ $(id -u) -eq 0 ]] || sudo=(sudo)
export DEBIAN_FRONTEND=noninteractive
"${sudo[@]}" apt-get update -qq
"${sudo[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}"
