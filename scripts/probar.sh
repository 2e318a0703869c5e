#!/usr/bin/env bash
# Installs what is missing, builds with warnings as errors and runs every test.
#   scripts/probar.sh               normal build in build/
#   scripts/probar.sh --sanitizers  AddressSanitizer + UndefinedBehaviorSanitizer in build-asan/
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/instalar-dependencias.sh

carpeta=build
opciones=()
if [ "${1:-}" = --sanitizers ]; then
    carpeta=build-asan
    opciones=(-DVELMORA_SANITIZE=ON -DVELMORA_BENCH=OFF)
    # For the tests and every program they start; the file says what it leaves out and why.
    export LSAN_OPTIONS="suppressions=$PWD/tests/lsan.supp"
fi
cmake -S . -B "$carpeta" -G Ninja -DVELMORA_WERROR=ON "${opciones[@]}"
cmake --build "$carpeta"
QT_QPA_PLATFORM=offscreen ctest --test-dir "$carpeta" --output-on-failure -j "$(nproc)"
