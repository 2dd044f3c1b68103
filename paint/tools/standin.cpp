/*
 * Appends call names to a caller's vector through one shared static pointer.
 */
#include "standin.h"

std::vector<std::string> *&standinTrace()
{
    static std::vector<std::string> *trace = nullptr;
    return trace;
}

void noteStandinCall(const std::string &what)
{
    if (standinTrace()) standinTrace()->push_back(what);
}
