#!/usr/bin/env bash
# Keeps some cores busy, as CI's other tests keep its two cores busy, while a
# test is run beside them by hand: a test that waits for the normal time
# rather than for what it waits on fails here as it fails in CI. Not run by
# CI.
#
#   scripts/busy_loops.sh <loops> <cores> [seconds]
#   scripts/busy_loops.sh <loops> <cores> -- <command> [arguments...]
#
# <loops> busy loops, each pinned (taskset) to <cores> ("4,5" or "4-5"). The
# first form stops them after <seconds> (600 by default); the second runs
# the command on the same cores, stops the loops when it ends and exits with
# its status. The loops also stop when the script is ended (Ctrl+C, SIGTERM)
# and, within a fraction of a second, when it is gone (SIGKILL).
#
#   scripts/busy_loops.sh 3 4,5 -- xvfb-run -a -s "-screen 0 1280x1024x24 -noreset" \
#     build/launcher_tests --gtest_filter='TwoLaunchers.*' --gtest_repeat=10
set -uo pipefail
if [ $# -lt 2 ]; then
  sed -n '2,17p' "$0" | sed 's/^# \{0,1\}//' >&2
  exit 2
fi
LOOPS="$1"
CORES="$2"
shift 2
SECONDS_LEFT=600
if [ $# -gt 0 ] && [ "$1" != "--" ]; then
  SECONDS_LEFT="$1"
  shift
fi
case "$LOOPS" in '' | *[!0-9]*) echo "busy_loops.sh: <loops> is a number" >&2; exit 2 ;; esac
case "$SECONDS_LEFT" in '' | *[!0-9]*) echo "busy_loops.sh: <seconds> is a number" >&2; exit 2 ;; esac
taskset -c "$CORES" true || { echo "busy_loops.sh: cannot pin to cores $CORES" >&2; exit 2; }

pids=()
stop() {
  for pid in "${pids[@]}"; do
    kill "$pid" 2>/dev/null
  done
  for pid in "${pids[@]}"; do
    wait "$pid" 2>/dev/null
  done
  pids=()
}
trap stop EXIT
trap 'exit 130' INT
trap 'exit 143' TERM

# Each loop looks for this script now and then and ends when it is gone.
loop='while kill -0 "$1" 2>/dev/null; do for ((j = 0; j < 200000; j++)); do :; done; done'
for ((i = 0; i < LOOPS; i++)); do
  taskset -c "$CORES" bash -c "$loop" busy_loop "$$" &
  pids+=("$!")
done

if [ $# -gt 0 ] && [ "$1" = "--" ]; then
  shift
  [ $# -gt 0 ] || { echo "busy_loops.sh: no command after --" >&2; exit 2; }
  status=0
  taskset -c "$CORES" "$@" || status=$?
  exit "$status"
fi
echo "busy_loops.sh: $LOOPS loops on cores $CORES for $SECONDS_LEFT s" >&2
sleep "$SECONDS_LEFT"
