#!/usr/bin/env bash
# Side-by-side benchmark: zentrovel-cli against curl on this machine, over
# 127.0.0.1 only. It starts the Debian nginx (a generated configuration in a
# temporary prefix) and our own chunked server, makes the files it serves in a
# temporary folder, and measures nine cases:
#
#   length    one body of SIZE bytes (1 GiB) sent by nginx with Content-Length
#   chunked   one chunked body of SIZE bytes in 16 KiB chunks from our server
#   requests  REQUESTS GETs (10 000) of a 1 KiB file in one run, one connection
#   requests64
#             REQUESTS / 10 GETs (1 000) of a 64 KiB file, one connection
#   https-length, https-requests
#             the same over TLS 1.3 from nginx (a certificate made for the run,
#             given to both clients as their one trusted authority; nginx
#             offers one cipher, TLS_AES_256_GCM_SHA384, so both use it)
#   gzip-length, br-length, zstd-length
#             a page-like body of SIZE bytes (numbered HTML lines, which code
#             to about a tenth, as pages do) coded once before the rounds by
#             the command-line gzip (-6), brotli (-q 5 -w 22) and zstd (-3),
#             sent by nginx with Content-Length and the Content-Encoding
#             line; the clients ask with --compressed and decode as it comes
#
# Every case runs ROUNDS times, the clients one after the other in each round
# (the order turns from round to round), everything pinned to one core so
# the figures are steady. Beside curl runs the limit of the machine for the
# plain cases: bench/raw_client.c, built here with cc, which sends the same
# GETs over one kept connection, receives into 64 KiB and does nothing else;
# for the coded cases, bench/decode_limit.c, the library alone decoding the
# same coded file from memory into 64 KiB and dropping it.
# It prints the median and the range of throughput, the ratios ours / curl
# and ours / limit of every round and their medians, and the peak resident
# memory of each client. Every server it started is stopped by its process id
# however the script ends. A benchmark, not a test: CI never runs it.
#
# usage: bench/e2e.sh [--rounds N] [--size BYTES] [--requests N] [--cpu N]
#                     [--build DIR] [--no-build] [--markdown FILE] [--serve]
#                     [--cases length,chunked,requests,requests64,gzip-length,...]
# --serve starts the servers, prints their addresses and holds them until the
# script is interrupted, for profiling a client by hand.
set -euo pipefail

ROOT=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
SCRIPT=e2e.sh
# shellcheck source=bench/common.sh
source "$ROOT/bench/common.sh"
ROUNDS=5
SIZE=$((1 << 30))
REQUESTS=10000
CPU=0
BUILD="$ROOT/build-bench"
DO_BUILD=1
MARKDOWN=""
SERVE=0
CASES=(length chunked requests requests64 https-length https-requests gzip-length br-length
    zstd-length)
# No single client run may take longer than this; a hung run fails the
# benchmark instead of holding it forever.
RUN_LIMIT=600
# How long a server may take to start accepting connections, in 0.05 s steps.
START_STEPS=200
SMALL_SIZE=1024
MEDIUM_SIZE=65536
CHUNK_SIZE=16384
# The coded cases: the coding each asks for, and the file nginx sends for it.
declare -A CODING=([gzip-length]=gzip [br-length]=br [zstd-length]=zstd)
declare -A CODED_FILE=([gzip-length]=big.gz [br-length]=big.br [zstd-length]=big.zst)

while [ $# -gt 0 ]; do
    case "$1" in
    --rounds) ROUNDS=$2; shift 2 ;;
    --size) SIZE=$2; shift 2 ;;
    --requests) REQUESTS=$2; shift 2 ;;
    --cpu) CPU=$2; shift 2 ;;
    --build) BUILD=$2; shift 2 ;;
    --no-build) DO_BUILD=0; shift ;;
    --markdown) MARKDOWN=$2; shift 2 ;;
    --serve) SERVE=1; shift ;;
    --cases) IFS=, read -r -a CASES <<<"$2"; shift 2 ;;
    -h | --help) sed -n '2,39p' "$0" | sed 's/^# \{0,1\}//'; exit 0 ;;
    *) die "unknown argument: $1 (see --help)" ;;
    esac
done
for n in "$ROUNDS" "$SIZE" "$REQUESTS" "$CPU"; do
    [[ "$n" =~ ^[0-9]+$ ]] || die "not a number: $n"
done
[ "$ROUNDS" -ge 1 ] && [ "$REQUESTS" -ge 1 ] && [ "$SIZE" -ge 1 ] || die "counts must be positive"
MEDIUM_REQUESTS=$(((REQUESTS + 9) / 10))
CODED_CASES=()
for c in "${CASES[@]}"; do
    [ -z "${CODING[$c]:-}" ] || CODED_CASES+=("$c")
done

# --- tools ------------------------------------------------------------------
need=()
# Debian puts nginx in /usr/sbin, which a non-root PATH often lacks.
NGINX=$(PATH="$PATH:/usr/sbin" command -v nginx || true)
[ -n "$NGINX" ] || need+=(nginx)
command -v curl >/dev/null || need+=(curl)
[ -x /usr/bin/time ] || need+=(time)
command -v taskset >/dev/null || need+=(util-linux)
command -v timeout >/dev/null || need+=(coreutils)
command -v openssl >/dev/null || need+=(openssl)
command -v cc >/dev/null || need+=(gcc)
if [ ${#CODED_CASES[@]} -gt 0 ]; then
    command -v gzip >/dev/null || need+=(gzip)
    command -v brotli >/dev/null || need+=(brotli)
    command -v zstd >/dev/null || need+=(zstd)
    [ -e /usr/include/zlib.h ] || need+=(zlib1g-dev)
    [ -e /usr/include/brotli/decode.h ] || need+=(libbrotli-dev)
    [ -e /usr/include/zstd.h ] || need+=(libzstd-dev)
fi
if [ "${DO_BUILD}" = 1 ]; then
    command -v cmake >/dev/null || need+=(cmake)
    command -v ninja >/dev/null || need+=(ninja-build)
    [ -e /usr/include/benchmark/benchmark.h ] || need+=(libbenchmark-dev)
fi
if [ ${#need[@]} -gt 0 ]; then
    install_missing "${need[@]}"
    NGINX=$(PATH="$PATH:/usr/sbin" command -v nginx) || die "nginx is not on PATH or in /usr/sbin"
fi

if [ "$DO_BUILD" = 1 ]; then
    cmake -S "$ROOT" -B "$BUILD" -G Ninja -DCMAKE_BUILD_TYPE=Release -DZENTROVEL_WINDOW=OFF \
        -DZENTROVEL_TESTS=OFF -DZENTROVEL_BENCH=ON >/dev/null
    cmake --build "$BUILD" -j2 --target zentrovel-cli zentrovel-chunked-server >/dev/null ||
        die "build failed (cmake --build $BUILD --target zentrovel-cli zentrovel-chunked-server)"
fi
mkdir -p "$BUILD/bin"
cc -O2 -Wall -o "$BUILD/bin/zentrovel-raw-client" "$ROOT/bench/raw_client.c" ||
    die "cc could not build bench/raw_client.c"
RAW=$BUILD/bin/zentrovel-raw-client
DECODE_LIMIT=$BUILD/bin/zentrovel-decode-limit
if [ ${#CODED_CASES[@]} -gt 0 ]; then
    cc -O2 -Wall -o "$DECODE_LIMIT" "$ROOT/bench/decode_limit.c" -lz -lbrotlidec -lzstd ||
        die "cc could not build bench/decode_limit.c"
fi
CLI=${ZENTROVEL_CLI:-$BUILD/bin/zentrovel-cli}
CHUNKED=$BUILD/bin/zentrovel-chunked-server
[ -x "$CLI" ] || die "no zentrovel-cli at $CLI"
[ -x "$CHUNKED" ] || die "no chunked server at $CHUNKED"

# --- servers ----------------------------------------------------------------
TMP=$(mktemp -d /tmp/zentrovel-bench-XXXXXX)
# nginx may read the document root as another user when started by root.
chmod 755 "$TMP"
PIDS=()

stop_servers() {
    local pid
    for pid in "${PIDS[@]}"; do
        stop_pid "$pid"
    done
    PIDS=()
}
cleanup() {
    stop_servers
    rm -rf "$TMP"
}
trap cleanup EXIT
trap 'echo "e2e.sh: failed at line $LINENO" >&2' ERR
trap 'exit 130' INT
trap 'exit 143' TERM

echo "making the files in $TMP ..." >&2
mkdir -p "$TMP/html" "$TMP/nginx/temp"
head -c "$SMALL_SIZE" </dev/zero | tr '\0' 'x' >"$TMP/html/small.bin"
head -c "$MEDIUM_SIZE" </dev/zero | tr '\0' 'y' >"$TMP/html/medium.bin"
head -c "$SIZE" <(yes "Zentrovel benchmark body, every line of it the same to keep it cheap to make.") \
    >"$TMP/html/big.bin"
# A certificate for 127.0.0.1 that is its own authority.
openssl req -x509 -newkey ec -pkeyopt ec_paramgen_curve:P-256 -nodes -days 2 -subj /CN=127.0.0.1 \
    -addext subjectAltName=IP:127.0.0.1 -keyout "$TMP/tls.key" -out "$TMP/tls.crt" 2>/dev/null ||
    die "openssl could not make the certificate"
# The body of big.bin is one line over and over, which codes to almost
# nothing and would measure only how fast a decoder repeats a match; lines
# that differ code as pages do. Coded once, as a server that keeps its pages
# coded would; nginx sends the files as they are, with the coding's line.
if [ ${#CODED_CASES[@]} -gt 0 ]; then
    awk 'BEGIN { for (i = 0; ; i++)
        printf "<div class=\"item\" id=\"r%d\"><a href=\"/item?id=%d\">Item %d of the agent list</a>" \
               " <span>%d bytes, %d ms</span></div>\n", i, i * 7919 % 1000003, i, i * 31 % 65536, i % 997 }' |
        head -c "$SIZE" >"$TMP/page.bin" || true
    [ "$(stat -c %s "$TMP/page.bin")" = "$SIZE" ] || die "could not make the page body"
fi
for c in "${CODED_CASES[@]}"; do
    out="$TMP/html/${CODED_FILE[$c]}"
    case "${CODING[$c]}" in
    gzip) gzip -6 -n -c "$TMP/page.bin" >"$out" ;;
    br) brotli -q 5 -w 22 -c "$TMP/page.bin" >"$out" ;;
    zstd) zstd -q -3 -c "$TMP/page.bin" >"$out" ;;
    esac || die "${CODING[$c]} could not code the body"
done
rm -f "$TMP/page.bin"

start_nginx() {
    local attempt port pid i
    for attempt in 1 2 3 4 5; do
        port=$((20000 + RANDOM % 40000))
        accepts "$port" && continue
        accepts "$((port + 1))" && continue
        {
            nginx_conf_head "$TMP/nginx"
            cat <<EOF
    server {
        listen 127.0.0.1:$port;
        root $TMP/html;
        location = /big.gz { add_header Content-Encoding gzip; }
        location = /big.br { add_header Content-Encoding br; }
        location = /big.zst { add_header Content-Encoding zstd; }
    }
    server {
        listen 127.0.0.1:$((port + 1)) ssl;
        root $TMP/html;
        ssl_certificate $TMP/tls.crt;
        ssl_certificate_key $TMP/tls.key;
        ssl_protocols TLSv1.3;
        ssl_conf_command Ciphersuites TLS_AES_256_GCM_SHA384;
    }
}
EOF
        } >"$TMP/nginx/nginx.conf"
        taskset -c "$CPU" "$NGINX" -p "$TMP/nginx/" -c "$TMP/nginx/nginx.conf" \
            -e "$TMP/nginx/error.log" &
        pid=$!
        PIDS+=("$pid")
        for ((i = 0; i < START_STEPS; i++)); do
            if accepts "$port" && accepts "$((port + 1))"; then
                NGINX_PORT=$port
                TLS_PORT=$((port + 1))
                return 0
            fi
            kill -0 "$pid" 2>/dev/null || break
            sleep 0.05
        done
        stop_servers
    done
    cat "$TMP/nginx/error.log" >&2 2>/dev/null || true
    die "nginx did not start"
}

start_chunked() {
    local pid i
    taskset -c "$CPU" "$CHUNKED" --port 0 --chunk "$CHUNK_SIZE" >"$TMP/chunked.port" &
    pid=$!
    PIDS+=("$pid")
    for ((i = 0; i < START_STEPS; i++)); do
        CHUNKED_PORT=$(head -n 1 "$TMP/chunked.port" 2>/dev/null || true)
        if [ -n "$CHUNKED_PORT" ] && accepts "$CHUNKED_PORT"; then
            return 0
        fi
        kill -0 "$pid" 2>/dev/null || break
        sleep 0.05
    done
    die "the chunked server did not start"
}

start_nginx
start_chunked
LENGTH_URL="http://127.0.0.1:$NGINX_PORT/big.bin"
CHUNKED_URL="http://127.0.0.1:$CHUNKED_PORT/$SIZE"
SMALL_URL="http://127.0.0.1:$NGINX_PORT/small.bin"
MEDIUM_URL="http://127.0.0.1:$NGINX_PORT/medium.bin"
HTTPS_LENGTH_URL="https://127.0.0.1:$TLS_PORT/big.bin"
HTTPS_SMALL_URL="https://127.0.0.1:$TLS_PORT/small.bin"
declare -A CODED_URL CODED_SIZE
for c in "${CODED_CASES[@]}"; do
    CODED_URL[$c]="http://127.0.0.1:$NGINX_PORT/${CODED_FILE[$c]}"
    CODED_SIZE[$c]=$(stat -c %s "$TMP/html/${CODED_FILE[$c]}")
done

for ((i = 0; i < REQUESTS; i++)); do echo "$SMALL_URL"; done >"$TMP/urls.txt"
for ((i = 0; i < REQUESTS; i++)); do
    printf 'url = "%s"\noutput = "/dev/null"\n' "$SMALL_URL"
done >"$TMP/urls.curl"
for ((i = 0; i < MEDIUM_REQUESTS; i++)); do echo "$MEDIUM_URL"; done >"$TMP/urls64.txt"
for ((i = 0; i < MEDIUM_REQUESTS; i++)); do
    printf 'url = "%s"\noutput = "/dev/null"\n' "$MEDIUM_URL"
done >"$TMP/urls64.curl"
for ((i = 0; i < REQUESTS; i++)); do echo "$HTTPS_SMALL_URL"; done >"$TMP/urls-tls.txt"
for ((i = 0; i < REQUESTS; i++)); do
    printf 'url = "%s"\noutput = "/dev/null"\n' "$HTTPS_SMALL_URL"
done >"$TMP/urls-tls.curl"

if [ "$SERVE" = 1 ]; then
    echo "length:   $LENGTH_URL"
    echo "chunked:  $CHUNKED_URL"
    echo "requests: $TMP/urls.txt (zentrovel-cli --urls), $TMP/urls.curl (curl -K)"
    echo "https:    $HTTPS_LENGTH_URL, $TMP/urls-tls.txt, $TMP/urls-tls.curl (CA $TMP/tls.crt)"
    for c in "${CODED_CASES[@]}"; do
        echo "$c: ${CODED_URL[$c]} (coded file $TMP/html/${CODED_FILE[$c]})"
    done
    echo "serving until interrupted"
    wait
    exit 0
fi

# --- one run ----------------------------------------------------------------
# run CLIENT CASE: runs one client on one case, checks what it got, and sets
# SECONDS_TAKEN and PEAK_KIB.
run() {
    local client=$1 kind=$2 rc=0 t0 t1 cmd=()
    case "$client/$kind" in
    ours/length) cmd=("$CLI" "$LENGTH_URL") ;;
    ours/chunked) cmd=("$CLI" "$CHUNKED_URL") ;;
    ours/requests) cmd=("$CLI" --status --urls "$TMP/urls.txt") ;;
    ours/requests64) cmd=("$CLI" --status --urls "$TMP/urls64.txt") ;;
    raw/length) cmd=("$RAW" "$NGINX_PORT" /big.bin) ;;
    raw/chunked) cmd=("$RAW" "$CHUNKED_PORT" "/$SIZE") ;;
    raw/requests) cmd=("$RAW" "$NGINX_PORT" /small.bin "$REQUESTS") ;;
    raw/requests64) cmd=("$RAW" "$NGINX_PORT" /medium.bin "$MEDIUM_REQUESTS") ;;
    curl/requests64) cmd=(curl -s -w '%{http_code} %{size_download} %{num_connects}\n'
        -K "$TMP/urls64.curl") ;;
    curl/length) cmd=(curl -s -o /dev/null -w '%{http_code} %{size_download} %{num_connects}\n'
        "$LENGTH_URL") ;;
    curl/chunked) cmd=(curl -s -o /dev/null -w '%{http_code} %{size_download} %{num_connects}\n'
        "$CHUNKED_URL") ;;
    curl/requests) cmd=(curl -s -w '%{http_code} %{size_download} %{num_connects}\n'
        -K "$TMP/urls.curl") ;;
    ours/https-length) cmd=("$CLI" --tls --cacert "$TMP/tls.crt" "$HTTPS_LENGTH_URL") ;;
    ours/https-requests) cmd=("$CLI" --tls --cacert "$TMP/tls.crt" --status
        --urls "$TMP/urls-tls.txt") ;;
    curl/https-length) cmd=(curl -s --cacert "$TMP/tls.crt" -o /dev/null
        -w '%{http_code} %{size_download} %{num_connects}\n' "$HTTPS_LENGTH_URL") ;;
    curl/https-requests) cmd=(curl -s --cacert "$TMP/tls.crt"
        -w '%{http_code} %{size_download} %{num_connects}\n' -K "$TMP/urls-tls.curl") ;;
    ours/*-length) cmd=("$CLI" --compressed "${CODED_URL[$kind]}") ;;
    curl/*-length) cmd=(curl -s --compressed -o /dev/null
        -w '%{http_code} %{size_download} %{num_connects}\n' "${CODED_URL[$kind]}") ;;
    raw/*-length) cmd=("$DECODE_LIMIT" "${CODING[$kind]}" "$TMP/html/${CODED_FILE[$kind]}") ;;
    esac
    t0=$(date +%s%N)
    /usr/bin/time -v -o "$TMP/time.txt" timeout -k 5 "$RUN_LIMIT" taskset -c "$CPU" "${cmd[@]}" \
        >"$TMP/out.txt" 2>"$TMP/err.txt" || rc=$?
    t1=$(date +%s%N)
    SECONDS_TAKEN=$(awk -v a="$t0" -v b="$t1" 'BEGIN { printf "%.6f", (b - a) / 1e9 }')
    PEAK_KIB=$(awk -F': ' '/Maximum resident set size/ { print $2 }' "$TMP/time.txt")
    check "$client" "$kind" "$rc" || {
        echo "--- standard output (end) ---" >&2
        tail -n 20 "$TMP/out.txt" >&2
        echo "--- standard error (end) ---" >&2
        tail -n 20 "$TMP/err.txt" >&2
        die "$client failed the $kind case (exit status $rc): ${cmd[*]}"
    }
}

# Whether the run got every answer whole, and the requests case used one
# connection.
check() {
    local client=$1 kind=$2 rc=$3 want_size=$SIZE want_count=1
    [ "$rc" = 0 ] || return 1
    if [[ "$kind" == *requests ]]; then
        want_size=$SMALL_SIZE
        want_count=$REQUESTS
    elif [ "$kind" = requests64 ]; then
        want_size=$MEDIUM_SIZE
        want_count=$MEDIUM_REQUESTS
    elif [ -n "${CODING[$kind]:-}" ] && [ "$client" = curl ]; then
        # curl counts the bytes received, before they are decoded.
        want_size=${CODED_SIZE[$kind]}
    fi
    if [ -n "${CODING[$kind]:-}" ] && [ "$client" = ours ]; then
        # A broken stream is a failed fetch (exit status 1); a coding the
        # client did not undo is said on standard error.
        grep -q -i -x "Content-Encoding: ${CODING[$kind]}" "$TMP/out.txt" &&
            [ "$(grep -c -E '^HTTP/1\.[01] 200' "$TMP/out.txt")" = 1 ] &&
            ! grep -q 'body left as received' "$TMP/err.txt" || {
            echo "zentrovel-cli: no decoded ${CODING[$kind]} answer" >&2
            return 1
        }
    elif [ "$client" = raw ]; then
        # "<answers with 200> <body bytes>"
        awk -v size="$want_size" -v count="$want_count" '
            NR == 1 && $1 == count && $2 == size * count { ok = 1 }
            END { if (!ok) { print "raw client: " $0 > "/dev/stderr"; exit 1 } }' "$TMP/out.txt"
    elif [ "$client" = curl ]; then
        awk -v size="$want_size" -v count="$want_count" '
            $1 == 200 && $2 == size { ok++ } { connects += $3 }
            END { if (ok != count || NR != count || connects != 1) {
                      printf "curl: %d of %d answers whole, %d connections\n", ok, count, connects > "/dev/stderr"
                      exit 1 } }' "$TMP/out.txt"
    else
        # The CLI prints the header lines and the status line of each answer;
        # with --status each connect shows as one "Connected." on stderr.
        local ok connects
        ok=$(grep -c -E '^HTTP/1\.[01] 200' "$TMP/out.txt" || true)
        if [[ "$kind" == *requests* ]]; then
            connects=$(grep -c -x 'Connected\.' "$TMP/err.txt" || true)
        else
            connects=1
        fi
        if [ "$ok" != "$want_count" ] || [ "$connects" != 1 ]; then
            echo "zentrovel-cli: $ok of $want_count answers, $connects connections" >&2
            return 1
        fi
    fi
}

# --- rounds -----------------------------------------------------------------
declare -A SAMPLES PEAK RATIOS LIMITS
for c in "${CASES[@]}"; do
    [ -n "${c:-}" ] && [[ " length chunked requests requests64 https-length https-requests \
gzip-length br-length zstd-length " == *" $c "* ]] ||
        die "unknown case: $c"
    for client in ours curl raw; do
        SAMPLES[$client/$c]=""
        PEAK[$client/$c]=0
    done
    RATIOS[$c]=""
    LIMITS[$c]=""
done

# Whether the raw client runs the case: it speaks no TLS.
has_limit() { [[ "$1" != https-* ]]; }

throughput() { # case seconds -> MB/s or requests/s
    if [[ "$1" == *requests ]]; then
        awk -v n="$REQUESTS" -v s="$2" 'BEGIN { printf "%.1f", n / s }'
    elif [ "$1" = requests64 ]; then
        awk -v n="$MEDIUM_REQUESTS" -v s="$2" 'BEGIN { printf "%.1f", n / s }'
    else
        awk -v n="$SIZE" -v s="$2" 'BEGIN { printf "%.1f", n / s / 1e6 }'
    fi
}

LOAD_BEFORE=$(cut -d' ' -f1-3 /proc/loadavg)
echo "warming up (page cache, first connections) ..." >&2
curl -s -o /dev/null "$LENGTH_URL"
curl -s -o /dev/null "http://127.0.0.1:$CHUNKED_PORT/$((16 << 20))"
curl -s -o /dev/null "$MEDIUM_URL"
curl -s --cacert "$TMP/tls.crt" -o /dev/null "$HTTPS_SMALL_URL" || die "nginx does not answer https"
# Once, outside the rounds: our client decodes each coded body to the body's
# size (the rounds do not count decoded bytes, as the other rows do not).
for c in "${CODED_CASES[@]}"; do
    curl -s -o /dev/null "${CODED_URL[$c]}"
    "$CLI" --json --compressed "${CODED_URL[$c]}" | grep -q "\"decoded_bytes\":$SIZE[,}]" ||
        die "zentrovel-cli did not decode ${CODED_URL[$c]} to $SIZE bytes"
done
for ((r = 1; r <= ROUNDS; r++)); do
    for c in "${CASES[@]}"; do
        case $((r % 3)) in
        1) order=(ours curl raw) ;;
        2) order=(curl raw ours) ;;
        0) order=(raw ours curl) ;;
        esac
        declare -A got=([raw]="-")
        for client in "${order[@]}"; do
            [ "$client" != raw ] || has_limit "$c" || continue
            run "$client" "$c"
            got[$client]=$(throughput "$c" "$SECONDS_TAKEN")
            SAMPLES[$client/$c]+="${got[$client]} "
            if ((PEAK_KIB > PEAK[$client/$c])); then PEAK[$client/$c]=$PEAK_KIB; fi
        done
        ratio=$(awk -v a="${got[ours]}" -v b="${got[curl]}" 'BEGIN { printf "%.3f", a / b }')
        RATIOS[$c]+="$ratio "
        limit="-"
        if has_limit "$c"; then
            limit=$(awk -v a="${got[ours]}" -v b="${got[raw]}" 'BEGIN { printf "%.3f", a / b }')
            LIMITS[$c]+="$limit "
        fi
        printf 'round %d %-14s ours %10s  curl %10s  limit %10s  ours/curl %s  ours/limit %s\n' \
            "$r" "$c" "${got[ours]}" "${got[curl]}" "${got[raw]}" "$ratio" "$limit" >&2
    done
done
LOAD_AFTER=$(cut -d' ' -f1-3 /proc/loadavg)

# --- report -----------------------------------------------------------------
stats() { # values... -> "median min max"
    printf '%s\n' "$@" | sort -g | awk '{ v[NR] = $1 }
        END { m = (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2
              printf "%.3f %.3f %.3f", m, v[1], v[NR] }'
}
mib() { awk -v k="$1" 'BEGIN { printf "%.1f", k / 1024 }'; }
size_text() { # bytes -> "1 GiB", "64 MiB", "1.5 MiB"
    awk -v b="$1" 'BEGIN { if (b >= 2^30 && b % 2^30 == 0) printf "%d GiB", b / 2^30
                           else if (b % 2^20 == 0) printf "%d MiB", b / 2^20
                           else printf "%.1f MiB", b / 2^20 }'
}

declare -A TITLE=([length]="$(size_text "$SIZE"), Content-Length"
    [chunked]="$(size_text "$SIZE"), chunked (16 KiB)"
    [requests]="$REQUESTS GETs of 1 KiB, one connection"
    [requests64]="$MEDIUM_REQUESTS GETs of 64 KiB, one connection"
    [https-length]="https: $(size_text "$SIZE"), Content-Length"
    [https-requests]="https: $REQUESTS GETs of 1 KiB, one connection"
    [gzip-length]="gzip: $(size_text "$SIZE") decoded, Content-Length"
    [br-length]="br: $(size_text "$SIZE") decoded, Content-Length"
    [zstd-length]="zstd: $(size_text "$SIZE") decoded, Content-Length")
declare -A UNIT=([length]="MB/s" [chunked]="MB/s" [requests]="req/s" [requests64]="req/s"
    [https-length]="MB/s" [https-requests]="req/s" [gzip-length]="MB/s" [br-length]="MB/s"
    [zstd-length]="MB/s")
CPU_MODEL=$(awk -F': ' '/model name/ { print $2; exit }' /proc/cpuinfo)
TABLE="| case | zentrovel-cli median (min-max) | curl median (min-max) | limit (raw client) median | ours/curl median (min-max) | ours/limit median (min-max) | peak RSS ours / curl |
|---|---|---|---|---|---|---|"
ALL_MET=1
# The goals: ahead of curl by a fifth everywhere, and close to the machine's
# limit where the limit is what one client can reach; a coded body's limit is
# the library's decoding alone, which has no socket to read.
CURL_GOAL=1.2
declare -A LIMIT_GOAL=([length]=0.95 [chunked]=0.95 [requests]=0.75 [gzip-length]=0.9
    [br-length]=0.9 [zstd-length]=0.9)
PER_ROUND=""
for c in "${CASES[@]}"; do
    read -r om omin omax <<<"$(stats ${SAMPLES[ours/$c]})"
    read -r cm cmin cmax <<<"$(stats ${SAMPLES[curl/$c]})"
    read -r rm rmin rmax <<<"$(stats ${RATIOS[$c]})"
    awk -v r="$rm" -v g="$CURL_GOAL" 'BEGIN { exit !(r >= g) }' || ALL_MET=0
    limit="-"
    vs_limit="-"
    if has_limit "$c"; then
        read -r lm _ _ <<<"$(stats ${SAMPLES[raw/$c]})"
        read -r qm qmin qmax <<<"$(stats ${LIMITS[$c]})"
        limit=$(printf '%.1f %s' "$lm" "${UNIT[$c]}")
        vs_limit=$(printf '%.3f (%.3f-%.3f)' "$qm" "$qmin" "$qmax")
        if [ -n "${LIMIT_GOAL[$c]:-}" ]; then
            awk -v r="$qm" -v g="${LIMIT_GOAL[$c]}" 'BEGIN { exit !(r >= g) }' || ALL_MET=0
        fi
    fi
    TABLE+=$(printf '\n| %s | %.1f %s (%.1f-%.1f) | %.1f %s (%.1f-%.1f) | %s | %.3f (%.3f-%.3f) | %s | %s / %s MiB |' \
        "${TITLE[$c]}" "$om" "${UNIT[$c]}" "$omin" "$omax" "$cm" "${UNIT[$c]}" "$cmin" "$cmax" \
        "$limit" "$rm" "$rmin" "$rmax" "$vs_limit" "$(mib "${PEAK[ours/$c]}")" \
        "$(mib "${PEAK[curl/$c]}")")
    PER_ROUND+="$c: ours/curl ${RATIOS[$c]}${LIMITS[$c]:+, ours/limit ${LIMITS[$c]}}
"
done
PEAK_BIG=0
for c in length chunked gzip-length br-length zstd-length; do
    if ((${PEAK[ours/$c]:-0} > PEAK_BIG)); then PEAK_BIG=${PEAK[ours/$c]}; fi
done
MEMORY_MET=$((PEAK_BIG < 64 * 1024))

REPORT="Run of $(date -u '+%Y-%m-%d %H:%M UTC') on $(nproc) cores ($CPU_MODEL), $(uname -sr),
commit $(git -C "$ROOT" rev-parse --short HEAD 2>/dev/null || echo unknown), $ROUNDS rounds, \
clients and servers pinned to core $CPU, load average before $LOAD_BEFORE, after $LOAD_AFTER.
MB = 10^6 bytes; the ratios are throughputs within one round: ours / curl (above 1: ours is
faster) and ours / the raw client (the limit; 1 would be as fast as the machine allows).

$TABLE

Ratios per round:
${PER_ROUND}Targets: ours/curl >= $CURL_GOAL on each case, ours/limit >= 0.95 for the 1 GiB bodies, \
>= 0.9 for the coded ones and >= 0.75 for the 1 KiB GETs: $([ $ALL_MET = 1 ] && echo met || echo NOT met)"
if [ "$PEAK_BIG" -gt 0 ]; then
    REPORT+="; peak RSS of zentrovel-cli for the big body $(mib "$PEAK_BIG") MiB < 64 MiB: \
$([ $MEMORY_MET = 1 ] && echo met || echo NOT met)"
fi
REPORT+="."
echo
echo "$REPORT"
[ -z "$MARKDOWN" ] || echo "$REPORT" >"$MARKDOWN"
