// Byte layouts of the dobby loom files: the lifting plan, one row per pick,
// shaft 1 in the first column, as libQload's reader of each format reads it.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "jacquard/card_writer_formats.h"
#include "jacquard/loom_card.h"
#include "fabric/wif_writer.h"
#include "qload.h"
#include "weave_editor/weave_state.h"

namespace cardfiles {

namespace {

// Eight columns of row `r` from column 8 * k, the first in the least
// significant bit; columns past the row clear.
uint8_t lowFirstByte(const LoomCard &card, int r, int k) {
    uint8_t v = 0;
    for (int i = 0; i < 8; ++i) {
        const int c = 8 * k + i;
        if (c < card.rowBits && card.bit(r, c)) v |= uint8_t(1u << i);
    }
    return v;
}

// The same columns, the first in the most significant bit.
uint8_t highFirstByte(const LoomCard &card, int r, int k) {
    uint8_t v = 0;
    for (int i = 0; i < 8; ++i) {
        const int c = 8 * k + i;
        if (c < card.rowBits && card.bit(r, c)) v |= uint8_t(0x80u >> i);
    }
    return v;
}

bool refuseCardWriterDobby(std::string &why, const std::string &text) {
    why = text;
    return false;
}

bool fits(const LoomCard &card, int shafts, int lowRows, int highRows, std::string &why) {
    if (card.rowBits > shafts)
        return refuseCardWriterDobby(why, "more shafts than the format holds (" + std::to_string(shafts) + ")");
    if (card.rows < lowRows) return refuseCardWriterDobby(why, "the format needs at least " + std::to_string(lowRows) + " picks");
    if (card.rows > highRows) return refuseCardWriterDobby(why, "more picks than the format holds");
    return true;
}

void put16leCardWriterDobby(std::vector<uint8_t> &b, uint32_t v) {
    b.push_back(uint8_t(v));
    b.push_back(uint8_t(v >> 8));
}
void put16beCardWriterDobby(std::vector<uint8_t> &b, uint32_t v) {
    b.push_back(uint8_t(v >> 8));
    b.push_back(uint8_t(v));
}
void put32beCardWriterDobby(std::vector<uint8_t> &b, uint32_t v) {
    for (int s = 24; s >= 0; s -= 8) b.push_back(uint8_t(v >> s));
}
void putText(std::vector<uint8_t> &b, const std::string &s) { b.insert(b.end(), s.begin(), s.end()); }

const char kHex[] = "0123456789ABCDEF";

std::string hexByte(uint8_t v) { return {kHex[v >> 4], kHex[v & 15]}; }

// DoStyle: "B#", a 37-byte head with the pick count and the pattern size,
// then "C" records of up to 6 picks (8 bytes each), each with its first pick.
std::vector<uint8_t> doStyle(const LoomCard &card, std::string &why) {
    std::vector<uint8_t> out;
    if (!fits(card, 64, 2, 65520, why)) return out;
    out.assign(37, 0);
    out[0] = 'B';
    out[1] = '#';
    out[26] = uint8_t(card.rows);
    out[27] = uint8_t(card.rows >> 8);
    const uint32_t size = 8u * uint32_t(card.rows);
    for (int i = 0; i < 4; ++i) out[size_t(28 + i)] = uint8_t(size >> (8 * i));
    out[32] = 2;
    out[33] = out[34] = out[35] = out[36] = 1;
    for (int first = 0; first < card.rows; first += 6) {
        const int n = std::min(6, card.rows - first);
        out.push_back('C');
        out.push_back(uint8_t(2 + 8 * n));
        put16leCardWriterDobby(out, uint32_t(first));
        for (int r = first; r < first + n; ++r)
            for (int k = 0; k < 8; ++k) out.push_back(lowFirstByte(card, r, k));
    }
    return out;
}

// DoTech: a head line (name, 0, the pick count), an empty line, a line that
// starts with 05, then one line of eight hex pairs per pick.
std::vector<uint8_t> doTech(const LoomCard &card, const std::string &name, std::string &why) {
    std::vector<uint8_t> out;
    if (!fits(card, 64, 1, 65520, why)) return out;
    std::string word = name.substr(0, std::min<size_t>(name.size(), 16));
    for (char &c : word)
        if (static_cast<unsigned char>(c) <= ' ' || static_cast<unsigned char>(c) > 126) c = '_';
    if (word.empty()) word = "CARD";
    putText(out, word + " 0 " + std::to_string(card.rows) + "\r\n\r\n\x05\r\n");
    for (int r = 0; r < card.rows; ++r) {
        std::string line;
        for (int k = 0; k < 8; ++k) line += hexByte(lowFirstByte(card, r, k)) + (k < 7 ? " " : "\r\n");
        putText(out, line);
    }
    return out;
}

// DoWeave .DES: a version line, the description record (pick count and data
// record count), then one record per pick. The record's last byte also tells
// repeat blocks: a pick whose shafts 57 to 64 would read as one is refused.
std::vector<uint8_t> doWeave(const LoomCard &card, std::string &why) {
    std::vector<uint8_t> out;
    if (!fits(card, 64, 2, 65520, why)) return out;
    for (int r = 0; r < card.rows; ++r)
        if (const uint8_t last = lowFirstByte(card, r, 7); last >= 64 && last < 128)
            return refuseCardWriterDobby(why, "pick " + std::to_string(r + 1) + " would read as a repeat record"), out;
    putText(out, "0010 01.00000\r\n");
    std::string d = "00440000001A";
    d += hexByte(uint8_t(card.rows)) + hexByte(uint8_t(card.rows >> 8)) + "0000";
    d += hexByte(uint8_t(card.rows)) + hexByte(uint8_t(card.rows >> 8)) + "0000";
    d.append(12 + 52 - d.size(), '0');
    putText(out, d + "\r\n");
    for (int r = 0; r < card.rows; ++r) {
        std::string line = "004300080000";
        for (int k = 0; k < 8; ++k) line += hexByte(lowFirstByte(card, r, k));
        putText(out, line + "\r\n");
    }
    return out;
}

// TongYuan .DY: the pick count, then per pick "a,b,n", top pick first: a the
// shafts 1 to 20, b and n the rest as the reader splits them (the shafts 21
// to 24 and 25 to 28 are never lifted together; 21 and 29 each only alone in
// their group of four).
std::vector<uint8_t> tongYuan(const LoomCard &card, std::string &why) {
    std::vector<uint8_t> out;
    if (!fits(card, 32, 2, 65520, why)) return out;
    putText(out, std::to_string(card.rows) + "\r\n");
    for (int r = card.rows - 1; r >= 0; --r) {
        uint32_t v = 0;
        for (int k = 0; k < 4; ++k) v = v << 8 | highFirstByte(card, r, k);
        const uint32_t a = v >> 12, g21 = (v >> 8) & 15, g25 = (v >> 4) & 15, g29 = v & 15;
        if ((g21 && g25) || g21 > 8 || g29 > 8)
            return refuseCardWriterDobby(why, "pick " + std::to_string(r + 1) + " lifts shafts the format cannot hold together"), out;
        const uint32_t b = g25 ? g25 : g21 << 4;
        putText(out, std::to_string(a) + "," + std::to_string(b) + "," + std::to_string(g29) + "\r\n");
    }
    return out;
}

// Nissan: the "patfil" head with the pick count in four hex digits, then per
// pick five hex pairs (low digit first) and a line end.
std::vector<uint8_t> nissan(const LoomCard &card, std::string &why) {
    std::vector<uint8_t> out;
    if (!fits(card, 40, 2, 65520, why)) return out;
    char count[8];
    std::snprintf(count, sizeof count, "%04X", unsigned(card.rows));
    putText(out, "patfil" + std::string(11, ' ') + count + "\n");
    for (int r = 0; r < card.rows; ++r) {
        for (int k = 0; k < 5; ++k) {
            const uint8_t v = lowFirstByte(card, r, k);
            out.push_back(uint8_t(kHex[v & 15]));
            out.push_back(uint8_t(kHex[v >> 4]));
        }
        out.push_back('\n');
    }
    return out;
}

// Nuovo Pignone .ARM: an "X" head record with the pick count, then "X"
// records of up to 32 picks of 5 bytes, each with its first pick (from 1).
std::vector<uint8_t> pignone(const LoomCard &card, std::string &why) {
    std::vector<uint8_t> out;
    if (!fits(card, 40, 2, 65520, why)) return out;
    out = {'X', 6, 0, 0};
    put16leCardWriterDobby(out, uint32_t(card.rows));
    put16leCardWriterDobby(out, 0);
    for (int first = 0; first < card.rows; first += 32) {
        const int n = std::min(32, card.rows - first);
        out.push_back('X');
        out.push_back(uint8_t(2 + 5 * n));
        put16leCardWriterDobby(out, uint32_t(first + 1));
        for (int r = first; r < first + n; ++r)
            for (int k = 0; k < 5; ++k) out.push_back(lowFirstByte(card, r, k));
    }
    return out;
}

// SMIT .ARM: a 23-byte head (A5 plain, A6 terry for more than 48 shafts),
// then "X" records of 32 picks, the first column in the top bit.
std::vector<uint8_t> smit(const LoomCard &card, std::string &why) {
    std::vector<uint8_t> out;
    if (!fits(card, 96, 2, 65520, why)) return out;
    const bool terry = card.rowBits > 48;
    const int pickBytes = terry ? 12 : 6;
    out = {'X', 0x15, 0, uint8_t(terry ? 0xA6 : 0xA5)};
    put16leCardWriterDobby(out, uint32_t(card.rows));
    out.resize(23, 0);
    for (int first = 0; first < card.rows; first += 32) {
        const int n = std::min(32, card.rows - first);
        out.push_back('X');
        if (terry)
            put16beCardWriterDobby(out, uint32_t(2 + pickBytes * n));
        else
            out.push_back(uint8_t(2 + pickBytes * n));
        put16leCardWriterDobby(out, uint32_t(first + 1));
        for (int r = first; r < first + n; ++r)
            for (int k = 0; k < pickBytes; ++k) out.push_back(highFirstByte(card, r, k));
    }
    return out;
}

// Somet .ARM: 10 bytes per pick, each byte of shafts as two halves, the low
// half first.
std::vector<uint8_t> sometArm(const LoomCard &card, std::string &why) {
    std::vector<uint8_t> out;
    if (!fits(card, 40, 2, 65520, why)) return out;
    for (int r = 0; r < card.rows; ++r)
        for (int k = 0; k < 5; ++k) {
            const uint8_t v = lowFirstByte(card, r, k);
            out.push_back(v & 15);
            out.push_back(v >> 4);
        }
    return out;
}

// Panter: two head records (the record length 5, the pick count), the 0A
// marker, the picks, then 06 and 07. The low half of a pick's first byte
// also tells the record kind: a pick that would read as another kind (shaft
// 1 down, or shaft 2 or 4 up) is refused.
std::vector<uint8_t> panter(const LoomCard &card, std::string &why) {
    std::vector<uint8_t> out;
    if (!fits(card, 40, 1, 65520, why)) return out;
    for (int r = 0; r < card.rows; ++r) {
        const int low = lowFirstByte(card, r, 0) & 15;
        if (low != 1 && low != 5)
            return refuseCardWriterDobby(why, "pick " + std::to_string(r + 1) + " would read as a control record"), out;
    }
    out.assign(50, 0);
    out[0] = 0x0F;
    out[1] = 5;
    out[25] = 0x0F;
    for (int i = 0; i < 4; ++i) out[size_t(26 + i)] = uint8_t(uint32_t(card.rows) >> (8 * i));
    out.insert(out.end(), {0x0A, 0, 0, 0, 0});
    for (int r = 0; r < card.rows; ++r)
        for (int k = 0; k < 5; ++k) out.push_back(lowFirstByte(card, r, k));
    out.insert(out.end(), {0x06, 0, 0, 0, 0, 0x07, 0, 0, 0, 0});
    return out;
}

// Staubli 1858 III .DB1: 5 bytes per pick, then a 10-byte trailer ending in
// the pick count (big-endian). The reader takes files of more than 20 bytes.
std::vector<uint8_t> db1(const LoomCard &card, std::string &why) {
    std::vector<uint8_t> out;
    if (!fits(card, 40, 3, 65520, why)) return out;
    for (int r = 0; r < card.rows; ++r)
        for (int k = 0; k < 5; ++k) out.push_back(lowFirstByte(card, r, k));
    out.resize(out.size() + 8, 0);
    put16beCardWriterDobby(out, uint32_t(card.rows));
    return out;
}

// Sulzer .UWF: "UWFCR2", section 1 (the design name), section 2 (the shaft
// count under tag 35), the pick count, the picks (whole bytes, first column
// in the top bit), the check value over all of it and the end mark.
std::vector<uint8_t> uwf(const LoomCard &card, const std::string &name, std::string &why) {
    std::vector<uint8_t> out;
    if (!fits(card, 99, 2, 65520, why)) return out;
    putText(out, "UWFCR2");
    out.insert(out.end(), {0, 0});
    // The name field is 64 bytes, so that the file passes the reader's
    // smallest size.
    std::string n = name.substr(0, std::min<size_t>(name.size(), 64));
    for (char &c : n)
        if (static_cast<unsigned char>(c) > 127 || static_cast<unsigned char>(c) < 32) c = '_';
    n.resize(64, ' ');
    put32beCardWriterDobby(out, 1);
    put16beCardWriterDobby(out, 0);
    put16beCardWriterDobby(out, 1);
    put32beCardWriterDobby(out, 64 * 8);
    putText(out, n);
    put32beCardWriterDobby(out, 1);
    put16beCardWriterDobby(out, 0);
    put16beCardWriterDobby(out, 35);
    put32beCardWriterDobby(out, 32);
    put32beCardWriterDobby(out, uint32_t(card.rowBits));
    put32beCardWriterDobby(out, uint32_t(card.rows));
    const int rowBytes = (card.rowBits + 7) / 8;
    for (int r = 0; r < card.rows; ++r)
        for (int k = 0; k < rowBytes; ++k) out.push_back(highFirstByte(card, r, k));
    int crc = 0;
    for (size_t done = 0; done < out.size();) {
        const int piece = int(std::min<size_t>(out.size() - done, size_t(1) << 30));
        crc = crcUWF(crc, out.data() + done, piece);
        done += size_t(piece);
    }
    put16beCardWriterDobby(out, uint32_t(crc & 0xFFFF));
    out.insert(out.end(), {0x00, 0xF7, 0xFE, 0x0F});
    return out;
}

// Tsudakoma .DP5: a 34134-byte head (kind 8, the pick count at 10), then 16
// bytes per pick, the first column in the top bit.
std::vector<uint8_t> dp5(const LoomCard &card, std::string &why) {
    std::vector<uint8_t> out;
    if (!fits(card, 128, 1, 65520, why)) return out;
    out.assign(34134, 0);
    out[0] = 8;
    out[10] = uint8_t(card.rows);
    out[11] = uint8_t(card.rows >> 8);
    out[14] = 2;
    for (int r = 0; r < card.rows; ++r)
        for (int k = 0; k < 16; ++k) out.push_back(highFirstByte(card, r, k));
    return out;
}

// Somet .DOP (second 0) and .COP (second 1): a head with the check value
// and the data length, then one record per pick (no loops). A pick whose
// bytes would read as a loop or setting record is refused.
std::vector<uint8_t> somet(const LoomCard &card, int second, std::string &why) {
    std::vector<uint8_t> out;
    const int record = second ? 3 : 5;
    if (!fits(card, second ? 16 : 40, 2, 65535 / record, why)) return out;
    out = {0, 0, 0x12, 0};
    put16beCardWriterDobby(out, uint32_t(card.rows * record));
    for (int r = 0; r < card.rows; ++r) {
        if (second) {
            // "P": a pick; only "F", "N", "D", "V" and "R" records mean more.
            out.push_back('P');
            out.push_back(lowFirstByte(card, r, 0));
            out.push_back(lowFirstByte(card, r, 1));
            continue;
        }
        uint8_t b[5];
        for (int k = 0; k < 5; ++k) b[k] = lowFirstByte(card, r, k);
        const bool control = (b[2] == 0 && b[3] == 'p' && b[4] == 0) ||
                             (b[0] == 0 && b[1] == 0 && b[2] == 0 && b[3] == '0' && b[4] == 0) ||
                             (b[2] == 0 && b[3] == 'P' && b[4] <= 1) ||
                             ((b[2] == 1 || b[2] == 4 || b[2] == 5) && b[3] == 'P' && b[4] == 0);
        if (control) return refuseCardWriterDobby(why, "pick " + std::to_string(r + 1) + " would read as a control record"), out;
        out.insert(out.end(), b, b + 5);
    }
    unsigned sum = 0;
    for (size_t i = 2; i < out.size(); ++i) sum += out[i];
    out[0] = uint8_t(sum >> 8);
    out[1] = uint8_t(sum);
    return out;
}

// Vamatex .PID (second 0, 56 shafts) and .PIW (second 1, 24 shafts; the
// next two bytes of its records are the repeat count): a 6-byte head, then
// 8-byte pick records.
std::vector<uint8_t> vamatex(const LoomCard &card, int second, std::string &why) {
    std::vector<uint8_t> out;
    if (!fits(card, second ? 24 : 56, 2, (65541 - 6) / 8, why)) return out;
    out = {uint8_t(second ? 2 : 1), 0x00, 0x00, 0x1C, 0x0C, 0x05};
    for (int r = 0; r < card.rows; ++r) {
        out.push_back(1);
        if (second) {
            for (int k = 0; k < 3; ++k) out.push_back(lowFirstByte(card, r, k));
            out.insert(out.end(), {1, 0, 0, 0});
        } else {
            for (int k = 0; k < 7; ++k) out.push_back(lowFirstByte(card, r, k));
        }
    }
    return out;
}

}  // namespace

namespace {

std::vector<uint8_t> dobbyBytes(int format, const LoomCard &card, const std::string &name, int second,
                                std::string &why) {
    if (card.rowBits < 1 || card.rows < 1) {
        why = "the weave has no lifting plan";
        return {};
    }
    switch (format) {
    case 23: return doStyle(card, why);
    case 24: return doTech(card, name, why);
    case 25: return doWeave(card, why);
    case 26: return tongYuan(card, why);
    case 27: return nissan(card, why);
    case 28: return pignone(card, why);
    case 30: return panter(card, why);
    case 32: return smit(card, why);
    case 33: return sometArm(card, why);
    case 34: return somet(card, second, why);
    case 35: return db1(card, why);
    case 36: return uwf(card, name, why);
    case 38: return dp5(card, why);
    case 39: return vamatex(card, second, why);
    default: why = "no card writer for this loom format"; return {};
    }
}

}  // namespace

std::vector<uint8_t> encodeDobby(int format, const LoomCard &card, const std::string &name, int second,
                                 std::string &why) {
    why.clear();
    std::vector<uint8_t> out = dobbyBytes(format, card, name, second, why);
    // A refusal found part way leaves nothing.
    if (!why.empty()) out.clear();
    return out;
}

std::vector<uint8_t> encodeWif(const LoomCard &card, std::string &why) {
    // The WIF writer writes the current weave: the card stands in for it
    // while it writes, without a draft of its own (the writer derives one).
    WeaveDraftState cardWeave;
    cardWeave.ends = card.rowBits;
    cardWeave.picks = card.rows;
    cardWeave.shafts = kMaxShafts;
    if (card.rowBits < 1 || card.rows < 1 || !allocMatrix(&cardWeave.weave, card.rowBits, card.rows)) {
        why = "the card is empty";
        return {};
    }
    for (int r = 0; r < card.rows; ++r)
        for (int c = 0; c < card.rowBits; ++c)
            if (card.bit(r, c)) setMatrixBit(&cardWeave.weave, c, r, 1);
    std::swap(weaveState, cardWeave);
    std::vector<uint8_t> out;
    why = wifRefusal();
    if (why.empty()) {
        char *text = nullptr;
        size_t size = 0;
        if (FILE *f = open_memstream(&text, &size)) {
            const bool written = writeWifFile(f);
            if (std::fclose(f) == 0 && written && text) out.assign(text, text + size);
        }
        std::free(text);
        if (out.empty()) why = "the WIF file could not be written";
    }
    std::swap(weaveState, cardWeave);
    return out;
}

}  // namespace cardfiles
