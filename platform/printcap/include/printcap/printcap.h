// The print queues of a printcap file, read the same way by every program
// of the suite that prints to a queue. Plain C++, no settings.
#pragma once

#include <string>
#include <vector>

// The files looked at when no others are given, in this order.
const std::vector<std::string> &systemPrintcapFiles();

// The queue names of the first of `files` that opens (the system files when
// `files` is empty), at most `limit`: lines of up to 5000 bytes, a '\' at
// the end continues an entry, '#' lines are skipped, a name runs from the
// entry's first non-blank to the first '|' or ':'; a line without ':' names
// no queue.
std::vector<std::string> printcapQueues(const std::vector<std::string> &files = {}, size_t limit = 20);
