// The conversion settings, the palette readers and the colour list on
// arbitrary bytes; FUZZ_PART picks the reader (0 conversion settings, 1 own
// palette, 2 swatch file, 3 colour book, 4 colour list, 5 the colours and
// yarns of a WIF file, 6 the packed dobby program unpacker).
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>

#include "colour/colour_tables.h"
#include "fabric/conversion_settings.h"
#include "fabric/current_file.h"
#include "fabric/loom_control.h"
#include "fabric/palette_files.h"
#include "fabric/wif_extras.h"
#include "weave_editor/weave_state.h"
#include "fabric_common/text_tags.h"
#include "jacquard/design_image.h"

#ifndef FUZZ_PART
#define FUZZ_PART 0
#endif

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    static FILE *f = [] {
        if (!freopen("/dev/null", "w", stdout)) return static_cast<FILE *>(nullptr);
        initTextTagLengths();
        DesignPalette = newColorEntries(kDesignPaletteSize);
        static ColorEntry threadColours[kThreadColorSlots] = {};
        ThreadColorTable = threadColours;
        initWeaveDraftState();
        return std::tmpfile();
    }();
    if (!f) return 0;
    if (ftruncate(fileno(f), 0) != 0) return 0;
    std::rewind(f);
    // The conversion settings take their image's type and colour count from
    // the first two bytes.
    const size_t skip = FUZZ_PART == 0 ? std::min<size_t>(size, 2) : 0;
    std::fwrite(data + skip, 1, size - skip, f);
    std::fflush(f);
    std::rewind(f);
    currentFile.stream = f;
    currentFile.status = 1;
    ColorEntry *colours = nullptr;
    int count = 0, perRow = 10, rows = 10;
    switch (FUZZ_PART) {
    case 0:
        // An indexed image of a few colours for the blocks to match.
        designImage.imageType = size ? data[0] % 3 : 1;
        designImage.designColorCount = size > 1 ? data[1] : 3;
        readConversionSettings(f);
        break;
    case 1:
        readPaletteFile(&colours, &count, &perRow, &rows);
        break;
    case 2:
        readAcoFile(&colours, &count, &perRow, f);
        break;
    case 3:
        readAcbFile(&colours, &count, &perRow, f);
        break;
    case 4:
        readColorListFile();
        break;
    case 5:
        readWifExtras();
        // The draft over the editor's weave as it stands (threading, shafts
        // and lifting plan from the file's sections).
        if (!weaveState.weave.bits) allocMatrix(&weaveState.weave, 16, 16);
        weaveState.ends = weaveState.weave.width;
        weaveState.picks = weaveState.weave.height;
        readWifDraft();
        break;
    default: {
        static FILE *out = std::tmpfile();
        if (out && ftruncate(fileno(out), 0) == 0) {
            std::rewind(out);
            unpackDobbyProgram(f, out);
        }
        break;
    }
    }
    if (colours) freeColorEntries(colours, count);
    currentFile.stream = nullptr;
    return 0;
}
