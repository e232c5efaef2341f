#!/usr/bin/env bash
# Without a display, a window run says so in its first line and exits 2 (nothing from SDL's
# probes comes before it); a picture needs no display and is made. Usage: no_display_test.sh CUPMATCH
set -uo pipefail
cupmatch=$1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }
bare() { env -u DISPLAY -u WAYLAND_DISPLAY -u XDG_RUNTIME_DIR -u SDL_VIDEODRIVER "$@"; }

bare timeout 60 "$cupmatch" --save-dir "$work/save" > "$work/out" 2> "$work/err"
status=$?
[ "$status" -eq 2 ] || fail "a window run without a display: status $status, not 2"
first=$(head -n 1 "$work/err")
case "$first" in
  "cupmatch: there is no display to open a window on"*) ;;
  *) fail "the first line without a display is '$first'" ;;
esac

bare timeout 120 "$cupmatch" --screenshot "$work/shot.png" --frames 2 --window 90x160 --seed 1 \
  --save-dir "$work/save" > "$work/out" 2> "$work/err"
status=$?
[ "$status" -eq 0 ] || fail "a picture without a display: status $status: $(cat "$work/err")"
[ -s "$work/shot.png" ] || fail "a picture without a display was not written"
[ ! -s "$work/err" ] || fail "a picture without a display printed: $(head -n 3 "$work/err")"

[ $failures -eq 0 ] && echo "no display: all cases pass"
[ $failures -eq 0 ]
