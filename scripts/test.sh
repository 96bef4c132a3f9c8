#!/usr/bin/env bash
# Sets Quillbell up on this machine and runs every test: unit, widget
# (offscreen) and end-to-end (the real program under Xvfb).
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
bash "$root/scripts/setup.sh"
cd "$root/build"
ctest --output-on-failure --timeout 600
