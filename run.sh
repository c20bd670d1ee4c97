#!/usr/bin/env bash
# Builds map2dmf and starts it in samples/, so that pressing Enter at the
# directory prompt shows the sample maps.
set -euo pipefail
cd "$(dirname "$0")"
tools/install-packages.sh build
cmake --preset default
cmake --build --preset default
cd samples
exec ../build/default/src/app/map2dmf "$@"
