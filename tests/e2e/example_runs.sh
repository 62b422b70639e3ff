#!/usr/bin/env bash
# Runs an example under the X display: its window must show more than its backdrop, each key
# given must change what it shows (KEY) or make it print a line holding the text (KEY=text),
# and Escape must end it with exit code 0. EXAMPLE_SHOT=file.png keeps the first picture.
#   example_runs.sh PROGRAM [KEY | KEY=text ...]
set -euo pipefail
program=$(realpath "$1")
shift
work=$(mktemp -d)
trap 'kill "$pid" 2>/dev/null || true; rm -rf "$work"' EXIT

(cd "$work" && exec "$program" >"$work/out.txt" 2>&1) &
pid=$!
timeout 20 xdotool search --sync --onlyvisible --pid "$pid" >/dev/null || { echo "no window appeared"; exit 1; }
for _ in $(seq 1 100); do grep -q "loop started" "$work/out.txt" && break; sleep 0.1; done
grep -q "loop started" "$work/out.txt" || { echo "the loop never started"; cat "$work/out.txt"; exit 1; }
# The window of the running loop: one made before a change of display mode may be gone.
window=$(xdotool search --onlyvisible --pid "$pid" | tail -n 1)
[ -n "$window" ] || { echo "no window once the loop started"; exit 1; }
# Without a window manager the keyboard follows the pointer: put it over the window.
xdotool mousemove --window "$window" 20 20
xdotool windowfocus --sync "$window"
sleep 1

capture() { import -window "$window" "png:$work/$1.png"; }
# Pixels that are not of the commonest colour: what was drawn over the backdrop. A loaded
# machine's first frames may come late: up to ten seconds.
for _ in $(seq 1 20); do
  capture before
  total=$(identify -format '%[fx:w*h]' "$work/before.png")
  commonest=$(convert "$work/before.png" -format %c histogram:info:- | awk -F: '$1 + 0 > most {most = $1 + 0} END {print most}')
  drawn=$((total - commonest))
  [ "$drawn" -gt 500 ] && break
  sleep 0.5
done
echo "pixels drawn over the backdrop: $drawn of $total"
[ -z "${EXAMPLE_SHOT:-}" ] || cp "$work/before.png" "$EXAMPLE_SHOT"
[ "$drawn" -gt 500 ] || { echo "the window shows its backdrop alone"; exit 1; }

# Each key is held until what it does shows (or ten seconds pass), so that a loaded machine's
# slower frames still see it.
for given in "$@"; do
  key=${given%%=*}
  capture still
  printed=$(wc -l <"$work/out.txt")
  xdotool keydown "$key"
  seen=no
  for _ in $(seq 1 50); do
    sleep 0.2
    if [ "$given" != "$key" ]; then
      tail -n +"$((printed + 1))" "$work/out.txt" | grep -qF -- "${given#*=}" && { seen=yes; break; }
    else
      capture after
      changed=$(compare -metric AE "$work/still.png" "$work/after.png" null: 2>&1 || true)
      [ "${changed%%.*}" -gt 10 ] && { seen=yes; break; }
    fi
  done
  xdotool keyup "$key"
  if [ "$given" != "$key" ]; then
    [ "$seen" = yes ] || { echo "$key did not print \"${given#*=}\""; cat "$work/out.txt"; exit 1; }
    echo "$key printed \"${given#*=}\""
    continue
  fi
  echo "$key changed $changed pixels"
  [ "$seen" = yes ] || { echo "$key changed nothing on screen"; exit 1; }
done

xdotool key Escape
for _ in $(seq 1 100); do kill -0 "$pid" 2>/dev/null || break; sleep 0.1; done
if kill -0 "$pid" 2>/dev/null; then echo "Escape did not end it"; exit 1; fi
set +e
wait "$pid"
status=$?
set -e
cat "$work/out.txt"
echo "exited with $status"
[ "$status" -eq 0 ]
