#!/usr/bin/env bash
# Installs what is missing, builds, and starts the program.
#   ./run.sh            the window on the program folder (without a display: the example curve's indicators)
#   ./run.sh --demo     the window with the simulated analyser on port 1 (without a display: a short study)
#   ./run.sh ARGS...    torvel-cli with these arguments
set -euo pipefail
source "$(dirname "$0")/scripts/common.sh"
cd "$TORVEL_ROOT"

ensure_packages
build build -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cli="$TORVEL_ROOT/build/tools/torvel-cli/torvel-cli"
sim="$TORVEL_ROOT/build/tools/torvel-sim/torvel-sim"

gui="$TORVEL_ROOT/build/app/torvel"
has_display() { [[ -n "${DISPLAY:-}" || -n "${WAYLAND_DISPLAY:-}" ]]; }

if [[ "${1:-}" == "--demo" ]]; then
    demo="$(mktemp -d)"
    trap 'kill "$sim_pid" 2>/dev/null || true; wait "$sim_pid" 2>/dev/null || true; rm -rf "$demo"' EXIT
    "$sim" --pty "$demo/analyser1" --log "$demo/frames.log" --start-delay 3 --curve worked >/dev/null &
    sim_pid=$!
    for _ in $(seq 50); do [[ -e "$demo/analyser1" ]] && break; sleep 0.1; done
    "$cli" patient add --home "$demo" --surname Демонстрационный --name Пациент --born 1970-05-01 --sex m >/dev/null
    echo "Симулятор анализатора на $demo/analyser1 (порт 1 указывает на него)."
    if has_display; then
        TORVEL_PORT_1="$demo/analyser1" "$gui" --home "$demo"
    else
        echo "Экрана нет: исследование 2 минуты без окна."
        "$cli" study --home "$demo" --device "$demo/analyser1" --patient 1 --minutes 2
    fi
    exit 0
fi
if (($#)); then
    exec "$cli" "$@"
fi
if has_display; then
    exec "$gui"
fi
echo "Экрана нет (DISPLAY не задан): окно программы не открыть. Показатели примерной кривой:"
exec "$cli" indicators --text examples/worked-curve.txt
