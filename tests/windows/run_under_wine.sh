#!/usr/bin/env bash
# Runs a Windows program of the Windows build under wine, in a wine prefix
# of the build's own (the user's ~/.wine is never touched), with wine's
# own messages off.
#
#   run_under_wine.sh PREFIX --start              make the prefix, keep its server up
#   run_under_wine.sh PREFIX PROGRAM.exe [ARG...]  run a program
#   run_under_wine.sh PREFIX --stop               stop the prefix's server
#
# Where wine is missing or cannot start, it says why and exits 77, which
# the tests take as skipped; with CI=true (continuous integration) it
# exits 1 instead, so that a green run means the tests ran under wine.
set -uo pipefail
export WINEPREFIX=$1
shift
export WINEDEBUG=-all
# No prompts to fetch wine's .NET and HTML engines: console programs need
# neither.
export WINEDLLOVERRIDES="mscoree,mshtml="

# shellcheck source=skip_or_fail.sh
source "$(dirname "${BASH_SOURCE[0]}")/skip_or_fail.sh"

command -v wine >/dev/null || skip "wine is not installed (Debian: wine wine64)"

case ${1:-} in
  --start)
    mkdir -p "$WINEPREFIX"
    if ! wineboot --init >"$WINEPREFIX.start.log" 2>&1; then
      skip "wine cannot start: $(tail -n 3 "$WINEPREFIX.start.log")"
    fi
    # A server that stays up makes each later start take a tenth of a
    # second instead of two.
    wineserver --persistent
    touch "$WINEPREFIX/.ready"
    exit 0
    ;;
  --stop)
    wineserver --kill 2>/dev/null
    exit 0
    ;;
esac

[[ -f $WINEPREFIX/.ready ]] || skip "the wine prefix $WINEPREFIX was not made (wine could not start)"
exec wine "$@"
