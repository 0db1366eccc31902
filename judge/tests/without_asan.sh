#!/usr/bin/env bash
# Judges the routine built in DIR as a compiler without AddressSanitizer
# builds it: no runner_asan, so that only the plain runner's memory, read
# from /proc after many calls, can show a leak.
#   without_asan.sh JUDGE DIR
set -euo pipefail
judge=$1
dir=$2
copy=$(mktemp -d)
trap 'rm -rf "$copy"' EXIT
cp -a "$dir/." "$copy/"
rm -f "$copy/runner_asan"
"$judge" --dir "$copy" --part untimed --lang en
