// The shell's form of the panel refresh (full), in a file of its own so that
// a program that brings its own takes that one.
#include "jacquard/weave_panel.h"

void refreshWeaveAssignment() { refreshWeaveAssignment(1); }
