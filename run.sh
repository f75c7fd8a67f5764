#!/usr/bin/env bash
# Installs what is missing, builds, and starts the program.
#   ./run.sh            the window on the program folder (without a display: the example curve's indicators)
#   ./run.sh --demo     the window with simulated analysers on ports 1 and 2 (without a display: a short study)
#   ./run.sh --demo --analysers N   N simulated analysers (1..8) named in the demo folder's settings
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

# Our own small LIS for the demo: listens for HL7 on a free local port and prints what it
# receives; the demo folder's settings send finished studies to it.
demo_lis() {
    local port
    port="$(python3 -c 'import socket; s = socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])')"
    printf '[LIS]\nEnabled=1\nProtocol=HL7\nHost=127.0.0.1\nPort=%s\n' "$port" >>"$demo/Torvel_Conf.ini"
    "$cli" lis listen --home "$demo" --hl7 "127.0.0.1:$port" &
    sim_pids="$sim_pids $!"
}

# ./run.sh --demo --analysers N: N simulators, analyser K on port K (TORVEL_PORT_K), kinds 1, 2, 1, 2...
demo_analysers() {
    local count="$1" k
    if ! [[ "$count" =~ ^[1-8]$ ]]; then
        echo "--analysers: число анализаторов от 1 до 8" >&2
        exit 2
    fi
    {
        printf '[Analysers]\nCount=%s\n' "$count"
        for ((k = 1; k <= count; k++)); do printf 'Kind_%s=%s\n' "$k" $((k % 2 == 1 ? 1 : 2)); done
        printf '[Com_Port]\n'
        for ((k = 1; k <= count; k++)); do printf 'Number_Port_%s=%s\n' "$k" "$k"; done
    } >"$demo/Torvel_Conf.ini"
    demo_lis
    for ((k = 1; k <= count; k++)); do
        "$sim" --pty "$demo/analyser$k" --log "$demo/frames$k.log" --start-delay 3 \
            --curve "$( ((k % 2)) && echo worked || echo noisy)" >/dev/null &
        sim_pids="$sim_pids $!"
        export "TORVEL_PORT_$k=$demo/analyser$k"
    done
    for _ in $(seq 50); do
        local ready=1
        for ((k = 1; k <= count; k++)); do [[ -e "$demo/analyser$k" ]] || ready=0; done
        ((ready)) && break
        sleep 0.1
    done
    "$cli" patient add --home "$demo" --surname Демонстрационный --name Пациент --born 1970-05-01 --sex m >/dev/null
    echo "Симуляторы анализаторов 1..$count: $demo/analyser1..$count (анализатор K на порту K)."
    if has_display; then
        "$gui" --home "$demo"
        return
    fi
    echo "Экрана нет: исследования 2 минуты на всех анализаторах сразу, без окна."
    local pids=()
    for ((k = 1; k <= count; k++)); do
        "$cli" study --home "$demo" --analyser "$k" --patient 1 --minutes 2 >"$demo/study$k.log" 2>&1 &
        pids+=("$!")
    done
    for ((k = 1; k <= count; k++)); do
        local code=0
        wait "${pids[$((k - 1))]}" || code=$?
        echo "Анализатор $k (код завершения $code): $(grep -E '^Исследование [0-9]+, точек' "$demo/study$k.log" ||
            tail -n 1 "$demo/study$k.log")"
    done
}

if [[ "${1:-}" == "--demo" ]]; then
    demo="$(mktemp -d)"
    sim_pids=""
    trap 'kill $sim_pids 2>/dev/null || true; wait $sim_pids 2>/dev/null || true; rm -rf "$demo"' EXIT
    if [[ "${2:-}" == "--analysers" ]]; then
        demo_analysers "${3:-}"
        exit 0
    fi
    "$sim" --pty "$demo/analyser1" --log "$demo/frames.log" --start-delay 3 --curve worked >/dev/null &
    sim_pids="$!"
    # A second analyser for the two-analyser mode ("2 Аппарата" on the "Управление" page).
    "$sim" --pty "$demo/analyser2" --log "$demo/frames2.log" --start-delay 3 --curve noisy >/dev/null &
    sim_pids="$sim_pids $!"
    for _ in $(seq 50); do [[ -e "$demo/analyser1" && -e "$demo/analyser2" ]] && break; sleep 0.1; done
    "$cli" patient add --home "$demo" --surname Демонстрационный --name Пациент --born 1970-05-01 --sex m >/dev/null
    echo "Симуляторы анализаторов: $demo/analyser1 (порт 1) и $demo/analyser2 (порт анализатора 2)."
    demo_lis
    if has_display; then
        # Analyser 2's port number is 3 in a new settings file and 2 in most old ones: both lead to it.
        TORVEL_PORT_1="$demo/analyser1" TORVEL_PORT_2="$demo/analyser2" TORVEL_PORT_3="$demo/analyser2" \
            "$gui" --home "$demo"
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
