#include "fabric/design_image_section.h"

#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string>
#include <vector>

#include <zlib.h>

#include "colour/colour_tables.h"
#include "fabric/block_io.h"
#include "fabric/colour_lines.h"
#include "fabric/current_file.h"
#include "fabric/fabric_state.h"
#include "fabric/properties_helpers.h"
#include "fabric_common/text_tags.h"
#include "fabric/window_titles.h"
#include "jacquard/design_commands.h"
#include "jacquard/design_image.h"
#include "jacquard/jacquard_services.h"
#include "motifc/textutil.h"
#include "qload.h"
#include "shell/loaddriver.h"
#include "shell/setupkeys.h"
#include "weave_editor/float_stats.h"

namespace {

bool matchesDesignImageSection(const char *line, const char *keyword) {
    const int tag = findTextTag(keyword);
    return tag >= 0 && matchTextTag(line, tag);
}

// One integer in min..max; false otherwise.
bool intIn(const char *value, int min, int max, int *out) {
    int n;
    if (std::sscanf(value, "%d", &n) != 1 || n < min || n > max) return false;
    *out = n;
    return true;
}

// The row-repeat table: 16-bit values (32-bit above 65520 rows) in a zlib
// block, widened to integers.
bool readRowRepeats(const char *value, int rows, FILE *s, std::vector<int> *table) {
    const size_t width = rows > kDesignImageMaxSide ? 4 : 2;
    if (!blockFitsStream(s, uint64_t(rows) * width, true)) return false;
    std::vector<uint8_t> packed;
    try {
        packed.assign(size_t(rows) * width, 0);
        table->assign(size_t(rows), 0);
    } catch (const std::bad_alloc &) {
        return false;
    }
    if (!readZBlock(value, packed.data(), packed.size(), s)) return false;
    for (size_t i = 0; i < size_t(rows); ++i) {
        const uint8_t *b = packed.data() + i * width;
        uint32_t v = uint32_t(b[0]) | uint32_t(b[1]) << 8;
        if (width == 4) v |= uint32_t(b[2]) << 16 | uint32_t(b[3]) << 24;
        // A copy of a row that is not there is refused by the row spreader.
        (*table)[i] = int(std::min<uint32_t>(v, 0x7fffffff));
    }
    return true;
}

// "IMAGE_COLOR=" value: an index 0..255, the byte 0x01 within the first four
// characters, then a colour line.
bool takeImageColor(const char *value, int utf8, int *index) {
    const char *soh = static_cast<const char *>(std::memchr(value, '\x01', strnlen(value, 4)));
    if (!soh || soh == value) return false;
    int n = 0;
    for (const char *p = value; p < soh; ++p) {
        if (*p < '0' || *p > '9') return false;
        n = n * 10 + (*p - '0');
    }
    if (n > 255) return false;
    std::string line(soh + 1);
    line += 'x';  // the end character the colour line reader cuts
    if (!DesignPalette) DesignPalette = newColorEntries(kDesignPaletteSize);
    if (!DesignPalette || !parseColorLine(line.data(), &DesignPalette[n], utf8)) return false;
    *index = n;
    return true;
}

// After a gzip stream the decompressor has read ahead: find the "#CON" of the
// conversion settings from `from` on and place the stream on its "#".
bool findConversionStart(FILE *s, long from) {
    if (std::fseek(s, from, SEEK_SET) != 0) return false;
    const char *key = "#CON";
    long pos = from;
    int matched = 0;
    for (int c; (c = std::fgetc(s)) != EOF; ++pos) {
        if (c == key[matched]) {
            if (++matched == 4) return std::fseek(s, pos - 3, SEEK_SET) == 0;
        } else {
            matched = c == '#' ? 1 : 0;
        }
    }
    return false;
}

// Reads the gzip stream that starts at the stream's position into `dst`
// (at most n bytes) through a second descriptor; then places the stream on
// the conversion settings. 1 read, 0 failed.
int readGzipImage(FILE *s, uint8_t *dst, uint64_t n) {
    const char *name = currentFile.fileName.c_str();
    const long start = std::ftell(s);
    if (start < 0) return 0;
    const int fd = ::dup(fileno(s));
    if (fd < 0) return 0;
    if (::lseek(fd, start, SEEK_SET) < 0) {
        ::close(fd);
        return 0;
    }
    gzFile gz = gzdopen(fd, "rb");
    if (!gz) {
        ::close(fd);
        return 0;
    }
    uint64_t got = 0;
    while (got < n) {
        const unsigned want = unsigned(std::min<uint64_t>(n - got, 1u << 30));
        const int r = gzread(gz, dst + got, want);
        if (r <= 0) break;
        got += uint64_t(r);
    }
    const off_t reached = ::lseek(fd, 0, SEEK_CUR);
    gzclose(gz);  // closes the second descriptor only
    if (got == 0) {
        std::printf("Mac bug - gzread image fail on %s", name);
        return 0;
    }
    const long end = reached < 0 ? start : long(reached);
    if (findConversionStart(s, std::max(start, end - 20000L))) return 1;
    if (findConversionStart(s, std::max(start, end - 100000L))) return 1;
    std::printf("Image compress position lost on file %s\n", name);
    return 0;
}

// The size factor menu entry of one axis: the whole ratio of the weave size
// to the image size, less 1, when below 16; else the first entry.
int sizeFactorEntry(int weaveSize, int imageSize) {
    if (imageSize < 1 || weaveSize % imageSize != 0) return 0;
    const int ratio = weaveSize / imageSize;
    return ratio >= 1 && ratio < 16 ? ratio - 1 : 0;
}

}  // namespace

void (*showDesignSizeFactors)(int across, int along) = nullptr;

void applyDesignSizeFactors() {
    const DesignImage &im = designImage;
    const ConversionSettings &cs = conversionSettings;
    // Choice: the two "multi-page settings" are taken to be the two group
    // sizes of "JAC_SYSTEM=": only with groups of 1 is the weave size over
    // the image size the number of repeats. 0, the value of every fabric
    // without the line, groups nothing as 1 does, so it counts as 1.
    if (!im.loaded || im.pixels.empty() || cs.jacquardSystem[0] > 1 || cs.jacquardSystem[1] > 1) return;
    const int across = sizeFactorEntry(im.jacquardWeaveWidth, im.width);
    const int along = sizeFactorEntry(im.jacquardWeaveHeight, im.height);
    weaveSizeFactorX = across + 1;
    weaveSizeFactorY = along + 1;
    if (showDesignSizeFactors) showDesignSizeFactors(across, along);
}

void expandPackedPixels(uint8_t *buffer, int width, int rows, int bitsPerPixel) {
    if (!buffer || width <= 0 || rows <= 0) return;
    const int64_t count = int64_t(width) * rows;
    switch (bitsPerPixel) {
    case 1:
        for (int64_t i = count - 1; i >= 0;) {
            const uint8_t byte = buffer[i / 8];
            // A whole byte of 0 or 255 gives eight pixels at once.
            if ((i & 7) == 7 && (byte == 0 || byte == 255)) {
                std::memset(buffer + i - 7, byte ? 1 : 0, 8);
                i -= 8;
                continue;
            }
            buffer[i] = (byte >> (i & 7)) & 1;
            --i;
        }
        break;
    case 2:
        for (int64_t i = count - 1; i >= 0; --i) buffer[i] = (buffer[i / 4] >> (2 * (i & 3))) & 3;
        break;
    case 4:
        for (int64_t i = count - 1; i >= 0; --i) buffer[i] = (i & 1) ? buffer[i / 2] >> 4 : buffer[i / 2] & 15;
        break;
    default:
        break;
    }
}

int countNonZeroEntries(int count, const int *table) {
    int n = 0;
    for (int i = 0; i < count; ++i)
        if (table[i]) ++n;
    return n;
}

int readDesignImageSection(int imageType) {
    FILE *s = currentFile.stream;
    DesignImage &im = designImage;
    // An image still loading in bands stops before its buffer goes: no band
    // of it may land in the design read now.
    stopLoadNow();
    freeConversionBuffer();
    im.pixels.clear();
    im.rowRepeats.clear();
    im.loaded = 0;
    im.width = im.height = im.bytesPerRow = 0;
    im.bitsPerPixel = 8;
    std::fill(std::begin(im.useCounts), std::end(im.useCounts), 0);
    im.dpiX = im.dpiY = kDefaultImageDpi;
    im.cutFloatImageBorder = 0;
    if (!s || imageType < 0 || imageType > 2) return currentFile.status = 0;
    im.imageType = imageType;
    const int utf8 = fabricProperties.utf8;
    std::vector<char> buffer(kLineBufferSize, 0);
    char *line = buffer.data();
    char *value = nullptr;
    int status = readTrimmedLine(s, 1, line, &value);
    auto next = [&] {
        if (!readTrimmedLine(s, 1, line, &value)) status = 0;
    };
    // The ordered keywords, each optional.
    if (status && matchesDesignImageSection(line, "IMAGE_X=")) {
        status = intIn(value, 1, kDesignImageMaxSide, &im.width);
        im.height = im.width;
        if (status) next();
    }
    if (status && matchesDesignImageSection(line, "IMAGE_Y=")) {
        status = intIn(value, 1, kDesignImageMaxSide, &im.height);
        if (status) next();
    }
    if (status && matchesDesignImageSection(line, "IMAGE_BPP=")) {
        if (!intIn(value, 1, 8, &im.bitsPerPixel)) {
            im.bitsPerPixel = 8;
            status = 0;
        } else {
            next();
        }
    }
    int repeatedRows = 0;
    if (status && matchesDesignImageSection(line, "LINES_REPEAT=")) {
        if (im.height < 1 || !readRowRepeats(value, im.height, s, &im.rowRepeats)) {
            im.rowRepeats.clear();
            status = 0;
        } else {
            repeatedRows = countNonZeroEntries(im.height, im.rowRepeats.data());
            next();
        }
    }
    if (status && matchesDesignImageSection(line, "IMAGE_X_DPI=")) {
        status = intIn(value, 0, 20000000, &im.dpiX);
        im.dpiY = im.dpiX;
        if (status) next();
    }
    if (status && matchesDesignImageSection(line, "IMAGE_Y_DPI=")) {
        status = intIn(value, 0, 20000000, &im.dpiY);
        if (status) next();
    }
    struct Clamped {
        const char *keyword;
        int *target;
    } const weaveSize[] = {{"JAC_WEAVE_X=", &im.jacquardWeaveWidth}, {"JAC_WEAVE_Y=", &im.jacquardWeaveHeight}};
    for (const Clamped &c : weaveSize) {
        if (!status || !matchesDesignImageSection(line, c.keyword)) continue;
        int n;
        if (std::sscanf(value, "%d", &n) != 1) {
            status = 0;
            break;
        }
        *c.target = std::clamp(n, 1, kJacquardWeaveMax);
        next();
    }
    const Clamped division[] = {{"JAC_DIV_X=", &im.divisionX}, {"JAC_DIV_Y=", &im.divisionY}};
    for (const Clamped &c : division) {
        if (!status || !matchesDesignImageSection(line, c.keyword)) continue;
        status = intIn(value, 0, 19, c.target);
        if (status) next();
    }
    if (status && matchesDesignImageSection(line, "IMAGE_FNAME=")) {
        // A plain name lies in the folder of the program's image path.
        const char *images = setupPath(SK_PATH_IMAGES);
        const std::string dir = directoryOfPath(images ? images : "");
        im.fileName = dir + "/" + value;
        if (const auto stored = resolveFabricRelativePath(value, currentFile.fileName);
            stored && ::access(stored->c_str(), R_OK) == 0)
            im.fileName = *stored;
        next();
    }
    if (status && matchesDesignImageSection(line, "CUT_FLOAT_IMAGE_BORDER=")) {
        status = intIn(value, 0, 1, &im.cutFloatImageBorder);
        if (status) next();
    }
    if (status && matchesDesignImageSection(line, "FLOAT_TYPE=")) {
        int a, b;
        status = std::sscanf(value, "%d %d", &a, &b) == 2 && a >= 0 && a <= 2 && b >= 0 && b <= 2;
        if (status) {
            im.floatType[0] = a;
            im.floatType[1] = b;
            // The float classes the weave editor checks and offers in its menus.
            warpFloatMode = a;
            weftFloatMode = b;
            next();
        }
    }
    if (status && matchesDesignImageSection(line, "FLOAT_LIMITS=")) {
        static const int kFour[] = {0, 1, 32, 33};
        const bool four = im.floatType[0] == 0 && im.floatType[1] == 0;
        const int wanted = four ? 4 : kFloatLimitCount;
        const char *p = value;
        int got = 0;
        for (; got < wanted; ++got) {
            int n, used;
            if (std::sscanf(p, "%d%n", &n, &used) != 1) break;
            im.floatLimits[four ? kFour[got] : got] = n;
            floatLimits[four ? kFour[got] : got] = n;
            p += used;
        }
        status = got == wanted;
        if (status) next();
    }
    // The palette, each colour optionally followed by its use count.
    std::fill(std::begin(im.useCounts), std::end(im.useCounts), 0);
    bool countsRead = false;
    int colours = 0;
    while (status && matchesDesignImageSection(line, "IMAGE_COLOR=")) {
        int index;
        if (!takeImageColor(value, utf8, &index)) {
            status = 0;
            break;
        }
        colours = std::max(colours, index + 1);
        next();
        if (status && line[0] >= '0' && line[0] <= '9') {
            im.useCounts[index] = std::atoi(line);
            countsRead = true;
            next();
        }
    }
    // The pixels.
    const bool compressed = status && matchesDesignImageSection(line, "IMAGE_COMPRESS=");
    if (status && !compressed && !matchesDesignImageSection(line, "IMAGE_DATA=")) status = 0;
    if (status && (im.width < 1 || im.height < 1)) status = 0;
    if (status) {
        im.bytesPerRow = imageType == 2 ? im.width * 3 : imageType == 1 ? im.width : (im.width + 7) / 8;
        if (im.dpiX == 0 || im.dpiY == 0) im.dpiX = im.dpiY = kDefaultImageDpi;
        const uint64_t size = uint64_t(im.bytesPerRow) * uint64_t(im.height);
        const int storedRows = im.height - repeatedRows;
        const uint64_t stored = (uint64_t(im.bitsPerPixel) * uint64_t(im.bytesPerRow) * uint64_t(storedRows) + 7) / 8;
        // Both forms are deflate streams: stored rows the bytes left cannot
        // inflate to make a damaged section, not a buffer of that size. The
        // other rows are copies that the row-repeat table asks for.
        if (storedRows < 1 || !blockFitsStream(s, stored, true)) status = 0;
        if (status) {
            try {
                im.pixels.assign(size, 0);
            } catch (const std::bad_alloc &) {
                status = 0;
            }
        }
        if (status) {
            if (compressed) {
                status = readZBlock(value, im.pixels.data(), stored, s) ? 1 : 0;
                if (status && !readTrimmedLine(s, 1, line, &value)) line[0] = 0;
            } else {
                status = readGzipImage(s, im.pixels.data(), stored);
                // The conversion settings begin on the line the stream is on.
                if (status) line[0] = 0;
            }
        }
        if (status) {
            expandPackedPixels(im.pixels.data(), im.bytesPerRow, storedRows, im.bitsPerPixel);
            if (!im.rowRepeats.empty())
                copyTableEqualY(im.pixels.data(), im.bytesPerRow, im.height, im.rowRepeats.data());
        }
    }
    if (status) {
        im.loaded = 1;
        if (imageType == 1) {
            im.designColorCount = colours;
            if (!countsRead)
                for (uint8_t px : im.pixels) ++im.useCounts[px];
            // Sorted by pixel count, or kept in palette order.
            findDesignRepeat(setupInt(SK_SORT_JAC_COLORS_POPULARITY) ? 1 : 2);
            // The design colours get their screen pixels.
            if (DesignPalette) setColorPixels(DesignPalette, 256);
        } else if (imageType == 0) {
            setBilevelDesignPalette();
        } else {
            initDefaultJacquardPalette();
        }
        applyDesignSizeFactors();
    } else {
        im.pixels.clear();
        im.loaded = 0;
    }
    // After every outcome: a section that failed has freed the image, and
    // the jacquard window must not go on showing it.
    redrawJacquardImage();
    // Leave the line after the data for the caller: the stream is put back
    // over it.
    if (status && compressed && line[0]) unreadLine(s, line);
    return currentFile.status = status;
}

void setBilevelDesignPalette() {
    if (!DesignPalette) DesignPalette = newColorEntries(kDesignPaletteSize);
    if (DesignPalette) {
        for (int c = 0; c < 2; ++c) {
            ColorEntry &e = DesignPalette[c];
            const uint8_t v = c ? 255 : 0;
            e.screenR = e.screenG = e.screenB = e.printR = e.printG = e.printB = v;
        }
        setColorPixels(DesignPalette, 2);
    }
    designImage.designColorCount = 2;
}
