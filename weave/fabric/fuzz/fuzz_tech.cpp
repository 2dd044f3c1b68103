// The TECH file reader on arbitrary bytes, into one snapshot that is reused
// from input to input as the fabric browser reuses its own.
#include <cstdint>
#include <cstdio>

#include "colour/colour_tables.h"
#include "colour/yarns.h"
#include "fabric/tech_file.h"
#include "fabric_common/text_tags.h"
#include "fabric/weft_blanket.h"
#include "fabric/yarn_file.h"
#include "weave_editor/weave_state.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    static bool once = [] {
        if (!freopen("/dev/null", "w", stdout)) return false;
        initTextTagLengths();
        initWeaveDraftState();
        static ColorEntry table[kThreadColorSlots] = {};
        ThreadColorTable = table;
        for (auto &y : yarnTable) resetYarnRecord(&y);
        return true;
    }();
    static FabricSnapshot snapshot;
    (void)once;
    FILE *f = fmemopen(const_cast<uint8_t *>(data), size ? size : 1, "rb");
    if (!f) return 0;
    if (size) readTechStream(f, "/fuzz/dir/file.tech", &snapshot);
    std::fclose(f);
    return 0;
}
