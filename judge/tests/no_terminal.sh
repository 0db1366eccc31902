#!/bin/sh
# Runs the judge's untimed part where no terminal can be opened (/dev/ptmx
# is /dev/null, in a mount namespace of bubblewrap's; the rest of the
# machine as it is), and prints the judge's exit status after its report.
# Exits 77 (skipped) where bubblewrap cannot run.
#   no_terminal.sh JUDGE DIR
set -u
judge=$1 dir=$2
command -v bwrap >/dev/null || exit 77
bwrap --dev-bind / / --ro-bind /dev/null /dev/ptmx true 2>/dev/null || exit 77
bwrap --dev-bind / / --ro-bind /dev/null /dev/ptmx \
  "$judge" --dir "$dir" --part untimed --lang en
echo "judge status $?"
