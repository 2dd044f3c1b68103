#!/usr/bin/env bash
# Checks that the Xvfb fixture leaves no server behind: a test run stopped at
# its first failure (ctest --stop-on-failure skips the cleanup test), a run
# killed outright, and a stale state file of an earlier run.
#   xvfb-fixture-check.sh FIXTURE_SCRIPT
set -uo pipefail
fixture=$1
command -v Xvfb >/dev/null || { echo "Xvfb is not installed"; exit 0; }
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failures=0

# A running Xvfb (a zombie waiting for its parent counts as gone).
isXvfb() {
  [ -n "$1" ] && [ "$(cat "/proc/$1/comm" 2>/dev/null)" = Xvfb ] &&
    ! grep -q '^[0-9]* (Xvfb) Z' "/proc/$1/stat" 2>/dev/null
}
# Waits up to 5 s for the server PID to be gone.
gone() {
  for _ in $(seq 50); do isXvfb "$1" || return 0; sleep 0.1; done
  return 1
}
check() {  # NAME PID
  if [ -z "$2" ]; then
    echo "FAIL $1: the server's pid was not recorded"; failures=$((failures + 1))
  elif gone "$2"; then
    echo "ok   $1: server $2 stopped"
  else
    echo "FAIL $1: server $2 still running"; failures=$((failures + 1)); kill "$2"
  fi
}

# A test run of its own: the fixture, a GUI test that records the server's
# pid and then fails (or sleeps), and one more GUI test after it.
state=$work/state
cat >"$work/CTestTestfile.cmake" <<EOF
add_test(xvfb_start "$fixture" start "$state")
set_tests_properties(xvfb_start PROPERTIES FIXTURES_SETUP xvfb)
add_test(xvfb_stop "$fixture" stop "$state")
set_tests_properties(xvfb_stop PROPERTIES FIXTURES_CLEANUP xvfb)
add_test(gui_fails sh -c "sed -n 2p '$state' > '$work/pid'; echo \$\$ > '$work/testpid'; test -z \"\$SLEEP\" || exec sleep 60; exit 1")
set_tests_properties(gui_fails PROPERTIES FIXTURES_REQUIRED xvfb)
add_test(gui_after true)
set_tests_properties(gui_after PROPERTIES FIXTURES_REQUIRED xvfb DEPENDS gui_fails)
EOF

# 1. Stopped at the first failure.
(cd "$work" && ctest --stop-on-failure >"$work/log1" 2>&1)
check "ctest --stop-on-failure" "$(cat "$work/pid" 2>/dev/null)"
rm -f "$work/pid"

# 2. The test run killed while a GUI test runs.
(cd "$work" && SLEEP=1 exec ctest >"$work/log2" 2>&1) &
run=$!
for _ in $(seq 100); do [ -s "$work/pid" ] && break; sleep 0.1; done
kill -KILL "$run"
wait "$run" 2>/dev/null
check "ctest killed" "$(cat "$work/pid" 2>/dev/null)"
kill "$(cat "$work/testpid")" 2>/dev/null  # the sleeping test, now an orphan
rm -f "$work/pid"

# 3. A state file left by a run whose watchdog did not get to stop its server
# (a server started by hand here): the next start stops it.
Xvfb -displayfd 3 -nolisten tcp 3>"$work/display" >/dev/null 2>&1 </dev/null &
stale=$!
for _ in $(seq 100); do [ -s "$work/display" ] && break; sleep 0.1; done
printf ':%s\n%s\n' "$(cat "$work/display")" "$stale" >"$state"
Q_XVFB_OWNER=$$ "$fixture" start "$state" >/dev/null
check "stale state file" "$stale"
fresh=$(sed -n 2p "$state")
"$fixture" stop "$state"
check "stop" "$fresh"

[ "$failures" -eq 0 ] && echo "no test X server left" || exit 1
