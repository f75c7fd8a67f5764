#!/usr/bin/env bash
# Installs what is missing, builds, and runs the program's main job: for now the
# indicators of the example curve. Arguments, if any, go to torvel-cli instead.
set -euo pipefail
source "$(dirname "$0")/scripts/common.sh"
cd "$TORVEL_ROOT"

ensure_packages
build build -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cli="$TORVEL_ROOT/build/tools/torvel-cli/torvel-cli"
if (($#)); then
    exec "$cli" "$@"
fi
echo "Показатели примерной кривой (examples/worked-curve.txt):"
exec "$cli" indicators --text examples/worked-curve.txt
