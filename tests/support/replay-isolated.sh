#!/usr/bin/env bash
# Runs a fuzz corpus replay and checks that it leaves no file behind: where
# user namespaces are available, in a private, empty /tmp (also its TMPDIR)
# that must be empty again when the replay ends; elsewhere the replay alone.
#   replay-isolated.sh REPLAY_PROGRAM CORPUS...
set -uo pipefail
# A build tree or corpus inside /tmp would vanish under the private /tmp.
under_tmp=
for a in "$@"; do
  case "$(realpath -m -- "$a")/" in /tmp/*) under_tmp=1 ;; esac
done
if [ -n "$under_tmp" ]; then
  echo "(the build tree lies in /tmp: leftover files are not checked)"
  exec "$@"
fi
if unshare -rm true 2>/dev/null; then
  exec unshare -rm bash -c '
    mount -t tmpfs -o mode=1777 none /tmp || exit 1
    export TMPDIR=/tmp
    "$@" || exit $?
    left=$(find /tmp -mindepth 1 -maxdepth 2 | head -20)
    if [ -n "$left" ]; then
      echo "the replay left behind:"; echo "$left"; exit 1
    fi' replay "$@"
fi
echo "(no private /tmp here: leftover files are not checked)"
exec "$@"
