#!/usr/bin/env bash
# Installs what is missing, builds, and runs the program's main job.
#   ./run.sh            the indicators of the example curve
#   ./run.sh --demo     a short study against the simulated analyser on a pseudo-terminal
#   ./run.sh ARGS...    torvel-cli with these arguments
set -euo pipefail
source "$(dirname "$0")/scripts/common.sh"
cd "$TORVEL_ROOT"

ensure_packages
build build -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cli="$TORVEL_ROOT/build/tools/torvel-cli/torvel-cli"
sim="$TORVEL_ROOT/build/tools/torvel-sim/torvel-sim"

if [[ "${1:-}" == "--demo" ]]; then
    demo="$(mktemp -d)"
    trap 'kill "$sim_pid" 2>/dev/null || true; wait "$sim_pid" 2>/dev/null || true; rm -rf "$demo"' EXIT
    "$sim" --pty "$demo/analyser1" --log "$demo/frames.log" --start-delay 3 --curve worked >/dev/null &
    sim_pid=$!
    for _ in $(seq 50); do [[ -e "$demo/analyser1" ]] && break; sleep 0.1; done
    "$cli" patient add --home "$demo" --surname Демонстрационный --name Пациент --born 1970-05-01 --sex m >/dev/null
    echo "Симулятор анализатора на $demo/analyser1; исследование 2 минуты:"
    "$cli" study --home "$demo" --device "$demo/analyser1" --patient 1 --minutes 2
    exit 0
fi
if (($#)); then
    exec "$cli" "$@"
fi
echo "Показатели примерной кривой (examples/worked-curve.txt):"
exec "$cli" indicators --text examples/worked-curve.txt
