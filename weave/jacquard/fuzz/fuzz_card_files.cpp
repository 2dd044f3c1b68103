// The bytes choose a card format, a card (hooks, control bytes, rows, bits)
// and the texts the writers copy (card name, zones); the card file is
// written into a fresh folder and read back through libQload's reader of
// the format: the same card, or a refusal and no file.
#include <dirent.h>
#include <stdlib.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "qload.h"
#include "qload_cards.h"

#include "jacquard/card_writer_formats.h"
#include "jacquard/loom_card.h"

namespace {

struct Format {
    int format, loader;
    const char *suffix;
    bool sideBySide, topFirst;
};
// Bonas, Grosse, JC3, JC4 by hook count, the JC4 file, JC5, ZC5, Muller,
// Takemura, Varitex, EAT, Sophis.
const Format kFormats[] = {{1, 8, ".ep", true, false},    {2, 18, ".wea", false, false},
                           {4, 13, ".jc3", false, false}, {5, 15, "", false, false},
                           {5, 12, ".jc4", false, false}, {7, 14, ".jc5", false, false},
                           {7, 42, ".zc5", false, false}, {11, 41, ".upt", false, true},
                           {9, 29, ".dat", false, false},  {12, 26, ".pat", false, false},
                           {15, 19, "", false, false},     {17, 6, "", false, false},
                           {40, 21, ".wif", false, false},
                           // Dobby looms: the card is a lifting plan.
                           {23, 44, "", false, false},     {24, 56, ".pat", false, false},
                           {25, 49, ".des", false, false}, {26, 36, ".dy", false, true},
                           {27, 51, "", false, false},     {28, 37, ".arm", false, false},
                           {30, 55, ".d00", false, false}, {32, 45, ".arm", false, false},
                           {33, 52, ".arm", false, false}, {34, 30, ".dop", false, false},
                           {34, 31, ".cop", false, false}, {35, 20, ".db1", false, false},
                           {36, 38, ".uwf", false, false}, {38, 69, ".dp5", false, false},
                           {39, 33, ".pid", false, false}, {39, 34, ".piw", false, false}};

bool isDobby(const Format &f) { return f.format >= 23 && f.format <= 39; }

bool sameCard(const LoomCard &card, const cardfiles::CardShape &s, const Format &f, const std::string &path) {
    std::vector<char> name(path.begin(), path.end());
    name.push_back('\0');
    returnLoaderFunctions(f.loader, name.data());
    int type = 0, w = 0, h = 0, dx = 0, dy = 0, mx = 0, my = 0, first = 0;
    unsigned char palette[768];
    char info[512], bottomUp = 0;
    if (getTryLoad()(name.data(), &type, &w, &h, &dx, &dy, &mx, &my, palette, info, &bottomUp, &first, 1) != 0)
        return false;
    const int stride = (w + 7) / 8;
    std::vector<uint8_t> rows(size_t(stride) * size_t(h));
    const int rc = getLoadBand()(rows.data(), h, stride);
    getEndLoad()();
    const int columns = f.sideBySide ? s.hooks + 8 * s.weftBytes : card.rowBits;
    if (rc != 0 || h != card.rows || w < columns || (bottomUp != 0) == f.topFirst) return false;
    for (int r = 0; r < h; ++r)
        for (int x = 0; x < w; ++x) {
            const int got = (rows[size_t(bottomUp ? r : h - 1 - r) * size_t(stride) + size_t(x / 8)] >> (7 - x % 8)) & 1;
            const int want = x >= columns ? 0 : f.sideBySide ? cardfiles::sideBySideBit(card, s, r, x) : card.bit(r, x);
            if (got != want) return false;
        }
    return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    static std::string dir = [] {
        if (!freopen("/dev/null", "w", stdout)) return std::string();
        static char tmpl[] = "/tmp/fuzz-cards-XXXXXX";
        if (!mkdtemp(tmpl)) return std::string();
        std::atexit([] { rmdir(tmpl); });
        return std::string(tmpl);
    }();
    if (dir.empty() || size < 8) return 0;
    llibSetTmpDir(dir.c_str());
    const Format &f = kFormats[data[0] % (sizeof kFormats / sizeof kFormats[0])];
    // Hook counts near the modules the Staubli formats need, or small ones.
    const int wide[] = {1344, 1536, 2688, 3072};
    int hooks = data[1] & 0x80 ? wide[data[1] & 3] - (data[2] & 15) : 1 + (data[2] | (data[1] & 7) << 8);
    int weftBytes = data[3] % 9;
    const int rows = 1 + data[4] % 24, mapping = data[5] & 3;
    if (isDobby(f)) {  // shafts, no control bytes
        hooks = 1 + data[2] % 130;
        weftBytes = 0;
    }
    const size_t nameLength = data[6] % 24;
    data += 7;
    size -= 7;
    LoomCard card;
    card.hookBytes = (hooks + 7) / 8;
    card.rowBytes = card.hookBytes + weftBytes;
    card.rowBits = weftBytes ? card.rowBytes * 8 : hooks;
    card.rows = rows;
    card.data.assign(size_t(rows) * size_t(card.rowBytes), 0);
    for (int r = 0; r < rows; ++r)
        for (int b = 0; b < card.rowBytes * 8; ++b) {
            const size_t at = size_t(r * card.rowBytes * 8 + b);
            const bool column = b < hooks || b >= card.hookBytes * 8;
            if (column && size && ((data[at / 8 % size] >> (at % 8)) & 1))
                card.data[size_t(r) * size_t(card.rowBytes) + size_t(b / 8)] |= uint8_t(0x80 >> (b % 8));
        }
    const std::string text(reinterpret_cast<const char *>(data), size);
    const std::string name = text.substr(0, std::min(nameLength, text.size()));
    const std::string zones = text.substr(std::min(nameLength, text.size()));
    const cardfiles::CardShape s = cardfiles::cardShape(card, hooks);
    // The readers take the module the writer laid the hooks out for (the
    // user of such a loom sets it; the automatic choice may differ).
    const int width = f.loader == 12 ? cardfiles::jc4PickBits(hooks, weftBytes) : hooks;
    const int module = cardfiles::staubliModule(width, mapping);
    setDefaultMappingJC4(module == 1344 ? 1 : module == 1536 ? 2 : module == 3072 ? 3 : 0);
    llibSetBonasLinePadding(1);
    std::string why;
    std::vector<uint8_t> bytes;
    switch (isDobby(f) ? -1 : f.loader) {
    case -1: bytes = cardfiles::encodeDobby(f.format, card, name, f.loader == 31 || f.loader == 34, why); break;
    case 21: bytes = cardfiles::encodeWif(card, why); break;
    case 8: bytes = cardfiles::encodeBonas(card, s, name, 1, why); break;
    case 18: bytes = cardfiles::encodeGrosse(card, s, why); break;
    case 13: bytes = cardfiles::encodeJc3(card, s, name, why); break;
    case 15:
    case 12: bytes = cardfiles::encodeJc4(card, s, name, f.loader == 12, mapping, why); break;
    case 14: bytes = cardfiles::encodeJc5(card, s, name, zones, why); break;
    case 42:
        bytes = cardfiles::encodeJc5(card, s, name, zones, why);
        if (!bytes.empty()) bytes = cardfiles::gzipBytes(bytes);
        break;
    case 29: bytes = cardfiles::encodeTakemura(card, s, why); break;
    case 26: bytes = cardfiles::encodeVaritex(card, s, why); break;
    case 19: bytes = cardfiles::encodeEat(card, s, why); break;
    case 6: bytes = cardfiles::encodeSophis(card, s, name, why); break;
    default: bytes = cardfiles::encodeUpt(card, s, why); break;
    }
    if (bytes.empty()) {
        if (why.empty()) abort();  // a refusal always gives its reason
        return 0;
    }
    // A fresh name for every file: libQload keeps the header of the last file
    // it looked at by name and size.
    static unsigned serial = 0;
    const std::string path = dir + "/card" + std::to_string(++serial) +
                             (f.loader == 15 ? "." + std::to_string(hooks) : std::string(f.suffix));
    FILE *out = std::fopen(path.c_str(), "wb");
    if (!out) return 0;
    std::fwrite(bytes.data(), 1, bytes.size(), out);
    std::fclose(out);
    if (!sameCard(card, s, f, path)) abort();
    unlink(path.c_str());
    return 0;
}
