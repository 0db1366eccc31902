#!/bin/sh
# Runs the judge as a routine's test does, and again, up to three times in
# all, while it ends with status 3: it could not look at something on this
# machine at that moment (two workers never on two processors at once, say,
# beside the tests that run in parallel), which says nothing of the routine.
# Only the last run's report is printed, so that a test's words are read
# from one run.
#   judge_again.sh JUDGE ARGS...
set -u
tries=0
while :; do
  tries=$((tries + 1))
  report=$("$@" 2>&1)
  status=$?
  [ "$status" -ne 3 ] || [ "$tries" -ge 3 ] && break
done
printf '%s\n' "$report"
exit "$status"
