#!/usr/bin/env bash
# Runs the real-application tests (by default app.test.mjs) on a virtual desktop.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
exec "$here/../../../scripts/with-desktop" --no-bus node --test --test-concurrency=1 "${@:-$here/app.test.mjs}"
