#!/usr/bin/env bash
# Builds the interactive program map2dmf (that target alone: the tests, the
# other programs and the benchmark wait for ./test.sh) and starts it in
# samples/, so that pressing Enter at the directory prompt shows the
# sample maps.
set -euo pipefail
cd "$(dirname "$0")"
tools/install-packages.sh build
cmake --preset default
cmake --build --preset default --target map2dmf
cd samples
exec ../build/default/src/app/map2dmf "$@"
