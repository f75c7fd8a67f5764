#!/usr/bin/env bash
# Runs the back-end benchmarks (SQLite file and PostgreSQL server side by side)
# against a throw-away local cluster with the server's default durability;
# extra arguments go to the benchmark (e.g. --benchmark_filter=Merge).
set -euo pipefail
source "$(dirname "$0")/common.sh"
source "$(dirname "$0")/pg_cluster.sh"
cd "$TORVEL_ROOT"

ensure_packages
build build -DCMAKE_BUILD_TYPE=RelWithDebInfo
trap pg_cluster_stop EXIT
pg_cluster_start
build/bench/bench_backends "$@"
