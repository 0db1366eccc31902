#!/usr/bin/env bash
# Makes one call of a leaking routine in RUNNER (its AddressSanitizer
# runner) and lets it end, with LeakSanitizer on: the leak checker, which
# stops the process's threads by tracing them, must work under the runner's
# filter and report the leak.
#   leak_checker.sh RUNNER
set -euo pipefail
runner=$1
# A request for the case of no values: magic, seq 1, n 0, failAt -1, the
# flags, 64 values of 0, and a lag of 0.
request() {
  printf 'QERJ\001\000\000\000\000\000\000\000\377\377\377\377\000\000\000\000'
  head -c 260 /dev/zero
}
status=0
# Without address randomisation, as the judge runs its runners: under a
# kernel's 32 bits of it, the sanitizer's runtime hangs at start now and then.
request | ASAN_OPTIONS=detect_leaks=1 setarch "$(uname -m)" -R "$runner" 3<&0 4>/dev/null || status=$?
echo "runner status $status"
