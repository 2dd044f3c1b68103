// Yarn blocks on arbitrary bytes: the first byte picks the reader's mode
// (apply flag, single yarn, colour mode, UTF-8 texts), the rest is the file.
#include <cstdint>
#include <cstdio>
#include <cstdlib>

#include "colour/colour_tables.h"
#include "colour/yarns.h"
#include "fabric/current_file.h"
#include "fabric_common/text_tags.h"
#include "fabric/yarn_file.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    static bool once = [] {
        if (!freopen("/dev/null", "w", stdout)) return false;
        initTextTagLengths();
        return true;
    }();
    // The table is static because ThreadColorTable goes on pointing at it between inputs; it
    // starts zeroed, so its code and name pointers begin as null.
    static ColorEntry *colours = [] {
        static ColorEntry table[kThreadColorSlots] = {};
        ThreadColorTable = table;
        return table;
    }();
    (void)once;
    (void)colours;
    if (size == 0) return 0;
    // Bit 3 serves twice, in the two-bit colour mode and in the choice of 3 or -1. With 0x2C, bits
    // 2 and 3 give 3 % 3 = 0, bit 3 gives 3, and bit 5 turns the library mode on.
    const uint8_t mode = data[0];
    FILE *f = fmemopen(const_cast<uint8_t *>(data + 1), size - 1, "rb");
    if (!f) return 0;
    yarnLibraryMode = (mode >> 5) & 1;
    char *value = nullptr;
    // The section reader is handed a line already read, so the first one is fetched here; a status
    // of 0 skips the section.
    int status = readTrimmedLine(f, 1, sharedLineBuffer, &value);
    if (status)
        readYarnSection(sharedLineBuffer, &status, mode & 1, (mode >> 1) & 1, (mode & 8) ? 3 : -1, yarnTable,
                        ThreadColorTable, 250, ((mode >> 2) & 3) % 3, f, (mode >> 4) & 1);
    std::fclose(f);
    yarnLibraryMode = 0;
    for (auto &y : yarnTable) resetYarnRecord(&y);
    // The texts are freed and set to null, or the next input would find stale pointers in the
    // static table and free them again.
    for (int i = 0; i < kThreadColorSlots; ++i) {
        std::free(colours[i].code);
        std::free(colours[i].name);
        colours[i].code = colours[i].name = nullptr;
    }
    return 0;
}
