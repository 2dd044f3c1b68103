#!/usr/bin/env bash
# Starts or stops the X server (Xvfb) that a test run's GUI tests share.
#   xvfb-fixture.sh start STATEFILE [Xvfb options...]
#   xvfb-fixture.sh stop STATEFILE
# The server picks a free display number itself (-displayfd); STATEFILE gets
# three lines: the display (":N"), the server's pid and its watchdog's pid
# (which ends by itself once the server is gone).
#
# The server never outlives the test run: a watchdog stops it as soon as the
# process that ran "start" (ctest, or Q_XVFB_OWNER when set) is gone, so a run
# stopped at its first failure (which skips the cleanup test) or interrupted
# leaves no server behind. "start" also stops a server that an older state
# file still records.
set -euo pipefail
cmd=$1 state=$2
shift 2

# The start time of a process (field 22 of /proc/PID/stat), to tell it from a
# later process that got the same pid, into $startTime; empty when there is
# no such process. Only shell builtins: the watchdog asks twice a second for
# the whole test run.
started() {
  local s
  startTime=
  { read -r s <"/proc/$1/stat"; } 2>/dev/null || return 0
  s=${s##*) }
  set -- $s
  startTime=${20}
}

# True when PID is one of our Xvfb servers.
isXvfb() {
  [ -n "$1" ] && [ "$(cat "/proc/$1/comm" 2>/dev/null)" = Xvfb ] && [ -O "/proc/$1" ] &&
    ! grep -q '^[0-9]* (Xvfb) Z' "/proc/$1/stat" 2>/dev/null
}

# Stops the server a state file records (and waits for it to go).
stopRecorded() {
  [ -f "$state" ] || return 0
  local pid
  pid=$(sed -n 2p "$state")
  if isXvfb "$pid"; then
    kill "$pid" 2>/dev/null || true
    for _ in $(seq 50); do isXvfb "$pid" || break; sleep 0.1; done
    isXvfb "$pid" && kill -KILL "$pid" 2>/dev/null || true
  fi
  rm -f "$state"
}

case "$cmd" in
start)
  if ! command -v Xvfb >/dev/null; then echo "Xvfb is not installed" >&2; exit 1; fi
  stopRecorded
  owner=${Q_XVFB_OWNER:-$PPID}
  started "$owner"
  ownerStart=$startTime
  if [ -z "$ownerStart" ]; then echo "no process $owner to tie the server to" >&2; exit 1; fi
  fifo=$(mktemp -u)
  mkfifo -m 600 "$fifo"
  # -noreset: between two tests the server can be without clients, and a
  # server resetting then refuses the next test's first connection.
  # -extension GLX: no test draws with OpenGL; the GL driver's loading is
  # about half of a server's start.
  Xvfb -displayfd 3 -nolisten tcp -noreset -extension GLX -screen 0 1280x1024x24 "$@" 3>"$fifo" >/dev/null 2>&1 </dev/null &
  pid=$!
  read -r -t 20 num <"$fifo" || { rm -f "$fifo"; kill "$pid" 2>/dev/null; echo "Xvfb did not start" >&2; exit 1; }
  rm -f "$fifo"
  # The watchdog holds none of the caller's pipes, so the caller does not
  # wait for it. It starts no program while it waits (it runs as long as
  # the tests): it sleeps in a read with a time-out on a pipe of its own that
  # never gets data.
  pause=$(mktemp -u)
  mkfifo -m 600 "$pause"
  (
    trap '' INT HUP
    exec 4<>"$pause"
    rm -f "$pause"
    while started "$owner" && [ "$startTime" = "$ownerStart" ] && kill -0 "$pid" 2>/dev/null; do
      read -r -t 0.5 -u 4 || true
    done
    kill "$pid" 2>/dev/null || true
  ) </dev/null >/dev/null 2>&1 &
  watchdog=$!
  printf ':%s\n%s\n%s\n' "$num" "$pid" "$watchdog" >"$state"
  echo "Xvfb on :$num (pid $pid, ends with process $owner)"
  ;;
stop)
  stopRecorded
  ;;
*) echo "usage: $0 start|stop STATEFILE" >&2; exit 2 ;;
esac
