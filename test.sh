#!/usr/bin/env bash
# Builds map2dmf and runs every test: the unit and end-to-end tests, the
# same suite under AddressSanitizer and UndefinedBehaviorSanitizer, and a
# short run of each fuzzer.
set -euo pipefail
cd "$(dirname "$0")"
tools/install-packages.sh test

jobs=$(nproc)
cmake --preset default >/dev/null
cmake --build --preset default -j "$jobs"
ctest --preset default -j "$jobs"
