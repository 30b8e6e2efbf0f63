#!/usr/bin/env bash
# Builds the console and starts it.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/deps.sh
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build --target lumivardenix
# The console looks for its start-up show "default.shw" in the folder it starts in.
cd demo && exec ../build/src/lumivardenix
