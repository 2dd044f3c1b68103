// The conversion settings, the palette readers and the colour list on
// arbitrary bytes; FUZZ_PART picks the reader (0 conversion settings, 1 own
// palette, 2 swatch file, 3 colour book, 4 colour list).
#include <unistd.h>

#include <cstdint>
#include <cstdio>

#include "colour/colour_tables.h"
#include "fabric/conversion_settings.h"
#include "fabric/current_file.h"
#include "fabric/palette_files.h"
#include "fabric/text_tags.h"
#include "jacquard/design_image.h"

#ifndef FUZZ_PART
#define FUZZ_PART 0
#endif

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    static FILE *f = [] {
        if (!freopen("/dev/null", "w", stdout)) return static_cast<FILE *>(nullptr);
        if (!freopen("/dev/null", "w", stderr)) return static_cast<FILE *>(nullptr);
        initTextTagLengths();
        DesignPalette = newColorEntries(kDesignPaletteSize);
        return std::tmpfile();
    }();
    if (!f) return 0;
    if (ftruncate(fileno(f), 0) != 0) return 0;
    std::rewind(f);
    std::fwrite(data, 1, size, f);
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
    default:
        readColorListFile();
        break;
    }
    if (colours) freeColorEntries(colours, count);
    currentFile.stream = nullptr;
    return 0;
}
