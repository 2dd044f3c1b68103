// The weaving-log line parser on arbitrary lines, then the report of what
// was accepted.
#include <cstdint>
#include <cstring>
#include <string>

#include "jacquard/weaving_log.h"

// Splits the input at newlines, cuts each line to 999 bytes and keeps the entries whose parse
// returns 9 or 4 fields, up to 2000. The report is then built from that shared log, and a few
// durations are formatted, one scaled by the input size.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    weavingLog.clear();
    std::string text(reinterpret_cast<const char *>(data), size);
    size_t at = 0;
    while (at < text.size() && weavingLog.size() < 2000) {
        size_t end = text.find('\n', at);
        if (end == std::string::npos) end = text.size();
        std::string line = text.substr(at, std::min<size_t>(end - at, 999));
        at = end + 1;
        WeavingLogEntry e;
        int n = 0;
        const int fields = parseWeavingLogLine(line.c_str(), n, e);
        if (fields == 9 || fields == 4) weavingLog.push_back(e);
    }
    weavingLogLoom = "loom";
    buildWeavingReport(1);
    for (long s : {0L, 1L, 59L, 3600L, long(size) * 997}) formatDuration(s);
    return 0;
}
