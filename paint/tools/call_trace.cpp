/*
 * One static pointer, handed out by reference so callers install their own vector.
 */
#include "call_trace.h"

std::vector<std::string> *&slotCallTrace()
{
    static std::vector<std::string> *trace = nullptr;
    return trace;
}

void noteSlotCall(const std::string &what)
{
    if (slotCallTrace()) slotCallTrace()->push_back(what);
}
