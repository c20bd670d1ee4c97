#!/usr/bin/env bash
# map2dmf.exe under wine on a terminal, driven through tmux as a person
# would, against the Linux map2dmf driven the same way:
#   session    the folder typed as a Windows path, moves in the picker to a
#              map, its summary, every tile's status line, then STOP: the
#              same screens of text, status lines, exit status and files;
#   interrupt  Ctrl-C while a tile is drawn ends the run with 130 and
#              "interrupted", the files written so far kept and the
#              terminal's settings as they were;
#   small      a window smaller than 80x43 is told so, and Enter goes on.
#
#   interactive_session.sh CHECK WINE_PREFIX MAP2DMF.exe LINUX_BUILD SOURCE_DIR
set -euo pipefail
check=$1
wine_prefix=$2
map2dmf_exe=$3
linux_build=$4
source_dir=$5

here=$(cd "$(dirname "$0")" && pwd)
linux_map2dmf=$linux_build/src/app/map2dmf

# shellcheck source=skip_or_fail.sh
source "$here/skip_or_fail.sh"
command -v tmux >/dev/null || skip "tmux is not installed (Debian: tmux)"
[[ -x $linux_map2dmf ]] || { echo "no Linux map2dmf at '$linux_build' (build the default preset first)" >&2; exit 1; }
[[ -f $wine_prefix/.ready ]] || skip "the wine prefix $wine_prefix was not made (wine could not start)"

work=$(mktemp -d)
sockets=()
cleanup() {
  for socket in "${sockets[@]}"; do tmux -L "$socket" kill-server 2>/dev/null || true; done
  rm -rf "$work"
}
trap cleanup EXIT

# --- tmux --------------------------------------------------------------------

# start SOCKET COLUMNS ROWS DIR COMMAND...: the command in a window of its
# own, in DIR; after it, whether it left the terminal's settings as it
# found them (TERMINAL=same) and its exit status (EXIT=n).
start() {
  local socket=$1 columns=$2 rows=$3 dir=$4
  shift 4
  sockets+=("$socket")
  tmux -L "$socket" -f /dev/null new-session -d -s s -x "$columns" -y "$rows" -c "$dir" \
    "settings=\$(stty -g); $(printf '%q ' "$@"); status=\$?;
     [ \"\$(stty -g)\" = \"\$settings\" ] && echo TERMINAL=same || echo TERMINAL=changed;
     echo EXIT=\$status; sleep 600"
}
screen() { tmux -L "$1" capture-pane -p -t s | sed 's/ *$//'; }
keys() {
  local socket=$1
  shift
  tmux -L "$socket" send-keys -t s "$@"
}
typed() { tmux -L "$1" send-keys -t s -l "$2"; }

# await SOCKET PATTERN [SECONDS]: the screen once it shows the pattern (an
# extended regular expression) and has stopped changing.
await() {
  local socket=$1 pattern=$2 end=$((SECONDS + ${3:-120})) last="" now
  while ((SECONDS < end)); do
    now=$(screen "$socket")
    if grep -qE -- "$pattern" <<<"$now" && [[ $now == "$last" ]]; then
      printf '%s\n' "$now"
      return 0
    fi
    last=$now
    sleep 0.4
  done
  echo "timed out waiting for /$pattern/ on $socket; the screen:" >&2
  screen "$socket" >&2
  return 1
}

failures=0
mismatch() {
  echo "MISMATCH: $*" >&2
  failures=$((failures + 1))
}

# A folder of the sample maps, for one run to write its files in.
samples_in() {
  mkdir -p "$1"
  cp "$source_dir"/samples/*.map "$1"/
}

windows_path() { printf 'Z:%s' "${1//\//\\}"; }

# --- the session ---------------------------------------------------------------

# drive SOCKET PATH RECORD: types PATH at the prompt, moves to the fourth
# map (Down, Right, Up, Right, Right), converts it tile by tile and ends
# with STOP, writing to RECORD what each step showed.
drive() {
  local socket=$1 path=$2 record=$3 shown status previous=""
  await "$socket" 'default is current directory' >/dev/null
  typed "$socket" "$path"
  keys "$socket" Enter
  shown=$(await "$socket" 'USE ARROW KEYS')
  { echo "--- picker"; printf '%s\n' "$shown"; } >>"$record"
  keys "$socket" Down Right Up Right Right Enter
  shown=$(await "$socket" 'Hit any key to continue')
  { echo "--- summary"; printf '%s\n' "$shown"; } >>"$record"
  keys "$socket" Space
  for ((tile = 0; tile < 100; ++tile)); do
    shown=$(await "$socket" 'File:|USE ARROW KEYS')
    grep -q 'USE ARROW KEYS' <<<"$shown" && break
    status=$(grep 'File:' <<<"$shown")
    if [[ $status == "$previous" ]]; then
      sleep 0.4
      continue
    fi
    previous=$status
    echo "--- tile: $status" >>"$record"
    keys "$socket" Space
  done
  { echo "--- picker again"; printf '%s\n' "$shown"; } >>"$record"
  # Up twice reaches the first map from anywhere; Down twice then STOP.
  keys "$socket" Up Up Down Down Enter
  shown=$(await "$socket" 'EXIT=')
  echo "--- $(grep -o 'EXIT=[0-9]*' <<<"$shown")" >>"$record"
}

check_session() {
  samples_in "$work/linux"
  samples_in "$work/windows"
  start linux$$ 100 50 "$work/linux" env TERM=xterm-256color "$linux_map2dmf"
  start windows$$ 100 50 "$work/windows" "$here/run_under_wine.sh" "$wine_prefix" "$map2dmf_exe"
  drive linux$$ "$work/linux" "$work/linux.record"
  drive windows$$ "$(windows_path "$work/windows")" "$work/windows.record"
  grep -q -- '--- tile: File:' "$work/linux.record" || mismatch "the Linux session showed no tile"
  diff "$work/linux.record" "$work/windows.record" >&2 || mismatch "the sessions showed different screens"
  "$source_dir/tests/packaging/same_outputs.sh" "$work/linux" "$work/windows" || mismatch "the files differ"
}

# --- Ctrl-C ------------------------------------------------------------------

check_interrupt() {
  samples_in "$work/windows"
  start windows$$ 100 50 "$work/windows" "$here/run_under_wine.sh" "$wine_prefix" "$map2dmf_exe"
  await windows$$ 'default is current directory' >/dev/null
  typed windows$$ "$(windows_path "$work/windows")"
  keys windows$$ Enter
  await windows$$ 'USE ARROW KEYS' >/dev/null
  keys windows$$ Enter
  await windows$$ 'Hit any key to continue' >/dev/null
  keys windows$$ Space
  await windows$$ 'File:' >/dev/null
  keys windows$$ Space
  sleep 0.2
  keys windows$$ C-c
  local shown
  shown=$(await windows$$ 'EXIT=' 30)
  grep -q 'EXIT=130' <<<"$shown" || mismatch "Ctrl-C did not end the run with 130: $(grep EXIT= <<<"$shown")"
  grep -q 'map2dmf: interrupted' <<<"$shown" || mismatch "Ctrl-C was not told as an interruption"
  [[ -s $work/windows/BAY.LOG && -s $work/windows/BAYAA.DMF ]] || mismatch "the files written before Ctrl-C are gone"
  grep -q 'TERMINAL=same' <<<"$shown" || mismatch "the terminal's settings were not put back"
}

# --- a small window ------------------------------------------------------------

check_small() {
  start windows$$ 80 30 "$work" "$here/run_under_wine.sh" "$wine_prefix" "$map2dmf_exe"
  await windows$$ 'needs a window of at least 80x43 \(columns x rows\); this one is 80x30' 60 >/dev/null ||
    mismatch "a window of 80x30 was not told"
  # wine's console keeps the size it started with when the terminal's
  # window grows, so the run is sent on with Enter.
  keys windows$$ Enter
  await windows$$ 'default is current directory' 60 >/dev/null || mismatch "Enter did not go on into the run"
  keys windows$$ C-c
  await windows$$ 'EXIT=130' 30 >/dev/null || mismatch "Ctrl-C at the prompt did not end the run with 130"
}

case $check in
  session) check_session ;;
  interrupt) check_interrupt ;;
  small) check_small ;;
  *)
    echo "unknown check '$check'" >&2
    exit 2
    ;;
esac
((failures == 0))
