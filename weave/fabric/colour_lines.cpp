/*
 * Parses colour lines into ColorEntry records and reads counted tables of them. The line is cut
 * into its fields in place, and the count of numbers found in the first field decides how they are
 * understood. Lab values are kept as hundredths in 16 bits. An entry owns its code and name as
 * malloc memory, and parsing frees the old texts, so entries must be initialised before their
 * first use.
 */
#include "fabric/colour_lines.h"

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string>

#include "fabric_common/color_entry.h"
#include "fabric_common/text_tags.h"
#include "shell/texthelpers.h"

const char *message(int n);

namespace {

// The limit counts bytes of the input, before conversion, so the result can be longer. Pure ASCII
// is the same in both encodings and is left alone. The caller owns the result.
char *copyText(const char *text, size_t limit, int utf8) {
    char *t = strndup(text, limit);
    // Texts of older files are in the ISO-8859 code page of the settings.
    bool high = false;
    for (const char *p = t; p && *p && !high; ++p) high = (*p & 0x80) != 0;
    if (t && !utf8 && high) isoLatinToUtf8(&t);
    return t;
}

// The whole part of a number; values that fit no long (and not-a-number)
// give 0.
long wholeNumber(double v) {
    // Written as a negated range so that not-a-number, which fails every comparison, also ends
    // here. Converting such values to long would be undefined.
    if (!(v > -9.2e18 && v < 9.2e18)) return 0;
    return long(v);
}

// Limiting before the multiplication keeps the result within 16 bits: 126 gives 12600. Further
// decimals are cut off, so 50.129 becomes 5012.
int16_t scaled(double v, double lo, double hi) {
    if (!(v > lo)) v = lo;  // also not-a-number
    if (v > hi) v = hi;
    return int16_t(v * 100.0);
}

}  // namespace

// The old texts are freed before the line is checked, so a refused line leaves the entry without
// code and name but with its former colour values.
int parseColorLine(char *line, ColorEntry *entry, int utf8) {
    if (!line || !entry) return 0;
    std::free(entry->code);
    std::free(entry->name);
    entry->code = entry->name = nullptr;
    char *fields[3] = {line, nullptr, nullptr};
    int separators = 0;
    for (char *p = line; *p; ++p)
        if (*p == '\x01') {
            *p = 0;
            // Further separators are still counted, so that a line with three or more is refused
            // below.
            if (separators < 2) fields[separators + 1] = p + 1;
            ++separators;
        }
    if (separators == 0) {
        int r, g, b;
        if (std::sscanf(line, "%d %d %d", &r, &g, &b) != 3 || r < 0 || r > 255 || g < 0 || g > 255 || b < 0 ||
            b > 255)
            return 0;
        entry->screenR = entry->printR = uint8_t(r);
        entry->screenG = entry->printG = uint8_t(g);
        entry->screenB = entry->printB = uint8_t(b);
        entry->L = entry->a = entry->b = 0;
        entry->separatePrint = 0;
        return 1;
    }
    if (separators != 2) return 0;
    const size_t nameLength = std::strlen(fields[2]);
    // The last character goes whatever it is, normally the newline that fgets keeps. Callers must
    // pass the line with its end character.
    if (nameLength) fields[2][nameLength - 1] = 0;
    float sr, sg, sb, L, A, B;
    int pr, pg, pb;
    const int n = std::sscanf(fields[0], "%f %f %f %d %d %d %f %f %f", &sr, &sg, &sb, &pr, &pg, &pb, &L, &A, &B);
    if (n == 9) {
        auto toByte = [](double v) { return uint8_t(wholeNumber(v)); };
        entry->screenR = toByte(sr);
        entry->screenG = toByte(sg);
        entry->screenB = toByte(sb);
        entry->printR = uint8_t(pr);
        entry->printG = uint8_t(pg);
        entry->printB = uint8_t(pb);
    } else if (n == 3) {
        // Three numbers are Lab alone; screen and print colours are set to white.
        L = sr;
        A = sg;
        B = sb;
        entry->screenR = entry->screenG = entry->screenB = 255;
        entry->printR = entry->printG = entry->printB = 255;
    } else if (n == 1) {
        // One number packs red, green and blue: 16711680 gives 255 0 0. A float holds whole
        // numbers exactly up to 16777216, so no 24-bit colour is rounded.
        const long packed = wholeNumber(sr);
        entry->screenR = entry->printR = uint8_t((packed >> 16) & 0xff);
        entry->screenG = entry->printG = uint8_t((packed >> 8) & 0xff);
        entry->screenB = entry->printB = uint8_t(packed & 0xff);
        entry->L = entry->a = entry->b = 0;
    } else {
        return 0;
    }
    // With a single number L, A and B were never assigned and must not be read.
    if (n == 9 || n == 3) {
        entry->L = scaled(L, 0, 100);
        entry->a = scaled(A, -126, 126);
        entry->b = scaled(B, -126, 126);
    }
    if (*fields[1]) entry->code = copyText(fields[1], 50, utf8);
    if (*fields[2]) entry->name = copyText(fields[2], 100, utf8);
    entry->screenError = entry->printError = kNotMatched;
    if (entry->L || entry->a || entry->b)
        entry->separatePrint = 1;
    else
        entry->separatePrint = (entry->screenR != entry->printR || entry->screenG != entry->printG ||
                                entry->screenB != entry->printB)
                                   ? 1
                                   : 0;
    return 1;
}

int readColorTable(int side, ColorEntry *colours, FILE *stream, int utf8) {
    int count = 0;
    bool ok = stream && colours && std::fscanf(stream, "%d\n", &count) == 1 && count >= 1 && count <= 25;
    // The lines pass through the shared buffer, so anything a caller still holds there is
    // overwritten.
    char *line = sharedLineBuffer;
    for (int i = 0; ok && i < count; ++i) {
        if (!std::fgets(line, 100000, stream) || !parseColorLine(line, &colours[side * 25 + i], utf8)) ok = false;
    }
    if (!ok) {
        std::printf("%s\n", message(163));
        return 0;
    }
    return 1;
}

int readColorSection(int side, ColorEntry *colours, FILE *stream, int utf8) {
    return readColorTable(side, colours, stream, utf8);
}
