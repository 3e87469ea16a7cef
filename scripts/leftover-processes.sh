#!/usr/bin/env bash
# Names and ends every process that still carries the test run's mark
# (ORVO_TEST_RUN=MARK in its environment) and fails when there was one: a test
# ends what it starts. Processes of other runs carry other marks.
#
#   scripts/leftover-processes.sh MARK
set -uo pipefail
mark=${1:?usage: leftover-processes.sh MARK}

left=()
# One grep over every environment (entries end in NUL): a process per entry
# would take minutes on a busy machine.
while IFS= read -r environ; do
  pid=${environ#/proc/}; pid=${pid%/environ}
  # This script and the grep it runs carry the mark as well.
  [ "$pid" = "$$" ] && continue
  ppid=$({ awk '/^PPid:/ { print $2 }' "/proc/$pid/status"; } 2>/dev/null || true)
  [ "$ppid" = "$$" ] && continue
  cmd=$({ tr '\0' ' ' <"/proc/$pid/cmdline"; } 2>/dev/null || true)
  [ -z "$cmd" ] && continue
  left+=("$pid")
  echo "left behind by a test: pid $pid: $cmd" >&2
done < <(grep -lzxF "ORVO_TEST_RUN=$mark" /proc/[0-9]*/environ 2>/dev/null)
[ ${#left[@]} -eq 0 ] && exit 0
kill "${left[@]}" 2>/dev/null || true
exit 1
