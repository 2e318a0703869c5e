#!/usr/bin/env bash
# Fuzzes the launcher's readers with libFuzzer, each for the given minutes:
#   scripts/fuzz.sh manifiesto|cache|config|estado|pantalla|control_zsync|firma|all MINUTES
# Builds with clang in build-fuzz/ (ASan + UBSan). Each target starts from its committed corpus
# fuzz/corpus/<target>/ and keeps what it learns in build-fuzz/corpus/<target>/; a failing input
# is saved in build-fuzz/hallazgos/<target>/. Ends with status 1 when any target failed.
set -euo pipefail
cd "$(dirname "$0")/.."
todos=(manifiesto cache config estado pantalla control_zsync firma)
uso() {
    echo "uso: scripts/fuzz.sh $(IFS='|'; echo "${todos[*]}")|all MINUTOS" >&2
    exit 2
}
[ $# -eq 2 ] || uso
[[ "$2" =~ ^[1-9][0-9]*$ ]] || uso
if [ "$1" = all ]; then
    objetivos=("${todos[@]}")
elif [[ " ${todos[*]} " == *" $1 "* ]]; then
    objetivos=("$1")
else
    uso
fi
segundos=$(($2 * 60))

scripts/instalar-dependencias.sh
cmake -S . -B build-fuzz -G Ninja -DCMAKE_CXX_COMPILER=clang++ -DVELMORA_FUZZ=ON \
    -DVELMORA_TESTS=OFF -DVELMORA_BENCH=OFF
cmake --build build-fuzz --target "${objetivos[@]/%/_fuzz}"

fallidos=()
for objetivo in "${objetivos[@]}"; do
    echo "== $objetivo: $2 min"
    mkdir -p "build-fuzz/corpus/$objetivo" "build-fuzz/hallazgos/$objetivo"
    opciones=(-max_total_time="$segundos" -max_len=65536 -print_final_stats=1
        -artifact_prefix="build-fuzz/hallazgos/$objetivo/")
    [ -f "fuzz/$objetivo.dict" ] && opciones+=(-dict="fuzz/$objetivo.dict")
    if ! "build-fuzz/fuzz/${objetivo}_fuzz" "${opciones[@]}" \
        "build-fuzz/corpus/$objetivo" "fuzz/corpus/$objetivo"; then
        fallidos+=("$objetivo")
    fi
done
if [ ${#fallidos[@]} -gt 0 ]; then
    echo "failing inputs of ${fallidos[*]} are in build-fuzz/hallazgos/" >&2
    exit 1
fi
