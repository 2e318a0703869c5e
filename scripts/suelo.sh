#!/usr/bin/env bash
# The floor of this machine that the benchmarks' goals stand on: the disk's flushed write, SHA-256
# on one core, and HTTP on loopback (nginx to curl). Prints one line each.
#   scripts/suelo.sh [MiB]   (default 1024; written below ${TMPDIR:-/tmp})
set -euo pipefail
mib=${1:-1024}
carpeta=$(mktemp -d "${TMPDIR:-/tmp}/velmora-suelo.XXXXXX")
# nginx's workers may run as another user: they read the file through these.
chmod 755 "$carpeta"
nginx_pid=
terminar() {
    [ -n "$nginx_pid" ] && kill "$nginx_pid" 2>/dev/null || true
    rm -rf "$carpeta"
}
trap terminar EXIT

# The disk: the same bytes written and flushed, as a download ends.
head -c $((mib * 1024 * 1024)) /dev/urandom > "$carpeta/origen"
chmod 644 "$carpeta/origen"
inicio=$(date +%s%N)
dd if="$carpeta/origen" of="$carpeta/copia" bs=1M conv=fsync status=none
fin=$(date +%s%N)
echo "disk, dd bs=1M conv=fsync: $((mib * 1000000000 / (fin - inicio))) MiB/s"
rm -f "$carpeta/copia"

# SHA-256 on one core, in 1 MiB blocks as the launcher hashes.
openssl speed -seconds 2 -bytes 1048576 -evp sha256 2>/dev/null |
    awk '/^sha256/ { printf "SHA-256, one core: %.0f MB/s\n", $2 / 1000 }'

# Loopback: nginx serving the file to curl, as in the download benchmarks.
puerto=$(python3 -c 'import socket; s = socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])')
mkdir -p "$carpeta/tmp"
cat > "$carpeta/nginx.conf" <<CONF
daemon off;
pid $carpeta/nginx.pid;
error_log $carpeta/error.log;
events {}
http {
    access_log off;
    client_body_temp_path $carpeta/tmp;
    proxy_temp_path $carpeta/tmp;
    fastcgi_temp_path $carpeta/tmp;
    uwsgi_temp_path $carpeta/tmp;
    scgi_temp_path $carpeta/tmp;
    sendfile on;
    server { listen 127.0.0.1:$puerto; root $carpeta; }
}
CONF
nginx -c "$carpeta/nginx.conf" -p "$carpeta" &
nginx_pid=$!
for _ in $(seq 100); do
    curl -sf -r 0-0 -o /dev/null "http://127.0.0.1:$puerto/origen" && break
    sleep 0.05
done
cat "$carpeta/origen" > /dev/null
curl -sf -o /dev/null -w '%{speed_download}\n' "http://127.0.0.1:$puerto/origen" |
    awk '{ printf "loopback, nginx to curl: %.0f MiB/s\n", $1 / 1048576 }'
