#!/usr/bin/env bash
# docs/commands.md is what the generator writes today, and it names every command the library
# defines, overloads counted. The library's own symbols are the independent list: a
# declaration the generator failed to read, or a command left out of the headers, shows here.
#   command_reference_test.sh LIBQUILLON_A
set -euo pipefail
library=$1
root=$(cd "$(dirname "$0")/../.." && pwd)
reference=$root/docs/commands.md
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

"$root/scripts/make-command-reference" --check

# Commands: functions at global scope with C++ linkage whose names start with a capital (the
# third-party code is left out), one line per overload, plus GameMain, which the headers
# declare and each game defines. ClearObjectsOfTextureRef is no command: the image module finds
# that hook by its symbol.
{
  nm --defined-only "$library" 2>/dev/null | awk '$2 == "T" && $3 ~ /^_Z[0-9]+[A-Z]/ {print $3}' | c++filt |
    grep -v '^ClearObjectsOfTextureRef('
  echo "GameMain()"
} | sort -u >"$work/defined"
sed 's/(.*//' "$work/defined" | sort -u >"$work/defined-names"
# The names declared in the reference's code blocks (a declaration starts at the line's start).
awk '/^```cpp$/ {code = 1; next} /^```$/ {code = 0} code' "$reference" |
  sed -nE 's/^[A-Za-z_][^(]*[ *&]([A-Z][A-Za-z0-9_]*)\(.*/\1/p' | sort -u >"$work/documented-names"

if ! diff "$work/defined-names" "$work/documented-names" >"$work/difference"; then
  echo "commands the library defines (<) and the reference lists (>) differ:"
  cat "$work/difference"
  exit 1
fi
# Each overload is one signature in the reference: a line closing a declaration in a code block.
signatures=$(awk '/^```cpp$/ {code = 1; next} /^```$/ {code = 0} code && /\) *(const)? *; *(\/\/.*)?$/' "$reference" | wc -l)
defined=$(wc -l <"$work/defined")
echo "commands: $(wc -l <"$work/defined-names") names, $defined signatures defined, $signatures in the reference"
[ "$signatures" -eq "$defined" ] || { echo "the signature counts differ"; exit 1; }

# Every code a module's sources raise as a plain number is in its header's table of errors. A code
# handed to a helper of the module's own (PayloadToBlock257(7000)) is not seen here: list it by hand.
missing=0
while read -r folder header; do
  raised=$(grep -rhoE '\b(RaiseRuntimeError|Raise|Fail)\(("[^"]*", )?[0-9]+\)' "$root/engine/$folder" --include=*.cpp |
    grep -oE '[0-9]+\)$' | tr -d ')' | grep -vx 0 | sort -un)  # 0: a message alone
  listed=$(sed -n '/^\/\/ Runtime errors:/,$p' "$root/engine/include/quillon/$header" | grep -oE '^//   [0-9]+' | grep -oE '[0-9]+')
  for code in $raised; do
    grep -qx "$code" <<<"$listed" || { echo "$header does not list runtime error $code, which engine/$folder raises"; missing=1; }
  done
done <<'MODULES'
core core.h
display display.h
input input.h
images image.h
sprites sprite.h
bitmaps bitmap.h
text text.h
sound sound.h
music music.h
files files.h
memblocks memblock.h
multiplayer multiplayer.h
system system.h
vectors vectors.h
objects object.h
camera camera.h
lights light.h
animation animation.h
MODULES
[ "$missing" -eq 0 ]
echo "every runtime error raised is listed"
