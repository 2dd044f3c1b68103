// The weave section reader (with the selvedge trailer and the weave-block
// reader), the weave-block reader alone and the lifting-plan and threading
// readers on arbitrary bytes.
#include <cstdint>
#include <cstdio>

#include "fabric/current_file.h"
#include "fabric_common/text_tags.h"
#include "fabric/weave_file.h"
#include "jacquard/loom_weaves.h"
#include "weave_editor/weave_state.h"

namespace {

// fmemopen wants a writable buffer, so the const is cast away; with "rb" the stream only reads. It
// reads the input in place and must be closed before the input goes.
FILE *open(const uint8_t *data, size_t size) {
    return fmemopen(const_cast<uint8_t *>(data), size, "rb");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    static bool once = [] {
        if (!freopen("/dev/null", "w", stdout)) return false;
        initTextTagLengths();
        return true;
    }();
    (void)once;
    // The next lines read data[0], so an empty input has to leave here.
    if (size == 0) return 0;
    initWeaveDraftState();
    // The low two bits give a setting of 0 to 3, as 0x46 & 3 = 2. The byte is not skipped: the
    // readers below still see it as the first of their file.
    fabricReaderSettings.saveSelvedgeInFabric = data[0] & 3;
    currentFile.stream = open(data, size);
    if (!currentFile.stream) return 0;
    currentFile.status = 1;
    saveUndoSnapshot();
    readWeaveSection(1);
    closeCurrentFile();
    // A fresh stream starts at byte 0 again, so this reader does not depend on how far the one
    // before it got.
    if (FILE *f = open(data, size)) {
        readBindingSection(&loomWeaves[kLoomScratchSlot], f, 1, 1);
        std::fclose(f);
    }
    currentFile.stream = open(data, size);
    if (currentFile.stream) {
        currentFile.status = 1;
        loadLiftingPlanFile();
        closeCurrentFile();
    }
    currentFile.stream = open(data, size);
    if (currentFile.stream) {
        currentFile.status = 1;
        loadThreadingFile();
        closeCurrentFile();
    }
    // Releases what this input left in the loom weaves, the scratch slot filled above among them,
    // since the next input runs in the same process.
    for (auto &w : loomWeaves) freeWeaveEntry(&w);
    return 0;
}
