# A throw-away PostgreSQL cluster for the tests and benchmarks: Debian's
# server binaries, a temporary folder, 127.0.0.1 on a free port, no password
# (trust on the loopback only). Run as root, the server runs as `postgres`.
# shellcheck shell=bash

pg_bin() {
    local dir
    dir="$(ls -d /usr/lib/postgresql/*/bin 2>/dev/null | sort -V | tail -n1)"
    [[ -n "$dir" ]] || { echo "PostgreSQL server binaries not found (package postgresql)" >&2; return 1; }
    echo "$dir"
}

pg_as_owner() {
    if [[ $(id -u) -eq 0 ]]; then
        runuser -u postgres -- "$@"
    else
        "$@"
    fi
}

# A port nothing listens on (bash's /dev/tcp connects only where something does).
free_port() {
    local port
    for _ in $(seq 100); do
        port=$((20000 + RANDOM % 40000))
        if ! (exec 3<>"/dev/tcp/127.0.0.1/$port") 2>/dev/null; then
            echo "$port"
            return 0
        fi
    done
    return 1
}

# pg_cluster_start [server options...]: sets PG_CLUSTER_DIR and TORVEL_TEST_PG.
pg_cluster_start() {
    local bin port
    bin="$(pg_bin)"
    PG_CLUSTER_DIR="$(mktemp -d /tmp/torvel-pg.XXXXXX)"
    chmod 755 "$PG_CLUSTER_DIR"
    [[ $(id -u) -eq 0 ]] && chown postgres "$PG_CLUSTER_DIR"
    pg_as_owner "$bin/initdb" -D "$PG_CLUSTER_DIR/data" -U postgres -A trust -E UTF8 --locale=C.UTF-8 >/dev/null
    port="$(free_port)"
    pg_as_owner "$bin/pg_ctl" -D "$PG_CLUSTER_DIR/data" -l "$PG_CLUSTER_DIR/server.log" -w \
        -o "-c listen_addresses=127.0.0.1 -p $port -k $PG_CLUSTER_DIR -c max_connections=200 $*" start >/dev/null
    export TORVEL_TEST_PG="postgresql://postgres@127.0.0.1:$port/postgres"
    echo "PostgreSQL: $TORVEL_TEST_PG ($PG_CLUSTER_DIR)"
}

pg_cluster_stop() {
    [[ -n "${PG_CLUSTER_DIR:-}" && -d "$PG_CLUSTER_DIR" ]] || return 0
    pg_as_owner "$(pg_bin)/pg_ctl" -D "$PG_CLUSTER_DIR/data" -m immediate -w stop >/dev/null 2>&1 || true
    rm -rf "$PG_CLUSTER_DIR"
    PG_CLUSTER_DIR=
}
