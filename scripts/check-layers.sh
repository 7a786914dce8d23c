#!/usr/bin/env bash
# Fails when a file under src/ includes a header of a layer above its own.
# The layers, lowest first: platform, data, export, ui, app. The build's
# layer checks catch a use of an upper layer that links; this catches one
# that only includes (an inline function, a constant, a type).
# Usage: scripts/check-layers.sh
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root/src"
layers=(platform data export ui app)
status=0
for i in "${!layers[@]}"; do
  layer=${layers[$i]}
  above=("${layers[@]:$((i + 1))}")
  [ ${#above[@]} -eq 0 ] && continue
  pattern="^#include \"($(IFS='|'; echo "${above[*]}"))/"
  if grep -rnE "$pattern" "$layer"; then
    echo "  ^ $layer includes a layer above it" >&2
    status=1
  fi
done
[ $status -eq 0 ] && echo "every include follows the layers"
exit $status
