#!/usr/bin/env bash
# Builds the Debian package of the tool: installs what is missing, builds the tool into build/
# (or $BUILD_DIR) and makes build/vimoduxverktyg_<version>_amd64.deb with CPack. Install it, as
# root, with
#   apt-get install ./build/vimoduxverktyg_*.deb
set -euo pipefail
cd "$(dirname "$0")/.."
BUILD_DIR=${BUILD_DIR:-build}
bash scripts/install-deps.sh
bash scripts/build.sh VimoDuxVerktyg
cd "$BUILD_DIR"
cpack -G DEB >/dev/null
ls -1 "$PWD"/vimoduxverktyg_*_amd64.deb
