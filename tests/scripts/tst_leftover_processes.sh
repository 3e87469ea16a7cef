#!/usr/bin/env bash
# The test run's check for processes left behind: it names and ends those of
# its own run and leaves a process of another run (same program) alone.
set -u
root=$(cd "$(dirname "$0")/../.." && pwd)
mark="leftover-$$-$RANDOM"
fail() { echo "FAIL: $*" >&2; kill "$ours" "$theirs" 2>/dev/null; exit 1; }

ORVO_TEST_RUN=$mark tail -f /dev/null &
ours=$!
ORVO_TEST_RUN="other-$mark" tail -f /dev/null &
theirs=$!

out=$(bash "$root/scripts/leftover-processes.sh" "$mark" 2>&1) && fail "a left-over process went unseen"
case "$out" in *"pid $ours: tail -f /dev/null"*) ;; *) fail "not named: $out" ;; esac
case "$out" in *"pid $theirs"*) fail "another run's process was named: $out" ;; esac
wait "$ours" 2>/dev/null
kill -0 "$theirs" 2>/dev/null || fail "another run's process was ended"

bash "$root/scripts/leftover-processes.sh" "$mark" || fail "nothing was left, yet the check failed"
kill "$theirs"
wait "$theirs" 2>/dev/null
echo PASS
