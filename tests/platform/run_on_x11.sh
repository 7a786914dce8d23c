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
# libxkbcommon-x11 copies a keymap name with strndup from a buffer that has
# no terminating NUL, which AddressSanitizer's strict string checks take for
# an overflow; the copy reads only the bytes it is given.
# The X11 platform reaches system libraries that leak at exit; they have no
# frame pointers, so only a full unwind of each allocation's stack shows the
# function a leak suppression names.
if [ -n "${ASAN_OPTIONS:-}" ]; then
  export ASAN_OPTIONS="$ASAN_OPTIONS:strict_string_checks=0:fast_unwind_on_malloc=0"
fi
# The program's own -platform argument wins over any setting it makes itself.
xvfb-run -a -s "-screen 0 1024x768x24 -nolisten tcp" "$@" -platform xcb
