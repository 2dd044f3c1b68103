// A record of the calls that reach the slots which still do nothing (the
// stand-ins of classes and commands still to come), so that tests can see
// which receivers a signal reaches and in which order.
#pragma once

#include <string>
#include <vector>

// Appends `what` to the installed trace; nothing when none is installed.
void noteStandinCall(const std::string &what);
// The installed trace (null: calls are not recorded).
std::vector<std::string> *&standinTrace();
