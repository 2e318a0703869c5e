#!/usr/bin/env bash
# Builds and runs every benchmark; each prints its figures and its ratio against the reference
# it measures in the same run (openssl, curl, stat, ...). Scratch files go below ${TMPDIR:-/tmp}.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/instalar-dependencias.sh
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=Release
cmake --build build
for programa in build/bench/*_bench; do
    echo "== $(basename "$programa")"
    "$programa" "$@"
done
