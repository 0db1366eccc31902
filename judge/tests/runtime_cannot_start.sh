#!/usr/bin/env bash
# Judges the routine built in DIR with its ThreadSanitizer runner replaced by
# one whose runtime cannot start, as ThreadSanitizer's cannot where the
# address space is too randomised for its shadow memory: the race check must
# be reported as not judged, never as the routine's fault.
#   runtime_cannot_start.sh JUDGE DIR
set -euo pipefail
judge=$1
dir=$2
copy=$(mktemp -d)
trap 'rm -rf "$copy"' EXIT
cp -a "$dir/." "$copy/"
cat > "$copy/runner_tsan" <<'RUNNER'
#!/bin/sh
echo "FATAL: ThreadSanitizer: unexpected memory mapping 0x7f0000000000-0x7f0000001000" >&2
exit 66
RUNNER
chmod +x "$copy/runner_tsan"
"$judge" --dir "$copy" --part untimed --lang en
