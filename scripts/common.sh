# Shared by run.sh and test.sh: install what is missing, configure and build.
# shellcheck shell=bash

TORVEL_ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"

ensure_packages() {
    local missing=() pkg
    while read -r pkg; do
        [[ -z "$pkg" || "$pkg" == \#* ]] && continue
        if ! dpkg-query -W -f='${Status}' "$pkg" 2>/dev/null | grep -q 'install ok installed'; then
            missing+=("$pkg")
        fi
    done < "$TORVEL_ROOT/scripts/packages.txt"
    if ((${#missing[@]})); then
        echo "Installing: ${missing[*]}"
        local sudo=()
        [[ $(id -u) -ne 0 ]] && sudo=(sudo)
        "${sudo[@]}" env DEBIAN_FRONTEND=noninteractive apt-get update -qq
        "${sudo[@]}" env DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends "${missing[@]}" </dev/null
    fi
}

# build DIR [cmake options...]
build() {
    local dir="$1"
    shift
    cmake -S "$TORVEL_ROOT" -B "$TORVEL_ROOT/$dir" -G Ninja -DTORVEL_WERROR=ON "$@" >/dev/null
    cmake --build "$TORVEL_ROOT/$dir" -j2
}
