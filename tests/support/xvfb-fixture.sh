#!/usr/bin/env bash
# Starts or stops the X server (Xvfb) that a test run's GUI tests share.
#   xvfb-fixture.sh start STATEFILE [Xvfb options...]
#   xvfb-fixture.sh stop STATEFILE
# The server picks a free display number itself (-displayfd); STATEFILE gets
# two lines: the display (":N") and the server's pid.
set -euo pipefail
cmd=$1 state=$2
shift 2
case "$cmd" in
start)
  if ! command -v Xvfb >/dev/null; then echo "Xvfb is not installed" >&2; exit 1; fi
  rm -f "$state"
  fifo=$(mktemp -u)
  mkfifo -m 600 "$fifo"
  Xvfb -displayfd 3 -nolisten tcp -screen 0 1280x1024x24 "$@" 3>"$fifo" >/dev/null 2>&1 &
  pid=$!
  read -r -t 20 num <"$fifo" || { rm -f "$fifo"; kill "$pid" 2>/dev/null; echo "Xvfb did not start" >&2; exit 1; }
  rm -f "$fifo"
  printf ':%s\n%s\n' "$num" "$pid" >"$state"
  echo "Xvfb on :$num (pid $pid)"
  ;;
stop)
  if [ -f "$state" ]; then
    pid=$(sed -n 2p "$state")
    [ -n "$pid" ] && kill "$pid" 2>/dev/null || true
    rm -f "$state"
  fi
  ;;
*) echo "usage: $0 start|stop STATEFILE" >&2; exit 2 ;;
esac
