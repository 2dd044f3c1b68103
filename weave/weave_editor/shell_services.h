// The services of the weaving program's shell that the weave editor's logic
// calls: the user mode (settings_logic.cpp), the bell (the Motif helpers) and
// the capped repeat multiple (texthelpers.cpp).
#pragma once

extern int userMode;  // -1 simplified, 0 user, 1 magic, 2 server

// Rings the bell where there is a display and counts the call in beepCount.
void beep();
extern int beepCount;
// Least common multiple of two repeat sizes, capped at `limit`: 1 when either
// is 0 or less, `limit` when either reaches it or the multiple reaches it.
int lcmCapped(int a, int b, int limit);
