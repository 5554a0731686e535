#!/usr/bin/env bash
# With no display the shell cannot be built: exit status 101 and a report on standard error, no files.
set -uo pipefail
binary=$1
home=$(mktemp -d)
trap 'rm -rf "$home"' EXIT
err=$(env -u DISPLAY -u WAYLAND_DISPLAY XDG_DATA_HOME="$home" "$binary" 2>&1 >/dev/null)
status=$?
[[ $status -eq 101 ]] || { echo "exit status $status, expected 101"; exit 1; }
[[ $err == *"error while running cindrel application: failed to initialize GTK"* ]] || { echo "stderr: $err"; exit 1; }
[[ -z $(ls -A "$home") ]] || { echo "files were written:"; ls -R "$home"; exit 1; }
echo "ok: $err"
