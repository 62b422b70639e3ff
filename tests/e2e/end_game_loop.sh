#!/usr/bin/env bash
# Starts a game on the engine, ends it through the X server (the Escape key, or the close
# request a window manager's close button sends) or with a termination signal, and expects it
# to leave its loop and exit 0.
set -euo pipefail
ending=$1
game=$2
send_close=$3
out=$(mktemp)
trap 'rm -f "$out"; kill "$pid" 2>/dev/null || true' EXIT

"$game" >"$out" 2>&1 &
pid=$!

window=$(timeout 20 xdotool search --sync --onlyvisible --pid "$pid" | head -n 1)
[ -n "$window" ] || { echo "no window appeared"; exit 1; }
started=no
for _ in $(seq 1 50); do grep -q "loop started" "$out" && { started=yes; break; }; sleep 0.1; done
if [ "$started" != yes ]; then
  echo "the game never said its loop started"
  cat "$out"
  exit 1
fi

if [ "$ending" = escape ]; then
  # Without a window manager the keyboard follows the pointer: put it over the window.
  xdotool mousemove --window "$window" 20 20
  xdotool windowfocus --sync "$window"
  xdotool key Escape
elif [ "$ending" = term ]; then
  kill -TERM "$pid"  # as a session ending or a process manager asks a program to end
else
  "$send_close" "$window"
fi

for _ in $(seq 1 100); do
  if ! kill -0 "$pid" 2>/dev/null; then break; fi
  sleep 0.1
done
if kill -0 "$pid" 2>/dev/null; then
  echo "the game did not leave its loop after $ending"
  cat "$out"
  exit 1
fi
wait "$pid"
status=$?
cat "$out"
grep -q "loop ended" "$out"
echo "game exited with $status"
exit "$status"
