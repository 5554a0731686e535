#!/usr/bin/env bash
# Runs the real-application tests (by default app.test.mjs) on a virtual desktop. The WebSocket global
# is for the remote-inspector client of page_process.test.mjs.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
exec "$here/../../../scripts/with-desktop" --no-bus node --experimental-websocket --test --test-concurrency=1 "${@:-$here/app.test.mjs}"
