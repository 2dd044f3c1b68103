#include "jacquard/card_writer_formats.h"

#include <unistd.h>
#include <zlib.h>

#include <algorithm>
#include <atomic>
#include <system_error>
#include <thread>
#include <cstdio>
#include <cstring>

#include "jacquard/loom_card.h"
#include "qbase/tempdir.h"
#include "qload_cards.h"
#include "qprint.h"

namespace cardfiles {

namespace {

void put16le(std::vector<uint8_t> &b, size_t at, uint32_t v) {
    b[at] = uint8_t(v);
    b[at + 1] = uint8_t(v >> 8);
}
void put16be(std::vector<uint8_t> &b, size_t at, uint32_t v) {
    b[at] = uint8_t(v >> 8);
    b[at + 1] = uint8_t(v);
}
void put32be(std::vector<uint8_t> &b, uint32_t v) {
    for (int s = 24; s >= 0; s -= 8) b.push_back(uint8_t(v >> s));
}
void put32beAt(std::vector<uint8_t> &b, size_t at, uint32_t v) {
    for (int i = 0; i < 4; ++i) b[at + size_t(i)] = uint8_t(v >> (24 - 8 * i));
}

// The card name cut to `field` bytes, bytes above 127 replaced.
std::string headerName(const std::string &name, size_t field) {
    std::string out = name.substr(0, std::min(name.size(), field));
    for (char &c : out)
        if (static_cast<unsigned char>(c) > 127 || static_cast<unsigned char>(c) < 32) c = '_';
    return out;
}

// A decimal field of `width` digits, zero-filled.
void putDecimal(std::vector<uint8_t> &b, size_t at, int width, long value) {
    char text[16];
    std::snprintf(text, sizeof text, "%0*ld", width, value);
    std::memcpy(b.data() + at, text, size_t(width));
}

// Each byte with its bits in the opposite order.
const uint8_t *reversedBytes() {
    static const auto table = [] {
        std::vector<uint8_t> t(256);
        for (int i = 0; i < 256; ++i)
            for (int b = 0; b < 8; ++b)
                if (i & (1 << b)) t[size_t(i)] |= uint8_t(0x80 >> b);
        return t;
    }();
    return table.data();
}

// Card columns [from, from + count) of row `r` into `dst`, least significant
// bit first; `from` a multiple of 8. Bits past `count` in the last byte clear.
void reversedColumns(const LoomCard &card, int r, int from, int count, uint8_t *dst) {
    const uint8_t *rev = reversedBytes(), *src = card.row(r) + from / 8;
    const int bytes = (count + 7) / 8;
    for (int i = 0; i < bytes; ++i) dst[i] = rev[src[i]];
    if (count % 8) dst[bytes - 1] &= uint8_t((1u << (count % 8)) - 1);
}

bool refuse(std::string &why, const char *text) {
    why = text;
    return false;
}

bool checkRows(const CardShape &s, int low, int high, std::string &why) {
    if (s.rows < low) return refuse(why, low > 1 ? "the format needs at least 2 card rows" : "the card is empty");
    if (s.rows > high) return refuse(why, "more card rows than the format holds");
    return true;
}

// The Staubli hook order: for each card column the file bit that holds it.
std::vector<int> staubliTable(int module, int modules, int plain) {
    std::vector<int> table(size_t(module) * size_t(modules), 0);
    makeStaubliMapping(table.data(), module);
    invertStaubliMapping(table.data(), module, modules, 1, plain);
    return table;
}

// Picks of `pickBytes` bytes, least significant bit first, a cleared bit for
// a lifted hook, the columns laid out through `table` (none: in order).
void appendStaubliPicks(std::vector<uint8_t> &out, const LoomCard &card, int64_t pickBytes,
                        const std::vector<int> &table) {
    const size_t start = out.size();
    out.resize(start + size_t(pickBytes) * size_t(card.rows), 0xFF);
    const int64_t columns = std::min<int64_t>(card.rowBits, pickBytes * 8);
    for (int r = 0; r < card.rows; ++r) {
        uint8_t *pick = out.data() + start + size_t(r) * size_t(pickBytes);
        for (int64_t x = 0; x < columns; ++x) {
            if (!card.bit(r, int(x))) continue;
            const int64_t b = table.empty() ? x : table[size_t(x)];
            if (b >= 0 && b < pickBytes * 8) pick[b / 8] &= uint8_t(~(1u << (b % 8)));
        }
    }
}

}  // namespace

CardShape cardShape(const LoomCard &card, int layoutHooks) {
    CardShape s;
    s.rows = card.rows;
    s.rowBits = card.rowBits;
    s.weftBytes = card.rowBytes - card.hookBytes;
    if (s.weftBytes <= 0) {
        s.weftBytes = 0;
        s.hooks = card.rowBits;
    } else {
        s.hooks = std::clamp(layoutHooks, card.hookBytes * 8 - 7, card.hookBytes * 8);
    }
    return s;
}

int sideBySideBit(const LoomCard &card, const CardShape &s, int row, int c) {
    if (c < s.hooks) return card.bit(row, c);
    return card.bit(row, card.hookBytes * 8 + (c - s.hooks));
}

int staubliModule(int width, int mapping) {
    int candidates[3], n = 0;
    for (int m : {1344, 1536, 3072})
        if (width > 0 && width % m == 0) candidates[n++] = m;
    if (n == 0) return 0;
    if (n == 1) return candidates[0];
    // The module the setting names, where it divides the width.
    const int named = mapping == 1 ? 1344 : mapping == 2 ? 1536 : mapping == 3 ? 3072 : 0;
    for (int i = 0; i < n; ++i)
        if (candidates[i] == named) return named;
    return candidates[0];
}

int jc4PickBits(int hooks, int weftBytes) { return ((hooks + 7) / 8 + weftBytes) * 8; }

namespace {

// One piece of a gzip member: raw deflate, ended by a sync flush (the last
// piece by the final block), so that the pieces joined are one stream.
bool deflatePiece(const uint8_t *data, size_t size, bool last, std::vector<uint8_t> &out) {
    z_stream z{};
    if (deflateInit2(&z, Z_BEST_SPEED, Z_DEFLATED, -15, 8, Z_RLE) != Z_OK) return false;
    out.resize(deflateBound(&z, uLong(size)) + 64);
    z.next_in = const_cast<Bytef *>(data);
    z.avail_in = uInt(size);
    z.next_out = out.data();
    z.avail_out = uInt(out.size());
    const int rc = deflate(&z, last ? Z_FINISH : Z_SYNC_FLUSH);
    out.resize(out.size() - z.avail_out);
    deflateEnd(&z);
    return last ? rc == Z_STREAM_END : rc == Z_OK && z.avail_in == 0;
}

}  // namespace

std::vector<uint8_t> gzipBytes(const std::vector<uint8_t> &in) {
    // Large cards are compressed in pieces on several threads; the pieces
    // join into one member, so the unpacked bytes are the same.
    constexpr size_t kPiece = size_t(1) << 20;
    const size_t pieces = std::max<size_t>(1, (in.size() + kPiece - 1) / kPiece);
    std::vector<std::vector<uint8_t>> packed(pieces);
    std::vector<uLong> crcs(pieces, 0);
    std::vector<char> good(pieces, 0);
    std::atomic<size_t> next{0};
    auto work = [&] {
        for (size_t i; (i = next.fetch_add(1)) < pieces;) {
            const size_t from = i * kPiece, size = std::min(kPiece, in.size() - std::min(in.size(), from));
            const uint8_t *data = in.data() + from;
            crcs[i] = crc32(crc32(0L, Z_NULL, 0), data, uInt(size));
            good[i] = deflatePiece(data, size, i + 1 == pieces, packed[i]);
        }
    };
    const size_t threads = std::min<size_t>({pieces, std::max(1u, std::thread::hardware_concurrency()), 8});
    std::vector<std::thread> helpers;
    for (size_t t = 1; t < threads; ++t) {
        try {
            helpers.emplace_back(work);
        } catch (const std::system_error &) {
            break;  // this thread does the rest
        }
    }
    work();
    for (std::thread &t : helpers) t.join();
    std::vector<uint8_t> out = {0x1F, 0x8B, 8, 0, 0, 0, 0, 0, 0, 3};
    uLong crc = crc32(0L, Z_NULL, 0);
    for (size_t i = 0; i < pieces; ++i) {
        if (!good[i]) return {};
        out.insert(out.end(), packed[i].begin(), packed[i].end());
        const size_t size = std::min(kPiece, in.size() - std::min(in.size(), i * kPiece));
        crc = crc32_combine(crc, crcs[i], z_off_t(size));
    }
    for (int i = 0; i < 4; ++i) out.push_back(uint8_t(crc >> (8 * i)));
    for (int i = 0; i < 4; ++i) out.push_back(uint8_t(uint32_t(in.size()) >> (8 * i)));
    return out;
}

std::vector<uint8_t> szddBytes(const std::vector<uint8_t> &in, char lastNameChar) {
    static const uint8_t magic[8] = {0x53, 0x5A, 0x44, 0x44, 0x88, 0xF0, 0x27, 0x33};
    std::vector<uint8_t> out(magic, magic + 8);
    out.push_back('A');
    out.push_back(uint8_t(lastNameChar));
    const uint32_t n = uint32_t(in.size());
    for (int i = 0; i < 4; ++i) out.push_back(uint8_t(n >> (8 * i)));
    // Matches reach back at most this far, so the decoder's ring never gives
    // back a byte that was overwritten or never written.
    constexpr size_t kReach = 4096 - 18;
    constexpr int kChain = 48;
    std::vector<int32_t> head(1 << 14, -1), prev(in.size(), -1);
    auto hashAt = [&in](size_t i) {
        return ((uint32_t(in[i]) << 10) ^ (uint32_t(in[i + 1]) << 5) ^ in[i + 2]) & ((1u << 14) - 1);
    };
    auto insert = [&](size_t i) {
        if (i + 2 >= in.size()) return;
        const uint32_t h = hashAt(i);
        prev[i] = head[h];
        head[h] = int32_t(i);
    };
    size_t i = 0, flagAt = 0;
    int item = 8;
    while (i < in.size()) {
        if (item == 8) {
            flagAt = out.size();
            out.push_back(0);
            item = 0;
        }
        size_t bestLen = 0, bestFrom = 0;
        if (i + 2 < in.size()) {
            const size_t limit = std::min<size_t>(18, in.size() - i);
            int32_t j = head[hashAt(i)];
            for (int chain = 0; j >= 0 && chain < kChain && i - size_t(j) <= kReach; ++chain, j = prev[size_t(j)]) {
                size_t len = 0;
                while (len < limit && in[size_t(j) + len] == in[i + len]) ++len;
                if (len > bestLen) {
                    bestLen = len;
                    bestFrom = size_t(j);
                    if (len == limit) break;
                }
            }
        }
        if (bestLen >= 3) {
            const uint32_t pos = uint32_t(bestFrom + 4096 - 16) & 0xFFF;
            out.push_back(uint8_t(pos));
            out.push_back(uint8_t(((pos >> 4) & 0xF0) | (bestLen - 3)));
            for (size_t k = 0; k < bestLen; ++k) insert(i + k);
            i += bestLen;
        } else {
            out[flagAt] |= uint8_t(1u << item);
            out.push_back(in[i]);
            insert(i);
            ++i;
        }
        ++item;
    }
    return out;
}

// 34-byte header (picks per file and in all, the name, the control bytes,
// the hook count), then each pick: the hooks and the control bytes side by
// side, least significant bit first, padded as the reader pads long rows.
std::vector<uint8_t> encodeBonas(const LoomCard &card, const CardShape &s, const std::string &name, int padding,
                                 std::string &why) {
    std::vector<uint8_t> out;
    if (!checkRows(s, 1, 65535, why)) return out;
    if (s.hooks < 1 || s.hooks > 65535 || s.weftBytes > 255) return refuse(why, "more hooks than the format holds"), out;
    const int control = s.weftBytes ? s.weftBytes : 4;
    const int width = s.hooks + 8 * control;
    size_t stored = size_t(width + 7) / 8;
    if (padding && s.hooks >= 896 && width % 32 != 0) stored += size_t(32 - width % 32) / 8;
    out.assign(34 + stored * size_t(s.rows), 0);
    put16le(out, 3, uint32_t(s.rows));
    const std::string n = headerName(name, 8);
    std::memcpy(out.data() + 6, n.data(), n.size());
    out[15] = uint8_t(s.weftBytes);
    put16le(out, 16, uint32_t(s.rows));
    out[31] = 15;  // written by this system
    put16le(out, 32, uint32_t(s.hooks));
    const int cardColumns = s.hooks + 8 * s.weftBytes;
    for (int r = 0; r < s.rows; ++r) {
        uint8_t *row = out.data() + 34 + size_t(r) * stored;
        if (s.hooks % 8 == 0) {  // no padding between the hooks and the control bytes
            reversedColumns(card, r, 0, cardColumns, row);
            continue;
        }
        for (int c = 0; c < cardColumns; ++c)
            if (sideBySideBit(card, s, r, c)) row[c / 8] |= uint8_t(1u << (c % 8));
    }
    return out;
}

// 512-byte header of decimal fields ("B", hooks, name, picks, picks per
// part), then whole picks laid out in the 1344-hook modules.
std::vector<uint8_t> encodeJc3(const LoomCard &card, const CardShape &s, const std::string &name, std::string &why) {
    std::vector<uint8_t> out;
    if (!checkRows(s, 2, 65520, why)) return out;
    if (s.rowBits % 1344 != 0) return refuse(why, "the card row must be a multiple of 1344 hooks"), out;
    if (s.rowBits > 9408) return refuse(why, "more hooks than the format holds"), out;
    out.assign(512, ' ');
    out[0] = 'B';
    putDecimal(out, 1, 4, s.rowBits);
    const std::string n = headerName(name, 16);
    std::memcpy(out.data() + 5, n.data(), n.size());
    putDecimal(out, 37, 6, s.rows);
    putDecimal(out, 66, 4, std::min(s.rows, 9999));
    appendStaubliPicks(out, card, s.rowBits / 8, staubliTable(1344, s.rowBits / 1344, 1));
    return out;
}

// JC4: whole bytes per pick; from 1344 hooks on laid out in the module the
// width allows. With `header` the 64-byte header of the ".jc4" file first.
std::vector<uint8_t> encodeJc4(const LoomCard &card, const CardShape &s, const std::string &name, int header,
                               int mapping, std::string &why) {
    std::vector<uint8_t> out;
    if (!checkRows(s, header ? 1 : 2, 65520, why)) return out;
    const int width = jc4PickBits(s.hooks, s.weftBytes);
    // The file without a header is named by its hook count, from which the
    // reader takes the pick's bytes: only whole bytes of hooks fit it.
    if (!header && (s.weftBytes || s.hooks % 8))
        return refuse(why, "without a header the card must be whole bytes of hooks and no control bytes"), out;
    if (!header && width < 40) return refuse(why, "the format needs at least 40 hooks"), out;
    if (width > 65520) return refuse(why, "more hooks than the format holds"), out;
    const int module = staubliModule(width, mapping);
    if ((header || width >= 1344) && module == 0)
        return refuse(why, "the card row must be a multiple of 1344 or 1536 hooks"), out;
    const int64_t pickBytes = width / 8;
    if (header) {
        out.assign(64, 0);
        put16be(out, 0, uint32_t(width));
        const std::string n = headerName(name, 16);
        std::memcpy(out.data() + 2, n.data(), n.size());
        put32beAt(out, 20, uint32_t(pickBytes * s.rows));
    }
    std::vector<int> table;
    if (width >= 1344) table = staubliTable(module, (width + module - 1) / module, 0);
    appendStaubliPicks(out, card, pickBytes, table);
    return out;
}

// JC5: the magic and version, the design list (name, picks), the section
// list (hooks per section), then the picks: each section in whole bytes,
// least significant bit first.
std::vector<uint8_t> encodeJc5(const LoomCard &card, const CardShape &s, const std::string &name,
                               const std::string &zones, std::string &why) {
    std::vector<uint8_t> out;
    if (!checkRows(s, 2, 65520, why)) return out;
    if (s.rowBits < 2 || s.rowBits > 65520) return refuse(why, "the format holds 2 to 65520 hooks"), out;
    std::vector<int> sections;
    {
        long sum = 0;
        bool good = true;
        for (size_t i = 0; i < zones.size();) {
            if (zones[i] < '0' || zones[i] > '9') {
                ++i;
                continue;
            }
            long v = 0;
            while (i < zones.size() && zones[i] >= '0' && zones[i] <= '9') {
                if (v < 1000000) v = v * 10 + (zones[i] - '0');
                ++i;
            }
            if (v <= 0 || sections.size() >= 256) good = false;
            sections.push_back(int(std::min(v, 1000000L)));
            sum += v;
        }
        if (!good || sum != s.rowBits) sections.assign(1, s.rowBits);
    }
    out = {0x81, 0xFE, 1, 0};
    const std::string n = headerName(name, 64);
    put32be(out, 2);
    put32be(out, 1);
    put32be(out, uint32_t(n.size()));
    out.insert(out.end(), n.begin(), n.end());
    put32be(out, 2);
    put32be(out, 4);
    put32be(out, uint32_t(s.rows));
    put32be(out, uint32_t(sections.size()));
    for (size_t i = 0; i < sections.size(); ++i) {
        put32be(out, 100);
        put32be(out, 8);
        put32be(out, uint32_t(i + 1));
        put32be(out, uint32_t(sections[i]));
    }
    size_t pickBytes = 0;
    for (int h : sections) pickBytes += size_t(h + 7) / 8;
    const size_t start = out.size();
    out.resize(start + pickBytes * size_t(s.rows), 0);
    for (int r = 0; r < s.rows; ++r) {
        uint8_t *pick = out.data() + start + size_t(r) * pickBytes;
        int column = 0;
        size_t bit = 0;
        for (int h : sections) {
            if (column % 8 == 0) {
                reversedColumns(card, r, column, h, pick + bit / 8);
                column += h;
            } else {
                for (int i = 0; i < h; ++i, ++column)
                    if (card.bit(r, column)) pick[(bit + size_t(i)) / 8] |= uint8_t(1u << ((bit + size_t(i)) % 8));
            }
            bit += size_t(h + 7) / 8 * 8;
        }
    }
    return out;
}

namespace {

// The 24-bit check value over bytes 0 to 507 of a Grosse header.
uint32_t grosseCheckValue(const uint8_t *h) {
    uint32_t k = 0xFFFFFF;
    for (int i = 0; i < 508; i += 2) {
        const uint32_t x = ((uint32_t(h[i]) << 16 | uint32_t(h[i + 1]) << 8) ^ k) & 0xFFFF00;
        uint32_t mix = ((k & 0xFF) << 16) ^ (x >> 2) ^ (x >> 7);
        if (__builtin_popcount(x >> 7) & 1) mix ^= 0x800021;
        k = mix & 0xFFFFFF;
    }
    const uint32_t a = (k >> 16) & 0xFF, b = 2 * a;
    uint32_t t = a ^ b;
    t ^= 4 * t;
    t ^= 16 * t;
    k = ((k << 8) ^ b ^ (b << 5)) & 0xFFFFFF;
    if (t & 0x80) k ^= 0x800021;
    return k;
}

}  // namespace

// Grosse: a 512-byte header closed by its check value, then one record per
// pick: the hook bytes as the card has them, the control bytes after them.
std::vector<uint8_t> encodeGrosse(const LoomCard &card, const CardShape &s, std::string &why) {
    std::vector<uint8_t> out;
    if (!checkRows(s, 2, 65520, why)) return out;
    const int hookBits = card.hookBytes * 8;
    if (hookBits < 8 || hookBits + 8 * s.weftBytes > 65520) return refuse(why, "more hooks than the format holds"), out;
    out.assign(512, 0);
    put32beAt(out, 0, uint32_t(hookBits));
    put32beAt(out, 4, uint32_t(s.rows));
    put32beAt(out, 8, uint32_t(s.rows) * uint32_t(card.rowBytes));
    put32beAt(out, 12, 512);
    put16be(out, 16, 100);  // version 1.00
    put16be(out, 18, uint32_t(s.weftBytes));
    put16be(out, 124, uint32_t(s.rows));
    put16be(out, 134, uint32_t(hookBits));
    const uint32_t check = ~grosseCheckValue(out.data()) & 0xFFFFFF;
    out[509] = uint8_t(check >> 16);
    out[510] = uint8_t(check >> 8);
    out[511] = uint8_t(check);
    out.insert(out.end(), card.data.begin(), card.data.begin() + ptrdiff_t(size_t(s.rows) * size_t(card.rowBytes)));
    return out;
}

// Muller: a 32-byte header (longer when the file would be shorter than 128
// bytes), then whole rows, least significant bit first, the top row (the
// card's last) first.
std::vector<uint8_t> encodeUpt(const LoomCard &card, const CardShape &s, std::string &why) {
    std::vector<uint8_t> out;
    if (!checkRows(s, 1, 65520, why)) return out;
    if (s.rowBits < 1 || s.rowBits > 65520) return refuse(why, "more hooks than the format holds"), out;
    const size_t rowBytes = size_t(s.rowBits + 7) / 8, data = rowBytes * size_t(s.rows);
    const size_t rest = data + 32 >= 128 ? 0 : 96 - data;
    out.assign(32 + rest + data, 0);
    out[4] = 0x20;
    out[5] = uint8_t(18 + rest);
    put16be(out, 14, uint32_t(s.rowBits));
    put16be(out, 18, uint32_t(s.rows));
    put16be(out, 20, uint32_t(rowBytes));
    for (int r = 0; r < s.rows; ++r) {
        uint8_t *row = out.data() + 32 + rest + size_t(s.rows - 1 - r) * rowBytes;
        for (int c = 0; c < s.rowBits; ++c)
            if (card.bit(r, c)) row[c / 8] |= uint8_t(1u << (c % 8));
    }
    return out;
}

// Schleicher: a header of decimal fields (rows, hooks, name, block row 1,
// control bytes), as long as a record when that is longer than 56 bytes;
// then one record per pick: the hooks in the reader's order inverted (the
// last byte's last bit is hook 1), a cleared bit for a lifted hook, then the
// control bytes as the card has them.
std::vector<uint8_t> encodeSchleicher(const LoomCard &card, const CardShape &s, const std::string &name,
                                      std::string &why) {
    std::vector<uint8_t> out;
    if (!checkRows(s, 1, 65520, why)) return out;
    if (s.hooks < 1 || s.hooks > 65520 || s.weftBytes > 99) return refuse(why, "more hooks than the format holds"), out;
    const size_t hookBytes = size_t(s.hooks + 7) / 8, record = hookBytes + size_t(s.weftBytes);
    const size_t headerBytes = std::max<size_t>(record, 56);
    out.assign(headerBytes, ' ');
    putDecimal(out, 0, 5, s.rows);
    putDecimal(out, 5, 5, s.hooks);
    const std::string n = headerName(name, 8);
    std::memcpy(out.data() + 10, n.data(), n.size());
    std::memcpy(out.data() + 18, "000101", 6);
    out[28] = 'N';
    putDecimal(out, 34, 2, 1);
    out[36] = 'J';
    out[37] = 'S';
    out[40] = '0';
    std::memcpy(out.data() + 41, "100", 3);
    putDecimal(out, 50, 2, s.weftBytes);
    out.resize(headerBytes + record * size_t(s.rows), 0xFF);
    for (int r = 0; r < s.rows; ++r) {
        uint8_t *rec = out.data() + headerBytes + record * size_t(r);
        for (int x = 0; x < s.hooks; ++x) {
            if (!card.bit(r, x)) continue;
            const size_t bit = 8 * hookBytes - 1 - size_t(x);
            rec[bit / 8] &= uint8_t(~(0x80u >> (bit % 8)));
        }
        std::memcpy(rec + hookBytes, card.row(r) + card.hookBytes, size_t(s.weftBytes));
    }
    return out;
}

namespace {

// Whole card rows as the card holds them (first column in the top bit), the
// bits past the row cleared, each followed by `tail` zero bytes.
void appendPlainRows(std::vector<uint8_t> &out, const LoomCard &card, int rowBits, size_t tail) {
    const size_t rowBytes = size_t(rowBits + 7) / 8, start = out.size();
    out.resize(start + (rowBytes + tail) * size_t(card.rows), 0);
    for (int r = 0; r < card.rows; ++r) {
        uint8_t *row = out.data() + start + (rowBytes + tail) * size_t(r);
        std::memcpy(row, card.row(r), rowBytes);
        if (rowBits % 8) row[rowBytes - 1] &= uint8_t(0xFF00 >> (rowBits % 8));
    }
}

}  // namespace

// Takemura .DAT: a 20-byte header (width at 6, rows at 13), then per pick
// the row and 4 unused bytes.
std::vector<uint8_t> encodeTakemura(const LoomCard &card, const CardShape &s, std::string &why) {
    std::vector<uint8_t> out;
    if (!checkRows(s, 1, 65520, why)) return out;
    if (s.rowBits < 1 || s.rowBits > 65520) return refuse(why, "more hooks than the format holds"), out;
    out.assign(20, 0);
    put16le(out, 6, uint32_t(s.rowBits));
    put16le(out, 13, uint32_t(s.rows));
    appendPlainRows(out, card, s.rowBits, 4);
    return out;
}

// Sophis card: the 1088-byte header with its mark, width at 194 and rows at
// 198, then whole rows.
std::vector<uint8_t> encodeSophis(const LoomCard &card, const CardShape &s, const std::string &name,
                                  std::string &why) {
    std::vector<uint8_t> out;
    if (!checkRows(s, 1, 65520, why)) return out;
    if (s.rowBits < 1 || s.rowBits > 65520) return refuse(why, "more hooks than the format holds"), out;
    out.assign(1088, 0);
    std::memcpy(out.data(), "@(#)CARDIM..FILE", 16);
    const std::string n = headerName(name, 32);
    std::memcpy(out.data() + 16, n.data(), n.size());
    put16be(out, 194, uint32_t(s.rowBits));
    put16be(out, 198, uint32_t(s.rows));
    appendPlainRows(out, card, s.rowBits, 0);
    return out;
}

// Varitex .PAT: an 8-byte header with the row count, then whole bytes per
// row, least significant bit first.
std::vector<uint8_t> encodeVaritex(const LoomCard &card, const CardShape &s, std::string &why) {
    std::vector<uint8_t> out;
    if (!checkRows(s, 1, 65520, why)) return out;
    if (s.rowBits < 1 || s.rowBits > 65520) return refuse(why, "more hooks than the format holds"), out;
    const size_t rowBytes = size_t(s.rowBits + 7) / 8;
    out.assign(8 + rowBytes * size_t(s.rows), 0);
    put16le(out, 0, uint32_t(s.rows));
    for (int r = 0; r < s.rows; ++r) reversedColumns(card, r, 0, s.rowBits, out.data() + 8 + rowBytes * size_t(r));
    return out;
}

// EAT card: a 20-byte header (width, rows, kind 3 with two colours), then
// the bits of all rows one after another, first column in the top bit; at
// least 36 bytes in all.
std::vector<uint8_t> encodeEat(const LoomCard &card, const CardShape &s, std::string &why) {
    std::vector<uint8_t> out;
    if (!checkRows(s, 1, 65520, why)) return out;
    if (s.rowBits < 1 || s.rowBits > 65520) return refuse(why, "more hooks than the format holds"), out;
    const size_t bits = size_t(s.rowBits) * size_t(s.rows);
    // The reader takes 36 bytes of header whatever the kind: short files are
    // padded.
    out.assign(std::max<size_t>(20 + (bits + 7) / 8, 36), 0);
    put32beAt(out, 0, uint32_t(s.rowBits));
    put32beAt(out, 4, uint32_t(s.rows));
    out[12] = 3;
    out[13] = 1;
    out[14] = 2;
    size_t at = 0;
    for (int r = 0; r < s.rows; ++r)
        for (int x = 0; x < s.rowBits; ++x, ++at)
            if (card.bit(r, x)) out[20 + at / 8] |= uint8_t(0x80 >> (at % 8));
    return out;
}

// TIS: the data file "d….s01" (a first row the reader skips, then whole
// rows) and the header "s….p": 112 bytes of comma-separated decimal fields,
// width at 0, rows at 6, the part count at 106, "0" last.
std::vector<uint8_t> encodeTis(const LoomCard &card, const CardShape &s, int header, std::string &why) {
    std::vector<uint8_t> out;
    if (!checkRows(s, 1, 65520, why)) return out;
    if (s.rowBits < 1 || s.rowBits > 65520) return refuse(why, "more hooks than the format holds"), out;
    const size_t rowBytes = size_t(s.rowBits + 7) / 8;
    if (header) {
        std::string text;
        char field[16];
        std::snprintf(field, sizeof field, "%05d,%05d,", s.rowBits, s.rows);
        text = field;
        for (int i = 0; i < 11; ++i) text += "0000000,";
        text += "000000";
        text += "0001,0";
        return std::vector<uint8_t>(text.begin(), text.end());
    }
    out.assign(rowBytes * size_t(s.rows + 1), 0);
    for (int r = 0; r < s.rows; ++r) {
        std::memcpy(out.data() + rowBytes * size_t(r + 1), card.row(r), rowBytes);
        if (s.rowBits % 8) out[rowBytes * size_t(r + 2) - 1] &= uint8_t(0xFF00 >> (s.rowBits % 8));
    }
    return out;
}

// The images: bilevel through the print library's file writers, one pixel
// per bit, a lifted bit black, card row 0 at the bottom.
std::vector<uint8_t> encodeImage(const LoomCard &card, const CardShape &s, int format, std::string &why) {
    std::vector<uint8_t> out;
    if (!checkRows(s, 1, 65520, why)) return out;
    if (s.rowBits < 1 || s.rowBits > 65520) return refuse(why, "more hooks than the format holds"), out;
    // The print library's writer slots: BMP, GIF, PNG, TIFF.
    const int slot = format == 13 ? 6 : format == 14 ? 1 : format == 16 ? 0 : 5;
    const std::string temp = qbase::makeTempFile("card");
    if (temp.empty()) return refuse(why, "no temporary file"), out;
    const int stride = (s.rowBits + 7) / 8;
    std::vector<uint8_t> rows(size_t(stride) * size_t(s.rows), 0);
    for (int r = 0; r < s.rows; ++r) {
        uint8_t *row = rows.data() + size_t(s.rows - 1 - r) * size_t(stride);
        std::memcpy(row, card.row(r), size_t(stride));
        if (s.rowBits % 8) row[stride - 1] &= uint8_t(0xFF00 >> (s.rowBits % 8));
    }
    setEnqueuePrintFile(temp.c_str(), nullptr, 1);
    setPrinterFunctions(slot);
    InitPrintFunc init = getInitPrint();
    PrintBandFunc band = getPrintBand();
    EndPrintFunc end = getEndPrint();
    int r = init && band && end ? init(PRINT_BILEVEL, 0, s.rowBits, s.rows, 100000, 100000, 0, 0) : -1;
    if (r == PRINT_OK) {
        unsigned char palette[768] = {};
        for (int i = 0; i < 3; ++i) palette[i] = 255;  // entry 0 white, entry 1 black
        r = band(s.rowBits, rows.data(), stride, 0, s.rows, PRINT_BILEVEL, palette);
    }
    if (end) r = end(r);
    setEnqueuePrintFile(nullptr, nullptr, 0);
    if (r == PRINT_OK) {
        if (FILE *f = std::fopen(temp.c_str(), "rb")) {
            uint8_t chunk[65536];
            for (size_t n; (n = std::fread(chunk, 1, sizeof chunk, f)) > 0;) out.insert(out.end(), chunk, chunk + n);
            std::fclose(f);
        }
    }
    unlink(temp.c_str());
    if (out.empty()) why = "the image could not be written";
    return out;
}

namespace {
bool hasControl(const std::string &text) {
    for (char c : text)
        if (static_cast<unsigned char>(c) < 32 || c == 127) return true;
    return false;
}
}  // namespace

std::vector<uint8_t> encodeExecutionList(int format, const std::string &name,
                                         const std::vector<ExecutionListEntry> &entries, int dosLineEnds,
                                         std::string &why) {
    std::vector<uint8_t> out;
    if (format != 100 && format != 101) return refuse(why, "not an execution list format"), out;
    if (entries.empty()) return refuse(why, "the execution list names no card"), out;
    if (name.empty() || hasControl(name)) return refuse(why, "the execution list needs a name without control characters"), out;
    for (const ExecutionListEntry &e : entries)
        if (e.card.empty() || hasControl(e.card)) return refuse(why, "a card name of the list is empty or holds control characters"), out;
    if (format == 100) {
        out = {0x81, 0xFE, 1, 0};
        const std::string n = headerName(name, 64);
        put32be(out, 1);
        put32be(out, 1);
        put32be(out, uint32_t(n.size()));
        out.insert(out.end(), n.begin(), n.end());
        put32be(out, uint32_t(entries.size()));
        for (const ExecutionListEntry &e : entries) {
            put32be(out, 200);
            put32be(out, uint32_t(8 + e.card.size()));
            put32be(out, e.executions);
            put32be(out, e.picks);
            out.insert(out.end(), e.card.begin(), e.card.end());
        }
        return out;
    }
    const std::string end = dosLineEnds ? "\r\n" : "\n";
    std::string text = name + end;
    for (const ExecutionListEntry &e : entries)
        text += std::to_string(e.executions) + " " + std::to_string(e.picks) + " " + e.card + end;
    out.assign(text.begin(), text.end());
    return out;
}

}  // namespace cardfiles
