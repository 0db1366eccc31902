#!/bin/sh
# Runs the judge's timed part on one processor of this test's own, alone
# (idle) or beside a program that keeps that processor busy (shared), and
# prints the judge's exit status after its report.
#   one_processor.sh idle|shared JUDGE DIR
set -u
mode=$1 judge=$2 dir=$3
cpu=$(sed -n 's/^Cpus_allowed_list:[[:space:]]*\([0-9]*\).*/\1/p' /proc/self/status)
spinner=
if [ "$mode" = shared ]; then
  taskset -c "$cpu" sh -c 'while :; do :; done' &
  spinner=$!
fi
taskset -c "$cpu" "$judge" --dir "$dir" --part timed --lang en
status=$?
[ -n "$spinner" ] && kill "$spinner"
echo "judge status $status"
