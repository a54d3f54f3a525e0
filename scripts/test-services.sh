#!/usr/bin/env bash
# Starts (or stops) the outside services the test suite needs.
# Nothing is needed yet beyond the tests' own servers; printing tests will
# add cupsd with a PDF printer here.
set -euo pipefail
case "${1:-start}" in
  start|stop) ;;
  *) echo "usage: $0 start|stop" >&2; exit 2 ;;
esac
