#!/usr/bin/env bash
# Builds the application (Release) and starts it, passing every argument through:
#   ./run.sh                                  the window (needs a display)
#   ./run.sh --headless -g GROUP -c HOST:PORT  without a display
set -euo pipefail
cd "$(dirname "$0")"

./scripts/install-deps
./scripts/check-commands run.sh build run

BUILD="${QUORVANE_BUILD_DIR:-build}"
cmake -S . -B "$BUILD" -G Ninja -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build "$BUILD" --parallel "$(nproc)" --target QuorvanePlugin_Standalone

exec "$BUILD/QuorvanePlugin_artefacts/Release/Standalone/Quorvane" "$@"
