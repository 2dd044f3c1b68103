/*
 * Turns the colours of the shared palette table into the bytes of three file formats. Each writer
 * first asks colourFileRefusal, which makes sure that the table exists and its count fits the
 * format, so the loops index it without further tests. The output is collected in a string that
 * goes to the stream whenever it passes 60000 bytes and once more at the end. A failed write ends
 * the writer with false and leaves a partial file behind. The stream belongs to the caller, who
 * opens and closes it.
 */
#include "fabric/colour_file_writers.h"

#include <cmath>
#include <cstdint>
#include <string>

#include "colour/colour_tables.h"
#include "colour/yarns.h"
#include "fabric/fabric_writer.h"
#include "fabric/palette_files.h"

namespace {

// The count is stored in a 16-bit field by be16, so 65535 is the largest number that survives.
constexpr int kAcoMaxColours = 65535;
constexpr int kAcbMaxColours = 9000;

// A short write counts as failure, and an empty string as success. Because stdio buffers, a full
// disk may show only when the caller flushes or closes the stream.
bool putColourFileWriters(FILE *out, const std::string &s) { return std::fwrite(s.data(), 1, s.size(), out) == s.size(); }

// Keeps the low 16 bits, high byte first. Negative values come out in two's complement, as the Lab
// values need: -100 becomes FF 9C.
std::string be16(int v) {
    const auto u = uint16_t(v);
    return std::string{char(u >> 8), char(u & 0xff)};
}

std::string be32(uint32_t v) { return be16(int(v >> 16)) + be16(int(v & 0xffff)); }

std::string textColourFileWriters(const char *t) { return t ? t : ""; }

// All three values zero stand for "no Lab given", so a colour whose Lab is really 0 0 0 is written
// from its screen values.
bool hasLab(const ColorEntry &c) { return c.L != 0 || c.a != 0 || c.b != 0; }

// A swatch's name: the name directly followed by "(code)" when it has a code.
std::string swatchName(const ColorEntry &c) {
    std::string name = textColourFileWriters(c.name);
    if (c.code && *c.code) name += "(" + textColourFileWriters(c.code) + ")";
    return name;
}

// Five 16-bit words, ten bytes, in both cases: the colour space (7 Lab, 0 RGB), three values and a
// zero for the unused fourth. Lab is already held in hundredths and goes out as it is. Multiplying
// by 257 spreads a byte over the full 16-bit range: 255 becomes 65535 and 128 becomes 32896.
std::string acoColour(const ColorEntry &c) {
    if (hasLab(c)) return be16(7) + be16(c.L) + be16(c.a) + be16(c.b) + be16(0);
    return be16(0) + be16(c.screenR * 257) + be16(c.screenG * 257) + be16(c.screenB * 257) + be16(0);
}

// A book string: the count of UTF-16 units, then the units.
std::string bookString(const char *t) {
    // The count is in units, not bytes, hence the division by two. A null text becomes a zero
    // count with nothing after it.
    const std::string units = utf16BigEndian(textColourFileWriters(t));
    return be32(uint32_t(units.size() / 2)) + units;
}

// Cuts off the fraction, so callers round first.
int clampByteColourFileWriters(double v) { return v < 0 ? 0 : v > 255 ? 255 : int(v); }

}  // namespace

// The first byte decides how many bytes a character takes. The bytes C3 A9 give 3 << 6 | 29 hex,
// which is E9 hex, written as 00 E9. A stray byte, or a two- or three-byte character cut off by
// the end of the text, becomes "?" and the scan goes on one byte later.
std::string utf16BigEndian(const std::string &s) {
    std::string out;
    for (size_t i = 0; i < s.size();) {
        const auto c = static_cast<unsigned char>(s[i]);
        uint32_t cp = '?';
        size_t len = 1;
        if (c < 0x80) {
            cp = c;
        } else if ((c & 0xe0) == 0xc0 && i + 1 < s.size()) {
            cp = (c & 0x1fu) << 6 | (static_cast<unsigned char>(s[i + 1]) & 0x3fu);
            len = 2;
        } else if ((c & 0xf0) == 0xe0 && i + 2 < s.size()) {
            cp = (c & 0x0fu) << 12 | (static_cast<unsigned char>(s[i + 1]) & 0x3fu) << 6 |
                 (static_cast<unsigned char>(s[i + 2]) & 0x3fu);
            len = 3;
        } else if ((c & 0xf8) == 0xf0) {
            // cp keeps its "?", so the whole character gives one replacement and not four. A
            // length that runs past the end just ends the loop.
            len = 4;  // beyond the basic plane
        }
        i += len;
        out += be16(int(cp > 0xffff ? '?' : cp));
    }
    return out;
}

// The empty table is tested before the format, so its message wins even for an unknown format.
std::string colourFileRefusal(int format) {
    if (!PaletteWindowColors || paletteColorCount < 1) return "the colour table holds no colours";
    if (format == 1 && paletteColorCount > kAcoMaxColours)
        return "a swatch file holds at most " + std::to_string(kAcoMaxColours) + " colours";
    if (format == 2 && paletteColorCount > kAcbMaxColours)
        return "a colour book holds at most " + std::to_string(kAcbMaxColours) + " colours";
    if (format < 0 || format > 2) return "no such colour file format";
    return {};
}

bool writePaletteFile(FILE *out) {
    if (!colourFileRefusal(0).empty()) return false;
    const PaletteHeader &h = paletteHeader;
    std::string s = "#COLORMAP\n#UTF8=\n";
    // A null value leaves the keyword out, whereas an empty one still writes the line.
    auto key = [&](const char *keyword, const char *value) {
        if (value) s += std::string("#") + keyword + value + "\n";
    };
    key("COPYRIGHT=", h.copyright);
    if (h.warning) {
        // One line per line of the warning (the reader joins them again).
        std::string w = h.warning;
        size_t from = 0;
        // At most 20 lines are written and the rest of the warning is dropped. A warning that ends
        // in a newline gives an empty last line.
        for (int n = 0; n < 20; ++n) {
            const size_t nl = w.find('\n', from);
            s += "#COPYRIGHT_WARNING=" + w.substr(from, nl == std::string::npos ? nl : nl - from) + "\n";
            if (nl == std::string::npos) break;
            from = nl + 1;
        }
    }
    key("COLOR_SYSTEM_NAME=", h.systemName);
    key("CODE_PREFIX=", h.codePrefix);
    key("CODE_SCREEN_SUFFIX=", h.screenSuffix);
    key("CODE_PRINT_SUFFIX=", h.printSuffix);
    s += "#COLOR_NAME_FIRST=" + std::to_string(h.nameFirst) + "\n";
    s += "#ENTRIES=" + std::to_string(paletteColorCount) + "\n";
    s += "#COLOR_ROWS=" + std::to_string(paletteRows) + "\n";
    s += "#LINE=" + std::to_string(paletteColumns) + "\n";
    for (int i = 0; i < paletteColorCount; ++i) {
        s += colourLineText(PaletteWindowColors[i]);
        if (s.size() > 60000) {
            if (!putColourFileWriters(out, s)) return false;
            s.clear();
        }
    }
    s += "#END\n";
    // The palette's yarn, read back into yarn 51.
    if (h.paletteYarn) s += yarnDefinitionText(yarnTable[51], "0", nullptr, 0);
    return putColourFileWriters(out, s);
}

bool writeAcoFile(FILE *out) {
    if (!colourFileRefusal(1).empty()) return false;
    // Version 1 for older readers, then version 2 with the names.
    std::string s = be16(1) + be16(paletteColorCount);
    // This part needs no flush in between: 65535 colours at ten bytes plus the four-byte head are
    // 655354 bytes.
    for (int i = 0; i < paletteColorCount; ++i) s += acoColour(PaletteWindowColors[i]);
    if (!putColourFileWriters(out, s)) return false;
    s = be16(2) + be16(paletteColorCount);
    for (int i = 0; i < paletteColorCount; ++i) {
        const ColorEntry &c = PaletteWindowColors[i];
        // The closing zero is part of the counted length: "Red" is stored as 4 units, 8 bytes.
        const std::string units = utf16BigEndian(swatchName(c)) + be16(0);
        s += acoColour(c) + be32(uint32_t(units.size() / 2)) + units;
        if (s.size() > 60000) {
            if (!putColourFileWriters(out, s)) return false;
            s.clear();
        }
    }
    return putColourFileWriters(out, s);
}

bool writeAcbFile(FILE *out) {
    if (!colourFileRefusal(2).empty()) return false;
    const PaletteHeader &h = paletteHeader;
    bool lab = true;
    // A book has a single colour space for all its colours, so one colour without Lab turns the
    // whole book to RGB.
    for (int i = 0; i < paletteColorCount && lab; ++i) lab = hasLab(PaletteWindowColors[i]);
    std::string s = "8BCB" + be16(1) + be16(3000);
    s += bookString(h.systemName) + bookString(h.codePrefix) + bookString(h.screenSuffix) + bookString(h.warning);
    s += be16(paletteColorCount) + be16(paletteColumns) + be16(0) + be16(lab ? 7 : 0);
    for (int i = 0; i < paletteColorCount; ++i) {
        const ColorEntry &c = PaletteWindowColors[i];
        s += bookString(c.name);
        // The code in six characters, blanks in front.
        std::string code = textColourFileWriters(c.code).substr(0, 6);
        // The cut to six bytes above keeps this subtraction from wrapping below zero. "12C"
        // becomes three blanks and "12C".
        s += std::string(6 - code.size(), ' ') + code;
        if (lab) {
            // Hundredths are brought to one byte: L from 0 to 10000 covers 0 to 255, so 5000 gives
            // 128. For a and b whole units are shifted by 128, so -12600 gives 2 and 12600 gives
            // 254.
            s += char(clampByteColourFileWriters(std::round(double(c.L) * 255.0 / 10000.0)));
            s += char(clampByteColourFileWriters(std::round(double(c.a) / 100.0) + 128));
            s += char(clampByteColourFileWriters(std::round(double(c.b) / 100.0) + 128));
        } else {
            s += char(c.screenR);
            s += char(c.screenG);
            s += char(c.screenB);
        }
        if (s.size() > 60000) {
            if (!putColourFileWriters(out, s)) return false;
            s.clear();
        }
    }
    s += "spflproc";
    return putColourFileWriters(out, s);
}
