#!/usr/bin/env bash
# The demo: installs what is missing, builds, publishes a generated game with a signed manifest
# on a local nginx and starts the launcher against it. Everything it writes lives below build/demo/; the player data
# folder is build/demo/datos, so the real one is left alone. Without a display it takes a
# capture of the window and runs the headless update instead.
#   scripts/lanzar.sh            the demo
#   scripts/lanzar.sh --limpiar  the same from a fresh data folder (downloads everything again)
set -euo pipefail
cd "$(dirname "$0")/.."
raiz=$PWD
scripts/instalar-dependencias.sh
cmake -S . -B build -G Ninja >/dev/null
cmake --build build --target VELMORA velmora-manifiesto velmora-juego-demo

demo=$raiz/build/demo
parches=$demo/web/parches
[ "${1:-}" = --limpiar ] && rm -rf "$demo/datos"
mkdir -p "$parches" "$demo/datos" "$demo/nginx/tmp" "$demo/web/api"

# A few hundred MiB of game files, so the download is visible; made once.
generar() { # ruta MiB
    [ -f "$parches/$1" ] && return
    mkdir -p "$(dirname "$parches/$1")"
    head -c "$(($2 * 1024 * 1024))" /dev/urandom >"$parches/$1"
}
generar pack/root.pck 160
generar pack/texturas.pck 96
generar pack/sonido.pck 40
generar pack/mapas/valle.map 6
generar pack/mapas/cripta.map 3
for i in 1 2 3 4 5 6 7 8; do generar "datos/objetos_$i.dat" 1; done
mkdir -p "$parches/config"
# The game's display settings in its own format: each key padded to 28 columns, CR LF.
printf '%-28s%s\r\n' WIDTH 1280 HEIGHT 720 WINDOWED 1 SOUND 1 >"$parches/config/torvak.cfg"
juego=$parches/VELMORA.app/Contents/MacOS
mkdir -p "$juego"
cp build/bin/velmora-juego-demo "$juego/VELMORA"

rm -f "$parches/manifest_mac.txt" "$parches/manifest_mac.txt.minisig"
build/bin/velmora-manifiesto --version 1.0.0-demo --solo-si-falta 'config/*' \
    "$parches" "$demo/manifest_mac.txt"
# The demo signs its manifest as an operator would, with a key pair of its own (no password).
claves=$demo/claves
if [ ! -f "$claves/minisign.key" ]; then
    mkdir -p "$claves"
    minisign -G -W -p "$claves/minisign.pub" -s "$claves/minisign.key" >/dev/null
fi
minisign -S -s "$claves/minisign.key" -m "$demo/manifest_mac.txt" </dev/null
mv "$demo/manifest_mac.txt.minisig" "$parches/manifest_mac.txt.minisig"
mv "$demo/manifest_mac.txt" "$parches/manifest_mac.txt"

cat >"$demo/web/api/launcher" <<'JSON'
{
  "online": true,
  "players": 1287,
  "discord": "https://discord.example/velmora",
  "news": [
    {"title": "Parche 1.0: la cripta de Torvak abre sus puertas", "category": "Actualización", "date": "20 dic", "url": "https://velmora.example/noticias/parche-1-0"},
    {"title": "Noche de cacería: doble experiencia este sábado", "category": "Evento", "date": "18 dic", "url": "https://velmora.example/noticias/caceria"},
    {"title": "Mantenimiento del servidor el martes a las 06:00", "category": "Mantenimiento", "date": "15 dic", "url": "https://velmora.example/noticias/mantenimiento"},
    {"title": "Bienvenidos a VELMORA", "category": "Noticia", "date": "1 dic", "url": "https://velmora.example/noticias/bienvenida"}
  ]
}
JSON

# A port nobody answers on.
puerto=
while [ -z "$puerto" ]; do
    p=$((20000 + RANDOM % 40000))
    (exec 3<>"/dev/tcp/127.0.0.1/$p") 2>/dev/null || puerto=$p
done
cat >"$demo/nginx/nginx.conf" <<EOF_NGINX
daemon off;
worker_processes 1;
pid $demo/nginx/nginx.pid;
error_log $demo/nginx/error.log;
events { worker_connections 64; }
http {
    access_log $demo/nginx/access.log;
    client_body_temp_path $demo/nginx/tmp;
    proxy_temp_path $demo/nginx/tmp;
    fastcgi_temp_path $demo/nginx/tmp;
    uwsgi_temp_path $demo/nginx/tmp;
    scgi_temp_path $demo/nginx/tmp;
    default_type application/octet-stream;
    sendfile on;
    server {
        listen 127.0.0.1:$puerto;
        root $demo/web;
        location = /api/launcher { default_type application/json; }
        # Slow enough on loopback for the progress bar to be seen.
        location /parches/ { limit_rate 40m; }
    }
}
EOF_NGINX
nginx -c "$demo/nginx/nginx.conf" -p "$demo/nginx" &
servidor=$!
trap 'kill "$servidor" 2>/dev/null || true; wait "$servidor" 2>/dev/null || true' EXIT
for _ in $(seq 50); do
    curl -fs "http://127.0.0.1:$puerto/api/launcher" >/dev/null && break
    sleep 0.1
done
curl -fs "http://127.0.0.1:$puerto/api/launcher" >/dev/null || {
    echo "nginx no arranca: mira $demo/nginx/error.log" >&2
    exit 1
}

cat >build/bin/launcher.cfg <<EOF_CFG
# Written by scripts/lanzar.sh for the demo server on this machine.
url = http://127.0.0.1:$puerto/parches/
web = http://127.0.0.1:$puerto/
claves = $(sed -n 2p "$claves/minisign.pub")
# Many small files: four transfers side by side hide most of each request's round trip.
paralelas = 4
EOF_CFG

export XDG_DATA_HOME=$demo/datos
echo "Servidor de demostración en http://127.0.0.1:$puerto/ · datos del jugador en $demo/datos"
if [ -n "${DISPLAY:-}" ] || [ -n "${WAYLAND_DISPLAY:-}" ]; then
    build/bin/VELMORA || true
else
    build/bin/VELMORA --captura "$demo/captura.png"
    echo "Sin pantalla: la captura de la ventana está en $demo/captura.png"
    build/bin/VELMORA --actualizar || true
fi
