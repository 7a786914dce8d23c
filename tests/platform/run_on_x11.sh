#!/usr/bin/env bash
# Runs a test program on the X11 platform, on a virtual display of its own:
# some faults only show with a real X11 clipboard. Usage: run_on_x11.sh PROGRAM [ARGS...]
set -euo pipefail
if ! command -v xvfb-run >/dev/null 2>&1; then
  echo "xvfb-run is not installed (package xvfb): skipped"
  exit 77
fi
export XDG_RUNTIME_DIR="${TMPDIR:-/tmp}/zf-x11-runtime-$$"
mkdir -p -m 700 "$XDG_RUNTIME_DIR"
trap 'rm -rf "$XDG_RUNTIME_DIR"' EXIT
unset WAYLAND_DISPLAY QT_QPA_PLATFORM
# The program's own -platform argument wins over any setting it makes itself.
xvfb-run -a -s "-screen 0 1024x768x24 -nolisten tcp" "$@" -platform xcb
