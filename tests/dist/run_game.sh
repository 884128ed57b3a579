# Helpers for the install and package tests; sourced, not run.
#
# start_game NAME PROGRAM [VAR=VALUE ...]: starts PROGRAM with SDL's dummy video and audio
# drivers and a clean environment plus the given variables; its stderr goes to $work/NAME.err.
# stop_game NAME: checks it still runs, stops it with SIGTERM and returns its exit status.
declare -A game_pid

start_game() {
  local name="$1" program="$2"
  shift 2
  env -i PATH=/usr/bin:/bin SDL_VIDEODRIVER=dummy SDL_AUDIODRIVER=dummy "$@" \
    "$program" </dev/null >"$work/$name.out" 2>"$work/$name.err" &
  game_pid[$name]=$!
}

stop_game() {
  local name="$1" pid="${game_pid[$1]}" status=0
  if ! kill -0 "$pid" 2>/dev/null; then
    wait "$pid" || status=$?
    echo "FAIL $name: the game ended by itself (status $status): $(cat "$work/$name.err")" >&2
    return 99
  fi
  kill -TERM "$pid"
  wait "$pid" || status=$?
  return "$status"
}

# wait_for SECONDS COMMAND...: polls until COMMAND succeeds; false when the time runs out.
wait_for() {
  local tenths=$(($1 * 10))
  shift
  while ! "$@"; do
    tenths=$((tenths - 1))
    [ "$tenths" -gt 0 ] || return 1
    sleep 0.1
  done
}

fail() {
  echo "FAIL $*" >&2
  failures=$((failures + 1))
}

# expect_clean_stop NAME: the game ran until the signal, then exited 0 without a "cannot open".
expect_clean_stop() {
  local status=0
  stop_game "$1" || status=$?
  [ "$status" -eq 0 ] || fail "$1: exit status $status, expected 0"
  if grep -q "cannot open\|no tazzle2.pak" "$work/$1.err"; then fail "$1: $(cat "$work/$1.err")"; fi
}
