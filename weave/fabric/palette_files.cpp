/*
 * Reads palettes, swatch files, colour books and colour lists from open streams into ColorEntry
 * arrays. The first three clear their result, build a new array and hand it to the caller only
 * once its colours are read; the colour list writes straight into PaletteWindowColors, so samples
 * read before a failure stay there. The palette and list readers take their stream from
 * currentFile and share sharedLineBuffer, where each line read overwrites the last; the other two
 * get a stream from their caller. Palette, swatch and book readers also replace the texts in
 * paletteHeader.
 */
#include "fabric/palette_files.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "colour/colour_start.h"
#include "colour/colour_tables.h"
#include "colour/yarns.h"
#include "fabric/colour_lines.h"
#include "fabric/current_file.h"
#include "fabric/load_dispatch.h"
#include "fabric_common/text_tags.h"
#include "motifc/xhelpers.h"
#include "fabric/yarn_file.h"
#include "shell/texthelpers.h"

const char *message(int n);

PaletteHeader paletteHeader;

namespace {

int headerShown = 0;
void countShown() { ++headerShown; }

// A keyword known to the tag table is compared by its tag number, an unknown one literally with
// the text after "#". A line without "#" in front matches nothing, which also covers the empty
// line headerLine leaves at the end of the file.
bool matchesPaletteFiles(const char *line, const char *keyword) {
    if (line[0] != '#') return false;
    const int tag = findTextTag(keyword);
    if (tag >= 0) return matchTextTag(line, tag);
    return std::strncmp(line + 1, keyword, std::strlen(keyword)) == 0;
}

// Message 148 in the error dialog (on standard error without a window).
void showFailure148() {
    if (loadFailureSink)
        loadFailureSink(message(148));
    else
        std::fprintf(stderr, "%s\n", message(148));
}

// The text after the first "=" of a header line whose line end was dropped.
const char *valueOfPaletteFiles(const char *line) {
    // The result points into the line itself, so it has to be copied or parsed before the next
    // line is read into the same buffer.
    const char *eq = std::strchr(line, '=');
    return eq ? eq + 1 : "";
}

// Reads a header line and drops its last character (the line end).
bool headerLine(FILE *s, char *line) {
    char *value = nullptr;
    if (!readTrimmedLine(s, 1, line, &value)) {
        // Emptied so that the previous line is not matched a second time. Callers may ignore the
        // result: no keyword fits an empty line.
        line[0] = 0;
        return false;
    }
    // Keyword lines come with their value's last character cut; a line
    // without "=" still ends in its line end.
    const size_t n = std::strlen(line);
    if (n && line[n - 1] == '\n') line[n - 1] = 0;
    return true;
}

// The limit counts bytes before the conversion, so ten accented Latin-1 letters pass a limit of 10
// and become 20 bytes of UTF-8. Pure ASCII is the same in both encodings and is left alone. The
// caller owns the result, which is null when memory runs out.
char *ownedText(const char *text, size_t limit, int utf8) {
    char *t = strndup(text, limit);
    bool high = false;
    for (const char *p = t; p && *p && !high; ++p) high = (*p & 0x80) != 0;
    if (t && !utf8 && high) isoLatinToUtf8(&t);
    return t;
}

// Takes over the new text, which may be null, and frees the old one; the slot must hold null or a
// text from malloc.
void replaceText(char **slot, char *text) {
    std::free(*slot);
    *slot = text;
}

// "UCS-2BE" units to an owned UTF-8 text.
char *unitsToUtf8(const std::vector<uint8_t> &units) {
    char *buffer = static_cast<char *>(std::malloc(units.size() + 2));
    if (!buffer) return nullptr;
    std::memcpy(buffer, units.data(), units.size());
    // Two zero bytes, because one unit of this encoding is two bytes wide and the terminator must
    // be a whole unit.
    buffer[units.size()] = buffer[units.size() + 1] = 0;
    char *out = convertEncoding(&buffer, units.size(), "UCS-2BE", "UTF-8");
    if (!out) {
        std::free(buffer);
        return nullptr;
    }
    return out;
}

// n UTF-16 units after a 32-bit count: all are read. False on a short file.
bool readUnits(FILE *s, uint32_t n, std::vector<uint8_t> *units) {
    units->clear();
    // Mend of unsafe input: read in 4 KB steps, so that a count beyond the
    // file's size allocates no large buffer.
    for (uint64_t left = uint64_t(n) * 2; left > 0;) {
        uint8_t chunk[4096];
        const size_t want = size_t(std::min<uint64_t>(left, sizeof chunk));
        const size_t got = std::fread(chunk, 1, want, s);
        units->insert(units->end(), chunk, chunk + got);
        if (got != want) return false;
        left -= want;
    }
    return true;
}

uint8_t clampBytePaletteFiles(double v) {
    // Written as a negated test so that NaN gives 0 as well, instead of reaching the cast.
    if (!(v > 0)) return 0;
    if (v >= 255) return 255;
    // Rounds to the nearest: 127.4 gives 127 and 127.5 gives 128. Values here are below 255, so
    // adding a half cannot pass the byte's range.
    return uint8_t(v + 0.5);
}

void setRgbPaletteFiles(ColorEntry *e, const uint8_t rgb[3]) {
    e->screenR = e->printR = rgb[0];
    e->screenG = e->printG = rgb[1];
    e->screenB = e->printB = rgb[2];
}

void clearLab(ColorEntry *e) { e->L = e->a = e->b = 0; }

// Splits a swatch name into code and name.
void splitSwatchName(const std::string &text, ColorEntry *e) {
    std::free(e->name);
    std::free(e->code);
    e->name = e->code = nullptr;
    if (!text.empty() && text.back() == ')') {
        const size_t open = text.rfind('(');
        if (open != std::string::npos) {
            e->code = strdup(text.substr(open + 1, text.size() - open - 2).c_str());
            e->name = strdup(text.substr(0, open).c_str());
            return;
        }
    } else if (!text.empty() && text.back() >= '0' && text.back() <= '9') {
        const size_t blank = text.rfind(' ');
        if (blank != std::string::npos) {
            e->code = strdup(text.substr(blank + 1).c_str());
            e->name = strdup(text.substr(0, blank).c_str());
            return;
        }
    }
    e->name = strdup(text.c_str());
}

}  // namespace

void (*showPaletteHeader)() = countShown;
void (*colourTableEnlarged)() = nullptr;
void (*colourListEnded)() = nullptr;

void freePaletteHeaderTexts() {
    PaletteHeader &h = paletteHeader;
    for (char **t : {&h.copyright, &h.systemName, &h.codePrefix, &h.screenSuffix, &h.printSuffix, &h.warning}) {
        std::free(*t);
        *t = nullptr;
    }
}

// The result is signed: bytes ff fe give -2, and callers that need 0..65535 mask it with 0xffff. A
// failed read looks like a stored 0, so a caller that must tell them apart asks feof afterwards.
int readBigEndian16(FILE *s) {
    const int hi = std::fgetc(s);
    const int lo = std::fgetc(s);
    if (hi == EOF || lo == EOF) return 0;
    return int(int16_t(uint16_t(hi << 8 | lo)));
}

int32_t readBigEndian32(FILE *s) {
    uint8_t b[4];
    if (std::fread(b, 1, 4, s) != 4) return 0;
    // Each byte is widened to unsigned before its shift; a first byte of 0x80 or more shifted by
    // 24 as an int would run into the sign bit.
    return int32_t(uint32_t(b[0]) << 24 | uint32_t(b[1]) << 16 | uint32_t(b[2]) << 8 | b[3]);
}

char *underscoresToBlanks(char *text) {
    if (!text) return nullptr;
    for (char *p = text; *p; ++p)
        if (*p == '_') *p = ' ';
    return strdup(text);
}

void hsb16ToRgb(int h16, int s16, int b16, uint8_t rgb[3]) {
    // Hue 65535 is 360 degrees and wraps to 0, so both ends of the scale are red and the sector
    // number below stays within 0 to 5.
    const double h = std::fmod(double(uint16_t(h16)) / 65535.0 * 360.0, 360.0);
    const double s = double(uint16_t(s16)) / 65535.0;
    const double v = double(uint16_t(b16)) / 65535.0;
    // c is the spread between the strongest and weakest channel, x the middle channel's share, and
    // m lifts all three to the wanted brightness. Hue 21845 (120 degrees) with full saturation and
    // brightness has c = 1, x = 0 and m = 0, which gives 0, 255, 0.
    const double c = v * s;
    const double x = c * (1 - std::fabs(std::fmod(h / 60.0, 2.0) - 1));
    const double m = v - c;
    double r = 0, g = 0, b = 0;
    switch (int(h / 60.0)) {
    case 0: r = c, g = x; break;
    case 1: r = x, g = c; break;
    case 2: g = c, b = x; break;
    case 3: g = x, b = c; break;
    case 4: r = x, b = c; break;
    default: r = c, b = x; break;
    }
    rgb[0] = clampBytePaletteFiles((r + m) * 255);
    rgb[1] = clampBytePaletteFiles((g + m) * 255);
    rgb[2] = clampBytePaletteFiles((b + m) * 255);
}

void cmykInverted16ToRgb(int c, int m, int y, int k, uint8_t rgb[3]) {
    // Since the inks are stored inverted, black is simply a factor on the other three: k = 65535
    // leaves them as they are, k = 0 gives black. With c = 65535, m = y = 0 and k = 32768 the
    // result is 128, 0, 0.
    const double white = double(uint16_t(k)) / 65535.0;
    rgb[0] = clampBytePaletteFiles(255.0 * double(uint16_t(c)) / 65535.0 * white);
    rgb[1] = clampBytePaletteFiles(255.0 * double(uint16_t(m)) / 65535.0 * white);
    rgb[2] = clampBytePaletteFiles(255.0 * double(uint16_t(y)) / 65535.0 * white);
}

// The header keywords are expected in one fixed order. Each step tests the current line and reads
// the next only on a match, so a missing keyword is skipped, while one out of place stays current
// and blocks the keywords after it.
int readPaletteFile(ColorEntry **colours, int *count, int *perRow, int *rows) {
    FILE *s = currentFile.stream;
    PaletteHeader &h = paletteHeader;
    freePaletteHeaderTexts();
    h.nameFirst = 0;
    *colours = nullptr;
    *count = 0;
    if (!s || !sharedLineBuffer) return 0;
    char *line = sharedLineBuffer;
    char *value = nullptr;
    if (!readTrimmedLine(s, 1, line, &value) || !matchesPaletteFiles(line, "COLORMAP")) {
        showFailure148();
        return currentFile.status = 0;
    }
    headerLine(s, line);
    int utf8 = 0;
    // Has to be settled before any text is copied, since it decides whether ownedText converts
    // from Latin-1.
    if (matchesPaletteFiles(line, "UTF8=")) {
        utf8 = 1;
        headerLine(s, line);
    }
    if (matchesPaletteFiles(line, "COPYRIGHT=")) {
        replaceText(&h.copyright, ownedText(valueOfPaletteFiles(line), kLineBufferSize, utf8));
        headerLine(s, line);
    }
    // The warning's lines; kept whole whatever their length.
    std::string warning;
    bool hasWarning = false;
    // Up to 20 lines are joined. A 21st would stay the current line, "ENTRIES=" would not be
    // reached, and the count of 0 would have the file refused.
    for (int i = 0; i < 20 && matchesPaletteFiles(line, "COPYRIGHT_WARNING="); ++i) {
        // The flag is tested rather than the text, so that an empty first warning line still gets
        // its line break.
        if (hasWarning) warning += '\n';
        warning += valueOfPaletteFiles(line);
        hasWarning = true;
        headerLine(s, line);
    }
    struct TextRow {
        const char *keyword;
        char **slot;
        size_t limit;
    } const texts[] = {{"COLOR_SYSTEM_NAME=", &h.systemName, kLineBufferSize},
                       {"CODE_PREFIX=", &h.codePrefix, 10},
                       {"CODE_SCREEN_SUFFIX=", &h.screenSuffix, kLineBufferSize},
                       {"CODE_PRINT_SUFFIX=", &h.printSuffix, kLineBufferSize}};
    // The rows stand in the order the keywords have in the file; one pass over them suffices for
    // that reason.
    for (const TextRow &t : texts) {
        if (!matchesPaletteFiles(line, t.keyword)) continue;
        replaceText(t.slot, ownedText(valueOfPaletteFiles(line), t.limit, utf8));
        headerLine(s, line);
    }
    if (matchesPaletteFiles(line, "COLOR_NAME_FIRST=")) {
        std::sscanf(valueOfPaletteFiles(line), "%d", &h.nameFirst);
        headerLine(s, line);
    }
    int n = 0;
    if (matchesPaletteFiles(line, "ENTRIES=")) {
        std::sscanf(valueOfPaletteFiles(line), "%d", &n);
        headerLine(s, line);
    }
    if (matchesPaletteFiles(line, "COLOR_ROWS=")) {
        // Without a number the caller's value stays, as it does when the keyword is missing.
        std::sscanf(valueOfPaletteFiles(line), "%d", rows);
        headerLine(s, line);
    }
    // The line after the last header keyword is taken as "LINE=" whatever it
    // holds.
    if (matchesPaletteFiles(line, "LINE=")) std::sscanf(valueOfPaletteFiles(line), "%d", perRow);
    if (hasWarning) {
        // Converted once, after joining, with the full length as limit so that nothing is cut. The
        // slot was emptied at the start, so a plain assignment loses no text.
        h.warning = ownedText(warning.c_str(), warning.size(), utf8);
    }
    // Also catches a header that broke off or lacked "ENTRIES=", as n is then still 0.
    if (n < 1 || n > kMaxPaletteEntries) {
        showFailure148();
        return currentFile.status = 0;
    }
    ColorEntry *entries = newColorEntries(n);
    if (!entries) {
        showFailure148();
        return currentFile.status = 0;
    }
    for (int i = 0; i < n; ++i) {
        // A line that starts with "#" is not parsed but still uses up one of the n entries, which
        // stays as newColorEntries made it. The line buffer must hold at least 100000 bytes for
        // this read.
        if (!std::fgets(line, 100000, s) || (line[0] != '#' && !parseColorLine(line, &entries[i], utf8))) {
            std::printf("reading colors bailout %d\n", i);
            freeColorEntries(entries, n);
            showFailure148();
            return currentFile.status = 0;
        }
    }
    *colours = entries;
    *count = n;
    h.paletteYarn = 0;
    // The yarn after "#END" is optional. The colours are already handed over, so a missing or
    // unreadable yarn leaves paletteYarn at 0 and the load still succeeds.
    if (readTrimmedLine(s, 1, line, &value) && matchesPaletteFiles(line, "END") && readTrimmedLine(s, 1, line, &value)) {
        YarnRecord &y = yarnTable[51];
        // Slot 51 may hold the yarn of an earlier palette; its contents are released before the
        // record is reset and filled again.
        freeYarn(&y, 1);
        resetYarnRecord(&y);
        // The editor is pointed at yarn 51 for the duration of the read and put back whatever the
        // outcome, so the user's selection survives loading a palette.
        const ColourEditorState saved = colourEditorState;
        colourEditorState.side = 1;
        colourEditorState.current = 51;
        int status = 1;
        const int r = readYarnSection(line, &status, 1, 0, 51, yarnTable, ThreadColorTable, 0, 2, s, utf8);
        colourEditorState = saved;
        if (r == 1) h.paletteYarn = 1;
    }
    if (showPaletteHeader) showPaletteHeader();
    return currentFile.status = 1;
}

int readAcoColor(ColorEntry *e, int version, FILE *s) {
    const int space = readBigEndian16(s);
    int v[4];
    // All four values are read whatever the colour space uses, which keeps the stream in step for
    // the next swatch.
    for (int &x : v) x = readBigEndian16(s) & 0xffff;
    // Mend of unsafe input: a swatch cut off by the end of the file fails
    // the read instead of being taken with made-up values.
    if (std::feof(s)) return 0;
    uint8_t rgb[3];
    switch (space) {
    case 0:
        clearLab(e);
        rgb[0] = uint8_t(v[0]);
        rgb[1] = uint8_t(v[1]);
        rgb[2] = uint8_t(v[2]);
        setRgbPaletteFiles(e, rgb);
        break;
    case 1:
        clearLab(e);
        hsb16ToRgb(v[0], v[1], v[2], rgb);
        setRgbPaletteFiles(e, rgb);
        break;
    case 2:
        clearLab(e);
        cmykInverted16ToRgb(v[0], v[1], v[2], v[3], rgb);
        setRgbPaletteFiles(e, rgb);
        break;
    case 7:
        // The values are hundredths, and the cast brings back the sign that the mask above
        // removed: 65436 becomes -100, that is -1.00. No RGB is set for these colours; both errors
        // are marked kNotMatched instead.
        e->L = int16_t(v[0]);
        e->a = int16_t(v[1]);
        e->b = int16_t(v[2]);
        e->screenError = e->printError = kNotMatched;
        break;
    case 8: {
        clearLab(e);
        // Grey runs from 0 to 10000, and 39.0625 is 10000 / 256: 5000 gives 128, while 10000 gives
        // 256 and is held at 255.
        const uint8_t g = uint8_t(std::min(255.0, std::trunc(double(v[0]) / 39.0625)));
        rgb[0] = rgb[1] = rgb[2] = g;
        setRgbPaletteFiles(e, rgb);
        break;
    }
    // An unknown colour space does not fail the file. The entry keeps its RGB values, and a
    // version 2 name is still read so that the next swatch starts at the right byte.
    default:
        clearLab(e);
        break;
    }
    if (version == 2) {
        const uint32_t n = uint32_t(readBigEndian32(s));
        if (std::feof(s)) return 0;
        std::vector<uint8_t> units;
        if (!readUnits(s, n, &units)) return 0;
        // A shorter count leaves the entry's name and code untouched; its units were consumed
        // above all the same.
        if (n >= 2) {
            char *text = unitsToUtf8(units);
            splitSwatchName(text ? text : "", e);
            std::free(text);
        }
    }
    return 1;
}

int readAcoFile(ColorEntry **colours, int *count, int *perRow, FILE *s) {
    *colours = nullptr;
    *count = 0;
    if (!s) return 0;
    const int version = readBigEndian16(s);
    if (std::feof(s) || (version != 1 && version != 2)) return 0;
    int n = readBigEndian16(s) & 0xffff;
    if (std::feof(s) || n == 0) return 0;
    // A swatch file brings no header texts, so those of the previous colour system must not stay
    // on show. This happens before the swatches are read, so it also holds when one of them fails.
    freePaletteHeaderTexts();
    if (showPaletteHeader) showPaletteHeader();
    ColorEntry *entries = newColorEntries(n);
    if (!entries) return 0;
    for (int i = 0; i < n; ++i)
        if (!readAcoColor(&entries[i], version, s)) {
            freeColorEntries(entries, n);
            return 0;
        }
    *perRow = 7;
    if (version == 1) {
        // A version 2 section after version 1: its colours (with names)
        // are read again into the same entries; a section with more colours
        // than the first one gets entries made for its own count.
        const int next = readBigEndian16(s);
        // Version 1 alone is complete: the end of the file or another number here ends the read
        // with the colours already held.
        if (!std::feof(s) && next == 2) {
            const int n2 = readBigEndian16(s) & 0xffff;
            if (std::feof(s) || n2 == 0) {
                freeColorEntries(entries, n);
                return 0;
            }
            // With 10 colours in the first section and 8 in the second, the first 8 are
            // overwritten and named, the last 2 keep their version 1 values, and the count stays
            // 10. A failure in the second section discards the whole file.
            if (n2 <= n) {
                for (int i = 0; i < n2; ++i)
                    if (!readAcoColor(&entries[i], 2, s)) {
                        freeColorEntries(entries, n);
                        return 0;
                    }
                *colours = entries;
                *count = n;
                return 1;
            }
            // With 12 colours after 10, a new array of 12 replaces the first one, which is kept
            // until the second section has been read in full.
            ColorEntry *named = newColorEntries(n2);
            if (!named) {
                freeColorEntries(entries, n);
                return 0;
            }
            for (int i = 0; i < n2; ++i)
                if (!readAcoColor(&named[i], 2, s)) {
                    freeColorEntries(named, n2);
                    freeColorEntries(entries, n);
                    return 0;
                }
            freeColorEntries(entries, n);
            entries = named;
            n = n2;
        }
    }
    *colours = entries;
    *count = n;
    return 1;
}

char *readAcbString(FILE *s) {
    const uint32_t n = uint32_t(readBigEndian32(s));
    if (std::feof(s)) return nullptr;
    std::vector<uint8_t> units;
    // The units are read before the count is judged, so a string too short to use is still passed
    // over and the next field is found.
    if (!readUnits(s, n, &units) || n < 2) return nullptr;
    char *text = unitsToUtf8(units);
    if (!text) return nullptr;
    std::string t = text;
    std::free(text);
    // Keeps what follows the last "=" of a text that starts with "$": "$a/b=Red" becomes "Red".
    // Without a "=" the text stays whole.
    if (!t.empty() && t[0] == '$' && t.find('=') != std::string::npos) t = t.substr(t.rfind('=') + 1);
    for (size_t i = 0; i + 1 < t.size(); ++i) {
        if (t[i] == '^' && (t[i + 1] == 'C' || t[i + 1] == 'R')) {
            t[i + 1] = t[i + 1] == 'C' ? char(0xa9) : char(0xae);
            t[i] = char(0xc2);
            ++i;
        }
    }
    return strdup(t.c_str());
}

int readAcbColor(ColorEntry *e, int space, FILE *s) {
    std::free(e->name);
    e->name = readAcbString(s);
    // Seven bytes, so that the terminator stays behind the six read over the digits. Leading
    // blanks are skipped, and a code of six blanks becomes an empty text.
    char code[7] = "123456";
    // The length needs no check of its own: if the file ends here, the read of the colour bytes
    // below comes up short and fails.
    const size_t got = std::fread(code, 1, 6, s);
    (void)got;
    const char *p = code;
    while (*p == ' ') ++p;
    std::free(e->code);
    e->code = strdup(p);
    uint8_t b[4] = {};
    const size_t want = space == 2 ? 4 : 3;
    if (std::fread(b, 1, want, s) != want) return 0;
    uint8_t rgb[3];
    switch (space) {
    case 0:
        clearLab(e);
        setRgbPaletteFiles(e, b);
        break;
    case 2:
        clearLab(e);
        // Multiplying by 257 spreads a byte over the 16-bit scale exactly: 255 becomes 65535 and 0
        // stays 0.
        cmykInverted16ToRgb(b[0] * 257, b[1] * 257, b[2] * 257, b[3] * 257, rgb);
        setRgbPaletteFiles(e, rgb);
        break;
    default:
        // Brought to the same hundredths as in swatch files: a lightness byte of 255 becomes
        // 10000. For a and b the byte 128 is the zero point, so 0, 128 and 255 give -12800, 0 and
        // 12700.
        e->L = int16_t(std::trunc(double(b[0]) / 255.0 * 10000.0));
        e->a = int16_t(b[1] * 100 - 12800);
        e->b = int16_t(b[2] * 100 - 12800);
        e->screenError = e->printError = kNotMatched;
        break;
    }
    return 1;
}

int readAcbFile(ColorEntry **colours, int *count, int *perRow, FILE *s) {
    *colours = nullptr;
    *count = 0;
    if (!s) return 0;
    char magic[4];
    if (std::fread(magic, 1, 4, s) != 4 || std::memcmp(magic, "8BCB", 4) != 0) return 0;
    if (readBigEndian16(s) != 1 || std::feof(s)) return 0;
    readBigEndian16(s);  // book identifier
    PaletteHeader &h = paletteHeader;
    freePaletteHeaderTexts();
    // The strings must be read in this order, as they follow one another without any keyword. A
    // null one just leaves its text missing.
    h.systemName = readAcbString(s);
    h.codePrefix = readAcbString(s);
    h.screenSuffix = readAcbString(s);
    // A book has one suffix for both uses; it is duplicated because freePaletteHeaderTexts frees
    // the two slots separately.
    h.printSuffix = h.screenSuffix ? strdup(h.screenSuffix) : nullptr;
    h.warning = readAcbString(s);
    if (showPaletteHeader) showPaletteHeader();
    const int n = readBigEndian16(s) & 0xffff;
    if (std::feof(s) || n == 0 || n > 9000) return 0;
    int pageSize = readBigEndian16(s) & 0xffff;
    readBigEndian16(s);  // page selector offset
    const int space = readBigEndian16(s);
    // The end-of-file test matters here, since a short read returns 0, which would pass as RGB.
    // The colour space must be known to be one of the three, because it sets how many bytes each
    // colour takes.
    if (std::feof(s) || (space != 0 && space != 2 && space != 7)) return 0;
    ColorEntry *entries = newColorEntries(n);
    if (!entries) return 0;
    for (int i = 0; i < n; ++i)
        if (!readAcbColor(&entries[i], space, s)) {
            freeColorEntries(entries, n);
            return 0;
        }
    // A page size of 0 shows 7 colours a row, as swatch files do.
    *perRow = pageSize == 0 ? 7 : pageSize;
    *colours = entries;
    *count = n;
    return 1;
}

namespace {
int readColorSamples(FILE *s, char *line, int n);
}

int readColorListFile() {
    FILE *s = currentFile.stream;
    if (!s || !sharedLineBuffer) return 0;
    char *line = sharedLineBuffer;
    char *value = nullptr;
    // A first line of another kind is turned down quietly, with no message and no call of
    // colourListEnded.
    if (!readTrimmedLine(s, 1, line, &value) || !matchesPaletteFiles(line, "COLOR_SAMPLES=")) return currentFile.status = 0;
    int n = 0;
    if (std::sscanf(value, "%d", &n) != 1 || n < 1 || n > 262143) {
        showFailure148();
        beep();
        // The colour editor is refreshed once the first line was a list's.
        if (colourListEnded) colourListEnded();
        return currentFile.status = 0;
    }
    const int status = readColorSamples(s, line, n);
    // Called for a list that broke off as well, since the samples before the break are already in
    // the table.
    if (colourListEnded) colourListEnded();
    return currentFile.status = status;
}

namespace {

// The samples of a colour list from the colour editor's current colour on
// (colour 0 when the editor works on another table); the table grows
// to hold them. 1 all read, 0 stopped at a sample that does not parse.
int readColorSamples(FILE *s, char *line, int n) {
    const int first = currentColorKind == kPaletteColor ? std::max(0, currentColorIndex) : 0;
    // With 256 colours, the current one at 250 and 10 samples, the table grows to 260.
    if (first + n > paletteColorCount || !PaletteWindowColors) {
        // The table grows to hold the list; its colours stay.
        const int grown = std::max(first + n, paletteColorCount);
        ColorEntry *bigger = newColorEntries(grown);
        if (!bigger) return 0;
        for (int i = 0; i < paletteColorCount && PaletteWindowColors; ++i) {
            // Swapping moves each colour together with its name and code, so every text keeps a
            // single owner. The old array is left with the blank entries and can be freed as
            // usual.
            std::swap(bigger[i], PaletteWindowColors[i]);
        }
        if (PaletteWindowColors) freeColorEntries(PaletteWindowColors, paletteColorCount);
        PaletteWindowColors = bigger;
        paletteColorCount = grown;
        // Called after both globals describe the new table, so the window does not see the freed
        // one.
        if (colourTableEnlarged) colourTableEnlarged();
        // The window keeps the table as grown; a table that was not kept
        // whole takes no samples past its end.
        if (!PaletteWindowColors || first + n > paletteColorCount) return 0;
    }
    int status = 1;
    for (int i = 0; i < n; ++i) {
        if (!std::fgets(line, 100000, s)) {
            status = 0;
            break;
        }
        float L, a, b;
        char code[500], name[500];
        // The widths leave room for the terminator in the 500-byte buffers. Code and name are
        // optional, so 3, 4 or 5 fields are accepted.
        const int fields = std::sscanf(line, "%f %f %f %499s %499s", &L, &a, &b, code, name);
        // The ranges are negated so that NaN, which %f accepts, is refused too.
        if (fields < 3 || fields > 5 || !(L >= -100 && L <= 100) || !(a >= -126 && a <= 126) ||
            !(b >= -126 && b <= 126)) {
            status = 0;
            break;
        }
        ColorEntry &e = PaletteWindowColors[first + i];
        e.L = int16_t(std::trunc(double(L) * 100 + 0.5));
        e.a = int16_t(std::trunc(double(a) * 100 + 0.5));
        e.b = int16_t(std::trunc(double(b) * 100 + 0.5));
        e.screenError = e.printError = kNotMatched;
        // The old text is released only when the line brings a new one, so a line of three numbers
        // recolours an entry and keeps its code and name.
        if (fields >= 4) {
            std::free(e.code);
            // A field ends at the first blank, so a blank within it is written as "_" in the list:
            // "Warm_Red" is stored as "Warm Red".
            e.code = underscoresToBlanks(code);
        }
        if (fields >= 5) {
            std::free(e.name);
            e.name = underscoresToBlanks(name);
        }
    }
    return status;
}

}  // namespace
