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
    # LeakSanitizer's own record of dynamic TLS blocks misreads glibc's now and then (a block
    # of a library loaded and unloaded again), and its tracer then crashes at the exit check of
    # a process that showed a window, under load. The blocks are malloc's, reachable through
    # each thread's table of them, so the check sees what they hold without that record.
    export LSAN_OPTIONS="suppressions=$PWD/tests/lsan.supp:intercept_tls_get_addr=0"
fi
cmake -S . -B "$carpeta" -G Ninja -DVELMORA_WERROR=ON "${opciones[@]}"
cmake --build "$carpeta"
QT_QPA_PLATFORM=offscreen ctest --test-dir "$carpeta" --output-on-failure -j "$(nproc)"
