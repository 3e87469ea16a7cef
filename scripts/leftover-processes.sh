#!/usr/bin/env bash
# Names and ends every process that still carries the test run's mark
# (ORVO_TEST_RUN=MARK in its environment) and fails when there was one: a test
# ends what it starts. Processes of other runs carry other marks.
#
#   scripts/leftover-processes.sh MARK
set -uo pipefail
mark=${1:?usage: leftover-processes.sh MARK}

left=()
# The list is taken before the loop, so the pipelines below are not in it.
for environ in /proc/[0-9]*/environ; do
  pid=${environ#/proc/}; pid=${pid%/environ}
  [ "$pid" = "$$" ] && continue
  if { tr '\0' '\n' <"$environ"; } 2>/dev/null | grep -qxF "ORVO_TEST_RUN=$mark"; then
    cmd=$({ tr '\0' ' ' <"/proc/$pid/cmdline"; } 2>/dev/null || true)
    [ -z "$cmd" ] && continue
    left+=("$pid")
    echo "left behind by a test: pid $pid: $cmd" >&2
  fi
done
[ ${#left[@]} -eq 0 ] && exit 0
kill "${left[@]}" 2>/dev/null || true
exit 1
