#!/usr/bin/env bash
# Sets Quillbell up on this machine and starts the clock.
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
bash "$root/scripts/setup.sh"
exec "$root/build/src/quillbell"
