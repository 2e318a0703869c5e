#!/usr/bin/env bash
# Builds the benchmarks in Release mode and runs them with their default sizes; each prints its
# figures and its ratio against the reference it measures in the same run (openssl, curl,
# stat, sha256sum). Name some to run only those:  scripts/medir.sh hash_local reparar
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/instalar-dependencias.sh
cmake -S . -B build-bench -G Ninja -DCMAKE_BUILD_TYPE=Release
cmake --build build-bench
nombres=("$@")
if [ ${#nombres[@]} -eq 0 ]; then
    echo "== suelo"
    scripts/suelo.sh
    nombres=(bajada hash_local comprobacion comprobacion_proceso reparar manifiesto lectura_manifiesto delta muchos_pequenos clientes pintado arranque firma comprobar_rapido comprobar_completo)
fi
for nombre in "${nombres[@]}"; do
    echo "== $nombre"
    "build-bench/bench/${nombre}_bench"
done
