/*
 * Packs the weave matrix into one-bit rows and sends them as a single band through the print
 * library's init, band and end functions. The output file and the format's slot are set before
 * those functions are fetched. The end call receives the result so far and returns the one that
 * counts.
 */
#include "fabric/weave_image_writer.h"

#include <cstdint>
#include <vector>

#include "qprint.h"
#include "weave_editor/weave_state.h"

int writeWeaveImage(const std::string &target, int weaveFormat) {
    // The print library's writer slots of the four image formats.
    static const int slots[] = {0, 5, 1, 6};
    if (weaveFormat < 2 || weaveFormat > 5) return -2;
    const WeaveDraftState &st = weaveState;
    const int width = st.ends, height = st.picks;
    if (width < 1 || height < 1 || !st.weave.bits) return -2;
    const int stride = (width + 7) / 8;
    std::vector<unsigned char> rows(size_t(stride) * size_t(height), 0);
    for (int p = 0; p < height; ++p) {
        // Rows are stored top down, so with 8 picks pick 0 fills row 7. End 10 lands in byte 1
        // under mask 0x20, the leftmost pixel being the highest bit.
        unsigned char *row = &rows[size_t(height - 1 - p) * size_t(stride)];
        for (int e = 0; e < width; ++e)
            if (e < st.weave.width && p < st.weave.height && getMatrixBit(&st.weave, e, p))
                row[e / 8] |= uint8_t(0x80 >> (e % 8));
    }
    setEnqueuePrintFile(target.c_str(), nullptr, 1);
    setPrinterFunctions(slots[weaveFormat - 2]);
    InitPrintFunc init = getInitPrint();
    PrintBandFunc band = getPrintBand();
    EndPrintFunc end = getEndPrint();
    if (!init || !band || !end) return 0;
    // 100 dots per inch: the weave's cells, not a print size.
    int r = init(PRINT_BILEVEL, 0, width, height, 100000, 100000, 0, 0);
    if (r == PRINT_OK) {
        unsigned char palette[768] = {};
        for (int i = 0; i < 3; ++i) palette[i] = 255;  // entry 0 white, entry 1 black
        r = band(width, rows.data(), stride, 0, height, PRINT_BILEVEL, palette);
    }
    r = end(r);
    setEnqueuePrintFile(nullptr, nullptr, 0);
    return r == PRINT_OK ? 1 : 0;
}
