// The ESC/P2 decoder of the tests.
#include "escp2_decode.h"

#include <cstring>

namespace ptest {

// Turns an ESC/P2 byte stream back into dot planes, so that tests can compare a print job with its
// source image. decodeEscp2 gives the bytes to a Decoder, whose run loop reads one command at a
// time, moves the position x and y, keeps the current ink and resolution, and sends raster rows,
// unpacked or copied, to putRow. The unit and, for ESC i, the dot pitch must be set before raster
// data. The first error ends decoding with ok still false, and the dots placed until then stay in
// the result.
bool DecodedStream::dot(int ink, int row, int column) const {
    auto it = planes[ink].find(row);
    return it != planes[ink].end() && column >= 0 && size_t(column) < it->second.size() && it->second[size_t(column)];
}

long long DecodedStream::count(int ink) const {
    long long n = 0;
    for (const auto &[row, dots] : planes[ink])
        for (uint8_t d : dots) n += d;
    return n;
}

// A counter below 128 announces counter + 1 literal bytes; from 128 on, the next byte is repeated
// 257 - counter times, so 0x80 is a run of 129 here. The caller's p moves past what was read,
// ready for the next row. With bytes 0 nothing is read and the result is true.
bool unpackRow(const uint8_t *&p, const uint8_t *end, size_t bytes, std::vector<uint8_t> &out) {
    out.clear();
    while (out.size() < bytes) {
        if (p >= end) return false;
        int n = *p++;
        if (n < 128) {
            if (end - p < n + 1) return false;
            out.insert(out.end(), p, p + n + 1);
            p += n + 1;
        } else {
            if (p >= end) return false;
            out.insert(out.end(), size_t(257 - n), *p++);
        }
    }
    // The last packet may overshoot: a run of 5 in a row of 4 bytes leaves 5 in out, which counts
    // as damage.
    return out.size() == bytes;
}

namespace {

// Low byte first, as 0 to 65535. Callers check that two bytes are there, and cast to int16_t where
// the field is signed.
int u16(const uint8_t *p) { return p[0] | p[1] << 8; }

// The reading position and the printer state that outlives a command. It points into the caller's
// stream and owns no copy of it, so the stream must live as long as the decoder.
struct Decoder {
    const uint8_t *p, *end;
    DecodedStream d;
    int colour = 3;
    long x = 0, y = 0;          // in units
    int hPitch14400 = 0;        // ESC ( D horizontal dot pitch

    // Returns false so that a caller can record the error and leave in one statement.
    bool fail(const std::string &e) {
        d.error = e;
        return false;
    }

    // Reads rows with two bits per dot, four dots to a byte, and folds each pair into one bit
    // before placing them. The byte 0xE4 holds the sizes 3, 2, 1, 0 and becomes the bits 1110.
    bool rasterBits2(int compression, size_t bytes, int rows) {
        std::vector<uint8_t> packed, bits;
        for (int r = 0; r < rows; ++r) {
            if (compression == 1) {
                if (!unpackRow(p, end, bytes, packed)) return fail("damaged compressed row");
            } else {
                if (size_t(end - p) < bytes) return fail("short raster row");
                packed.assign(p, p + bytes);
                p += bytes;
            }
            bits.assign((bytes * 4 + 7) / 8, 0);
            for (size_t j = 0; j < bytes * 4; ++j)
                if ((packed[j / 4] >> (6 - 2 * (j % 4))) & 3) bits[j >> 3] |= uint8_t(0x80 >> (j & 7));
            long saveX = x;
            putRow(bits, long(bytes) * 4, 1, 1);
            x = saveX;
            ++y;
        }
        // y goes back to where the command began; moving down the page is left to the separate
        // vertical move commands.
        y -= rows;
        ++d.rasterCommands;
        return true;
    }

    // Places one row of dots from position x, with the pitch as a fraction of the unit. At 720 dpi
    // ESC i has pitch 20 and unit 5, so num / den is 20 / 20 and neighbouring dots land in
    // neighbouring columns.
    void putRow(const std::vector<uint8_t> &bits, long dots, long pitchUnitsNum, long pitchUnitsDen) {
        // This creates the row's entry even when no bit is set, so a missing entry means that no
        // raster data reached the row in this ink.
        auto &row = d.planes[colour][int(y)];
        for (long j = 0; j < dots; ++j) {
            if (!(bits[size_t(j >> 3)] & (0x80 >> (j & 7)))) continue;
            long col = x + j * pitchUnitsNum / pitchUnitsDen;
            // Dots left of column 0 are dropped, as a negative column cannot index the row.
            if (col < 0) continue;
            if (row.size() <= size_t(col)) row.resize(size_t(col) + 1, 0);
            row[size_t(col)] = 1;
        }
        x += dots * pitchUnitsNum / pitchUnitsDen;
    }

    bool raster(int compression, size_t bytes, long dots, int rows, long num, long den) {
        std::vector<uint8_t> bits;
        for (int r = 0; r < rows; ++r) {
            if (compression == 1) {
                if (!unpackRow(p, end, bytes, bits)) return fail("damaged compressed row");
            } else if (compression == 0) {
                if (size_t(end - p) < bytes) return fail("short raster row");
                bits.assign(p, p + bytes);
                p += bytes;
            } else {
                return fail("unknown compression");
            }
            long saveX = x;
            putRow(bits, dots, num, den);
            // Rows of one command start at the same column, so x is put back between them. A
            // single row leaves x behind its last dot.
            if (rows > 1) x = saveX, ++y;
        }
        if (rows > 1) y -= rows;
        ++d.rasterCommands;
        return true;
    }

    bool run() {
        // The job-language line that leaves packet mode.
        static const uint8_t kExit[5] = {0, 0, 0, 0x1b, 0x01};
        // The five bytes are followed by two text lines, which are passed over up to and including
        // the second newline.
        if (end - p >= 5 && !memcmp(p, kExit, 5)) {
            p += 5;
            for (int lines = 0; lines < 2 && p < end; ++p)
                if (*p == '\n') ++lines;
        }
        while (p < end) {
            uint8_t c = *p;
            if (c == '\r') { x = 0; ++p; continue; }
            if (c == 0x0c) { ++d.formFeeds; ++p; continue; }
            if (c != 0x1b) return fail("stray byte " + std::to_string(c));
            if (end - p < 2) return fail("truncated command");
            const uint8_t *cmd = p;
            uint8_t op = p[1];
            p += 2;
            auto need = [&](long n) { return end - p >= n; };
            switch (op) {
            case '@': colour = 3; break;
            case 'U': if (!need(1)) return fail("ESC U"); d.direction = *p++; break;
            case 'r': {
                if (!need(1)) return fail("ESC r");
                int code = *p++;
                // The printer numbers its inks differently from the planes: code 2 is plane 0
                // (cyan), 1 is magenta, 4 is yellow, and other values fall to black.
                colour = code == 2 ? 0 : code == 1 ? 1 : code == 4 ? 2 : 3;
                break;
            }
            case '\\': {
                if (!need(2)) return fail("ESC \\");
                x += int16_t(u16(p));
                p += 2;
                break;
            }
            case '.': {
                if (!need(6)) return fail("ESC .");
                int comp = p[0], v = p[1], h = p[2], rows = p[3];
                long dots = u16(p + 4);
                p += 6;
                (void)v;
                // The unit is the divisor of the dot pitch in putRow, so a raster command before
                // ESC ( U would divide by zero.
                if (!d.unit) return fail("raster before a unit");
                if (!raster(comp, size_t((dots + 7) / 8), dots, rows, h, d.unit)) return false;
                break;
            }
            case 'i': {
                if (!need(7)) return fail("ESC i");
                int code = p[0], comp = p[1], bitsPerDot = p[2];
                size_t bytes = size_t(u16(p + 3));
                int rows = u16(p + 5);
                p += 7;
                colour = code == 2 ? 0 : code == 1 ? 1 : code == 4 ? 2 : code == 0x12 ? 4 : code == 0x11 ? 5 : 3;
                if (bitsPerDot < 1 || bitsPerDot > 2 || !hPitch14400 || !d.unit) return fail("ESC i without resolution");
                if (bitsPerDot == 2) {
                    // Variable dot sizes: any size is a dot.
                    if (!rasterBits2(comp, bytes, rows)) return false;
                    break;
                }
                // The pitch counts in 1/14400 inch and the unit in 1/3600 inch, hence the factor
                // 4. ESC i gives its width in bytes, so the row is taken as full bytes of eight
                // dots.
                if (!raster(comp, bytes, long(bytes) * 8, rows, hPitch14400, 4L * d.unit)) return false;
                break;
            }
            case '(': {
                if (!need(3)) return fail("ESC (");
                uint8_t letter = p[0];
                size_t n = size_t(u16(p + 1));
                p += 3;
                if (size_t(end - p) < n) return fail("truncated ESC ( command");
                const uint8_t *a = p;
                // Skipping the whole argument block by its stated length keeps the reader in step,
                // whatever the switch below does with the arguments.
                p += n;
                static const char kLetters[] = "UCcieKDrv";
                static const size_t kNeed[] = {1, 2, 4, 1, 2, 2, 4, 2, 2};
                // strchr also finds the terminating zero of kLetters, which would index one past
                // kNeed; the test of letter rules that out.
                if (const char *at = strchr(kLetters, letter); at && letter && n < kNeed[at - kLetters])
                    return fail("short ESC ( " + std::string(1, char(letter)));
                switch (letter) {
                case 'G': case 's': break;
                case 'U': d.unit = a[0]; break;
                case 'C': d.pageLength = u16(a); break;
                case 'c': d.top = u16(a), d.bottom = u16(a + 2); break;
                case 'i': d.microWeave = a[0]; break;
                case 'e': d.dotSize = a[1]; break;
                case 'K': d.printingMode = a[1]; break;
                case 'D': hPitch14400 = a[3]; break;
                case 'r':
                        // The first argument picks the light inks: 1 with 2 is light cyan, 1 with
                        // another value light magenta.
                        colour = a[0] == 1 ? (a[1] == 2 ? 4 : 5) : a[1] == 2 ? 0 : a[1] == 1 ? 1 : a[1] == 4 ? 2 : 3;
                    break;
                case 'v':
                    // The move is signed and has two or four bytes: E4 FF is 28 units up.
                    y += n == 4 ? int32_t(a[0] | a[1] << 8 | a[2] << 16 | uint32_t(a[3]) << 24) : int16_t(u16(a));
                    break;
                case 'R': {
                    // Remote mode: two-letter commands with a length, up to ESC 00 00 00.
                    for (;;) {
                        if (end - p >= 4 && p[0] == 0x1b && p[1] == 0 && p[2] == 0 && p[3] == 0) {
                            p += 4;
                            break;
                        }
                        if (end - p < 4) return fail("unterminated remote mode");
                        size_t len = size_t(u16(p + 2));
                        if (size_t(end - p - 4) < len) return fail("truncated remote command");
                        // A remote command is two letters, a two-byte length and that many bytes:
                        // 50 4D 02 00 00 00 takes six bytes in all.
                        p += 4 + len;
                    }
                    break;
                }
                default:
                    // Commands of other drivers that place nothing (paper, margins, ...).
                    ++d.skipped;
                    if (letter == '$') x = long(a[0] | a[1] << 8 | a[2] << 16 | a[3] << 24);  // absolute position
                    break;
                }
                break;
            }
            default:
                // Steps back to the ESC, so p marks the command that could not be read.
                p = cmd;
                return fail("unknown command ESC " + std::to_string(op));
            }
        }
        d.ok = true;
        return true;
    }
};

}  // namespace

DecodedStream decodeEscp2(const std::vector<uint8_t> &stream) {
    Decoder dec{stream.data(), stream.data() + stream.size(), {}};
    // The outcome travels in ok and error, so run's return value is not needed here.
    dec.run();
    return std::move(dec.d);
}

}  // namespace ptest
