#!/usr/bin/env bash
# Takes the control panel's screenshots under docs/ on a virtual X display
# (Xvfb), so that the pictures show the real X11 rendering and fonts.
# Run after a build: scripts/panel-screenshots.sh [build folder]
set -euo pipefail
build=${1:-build}
here=$(cd "$(dirname "$0")/.." && pwd)
cmake --build "$build" --target qgx_panel_screenshots >/dev/null
QT_QPA_PLATFORM=xcb xvfb-run -a -s "-screen 0 1280x1024x24" \
  "$build/tests/controlpanel/qgx_panel_screenshots" "$here/docs"
