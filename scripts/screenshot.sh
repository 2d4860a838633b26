#!/usr/bin/env bash
# Draws the window into docs/screenshot.png. A local nginx on a free port of
# 127.0.0.1 serves one page; the window fetches it on a virtual X display
# (Xvfb) and saves what it shows. Then a compare window of /compare, a page
# that treats mobile agents, GPTBot and browsers differently, goes into
# docs/compare-window.png. Needs xvfb (xvfb-run) and nginx. The window is
# built as Release in ./build, or in the build folder ZENTROVEL_BUILD names,
# as that one is configured.
set -euo pipefail
cd "$(dirname "$0")/.."

# Debian puts nginx in /usr/sbin, which a non-root PATH often lacks.
nginx=$(PATH="$PATH:/usr/sbin" command -v nginx) || { echo "screenshot.sh: nginx is not installed" >&2; exit 1; }

build=${ZENTROVEL_BUILD:-build}
[ -n "${ZENTROVEL_BUILD:-}" ] ||
  cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DZENTROVEL_TESTS=OFF >/dev/null
cmake --build "$build" --target zentrovel

tmp=$(mktemp -d)
pid=""
cleanup() {
  [ -n "$pid" ] && kill "$pid" 2>/dev/null && wait "$pid" 2>/dev/null || true
  rm -rf "$tmp"
}
trap cleanup EXIT
chmod 755 "$tmp"   # nginx's workers run as another user
mkdir -p "$tmp/html" "$tmp/logs"
printf '<!doctype html>\n<title>Hello</title>\n<p>Hello from a local server.</p>\n' \
  >"$tmp/html/index.html"

# A port that is free now; another taker between the check and nginx's bind
# makes nginx fail, and the next port is tried.
for attempt in $(seq 1 20); do
  port=$((20000 + RANDOM % 20000))
  cat >"$tmp/nginx.conf" <<CONF
pid $tmp/nginx.pid;
error_log $tmp/logs/error.log;
events {}
http {
  access_log off;
  server_tokens off;
  types { text/html html; }
  map \$http_user_agent \$zv_mobile { default 0; ~*(iphone|android) 1; }
  map \$http_user_agent \$zv_ai { default 0; ~*gptbot 1; }
  map \$http_user_agent \$zv_browser { default 0; ~*(bot|compatible) 0; ~^Mozilla/ 1; }
  map \$zv_browser \$zv_cookie { default ""; 1 "sid=\$request_id; Path=/"; }
  server {
    listen 127.0.0.1:$port;
    root $tmp/html;
    add_header Set-Cookie "visit=1; Path=/";
    absolute_redirect off;
    location = /compare {
      if (\$zv_mobile) { return 302 /m/; }
      if (\$zv_ai) { return 403; }
      add_header Set-Cookie \$zv_cookie;
      return 200 "hello world\\n";
    }
  }
}
CONF
  "$nginx" -p "$tmp" -c "$tmp/nginx.conf" -g 'daemon off;' 2>/dev/null &
  pid=$!
  for _ in $(seq 1 50); do
    if (exec 3<>"/dev/tcp/127.0.0.1/$port") 2>/dev/null; then break 2; fi
    kill -0 "$pid" 2>/dev/null || break
    sleep 0.1
  done
  kill "$pid" 2>/dev/null || true
  wait "$pid" 2>/dev/null || true
  pid=""
done
[ -n "$pid" ] || { echo "screenshot.sh: nginx did not start" >&2; exit 1; }

mkdir -p docs
xvfb-run -a -s "-screen 0 1024x768x24" \
  env ZENTROVEL_SCREENSHOT="$PWD/docs/screenshot.png" \
  "$build/bin/zentrovel" "http://127.0.0.1:$port/"
echo "wrote docs/screenshot.png"
xvfb-run -a -s "-screen 0 1024x768x24" \
  env ZENTROVEL_COMPARE_SCREENSHOT="$PWD/docs/compare-window.png" \
  "$build/bin/zentrovel" "http://127.0.0.1:$port/compare"
echo "wrote docs/compare-window.png"
