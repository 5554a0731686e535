#!/usr/bin/env bash
# Runs the real-application tests in a virtual X display with openbox as window manager.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
if [[ -z "${INSIDE_XVFB:-}" ]]; then
  export INSIDE_XVFB=1
  exec xvfb-run -a -s "-screen 0 1920x1080x24" "$0" "$@"
fi
openbox >/dev/null 2>&1 &
wm=$!
trap 'kill $wm 2>/dev/null || true' EXIT
for _ in $(seq 50); do
  xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q 'window id' && break
  sleep 0.1
done
node --test --test-concurrency=1 "${@:-$here/app.test.mjs}"
