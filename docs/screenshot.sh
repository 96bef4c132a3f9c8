#!/usr/bin/env bash
# Re-makes docs/main-window.png, the main window as the README shows it:
# runs the end-to-end clock test on the built program (scripts/setup.sh
# builds it) and keeps a picture of the window taken during that run.
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
build=${BUILD_DIR:-$root/build}
exec /usr/bin/python3 "$root/tests/e2e/test_clock.py" \
    --program "$build/src/quillbell" \
    --clockface "$build/tests/e2e/e2e_clockface" \
    --screenshot "$root/docs/main-window.png"
