#!/bin/bash
# Runs a command on an X server of its own, which picks a free display
# number itself (-displayfd): tests started together never race for one, as
# xvfb-run -a does.
#   on_own_xvfb.sh WIDTHxHEIGHTxDEPTH COMMAND [ARGUMENT...]
set -euo pipefail
screen=$1
shift
dir=$(mktemp -d)
server=
trap '[ -z "$server" ] || kill "$server" 2>/dev/null; rm -rf "$dir"' EXIT
mkfifo "$dir/display"
Xvfb -displayfd 3 -screen 0 "$screen" -nolisten tcp -noreset 3>"$dir/display" 2>"$dir/xvfb.log" &
server=$!
# The number comes with its newline once the server takes connections; the
# pipe ends without it if the server ends first.
number=
read -r -t 10 number <"$dir/display" || true
if [ -z "$number" ]; then
  cat "$dir/xvfb.log" >&2
  echo "Xvfb ended, or chose no display within 10 s" >&2
  exit 1
fi
DISPLAY=:$number "$@"
