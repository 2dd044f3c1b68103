// The services of the weaving program's shell that the weave editor's logic
// calls. The shell defines them; shell_standins.cpp holds weak stand-ins so
// that the logic links and tests without the shell (the shell's own
// definitions take their place when the program links both).
#pragma once

extern int userMode;  // -1 simplified, 0 user, 1 magic, 2 server

void beep();
extern int beepCount;  // the bells rung so far (motif_common's bell counts them)
// Least common multiple of two repeat sizes, capped at `limit`: 1 when either
// is 0 or less, `limit` when either reaches it or the multiple reaches it.
int lcmCapped(int a, int b, int limit);
