// The weaving log of a loom controller: its entries, the parser of the log
// file and the HTML weaving report. Logic only.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

struct WeavingLogEntry {
    int8_t date[6] = {};  // the two-digit numbers at 0, 3, 6, 9, 12 and 15 of the date-time text
    int32_t time = 0;     // seconds, from position 18 of the date-time text
    uint8_t event = 0;    // 0..27 named; others shown as "event N"
    int8_t state = -1;    // 0 WEAVING, 1 UNWEAVING, 2 LOCKED, 3 STOPPED, -1 none
    int16_t value = 0;
    int16_t speed = 0;    // picks per minute, set by the report
    std::string text;
    int32_t picks = 0;
};

constexpr int kWeavingLogEntries = 10000;
constexpr int kWeavingEvents = 28;

extern std::vector<WeavingLogEntry> weavingLog;
// The loom the log belongs to (the report's heading in file mode).
extern std::string weavingLogLoom;

const char *weavingEventName(int code);
// One line of the log: the number of fields converted (9, 4, or another
// count for a line that is not accepted) and the entry number.
int parseWeavingLogLine(const char *line, int &number, WeavingLogEntry &entry);
// Reads a log file into weavingLog: false (log unchanged) when it cannot be
// opened; otherwise the entries up to the first line not accepted.
bool readWeavingLog(const std::string &path);
// The report of the current entries; the file mode adds the loom's name.
std::string buildWeavingReport(int fileMode);
// "%2d:%02d:%02d", "%d:%02d" or "%d"; "" for zero.
std::string formatDuration(long seconds);
