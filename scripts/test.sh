#!/usr/bin/env bash
# Sets Quillbell up on this machine and runs every test: unit, widget
# (offscreen) and end-to-end (the real program under Xvfb).
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
bash "$root/scripts/setup.sh"
cd "$root/build"
# Side by side, a job a core (CTEST_PARALLEL_LEVEL chooses otherwise): the
# desktops that take more say so (tests/e2e/CMakeLists.txt).
ctest --output-on-failure --timeout 600 -j"${CTEST_PARALLEL_LEVEL:-$(nproc)}"
