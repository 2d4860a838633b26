#!/usr/bin/env bash
# What a comparison costs: `zentrovel-cli --compare` of AGENTS (7) over
# PAGES (200) HTML pages of about SIZE KiB (100) each, with -j JOBS (8),
# against the same run by an older build, BASE: by default fa58d2c, the
# comparison before bodies were decoded whatever was asked, text was judged
# by the shingles it adds or drops and differences were asked again
# (--base 1679d36 measures against the build from before page facts, which
# only hashed the bodies). Everything goes over 127.0.0.1: the Debian nginx
# with a generated configuration in a temporary prefix serves the pages,
# which the script writes (a title, a description, navigation, headings,
# paragraphs with inline links and emphasis, lists; every page its own text).
#
# Both builds are Release and build zentrovel-cli alone: this tree's in
# BUILD, the older one from `git archive BASE` into a folder under /tmp
# (kept for the next run). Each round runs both binaries, in an order that
# turns from round to round, and checks that every URL got its verdict. The
# script prints for each binary the median and range of wall time, of CPU
# time (user + system, the client alone) and, where perf can count them, of
# the client's user-space instructions, which other work on a shared machine
# does not change; and the ratios of this tree to the older one, within each
# round and their medians. Goal: wall time within 1.1 times the older
# build's. The nginx it started is stopped by its process id however the
# script ends. A benchmark, not a test: CI never runs it.
#
# usage: bench/compare.sh [--rounds N] [--pages N] [--size KIB] [--jobs N]
#                         [--agents LIST] [--base REV] [--base-cli PATH]
#                         [--build DIR] [--no-build] [--serve]
# --serve starts nginx on the generated pages, prints the URL list and holds
# it until interrupted, for profiling by hand.
set -euo pipefail

ROOT=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
SCRIPT=compare.sh
# shellcheck source=bench/common.sh
source "$ROOT/bench/common.sh"
ROUNDS=5
PAGES=200
SIZE_KIB=100
JOBS=8
AGENTS=chrome-windows,safari-iphone,googlebot-smartphone,bingbot,gptbot,facebookexternalhit,curl
# The last commit of main before the comparison decoded every body, counted
# added and dropped shingles and asked differences again.
BASE=fa58d2c
# The ratio of wall time to BASE that the change is allowed.
GOAL=1.1
BASE_CLI=""
# How the rows name the older build: its commit, or "base" for --base-cli.
BASE_NAME=base
BUILD="$ROOT/build-bench-compare"
DO_BUILD=1
SERVE=0
RUN_LIMIT=900
START_STEPS=200

while [ $# -gt 0 ]; do
    case "$1" in
    --rounds) ROUNDS=$2; shift 2 ;;
    --pages) PAGES=$2; shift 2 ;;
    --size) SIZE_KIB=$2; shift 2 ;;
    --jobs) JOBS=$2; shift 2 ;;
    --agents) AGENTS=$2; shift 2 ;;
    --base) BASE=$2; shift 2 ;;
    --base-cli) BASE_CLI=$2; shift 2 ;;
    --build) BUILD=$2; shift 2 ;;
    --no-build) DO_BUILD=0; shift ;;
    --serve) SERVE=1; shift ;;
    -h | --help) sed -n '2,29p' "$0" | sed 's/^# \{0,1\}//'; exit 0 ;;
    *) die "unknown argument: $1 (see --help)" ;;
    esac
done
for n in "$ROUNDS" "$PAGES" "$SIZE_KIB" "$JOBS"; do
    [[ "$n" =~ ^[0-9]+$ ]] && [ "$n" -ge 1 ] || die "not a positive number: $n"
done

# --- tools ------------------------------------------------------------------
need=()
NGINX=$(PATH="$PATH:/usr/sbin" command -v nginx || true)
[ -n "$NGINX" ] || need+=(nginx)
[ -x /usr/bin/time ] || need+=(time)
command -v timeout >/dev/null || need+=(coreutils)
if [ "$DO_BUILD" = 1 ]; then
    command -v cmake >/dev/null || need+=(cmake)
    command -v ninja >/dev/null || need+=(ninja-build)
fi
if [ ${#need[@]} -gt 0 ]; then
    install_missing "${need[@]}"
    NGINX=$(PATH="$PATH:/usr/sbin" command -v nginx) || die "nginx is not on PATH or in /usr/sbin"
fi

# --- builds -----------------------------------------------------------------
LAUNCHER=()
command -v ccache >/dev/null &&
    LAUNCHER=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache -DCMAKE_C_COMPILER_LAUNCHER=ccache)
build_cli() { # source build
    cmake -S "$1" -B "$2" -G Ninja -DCMAKE_BUILD_TYPE=Release -DZENTROVEL_WINDOW=OFF \
        -DZENTROVEL_TESTS=OFF "${LAUNCHER[@]}" >/dev/null ||
        die "cmake could not configure $1"
    cmake --build "$2" -j2 --target zentrovel-cli >/dev/null ||
        die "build failed (cmake --build $2 --target zentrovel-cli)"
}
if [ "$DO_BUILD" = 1 ]; then
    echo "building this tree in $BUILD ..." >&2
    build_cli "$ROOT" "$BUILD"
fi
CLI=$BUILD/bin/zentrovel-cli
[ -x "$CLI" ] || die "no zentrovel-cli at $CLI"
if [ -z "$BASE_CLI" ]; then
    rev=$(git -C "$ROOT" rev-parse --short "$BASE^{commit}") || die "no commit $BASE"
    BASE_NAME="base $rev"
    BASE_DIR=/tmp/zentrovel-compare-base-$rev
    BASE_CLI=$BASE_DIR/build/bin/zentrovel-cli
    if [ ! -x "$BASE_CLI" ]; then
        [ "$DO_BUILD" = 1 ] || die "no build of $rev at $BASE_CLI (run without --no-build)"
        echo "building $rev in $BASE_DIR ..." >&2
        rm -rf "$BASE_DIR/src"
        mkdir -p "$BASE_DIR/src"
        git -C "$ROOT" archive "$rev" | tar -x -C "$BASE_DIR/src" || die "git archive $rev failed"
        build_cli "$BASE_DIR/src" "$BASE_DIR/build"
    fi
fi
[ -x "$BASE_CLI" ] || die "no zentrovel-cli at $BASE_CLI"

# --- pages and server -------------------------------------------------------
TMP=$(mktemp -d /tmp/zentrovel-compare-XXXXXX)
# nginx may read the document root as another user when started by root.
chmod 755 "$TMP"
NGINX_PID=""
stop_nginx() {
    [ -n "$NGINX_PID" ] || return 0
    stop_pid "$NGINX_PID"
    NGINX_PID=""
}
cleanup() {
    stop_nginx
    rm -rf "$TMP"
}
trap cleanup EXIT
trap 'echo "compare.sh: failed at line $LINENO" >&2' ERR
trap 'exit 130' INT
trap 'exit 143' TERM

echo "writing $PAGES pages of about $SIZE_KIB KiB in $TMP ..." >&2
mkdir -p "$TMP/html" "$TMP/nginx/temp"
# Text from a fixed vocabulary and a generator seeded per page, so every run
# serves the same pages and every page reads differently.
awk -v pages="$PAGES" -v size=$((SIZE_KIB * 1024)) -v dir="$TMP/html" '
function word() { return w[int(rand() * nw) + 1] }
function words(n,   s, i) { s = word(); for (i = 2; i <= n; i++) s = s " " word(); return s }
function cap(s) { return toupper(substr(s, 1, 1)) substr(s, 2) }
function sentence(   s) { return cap(words(6 + int(rand() * 14))) "." }
function paragraph(   s, i, n, r) {
    n = 3 + int(rand() * 5); s = "<p>"
    for (i = 1; i <= n; i++) {
        r = rand()
        if (r < 0.25) s = s " <a href=\"/topics/" word() "-" word() ".html\">" words(2 + int(rand() * 3)) "</a>"
        else if (r < 0.35) s = s " <strong>" words(2) "</strong>"
        else if (r < 0.42) s = s " <em>" words(3) "</em>"
        s = s " " sentence()
    }
    return s "</p>\n"
}
BEGIN {
    nw = split("river valley north harbour market winter bridge station garden \
        village forest coast island mountain road history season museum tower \
        walk light stone water field morning evening travel guide local people \
        music festival church castle lake boat ferry trail map weather summer \
        autumn spring city old new small great long quiet busy open early late \
        visit see find take follow cross reach stay leave return build keep \
        read write show tell learn grow change remember the a of and to in for \
        with on at from by about over under between after before through", w, " ")
    for (p = 0; p < pages; p++) {
        srand(p + 1)
        title = cap(words(4 + int(rand() * 4)))
        f = dir "/page" p ".html"
        out = "<!doctype html>\n<html lang=\"en\">\n<head>\n<meta charset=\"utf-8\">\n" \
            "<title>" title "</title>\n<meta name=\"description\" content=\"" sentence() "\">\n" \
            "<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\">\n" \
            "<link rel=\"canonical\" href=\"http://127.0.0.1/page" p ".html\">\n" \
            "<link rel=\"stylesheet\" href=\"/site.css\">\n</head>\n<body>\n<header><nav><ul>\n"
        for (i = 0; i < 12; i++) out = out "<li><a href=\"/section/" word() ".html\">" cap(word()) "</a></li>\n"
        out = out "</ul></nav></header>\n<main>\n<article>\n<h1>" title "</h1>\n"
        while (length(out) < size - 1200) {
            r = rand()
            if (r < 0.1) out = out "<h2>" cap(words(3 + int(rand() * 4))) "</h2>\n"
            else if (r < 0.18) {
                out = out "<ul>\n"
                for (i = 0; i < 4; i++) out = out "<li>" sentence() "</li>\n"
                out = out "</ul>\n"
            } else out = out paragraph()
        }
        out = out "</article>\n</main>\n<footer><p>" sentence() "</p>\n"
        for (i = 0; i < 6; i++) out = out "<a href=\"/about/" word() ".html\">" cap(word()) "</a>\n"
        out = out "</footer>\n<script>window.dataLayer = window.dataLayer || [];</script>\n</body>\n</html>\n"
        printf "%s", out > f
        close(f)
    }
}' || die "could not write the pages"

# Every run asks on a port of its own: a run leaves thousands of its closed
# connections waiting out TIME_WAIT, and the next run's connects to the same
# address would have to search past them for a free local port, which costs
# the client more with every round. The ports lie below the range the system
# hands out for connects.
PORTS=$((1 + 2 * ROUNDS))
start_nginx() {
    local attempt port i k busy listens
    for attempt in 1 2 3 4 5; do
        port=$((20000 + RANDOM % (12000 - PORTS)))
        busy=0 listens=""
        for ((k = 0; k < PORTS; k++)); do
            accepts "$((port + k))" && busy=1
            listens+="        listen 127.0.0.1:$((port + k));"$'\n'
        done
        [ "$busy" = 0 ] || continue
        {
            nginx_conf_head "$TMP/nginx"
            cat <<EOF
    types { text/html html; }
    server {
$listens        root $TMP/html;
    }
}
EOF
        } >"$TMP/nginx/nginx.conf"
        "$NGINX" -p "$TMP/nginx/" -c "$TMP/nginx/nginx.conf" -e "$TMP/nginx/error.log" &
        NGINX_PID=$!
        for ((i = 0; i < START_STEPS; i++)); do
            if accepts "$port" && accepts "$((port + PORTS - 1))"; then
                PORT=$port
                return 0
            fi
            kill -0 "$NGINX_PID" 2>/dev/null || break
            sleep 0.05
        done
        stop_nginx
    done
    cat "$TMP/nginx/error.log" >&2 2>/dev/null || true
    die "nginx did not start"
}
start_nginx
for ((k = 0; k < PORTS; k++)); do
    for ((p = 0; p < PAGES; p++)); do echo "http://127.0.0.1:$((PORT + k))/page$p.html"; done \
        >"$TMP/urls-$k.txt"
done

if [ "$SERVE" = 1 ]; then
    echo "pages: $TMP/urls-0.txt ($PAGES URLs on 127.0.0.1:$PORT; ports up to $((PORT + PORTS - 1)) serve them too)"
    echo "  $CLI --compare --agents $AGENTS -j $JOBS --no-progress --urls $TMP/urls-0.txt"
    echo "serving until interrupted"
    wait "$NGINX_PID"
    exit 0
fi

# --- rounds -----------------------------------------------------------------
# Instructions are counted when perf is there and allowed to count them.
PERF=()
if command -v perf >/dev/null && perf stat -x, -e instructions:u -o "$TMP/perf.txt" true 2>/dev/null &&
    grep -q '^[0-9]' "$TMP/perf.txt"; then
    PERF=(perf stat -x, -e instructions:u -o "$TMP/perf.txt" --)
fi
# Closed connections wait out TIME_WAIT for a minute, and once tens of
# thousands of them hold the local ports, every connect searches past them
# in the kernel: the system time of a run grew fivefold here. So a run starts
# only once fewer than TW_LIMIT are left (waiting at most TW_WAIT seconds),
# whatever other programs on the machine left too.
TW_LIMIT=8000
TW_WAIT=90
settle() {
    local i
    command -v ss >/dev/null || return 0
    for ((i = 0; i < TW_WAIT; i++)); do
        [ "$(ss -tan state time-wait | wc -l)" -lt "$TW_LIMIT" ] && return 0
        sleep 1
    done
    echo "compare.sh: still $(ss -tan state time-wait | wc -l) connections in TIME_WAIT" >&2
}
# run BINARY: one comparison of every page, on the next run's port; sets WALL
# and CPU (seconds) and INSTRUCTIONS (millions; 0 without perf).
RUN=0
run() {
    local rc=0 out="$TMP/out.txt" verdicts urls="$TMP/urls-$RUN.txt"
    RUN=$((RUN + 1))
    settle
    timeout "$RUN_LIMIT" "${PERF[@]}" /usr/bin/time -f '%e %U %S' -o "$TMP/time.txt" \
        "$1" --compare --agents "$AGENTS" -j "$JOBS" --no-progress --urls "$urls" \
        >"$out" 2>"$TMP/err.txt" || rc=$?
    # 3: some URL varies, which these static pages should not; 0 otherwise.
    [ "$rc" = 0 ] || { cat "$TMP/err.txt" >&2; die "$1 exited with $rc"; }
    verdicts=$(grep -c '^verdict: same' "$out" || true)
    [ "$verdicts" = "$PAGES" ] || die "$1 gave $verdicts verdicts 'same' for $PAGES pages"
    read -r WALL user sys <"$TMP/time.txt"
    CPU=$(awk -v u="$user" -v s="$sys" 'BEGIN { printf "%.2f", u + s }')
    INSTRUCTIONS=0
    [ ${#PERF[@]} -eq 0 ] ||
        INSTRUCTIONS=$(awk -F, '/instructions/ { printf "%.0f", $1 / 1e6 }' "$TMP/perf.txt")
}

stats() { # values... -> "median min max"
    printf '%s\n' "$@" | sort -g | awk '{ v[NR] = $1 }
        END { m = (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2
              printf "%.2f %.2f %.2f", m, v[1], v[NR] }'
}

echo "load average before: $(cut -d' ' -f1-3 /proc/loadavg)" >&2
run "$CLI" # a warm-up of the page cache and the server, not counted
ours_wall=() ours_cpu=() base_wall=() base_cpu=() wall_ratio=() cpu_ratio=()
ours_ins=() base_ins=() ins_ratio=()
for ((r = 1; r <= ROUNDS; r++)); do
    if ((r % 2)); then order=(ours base); else order=(base ours); fi
    for who in "${order[@]}"; do
        if [ "$who" = ours ]; then
            run "$CLI"
            ow=$WALL oc=$CPU oi=$INSTRUCTIONS
        else
            run "$BASE_CLI"
            bw=$WALL bc=$CPU bi=$INSTRUCTIONS
        fi
    done
    ours_wall+=("$ow") ours_cpu+=("$oc") base_wall+=("$bw") base_cpu+=("$bc")
    ours_ins+=("$oi") base_ins+=("$bi")
    [ "$bi" = 0 ] || ins_ratio+=("$(awk -v a="$oi" -v b="$bi" 'BEGIN { printf "%.3f", a / b }')")
    wall_ratio+=("$(awk -v a="$ow" -v b="$bw" 'BEGIN { printf "%.3f", a / b }')")
    cpu_ratio+=("$(awk -v a="$oc" -v b="$bc" 'BEGIN { printf "%.3f", a / b }')")
    if [ ${#PERF[@]} -gt 0 ]; then
        echo "round $r: this tree ${ow} s wall ${oc} s cpu ${oi} M instructions;" \
            "$BASE_NAME ${bw} s wall ${bc} s cpu ${bi} M instructions" >&2
    else
        echo "round $r: this tree ${ow} s wall ${oc} s cpu; $BASE_NAME ${bw} s wall ${bc} s cpu" >&2
    fi
done
echo "load average after: $(cut -d' ' -f1-3 /proc/loadavg)" >&2

row() { # name values...
    local name=$1
    shift
    read -r m lo hi <<<"$(stats "$@")"
    printf '%-28s %8s  (%s-%s)\n' "$name" "$m" "$lo" "$hi"
}
echo "--compare of $PAGES pages of ~$SIZE_KIB KiB, agents $AGENTS, -j $JOBS, $ROUNDS rounds"
echo "                               median  (min-max)"
row "this tree, wall (s)" "${ours_wall[@]}"
row "$BASE_NAME, wall (s)" "${base_wall[@]}"
row "this tree, cpu (s)" "${ours_cpu[@]}"
row "$BASE_NAME, cpu (s)" "${base_cpu[@]}"
if [ ${#ins_ratio[@]} -gt 0 ]; then
    row "this tree, instructions (M)" "${ours_ins[@]}"
    row "$BASE_NAME, instr. (M)" "${base_ins[@]}"
fi
row "ratio, wall" "${wall_ratio[@]}"
row "ratio, cpu" "${cpu_ratio[@]}"
[ ${#ins_ratio[@]} -eq 0 ] || row "ratio, instructions" "${ins_ratio[@]}"
read -r median _ <<<"$(stats "${wall_ratio[@]}")"
if awk -v m="$median" -v g="$GOAL" 'BEGIN { exit !(m <= g) }'; then
    echo "goal met: wall time within $GOAL times $BASE_NAME (median ratio $median)"
else
    echo "goal missed: wall time $median times $BASE_NAME (goal $GOAL)"
fi
