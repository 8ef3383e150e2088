#!/usr/bin/env bash
# Installs what is missing, builds, and starts the tool. Arguments go to the tool.
# Without a display the tool is started under xvfb-run (a virtual display), so it never hangs
# waiting for one; set DISPLAY or WAYLAND_DISPLAY to see the window.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh
# Only the tool: the restart program and the pictures it carries are built as its parts; tests
# and benchmarks are left to scripts/test.sh.
bash scripts/build.sh VimoDuxVerktyg
exe=${BUILD_DIR:-build}/shell/VimoDuxVerktyg
if [[ -z "${DISPLAY:-}" && -z "${WAYLAND_DISPLAY:-}" ]]; then
  echo "No display found (DISPLAY is unset): starting under xvfb-run, a virtual display." >&2
  echo "To see the window, run this from a desktop session or with DISPLAY pointing at an X server." >&2
  exec xvfb-run -a "$exe" "$@"
fi
exec "$exe" "$@"
