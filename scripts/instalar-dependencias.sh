#!/usr/bin/env bash
# Installs every Debian package that building, testing, benchmarking and the demo need.
# Does nothing when all of them are already present.
set -euo pipefail

paquetes=(
    cmake ninja-build g++ pkg-config clang-format
    qt6-base-dev qt6-translations-l10n qcoro-qt6-dev libgl-dev
    libssl-dev openssl libcurl4-openssl-dev libmimalloc-dev
    libgtest-dev libgmock-dev libbenchmark-dev
    nginx curl xvfb xauth dbus-daemon at-spi2-core python3-pyatspi strace
    minisign zsync varnish fonts-roboto clang libclang-rt-14-dev
    desktop-file-utils appstream dpkg-dev file aria2 tinyproxy lintian
)

faltan=()
for p in "${paquetes[@]}"; do
    estado=$(dpkg-query -W -f='${db:Status-Status}' "$p" 2>/dev/null || true)
    [ "$estado" = installed ] || faltan+=("$p")
done
[ ${#faltan[@]} -eq 0 ] && exit 0

sudo=()
[ "$(id -u)" -eq 0 ] || sudo=(sudo)
"${sudo[@]}" apt-get update
DEBIAN_FRONTEND=noninteractive "${sudo[@]}" apt-get install -y --no-install-recommends "${faltan[@]}"
