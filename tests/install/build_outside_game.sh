#!/usr/bin/env bash
# Installs the engine into a temporary prefix and builds a small game against it from
# outside the tree, once with find_package and once with pkg-config, then runs both.
set -euo pipefail
build=$1
sources=$2
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

cmake --install "$build" --prefix "$work/prefix" >/dev/null

cmake -S "$sources/game" -B "$work/cmake-build" -G Ninja -DCMAKE_PREFIX_PATH="$work/prefix" >/dev/null
cmake --build "$work/cmake-build" >/dev/null
"$work/cmake-build/outside-game" | tee "$work/cmake.out"
grep -q "error=42" "$work/cmake.out"

PKG_CONFIG_PATH=$(dirname "$(find "$work/prefix" -name quillon.pc | head -n 1)")
export PKG_CONFIG_PATH
g++ -std=c++20 "$sources/game/game.cpp" -o "$work/pc-game" $(pkg-config --cflags --libs --static quillon)
"$work/pc-game" | tee "$work/pc.out"
grep -q "error=42" "$work/pc.out"
echo "outside game built and ran through CMake and pkg-config"
