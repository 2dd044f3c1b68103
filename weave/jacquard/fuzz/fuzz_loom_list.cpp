// The reader of the loom list file on arbitrary bytes, then the send list
// and the writer's cells of what it read.
#include <cstdint>
#include <cstdio>

#include "jacquard/loom_list.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    FILE *f = fmemopen(const_cast<uint8_t *>(data), size, "r");
    if (!f) return 0;
    const std::vector<LoomListRecord> records = parseLoomList(f);
    std::fclose(f);
    if (records.size() > size_t(kMaxLooms)) __builtin_trap();
    for (const LoomListRecord &r : records) {
        if (r.number < 0 || r.number > 65533) __builtin_trap();
        LoomListRecord back;
        if (!loomRecordFromCells(loomRecordCells(r), back)) __builtin_trap();
    }
    sendListEntries(records, "Staubli JC6");
    sendListEntries(records, nullptr);
    return 0;
}
