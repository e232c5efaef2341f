#!/usr/bin/env bash
# --audio-out through the executable: the same seed writes the same bytes twice, a WAV whose
# header says 44100 Hz, one channel, 16 bits and the run's length; a file that cannot be written
# is named, with status 1, and nothing is left behind. Usage: audio_out_command_line_test.sh CUPMATCH
set -uo pipefail
cupmatch=$1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }

for run in one two; do
  timeout 120 "$cupmatch" --headless --autoplay --levels 2 --seed 1 --save-dir "$work/save-$run" \
    --audio-out "$work/$run.wav" > "$work/$run.txt" 2> "$work/$run.err" || fail "run $run failed: $(cat "$work/$run.err")"
done
cmp -s "$work/one.wav" "$work/two.wav" || fail "the same seed wrote different bytes"

# The header, read as little-endian fields.
field() { od -An -t "u$2" -j "$1" -N "$2" "$work/one.wav" | tr -d ' '; }
[ "$(head -c 4 "$work/one.wav")" = "RIFF" ] || fail "no RIFF header"
[ "$(field 22 2)" = 1 ] || fail "channels $(field 22 2), not 1"
[ "$(field 24 4)" = 44100 ] || fail "rate $(field 24 4), not 44100"
[ "$(field 34 2)" = 16 ] || fail "bits $(field 34 2), not 16"
size=$(stat -c %s "$work/one.wav")
[ "$(field 40 4)" = $((size - 44)) ] || fail "data length $(field 40 4), not the file's $((size - 44)) bytes"
# The run's game seconds (no slow motion in two bot-won levels... at most a little): its length
# in samples is within a frame of them.
seconds=$(sed -n 's/.*; \([0-9.]*\) game seconds.*/\1/p' "$work/one.txt")
samples=$(( (size - 44) / 2 ))
awk -v s="$samples" -v t="$seconds" 'BEGIN { exit !(s >= t * 44100 - 735) }' ||
  fail "$samples samples for a run of $seconds game seconds"

# Files that cannot be written: named, status 1, no temporary left.
mkdir "$work/folder.wav"
while IFS='|' read -r name target; do
  timeout 120 "$cupmatch" --headless --autoplay --levels 1 --seed 1 --save-dir "$work/save-bad" \
    --audio-out "$target" > /dev/null 2> "$work/err.txt"
  status=$?
  [ "$status" -eq 1 ] || fail "$name: status $status, not 1"
  grep -qF "$target" "$work/err.txt" || fail "$name: the error does not name $target: $(cat "$work/err.txt")"
done <<CASES
a missing folder|$work/no-such-folder/mix.wav
a folder in its place|$work/folder.wav
CASES
[ -z "$(find "$work" -name '.cupmatch-wav-*')" ] || fail "a temporary was left behind"

# The help is read whole first: grep -q stops reading at its match, and the program writing the
# rest would then die of a broken pipe, which pipefail counts.
help="$("$cupmatch" --help)"
grep -q -- "--audio-out FILE" <<< "$help" || fail "--help does not list --audio-out"

[ "$failures" -eq 0 ] && echo "audio_out_command_line: all cases as expected"
exit $((failures > 0))
