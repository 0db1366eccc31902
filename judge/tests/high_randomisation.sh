#!/usr/bin/env bash
# Judges the routine built in DIR with vm.mmap_rnd_bits at 32, the default
# of current distributions, under which a sanitizer's runtime started with
# address randomisation may fail to map its memory; puts the value back
# after. Where the setting cannot be written (not root, a read-only /proc),
# says so and ends with status 77, which CTest takes as skipped.
#   high_randomisation.sh JUDGE DIR
set -euo pipefail
judge=$1
dir=$2
setting=/proc/sys/vm/mmap_rnd_bits
if [ "$(id -u)" != 0 ] || ! [ -w "$setting" ]; then
  echo "skipped: $setting cannot be written here (run as root to try it)"
  exit 77
fi
# One change of the setting at a time on this machine: a second run that
# read the first one's 32 as the value to put back would leave it there.
exec 9>/tmp/buscar-mmap-rnd-bits.lock
flock 9
before=$(cat "$setting")
trap 'echo "$before" > "$setting"' EXIT
if ! echo 32 > "$setting" 2>/dev/null; then
  echo "skipped: this kernel does not take 32 for $setting"
  exit 77
fi
echo "vm.mmap_rnd_bits = $(cat "$setting")"
"$judge" --dir "$dir" --part untimed --lang en
