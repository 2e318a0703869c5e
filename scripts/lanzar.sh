#!/usr/bin/env bash
# Installs what is missing, builds the launcher and starts it.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/instalar-dependencias.sh
cmake -S . -B build -G Ninja
cmake --build build --target VELMORA
exec build/bin/VELMORA "$@"
