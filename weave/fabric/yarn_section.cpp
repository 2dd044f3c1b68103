/*
 * Reads yarn blocks from a stream into yarn records and the thread-colour table. The functions
 * share one line buffer and one status: whoever recognises the current line takes its value and
 * then loads the next line, so the buffer holds the first line not yet used. readYarnSection picks
 * the record from the block's first letter, fills it keyword by keyword up to the end line, has
 * copyYarnsByLetters spread it to the further letters, and goes on while another block follows.
 * The library switches decide which values are stored; the lines are consumed either way.
 */
#include "fabric/yarn_file.h"

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include <zlib.h>

#include "colour/colour_tables.h"
#include "colour/yarn_prep.h"
#include "colour/yarns.h"
#include "fabric/block_io.h"
#include "fabric/colour_lines.h"
#include "fabric_common/text_tags.h"
#include "qbase/bounds.h"

namespace {

enum : int {
    kTagYDef = 4,
    kTagYCode = 5,
    kTagYCount = 6,
    kTagYDimFactor = 7,
    kTagYPrice = 8,
    kTagYTwistS = 9,
    kTagCountUnit = 22,
    kTagYTwistM = 42,
    kTagYPly = 46,
    kTagYColors = 47,
    kTagYColor = 48,
    kTagYColQuant = 49,
    kTagYLength = 50,
    kTagYModel = 51,
    kTagYVariation = 109,
    kTagYMouline = 128,
    kTagYMelange = 129,
    kTagYFibre = 130,
    kTagYCorrelation = 141,
    kTagYHairLength = 143,
    kTagYHairProbability = 144,
    kTagYLuster = 148,
    kTagYTwistContraction = 201,
    kTagYCustomImage = 207,
    kTagYBaseMaxColors = 217,
    kTagYRandomize = 218,
    kTagYTransparency = 228,
    kTagYCcode = 234,
    kTagYName = 258,
    kTagYCname = 259,
    kTagYStretch = 309,
    kTagYScannedColors = 656,
    kTagYMetallic = 719,
    kTagYMetallicZoom = 720,
};

// Thread colour of a letter: 'A'..'Y' 0..24, 'a'..'y' 25..49, else -1.
int letterColour(char c) {
    // 'C' gives 2 and 'c' gives 27; 'Z' and 'z' have no colour.
    if (c >= 'A' && c <= 'Y') return c - 'A';
    if (c >= 'a' && c <= 'y') return 25 + c - 'a';
    return -1;
}

// Overwrites the line buffer, so anything a pointer from valueOf refers to must be used or copied
// before this call.
void nextLine(char *line, int *status, FILE *stream) {
    char *value = nullptr;
    *status = readTrimmedLine(stream, *status, line, &value);
}

// The result points into the line itself; without a '=' it is the empty text at the line's end.
const char *valueOf(const char *line) {
    const char *eq = std::strchr(line, '=');
    return eq ? eq + 1 : line + std::strlen(line);
}

// The yarn model 4 image from b base colours to 6: index i + j x b becomes
// i + j x 6 (i below b, j below 5); a count of 0 or less maps nothing and
// indices beyond the table stay as they are.
void remapBaseColours(uint8_t *bytes, size_t n, int b) {
    // The table starts as the identity and is looked up once per byte, so a changed index is not
    // changed again. With b = 5, index 7 is i = 2, j = 1 and becomes 2 + 1 x 6 = 8.
    uint8_t table[256];
    for (int v = 0; v < 256; ++v) table[v] = uint8_t(v);
    for (int j = 0; j < 5; ++j)
        for (int i = 0; i < b; ++i)
            if (i + j * b < 256) table[i + j * b] = uint8_t(i + j * 6);
    for (size_t k = 0; k < n; ++k) bytes[k] = table[bytes[k]];
}

}  // namespace

int readFloatKeyword(char *line, int tag, float *value, int store, int *status, FILE *stream) {
    if (!matchTextTag(line, tag)) return 0;
    // Text that is no number reads as 0; the line still counts as matched. With store off the
    // value is dropped but the line is consumed, so reading stays in step.
    const float v = std::strtof(valueOf(line), nullptr);
    if (store && value) *value = v;
    nextLine(line, status, stream);
    return 1;
}

int readStringKeyword(char *line, int tag, char **value, int *status, FILE *stream) {
    if (!matchTextTag(line, tag)) return 0;
    // The old text is freed, so *value must be null or come from malloc. The copy has to be made
    // before the next line overwrites the buffer.
    std::free(*value);
    *value = strdup(valueOf(line));
    nextLine(line, status, stream);
    return 1;
}

void copyYarnsByLetters(const char *letters, int apply, YarnRecord *yarns, ColorEntry *colours, int copyMode) {
    // A single letter has nobody to copy to. With "ACb" the source is colour 0 and the targets are
    // 2 and 26.
    if (!letters || std::strlen(letters) < 2) return;
    const int source = letterColour(letters[0]);
    if (source < 0) return;
    for (const char *p = letters + 1; *p; ++p) {
        const int target = letterColour(*p);
        // The first character that is no colour letter ends the list, whereas a weft letter with
        // apply 0 is only passed over.
        if (target < 0) break;
        if (target >= 25 && !apply) continue;
        if (colours) {
            if (copyMode) {
                copyColorEntry(&colours[source], &colours[target]);
            } else {
                // Copies the colour at the same position in each block of 50, so further steps and
                // components follow along with the first; with copyMode set only the first is
                // copied.
                for (int slot = 0; slot + 50 <= kThreadColorSlots - 1; slot += 50)
                    copyColorEntry(&colours[slot + source], &colours[slot + target]);
            }
        }
        copyYarn(&yarns[source], &yarns[target]);
        // Only a copy that changes sides needs its effect image prepared again: "Aa" does, "AB"
        // does not.
        if ((source < 25) != (target < 25)) prepareEffectYarn(&yarns[target]);
    }
}

int readYarnSection(char *line, int *status, int apply, int singleYarn, int currentColour, YarnRecord *yarns,
                    ColorEntry *colours, int stepStride, int colourMode, FILE *stream, int utf8) {
    // The line buffer must hold at least 100000 bytes, the size given to fgets below. A result of
    // 0 can come in the middle of a block, with records and colours already changed; nothing is
    // rolled back.
    if (!line || !status || !yarns || !matchTextTag(line, kTagYDef)) return 0;
    const bool library = yarnLibraryMode != 0;
    // In the yarn-library mode the reader follows the yarn library's load
    // options ("LOAD_YB_CODES_ONLY=", "LOAD_YB_COLORS=",
    // "LOAD_YB_SHOW_ALL_COLORS="), where the yarn reader's own rule is fixed
    // (colour mode 2, appearance read but not applied, scanned colours
    // skipped). Of the two this follows the one a user expects: the options
    // the user sets in the library take effect; with the start values (codes
    // only) the result is the fixed rule's.
    const int options = library ? yarnLibraryLoadOptions : 0;
    // What a library yarn takes besides its codes and technical data.
    const bool looks = !library || (options & kLibraryTakeLooks);
    // The option for all steps counts only together with the one for colours: options 2 give mode
    // 1, 6 give mode 0, and 4 alone gives mode 2.
    if (library) colourMode = !(options & kLibraryTakeColours) ? 2 : (options & kLibraryAllColourSteps) ? 0 : 1;
    while (true) {
        // Copied out of the line buffer, because the letters are needed again after the whole
        // block has been read.
        const std::string letters = valueOf(line);
        if (letters.empty()) return 0;
        int n = letterColour(letters[0]);
        bool single = singleYarn != 0;
        if (n >= 25 && !apply) n = 49;
        // A "0" block is the yarn of the colour editor's current colour; the
        // weft colours' effect images are turned for that colour's side even
        // when the caller hands over that one yarn.
        bool currentBlock = false;
        if (letters[0] == '0' && currentColour >= 0 && currentColour < kYarnRecords) {
            n = currentColour;
            single = true;
            currentBlock = true;
        }
        // Comes after the choices above, so a lone yarn goes to record 0 whatever its letter.
        // Otherwise a letter without a colour, such as 'Z', ends the read with 0.
        if (singleYarn) n = 0;
        if (n < 0) return 0;
        YarnRecord *y = &yarns[n];
        freeYarn(y, 1);
        // A single yarn outside the library starts from the full defaults, so keywords its block
        // lacks have known values. In the other case only the fibre list and the price are preset
        // here.
        if (!library && single) {
            resetYarnRecord(y);
        } else {
            for (uint8_t &p : y->fibrePercent) p = 1;
            for (char *&s : y->fibreNames) {
                std::free(s);
                s = nullptr;
            }
            y->price = 1.0f;
            y->fibreCount = 1;
        }
        int fibres = 0;
        // Used when the effect image is read, so the lines with the base colour count and the
        // model must stand before the image in the block.
        int baseColours = 5;
        bool firstFibre = true;
        nextLine(line, status, stream);
        auto intValue = [&](int *v) { return std::sscanf(valueOf(line), "%d", v) == 1; };
        // An integer keyword into a byte; lo..hi checked when lo <= hi.
        auto byteKey = [&](int tag, uint8_t *field, bool apply) -> int {
            // Gives 1 for a stored or skipped value, 0 when the line carries another keyword and
            // -1 when the value is no number.
            if (*status != 1 || !matchTextTag(line, tag)) return 0;
            int v;
            if (!intValue(&v)) return -1;
            // This apply is the lambda's own parameter, not the reader's weft switch.
            if (apply) *field = uint8_t(v);
            nextLine(line, status, stream);
            return 1;
        };
        // One pass offers the current line to each keyword in turn. Since a match loads the next
        // line at once, a single pass can consume many lines, and a block in another order simply
        // takes more passes.
        while (*status == 1 && !matchTextTag(line, kTagYEnd)) {
            if (line[0] != '#') return 0;
            bool matched = false;
            // Turns byteKey's result into go on or stop: false makes the reader return 0, and a
            // match is noted so that the line is not skipped at the end of the pass.
            auto hit = [&](int r) {
                if (r < 0) return false;
                if (r > 0) matched = true;
                return true;
            };
            if (readStringKeyword(line, kTagYCode, &y->code, status, stream)) matched = true;
            if (readStringKeyword(line, kTagYName, &y->name, status, stream)) matched = true;
            if (readStringKeyword(line, kTagYCcode, &y->colorCode, status, stream)) matched = true;
            if (readStringKeyword(line, kTagYCname, &y->colorName, status, stream)) matched = true;
            if (matchTextTag(line, kTagCountUnit)) {
                int v;
                // A unit outside 0..11 fails the whole read instead of being replaced.
                if (!intValue(&v) || v < 0 || v > 11) return 0;
                y->countUnit = uint8_t(v);
                matched = true;
                nextLine(line, status, stream);
            }
            if (readFloatKeyword(line, kTagYCount, &y->count, 1, status, stream)) {
                // Keeps the count above 0, since thickness is derived by dividing by it.
                if (y->count < 0.001f) y->count = 0.001f;
                matched = true;
            }
            if (readFloatKeyword(line, kTagYDimFactor, &y->diameterFactor, looks, status, stream)) {
                if (y->diameterFactor < 1.0f) y->diameterFactor = 1.0f;
                matched = true;
            }
            if (matchTextTag(line, kTagYVariation)) {
                int v;
                if (!intValue(&v) || v < 0 || v > 50) return 0;
                if (looks) y->variation = uint8_t(v);
                matched = true;
                nextLine(line, status, stream);
            }
            if (readFloatKeyword(line, kTagYTwistM, &y->twist, 1, status, stream)) {
                // An implausible twist in either direction becomes the default 300, not the
                // nearest limit.
                if (std::fabs(y->twist) > 100000.0f) y->twist = 300.0f;
                matched = true;
            }
            if (readFloatKeyword(line, kTagYTwistContraction, &y->twistContraction, 1, status, stream)) {
                // Mend: a negative contraction becomes 0 as one above 30 does;
                // the yarn's length and diameter divide by 100 + contraction
                // and take its root, so -100 and below give no number.
                if (!(y->twistContraction >= 0.0f && y->twistContraction <= 30.0f)) y->twistContraction = 0;
                matched = true;
            }
            if (!hit(byteKey(kTagYPly, &y->plies, true))) return 0;
            if (readFloatKeyword(line, kTagYPrice, &y->price, 1, status, stream)) matched = true;
            if (matchTextTag(line, kTagYTwistS)) {
                const char c = valueOf(line)[0];
                y->twistDirection = uint8_t(c == 'S' || c == 'Z' || c == '0' ? c : 'S');
                matched = true;
                nextLine(line, status, stream);
            }
            if (!hit(byteKey(kTagYColors, &y->colorSteps, looks))) return 0;
            if (!hit(byteKey(kTagYLength, &y->effectLength, looks))) return 0;
            if (!hit(byteKey(kTagYModel, &y->model, looks))) return 0;
            while (*status == 1 && matchTextTag(line, kTagYColor)) {
                matched = true;
                const char *v = valueOf(line);
                // The value starts with a step digit and a space, then the colour text. Step 2
                // with a stride of 250 and yarn 3 goes to slot 503. Lines in another form are
                // consumed without effect.
                const int step = v[0] - '0';
                if (step >= 0 && step <= 5 && v[1] == ' ' && colours) {
                    // The colour line without its newline: append one end character.
                    std::string text = std::string(v + 2) + "\n";
                    // Zeroed first, so code and name can be freed below even when the line did not
                    // parse.
                    ColorEntry entry{};
                    if (parseColorLine(text.data(), &entry, utf8) &&
                        (colourMode == 0 || (colourMode == 1 && step == 0)))
                        copyColorEntry(&entry, &colours[step * stepStride + n]);
                    std::free(entry.code);
                    std::free(entry.name);
                }
                nextLine(line, status, stream);
                // A quantity is taken only directly after a colour line; anywhere else it falls
                // through and is skipped as an unknown keyword.
                if (*status == 1 && matchTextTag(line, kTagYColQuant)) {
                    int i, q;
                    if (std::sscanf(valueOf(line), "%d %d", &i, &q) != 2) return 0;
                    if (i >= 0 && i <= 5 && looks) y->stepQuantities[i] = uint8_t(q);
                    nextLine(line, status, stream);
                }
            }
            if (*status == 1 && matchTextTag(line, kTagYScannedColors)) {
                matched = true;
                int count;
                if (!intValue(&count)) return 0;
                if (library && colourMode == 2) {
                    // These rows carry no keyword, so they are read raw. They must be consumed
                    // even when not wanted, or the block's next keyword would not be found.
                    for (int k = 0; k < count && std::fgets(line, 100000, stream); ++k) {
                    }
                } else {
                    // Reads 6 steps of 5 components. Row 13 is step 2, component 3, which with a
                    // stride of 250 goes to slot 500 + 150 + n; colour mode 1 keeps only row 0.
                    for (int k = 0; k < 30; ++k) {
                        if (!std::fgets(line, 100000, stream)) return 0;
                        ColorEntry entry{};
                        const int step = k / 5, component = k % 5;
                        if (parseColorLine(line, &entry, utf8) && colours) {
                            int slot = -1;
                            if (colourMode == 0)
                                slot = stepStride == 250 ? step * 250 + component * 50 + n : step * stepStride + n;
                            else if (colourMode == 1 && k == 0)
                                slot = n;
                            if (slot >= 0) copyColorEntry(&entry, &colours[slot]);
                        }
                        std::free(entry.code);
                        std::free(entry.name);
                    }
                }
                nextLine(line, status, stream);
            }
            if (!hit(byteKey(kTagYMouline, &y->moulineColors, looks))) return 0;
            if (!hit(byteKey(kTagYMelange, &y->melangeColors, looks))) return 0;
            if (!hit(byteKey(kTagYCorrelation, &y->correlation, looks))) return 0;
            if (!hit(byteKey(kTagYRandomize, &y->randomize, looks))) return 0;
            if (!hit(byteKey(kTagYTransparency, &y->transparency, looks))) return 0;
            if (!hit(byteKey(kTagYStretch, &y->stretch, looks))) return 0;
            if (!hit(byteKey(kTagYHairLength, &y->hairLength, looks))) return 0;
            if (*status == 1 && matchTextTag(line, kTagYHairProbability)) {
                int v;
                if (!intValue(&v)) return 0;
                // Values of 0 and below are raised to 1, which is also the record's default.
                if (looks) y->hairProbability = uint8_t(v <= 0 ? 1 : v);
                matched = true;
                nextLine(line, status, stream);
            }
            if (!hit(byteKey(kTagYLuster, &y->luster, looks))) return 0;
            if (*status == 1 && matchTextTag(line, kTagYMetallicZoom)) {
                int v;
                if (!intValue(&v)) return 0;
                if (looks) y->metallicZoom = v;
                matched = true;
                nextLine(line, status, stream);
            }
            while (*status == 1 && matchTextTag(line, kTagYMetallic)) {
                int i, v;
                if (std::sscanf(valueOf(line), "%d %d", &i, &v) != 2) return 0;
                // A step outside 0..5 is consumed but not stored, which keeps the write inside the
                // array.
                if (i >= 0 && i <= 5 && looks) y->stepMetallic[i] = uint8_t(v);
                matched = true;
                nextLine(line, status, stream);
            }
            while (*status == 1 && matchTextTag(line, kTagYFibre)) {
                int percent;
                char name[9] = {};
                // The width 8 leaves room for the end character in name[9]. A line with only a
                // percentage is accepted and leaves the fibre without a name.
                const int got = std::sscanf(valueOf(line), "%d %8s", &percent, name);
                if (got < 1 || percent < 0 || percent > 99) return 0;
                // A sixth fibre line is read and ignored.
                if (fibres < 5) {
                    if (firstFibre) firstFibre = false;
                    y->fibrePercent[fibres] = uint8_t(percent);
                    std::free(y->fibreNames[fibres]);
                    y->fibreNames[fibres] = got == 2 ? strdup(name) : nullptr;
                    ++fibres;
                    y->fibreCount = uint8_t(fibres);
                }
                matched = true;
                nextLine(line, status, stream);
            }
            if (*status == 1 && matchTextTag(line, kTagYBaseMaxColors)) {
                if (!intValue(&baseColours)) return 0;
                matched = true;
                nextLine(line, status, stream);
            }
            if (*status == 1 && matchTextTag(line, kTagYCustomImage)) {
                int first, second, packedBytes;
                if (std::sscanf(valueOf(line), "%d %d %d", &first, &second, &packedBytes) != 3) return 0;
                if (second < 0 || packedBytes < 0) return 0;
                // Computed in 64 bits so that a large entry count does not overflow an int.
                const uint64_t size = uint64_t(second) * kEffectEntryBytes;
                // The packed bytes are read as they come (a count beyond the
                // file's end asks for no more than the file holds); the table
                // is only as large as they can inflate to.
                std::vector<uint8_t> packed;
                // The block is read even when the looks are not wanted, because the next keyword
                // line follows it in the stream.
                if (!readGrowingBlock(stream, uint64_t(packedBytes), &packed)) return 0;
                if (looks) {
                    // A table above the plausible size must also be reachable by inflating the
                    // bytes actually read; this stops a small file from asking for a huge
                    // allocation.
                    if (size > uint64_t(qbase::kAlwaysPlausibleBytes) &&
                        size > uint64_t(qbase::expansionBound(int64_t(packed.size()), qbase::kDeflateExpansion)))
                        return 0;
                    // Zero filled, so data that inflates to less than the table leaves the rest 0.
                    // At least one byte is requested, so null means a failed allocation even for
                    // size 0.
                    uint8_t *image = static_cast<uint8_t *>(std::calloc(size ? size_t(size) : 1, 1));
                    if (!image) return 0;
                    // Goes in as the room available; uncompress fails if the data needs more.
                    uLongf outLen = uLongf(size);
                    if (uncompress(image, &outLen, packed.data(),
                                   uLong(packed.size())) != Z_OK) {
                        std::free(image);
                        return 0;
                    }
                    // The old table is released only now, after inflating has succeeded, so a
                    // failure above leaves the record's table in place.
                    std::free(y->effectTable);
                    y->effectTable = image;
                    y->effectSamples = first;
                    y->effectEntries = second;
                    if (y->model == 4 && baseColours != 6) remapBaseColours(image, size_t(size), baseColours);
                    // Mend: every weft colour (25..49, weft colour a included)
                    // is turned for the weft, as a yarn becoming a weft yarn
                    // is; left out, weft colour a alone showed its effect
                    // image across the picks (a plainly wrong picture).
                    if (currentBlock && currentColour >= 25 && y->model != 5) prepareEffectYarn(y);
                }
                matched = true;
                nextLine(line, status, stream);
            }
            // Skips a line no keyword claimed; without this the loop would stay on it forever.
            if (!matched) nextLine(line, status, stream);
        }
        // The stream ended or failed before the block's end line, so the block does not count as
        // read.
        if (*status != 1) return 0;
        // A single yarn is read into the one record it is given: the
        // letters' copies to other colours belong to a fabric's yarn table.
        if (singleYarn) return 1;
        // Runs after the end line, when the record is complete, so the copies receive every value.
        copyYarnsByLetters(letters.c_str(), apply, yarns, colours, 0);
        nextLine(line, status, stream);
        // Any line other than a new block start stays in the buffer for the caller. The end of the
        // stream after a complete block is also a success.
        if (*status != 1 || !matchTextTag(line, kTagYDef)) return 1;
    }
}

int readYarnLine(char *line, int *status, int apply, int singleYarn, int currentColour, YarnRecord *yarns,
                 ColorEntry *colours, int stepStride, int colourMode, FILE *stream, int utf8) {
    return readYarnSection(line, status, apply, singleYarn, currentColour, yarns, colours, stepStride, colourMode,
                           stream, utf8);
}
