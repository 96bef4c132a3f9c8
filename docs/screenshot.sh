#!/usr/bin/env bash
# Re-makes the pictures in docs/: the main window as the README shows it,
# the options window, the strip clock and the about box. Runs end-to-end
# tests on the built program (scripts/setup.sh builds it), each keeping a
# picture of its window taken during that run.
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
build=${BUILD_DIR:-$root/build}
tools=(--program "$build/src/quillbell" --clockface "$build/tests/e2e/e2e_clockface")
e2e=$root/tests/e2e
/usr/bin/python3 "$e2e/test_clock.py" "${tools[@]}" --screenshot "$root/docs/main-window.png"
/usr/bin/python3 "$e2e/test_options.py" media "${tools[@]}" --screenshot "$root/docs/options-window.png"
/usr/bin/python3 "$e2e/test_side_windows.py" strip "${tools[@]}" --screenshot "$root/docs/strip-clock.png"
/usr/bin/python3 "$e2e/test_side_windows.py" about "${tools[@]}" --screenshot "$root/docs/about-box.png"
