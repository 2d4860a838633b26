# Shell pieces the benchmark scripts share; sourced, never run. The script
# sets SCRIPT (the name its messages start with) before sourcing this.

die() {
    echo "$SCRIPT: $*" >&2
    exit 1
}

# Installs the Debian packages named, if any (as root, or through sudo).
install_missing() { # package...
    [ $# -gt 0 ] || return 0
    local sudo=""
    [ "$(id -u)" = 0 ] || sudo=sudo
    echo "installing: $*" >&2
    $sudo apt-get update -qq && $sudo apt-get install -y -qq --no-install-recommends "$@" >&2 ||
        die "could not install $*"
}

# Whether something accepts connections on the loopback port.
accepts() { # port
    (exec 3<>"/dev/tcp/127.0.0.1/$1") 2>/dev/null
}

# Ends a server this script started: asked first, killed after 5 s.
stop_pid() { # pid
    local i
    if kill -TERM "$1" 2>/dev/null; then
        for ((i = 0; i < 100; i++)); do
            kill -0 "$1" 2>/dev/null || break
            sleep 0.05
        done
        kill -KILL "$1" 2>/dev/null || true
    fi
    wait "$1" 2>/dev/null || true
}

# The start of an nginx.conf for a server in the prefix DIR (its temp/
# folder made by the caller): one process in the foreground, no access log,
# files sent with sendfile, and a kept connection that serves every request
# of a run. The caller adds its types and servers, and the closing "}".
nginx_conf_head() { # dir
    cat <<EOF
daemon off;
master_process off;
worker_processes 1;
pid $1/nginx.pid;
error_log $1/error.log warn;
events { worker_connections 256; }
http {
    access_log off;
    default_type application/octet-stream;
    sendfile on;
    tcp_nopush on;
    keepalive_requests 1000000;
    keepalive_timeout 300s;
    client_body_temp_path $1/temp/body;
    proxy_temp_path $1/temp/proxy;
    fastcgi_temp_path $1/temp/fastcgi;
    uwsgi_temp_path $1/temp/uwsgi;
    scgi_temp_path $1/temp/scgi;
EOF
}
