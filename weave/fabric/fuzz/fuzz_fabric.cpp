// The fabric readers on arbitrary bytes. FUZZ_PART picks the reader: 0 whole
// fabric files, 1 the properties section, 2 colourway records, 3 loom
// layouts. The first byte sets the reader's options (apply flag, selvedge
// and loom layout settings, colourway count), the rest is the file.
#include <cstdint>
#include <cstdio>
#include <cstdlib>

#include "colour/colour_tables.h"
#include "colour/patterns.h"
#include "colour/variants.h"
#include "colour/yarns.h"
#include "fabric/current_file.h"
#include "fuzz_fabric_state.h"
#include "fabric/fabric_file.h"
#include "fabric/fabric_reset.h"
#include "fabric/fabric_sections.h"
#include "fabric/fabric_state.h"
#include "fabric/properties_section.h"
#include "fabric_common/text_tags.h"
#include "fabric/weave_file.h"
#include "fabric/weft_blanket.h"
#include "fabric/yarn_file.h"
#include "shell/setupkeys.h"
#include "weave_editor/weave_state.h"

#ifndef FUZZ_PART
#define FUZZ_PART 0
#endif

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    prepareFabricFuzzState();
    if (size == 0) return 0;
    const uint8_t mode = data[0];
    fabricReaderSettings.saveSelvedgeInFabric = mode & 3;
    setSetupInt(SK_SAVE_LOOM_LAYOUT_IN_FABRIC, (mode >> 2) & 1);
    currentFile.stream = fmemopen(const_cast<uint8_t *>(data + 1), size - 1, "rb");
    if (!currentFile.stream) return 0;
    currentFile.status = 1;
    currentFile.fileName = "/fuzz/dir/file.fab";
    char *value = nullptr;
    switch (FUZZ_PART) {
    case 0:
        saveUndoSnapshot();
        readFabricFile();
        break;
    case 1: readFabricProperties((mode >> 3) & 1); break;
    case 2:
        fabricColourways.count = 1 + (mode >> 3) % 6;
        if (readTrimmedLine(currentFile.stream, 1, sharedLineBuffer, &value)) readVariantsSection(currentFile.stream);
        break;
    default:
        if (readTrimmedLine(currentFile.stream, 1, sharedLineBuffer, &value)) readLoomLayoutSection();
        break;
    }
    closeCurrentFile();
    // Back to one empty colourway and a clean blanket for the next input.
    fabricColourways.count = 1;
    variantTable.clear();
    rebuildVariantTable();
    resetWeftBlanket();
    return 0;
}
