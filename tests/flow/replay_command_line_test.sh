#!/usr/bin/env bash
# The replay options through the executable: a recorded run replays with its own lines and status
# 0; an edited result line or a replay stopped by its time limit gives 1; a damaged file (cut
# short, an end far past its records), another version or other content give 2 with one line
# (other content plays with --force). Every case runs under a timeout: a replay must not hang. Usage: replay_command_line_test.sh CUPMATCH
set -uo pipefail
cupmatch=$1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }

"$cupmatch" --headless --autoplay --levels 2 --seed 3 --save-dir "$work/save" --record "$work/run.replay" \
  > "$work/recorded.txt" || fail "the recorded run failed"
grep '^level ' "$work/recorded.txt" > "$work/recorded-levels.txt"

# The content beside the program, copied with one level changed.
content=$(dirname "$cupmatch")/content
cp -r "$content" "$work/other-content"
printf ' ' >> "$work/other-content/levels.json"

sed 's/^program .*/program 0.0.1/' "$work/run.replay" > "$work/old.replay"
head -c 200 "$work/run.replay" > "$work/cut.replay"
# Cut inside the last state line's frame number, where what is left reads as a frame gone back.
last_state=$(grep -bo '^state ' "$work/run.replay" | tail -n 1 | cut -d: -f1)
head -c $((last_state + 7)) "$work/run.replay" > "$work/cut-mid-line.replay"
sed 's/^end .*/end 99999999999/' "$work/run.replay" > "$work/far-end.replay"
awk '/^level / && ++n == 2 { sub(/ s$/, "0 s") } { print }' "$work/run.replay" > "$work/edited.replay"

# name | arguments | status | what the last line of stdout (or, for status 2, stderr) starts with
while IFS='|' read -r name args status expected; do
  # shellcheck disable=SC2086
  timeout 60 "$cupmatch" $args > "$work/out.txt" 2> "$work/err.txt"
  got=$?
  [ "$got" -eq "$status" ] || fail "$name: status $got, not $status"
  if [ "$status" -eq 2 ]; then
    [ "$(wc -l < "$work/err.txt")" -eq 1 ] || fail "$name: not one line on stderr: $(cat "$work/err.txt")"
    last=$(tail -n 1 "$work/err.txt")
  else
    last=$(tail -n 1 "$work/out.txt")
    # Replayed, the levels print as they did when recorded, up to the one that differs.
    diff <(grep '^level ' "$work/out.txt") <(head -n "$(grep -c '^level ' "$work/out.txt")" "$work/recorded-levels.txt") \
      > /dev/null || fail "$name: other level lines than the recording's"
  fi
  case "$last" in "$expected"*) ;; *) fail "$name: '$last' does not start with '$expected'" ;; esac
done <<CASES
replayed|--replay $work/run.replay|0|replay matches the recording: 2 levels
a result line edited|--replay $work/edited.replay|1|replay differs at the 2nd level played: recorded
cut short|--replay $work/cut.replay|2|cupmatch: $work/cut.replay: cut short in line
cut inside a frame number|--replay $work/cut-mid-line.replay|2|cupmatch: $work/cut-mid-line.replay: cut short in line
an end far past the record|--replay $work/far-end.replay|2|cupmatch: $work/far-end.replay: line
a game-seconds limit|--replay $work/run.replay --max-seconds 5|1|replay stopped at its limit of 5 game seconds
another version|--replay $work/old.replay|2|cupmatch: $work/old.replay was recorded by cupmatch 0.0.1, and this is cupmatch
other content|--replay $work/run.replay --content $work/other-content|2|cupmatch: $work/run.replay was recorded on other content
other content, forced|--replay $work/run.replay --content $work/other-content --force|0|replay matches the recording: 2 levels
no such file|--replay $work/none.replay|2|cupmatch: $work/none.replay: no such file
CASES

if [ "$failures" -eq 0 ]; then echo "all replay command line cases passed"; else exit 1; fi
