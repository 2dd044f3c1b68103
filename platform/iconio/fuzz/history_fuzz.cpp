// Any bytes as a recent-files history: the reader never reads past the
// buffer and takes only whole entries of a known kind.
#include "iconio/qiconio.h"

#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    std::vector<RecentEntry> entries;
    parseRecentHistory(reinterpret_cast<const char *>(data), size, &entries);
    for (const RecentEntry &e : entries) {
        if (e.kind != 0 && e.kind != 1) std::abort();
        if (e.path.empty() || e.path.find('\n') != std::string::npos) std::abort();
    }
    return 0;
}
