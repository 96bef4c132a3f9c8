#!/usr/bin/env bash
# Sets Quillbell up on this machine and runs every test: unit, widget
# (offscreen) and end-to-end (the real program under Xvfb).
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
bash "$root/scripts/setup.sh"
cd "$root/build"
# Side by side, two jobs a core (CTEST_PARALLEL_LEVEL chooses otherwise): an
# end-to-end test mostly waits for its alarm's second and takes a third of a
# core on the whole; the desktops that take more say so (tests/e2e/CMakeLists.txt).
ctest --output-on-failure --timeout 600 -j"${CTEST_PARALLEL_LEVEL:-$(($(nproc) * 2))}"
