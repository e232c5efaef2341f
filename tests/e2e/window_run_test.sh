#!/usr/bin/env bash
# The run's flags mean in the window what they mean headless: on the same seed the window run
# prints the headless run's level lines (the bot honours --no-taps and --tap-jitter) and ends
# once it has played --levels N. Needs a display (run under xvfb-run).
# Usage: window_run_test.sh CUPMATCH
set -uo pipefail
cupmatch=$1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
export XDG_STATE_HOME=$work/state XDG_DATA_HOME=$work/data
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }

n=0
# the run's options (after --autoplay and --seed)
while read -r args; do
  n=$((n + 1))
  # shellcheck disable=SC2086
  "$cupmatch" --headless --autoplay $args --save-dir "$work/h$n" --analytics "$work/h$n.jsonl" \
    < /dev/null | grep '^level ' > "$work/headless$n.txt"
  # shellcheck disable=SC2086
  timeout 60 "$cupmatch" --autoplay $args --window 270x480 --save-dir "$work/w$n" --analytics "$work/w$n.jsonl" \
    < /dev/null > "$work/window$n.txt" 2> "$work/window$n.err"
  status=$?
  [ "$status" -eq 0 ] || fail "$args: the window run ended with status $status: $(tail -n 2 "$work/window$n.err")"
  diff "$work/headless$n.txt" <(grep '^level ' "$work/window$n.txt") > "$work/diff$n.txt" ||
    fail "$args: the window's levels are not the headless run's: $(cat "$work/diff$n.txt")"
done <<CASES
--seed 1 --levels 1 --no-taps
--seed 4 --levels 1 --tap-jitter 1000
--seed 2 --levels 2
CASES

# A picture that cannot be written is a failed run (status 1), told in one line.
"$cupmatch" --screenshot "$work/no such folder/a.png" --frames 2 --seed 1 --window 270x480 --save-dir "$work/s" \
  --analytics "$work/s.jsonl" < /dev/null > /dev/null 2> "$work/shot.err"
status=$?
[ "$status" -eq 1 ] || fail "an unwritable screenshot: status $status, not 1"
[ "$(wc -l < "$work/shot.err")" -eq 1 ] || fail "an unwritable screenshot: not one line on stderr: $(cat "$work/shot.err")"

if [ "$failures" -eq 0 ]; then echo "all window run cases passed"; else exit 1; fi
