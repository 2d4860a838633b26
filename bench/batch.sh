#!/usr/bin/env bash
# Many URLs at once, side by side, over 127.0.0.1 only: zentrovel-cli -j,
# curl --parallel and xargs -P with one curl per URL, against our own server
# (bench/batch_server.c, built here) that answers every request after
# DELAY_MS on PORTS ports, URLS URLs spread over them round robin. Each tool
# fetches every URL with the same agent and prints every answer's head
# (zentrovel-cli its text groups; curl -D - -o /dev/null per URL, given in a
# -K config) into /dev/null. /usr/bin/time -v gives the wall time and the
# peak resident memory of each run (for xargs: of its largest child).
#
# Then the memory of a run of BIG URLs (one million) from a list file,
# against a server answering at once on one port, with -j JOBS and
# --per-host JOBS (one host: the clients keep their connections).
#
# A benchmark, not a test: CI never runs it.
#
# usage: bench/batch.sh [--jobs N] [--urls N] [--ports N] [--delay MS]
#                       [--big N | --no-big] [--no-xargs] [--build DIR] [--no-build]
# (--no-xargs leaves out the slowest run: one curl process per URL.)
set -euo pipefail

ROOT=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
SCRIPT=batch.sh
# shellcheck source=bench/common.sh
source "$ROOT/bench/common.sh"
JOBS=32
URLS=5000
PORTS=50
DELAY_MS=20
BIG=1000000
BUILD="$ROOT/build-bench"
DO_BUILD=1
XARGS=1
AGENT="Googlebot/2.1 (http://www.google.com/bot.html)"
# No single run may take longer than this.
RUN_LIMIT=900

while [ $# -gt 0 ]; do
    case "$1" in
    --jobs) JOBS=$2; shift 2 ;;
    --urls) URLS=$2; shift 2 ;;
    --ports) PORTS=$2; shift 2 ;;
    --delay) DELAY_MS=$2; shift 2 ;;
    --big) BIG=$2; shift 2 ;;
    --no-big) BIG=0; shift ;;
    --no-xargs) XARGS=0; shift ;;
    --build) BUILD=$2; shift 2 ;;
    --no-build) DO_BUILD=0; shift ;;
    -h | --help) sed -n '2,20p' "$0"; exit 0 ;;
    *) echo "batch.sh: unknown option '$1'" >&2; exit 2 ;;
    esac
done

WORK=$(mktemp -d /tmp/zentrovel-batch.XXXXXX)
SERVER_PID=""
stop_server() {
    [ -n "$SERVER_PID" ] || return 0
    stop_pid "$SERVER_PID"
    SERVER_PID=""
}
cleanup() {
    stop_server
    rm -rf "$WORK"
}
trap cleanup EXIT

if [ "$DO_BUILD" = 1 ]; then
    cmake -S "$ROOT" -B "$BUILD" -G Ninja -DCMAKE_BUILD_TYPE=Release >/dev/null
    cmake --build "$BUILD" -j2 --target zentrovel-cli >/dev/null
fi
CLI="$BUILD/bin/zentrovel-cli"
[ -x "$CLI" ] || { echo "batch.sh: no $CLI (build it, or give --build)" >&2; exit 1; }
cc -O2 -Wall -o "$WORK/batch_server" "$ROOT/bench/batch_server.c"

# Starts the server with $1 ports and $2 ms delay; its ports land in
# $WORK/ports.
start_server() {
    mkfifo "$WORK/server.out"
    "$WORK/batch_server" "$1" "$2" >"$WORK/server.out" &
    SERVER_PID=$!
    : >"$WORK/ports"
    while read -r line; do
        [ "$line" = ready ] && break
        echo "$line" >>"$WORK/ports"
    done <"$WORK/server.out"
    rm -f "$WORK/server.out"
    [ -s "$WORK/ports" ] || { echo "batch.sh: the server did not start" >&2; exit 1; }
}

# Runs a command under /usr/bin/time -v; prints "wall_seconds max_rss_kib".
measure() {
    local report="$WORK/time.txt"
    timeout "$RUN_LIMIT" /usr/bin/time -v -o "$report" "$@" >/dev/null 2>"$WORK/stderr.txt" || {
        echo "batch.sh: failed: $*" >&2
        tail -5 "$WORK/stderr.txt" >&2
        exit 1
    }
    awk -F': ' '
        /Elapsed \(wall clock\)/ {
            n = split($2, p, ":"); s = 0
            for (i = 1; i <= n; i++) s = s * 60 + p[i]
        }
        /Maximum resident set size/ { rss = $2 }
        END { printf "%.2f %d\n", s, rss }' "$report"
}

row() { # name wall rss urls
    awk -v name="$1" -v wall="$2" -v rss="$3" -v urls="$4" 'BEGIN {
        printf "| %-38s | %8.2f | %9.0f | %8.1f |\n", name, wall, urls / wall, rss / 1024 }'
}

echo "machine: $(nproc) cores, $(awk -F': ' '/model name/ {print $2; exit}' /proc/cpuinfo)"
echo "load before: $(cut -d' ' -f1-3 /proc/loadavg)"
echo "commit: $(git -C "$ROOT" rev-parse --short HEAD)"
echo

start_server "$PORTS" "$DELAY_MS"
mapfile -t PORT_LIST <"$WORK/ports"
for ((i = 0; i < URLS; i++)); do
    echo "http://127.0.0.1:${PORT_LIST[i % ${#PORT_LIST[@]}]}/u$i"
done >"$WORK/urls.txt"
{
    echo "user-agent = \"$AGENT\""
    while read -r url; do
        printf 'url = "%s"\noutput = "/dev/null"\ndump-header = "-"\n' "$url"
    done <"$WORK/urls.txt"
} >"$WORK/curl.cfg"

echo "$URLS URLs over ${#PORT_LIST[@]} ports, every answer after $DELAY_MS ms, $JOBS at once"
echo
echo "| run                                    | wall (s) |    URLs/s | RSS (MiB) |"
echo "|----------------------------------------|---------:|----------:|----------:|"
result=$(measure "$CLI" -j "$JOBS" --no-progress --urls "$WORK/urls.txt")
row "zentrovel-cli -j $JOBS" $result "$URLS"
result=$(measure curl -s --parallel --parallel-max "$JOBS" -K "$WORK/curl.cfg")
row "curl --parallel --parallel-max $JOBS" $result "$URLS"
if [ "$XARGS" = 1 ]; then
    result=$(measure xargs -P "$JOBS" -n 1 curl -s -A "$AGENT" -D - -o /dev/null <"$WORK/urls.txt")
    row "xargs -P $JOBS curl (one per URL)" $result "$URLS"
fi
stop_server

if [ "$BIG" -gt 0 ]; then
    start_server 1 0
    port=$(head -1 "$WORK/ports")
    awk -v n="$BIG" -v port="$port" \
        'BEGIN { for (i = 0; i < n; i++) printf "http://127.0.0.1:%s/big/%d\n", port, i }' \
        >"$WORK/big.txt"
    echo
    echo "$BIG URLs from a list file ($(($(stat -c %s "$WORK/big.txt") / 1048576)) MiB), one port answering at once"
    echo
    echo "| run                                    | wall (s) |    URLs/s | RSS (MiB) |"
    echo "|----------------------------------------|---------:|----------:|----------:|"
    result=$(measure "$CLI" -j "$JOBS" --per-host "$JOBS" --no-progress --urls "$WORK/big.txt")
    row "zentrovel-cli -j $JOBS --per-host $JOBS" $result "$BIG"
    stop_server
fi
echo
echo "load after: $(cut -d' ' -f1-3 /proc/loadavg)"
