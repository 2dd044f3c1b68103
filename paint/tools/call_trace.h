// A trace of the main window's slot calls, for tests: while a trace is
// installed, the slots that note themselves append their names, so that a
// test can see which receivers a signal reaches and in which order.
#pragma once

#include <string>
#include <vector>

// Appends `what` to the installed trace; nothing when none is installed.
void noteSlotCall(const std::string &what);
// The installed trace (null: calls are not recorded).
std::vector<std::string> *&slotCallTrace();
