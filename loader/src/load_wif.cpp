// WIF reader (Weaving Information File): builds the interlacing of ends and
// picks from the threading, tie-up and treadling, or from the lift plan.
// One row per pick, one bit per end, a set bit is a raised end.
#include <cstdlib>
#include <cstring>
#include <string>
#include <unordered_map>
#include <vector>

#include "loader_internal.h"
#include "qload.h"

namespace {

using qload::startsWith;

constexpr int kMaxShafts = 320;  // shafts and treadles the tables hold
constexpr int kSetBytes = kMaxShafts / 8;
constexpr int kMaxThreadsLoadWif = 65520;  // ends and picks
constexpr int kLineSizeLoadWif = 4096;     // long lift-plan lines (320 shafts) fit whole

enum SectionLoadWif { kOther = 0, kContents = 2, kWeaving = 3, kWarp = 4, kWeft = 5, kThreading = 6, kLiftplan = 7,
               kTieup = 8, kTreadling = 9 };

struct WifState {
    int shafts = 0, treadles = 0, width = 0, height = 0, rowBytes = 0, delivered = 0;
    std::vector<unsigned char> image;
};
thread_local WifState wif;

// A 320-bit set (shafts or treadles), most significant bit first.
using BitSet = unsigned char[kSetBytes];
inline void setBit(unsigned char *set, int i) { set[i >> 3] |= static_cast<unsigned char>(0x80 >> (i & 7)); }
inline bool testBit(const unsigned char *set, int i) { return set[i >> 3] & (0x80 >> (i & 7)); }

// True/false values: true when they begin with "yes", "1", "on" or "true".
bool isTrue(const char *v) {
    return startsWith(v, "yes") || startsWith(v, "1") || startsWith(v, "on") || startsWith(v, "true");
}

int sectionOf(const char *line) {
    static const struct { const char *name; int number; } names[] = {
        {"[contents]", kContents}, {"[weaving]", kWeaving},   {"[warp]", kWarp},   {"[weft]", kWeft},
        {"[threading]", kThreading}, {"[liftplan]", kLiftplan}, {"[tieup]", kTieup}, {"[treadling]", kTreadling}};
    for (const auto &n : names)
        if (startsWith(line, n.name)) return n.number;
    return kOther;
}

// A decimal number as "%d" reads it (leading blanks, a sign); clamped to the
// int range. False when there is none.
bool parseNumber(const char *s, long long *value, const char **end) {
    char *stop = nullptr;
    long long v = strtoll(s, &stop, 10);
    if (stop == s) return false;
    if (v > INT_MAX) v = INT_MAX;
    if (v < INT_MIN) v = INT_MIN;
    *value = v;
    if (end) *end = stop;
    return true;
}

// "N=" at the start of a line: the 1-based key N and the text after "=".
bool parseKey(const char *line, long long *key, const char **value) {
    const char *p;
    if (!parseNumber(line, key, &p) || *p != '=') return false;
    *value = p + 1;
    return true;
}

// Sets in `set` every entry of a comma-separated list of 1-based numbers that
// lies in 1..320; 0, empty items and numbers out of range are skipped.
// Returns the count of entries set.
int parseList(const char *value, unsigned char *set) {
    int count = 0;
    const char *p = value;
    while (*p) {
        long long v;
        const char *end;
        if (parseNumber(p, &v, &end)) {
            if (v >= 1 && v <= kMaxShafts) {
                setBit(set, static_cast<int>(v - 1));
                count++;
            }
            p = end;
        }
        const char *comma = strchr(p, ',');
        if (!comma) break;
        p = comma + 1;
    }
    return count;
}

char *readLineLoadWif(char *buf, FILE *f) {
    char *line = fgetsDosMac(buf, kLineSizeLoadWif, f);
    if (line) stringToLower(line);
    return line;
}

struct FirstPass {
    bool tieup = false, threading = false, treadling = false, liftplan = false;
    bool risingShed = true, warpThreadsRead = false;
    // The [THREADING] and [TREADLING] sections are there (whatever the
    // contents say).
    bool threadingSection = false, treadlingSection = false;
};

void firstPassLine(const char *line, int section, FirstPass &fp) {
    long long v;
    switch (section) {
    case kContents:
        if (startsWith(line, "tieup=")) fp.tieup = isTrue(line + 6);
        else if (startsWith(line, "threading=")) fp.threading = isTrue(line + 10);
        else if (startsWith(line, "treadling=")) fp.treadling = isTrue(line + 10);
        else if (startsWith(line, "liftplan=")) fp.liftplan = isTrue(line + 9);
        break;
    case kWeaving:
        if (startsWith(line, "shafts=")) {
            if (parseNumber(line + 7, &v, nullptr)) {
                wif.shafts = static_cast<int>(v);
                // Without [WARP] the shaft count is the width; a [WARP] read
                // before keeps its own.
                if (!fp.warpThreadsRead) wif.width = static_cast<int>(v);
            }
        } else if (startsWith(line, "treadles=")) {
            if (parseNumber(line + 9, &v, nullptr)) wif.treadles = static_cast<int>(v);
        } else if (startsWith(line, "rising shed=")) {
            // Read for the sinking-shed mend in buildImage.
            fp.risingShed = isTrue(line + 12);
        }
        break;
    case kWarp:
        if (startsWith(line, "threads=") && parseNumber(line + 8, &v, nullptr)) {
            wif.width = static_cast<int>(v);
            fp.warpThreadsRead = true;
        }
        break;
    case kWeft:
        if (startsWith(line, "threads=") && parseNumber(line + 8, &v, nullptr)) wif.height = static_cast<int>(v);
        break;
    default:
        break;
    }
}

// The tables of the second pass. An entry of the file replaces a threading
// or treadling entry with the shafts or treadles it lists.
// Mend (a plainly wrong cloth from real drafts): a treadling line may list
// several treadles ("2=1,2"), which the WIF format ORs; reading only the
// first would drop the shafts of the others. Every listed treadle counts.
// Mend (same reason): a file with a [THREADING] section threads only the
// ends it lists: by the format's convention an end without a line there is
// unthreaded, never raised by a shaft (and a pick without a line in
// [TREADLING] treads no treadle); an identity start would raise such ends
// on shaft i. Without the section the threading starts as the identity
// (end or pick i on shaft or treadle i).
struct Draft {
    int width, height;
    std::vector<unsigned char> threading;  // width sets of shafts
    std::vector<unsigned char> treadling;  // height sets of treadles
    std::vector<unsigned char> liftplan;   // height sets of shafts
    std::vector<unsigned char> tieup;      // 320 sets of shafts (per treadle)

    Draft(int w, int h, bool identityTieup, bool identityThreading, bool identityTreadling)
        : width(w), height(h), threading(static_cast<size_t>(w) * kSetBytes),
          treadling(static_cast<size_t>(h) * kSetBytes), liftplan(static_cast<size_t>(h) * kSetBytes),
          tieup(static_cast<size_t>(kMaxShafts) * kSetBytes) {
        for (int i = 0; identityThreading && i < w && i < kMaxShafts; i++)
            setBit(&threading[static_cast<size_t>(i) * kSetBytes], i);
        for (int i = 0; identityTreadling && i < h && i < kMaxShafts; i++)
            setBit(&treadling[static_cast<size_t>(i) * kSetBytes], i);
        if (identityTieup)
            for (int i = 0; i < kMaxShafts; i++) setBit(&tieup[static_cast<size_t>(i) * kSetBytes], i);
    }

    // Entry `key` (1-based) of a table of `count` sets: threading and treadling
    // entries are replaced by the listed values (when one of them is valid),
    // lift-plan and tie-up rows gain them.
    static void replaceEntry(std::vector<unsigned char> &table, int count, long long key, const char *value,
                             bool keepOld) {
        if (key < 1 || key > count) return;
        unsigned char *entry = &table[static_cast<size_t>(key - 1) * kSetBytes];
        BitSet set = {};
        if (keepOld) memcpy(set, entry, kSetBytes);
        if (parseList(value, set) > 0 || keepOld) memcpy(entry, set, kSetBytes);
    }

    void line(const char *text, int section) {
        long long key;
        const char *value;
        if (!parseKey(text, &key, &value)) return;
        switch (section) {
        case kThreading:
            replaceEntry(threading, width, key, value, false);
            break;
        case kTreadling:
            replaceEntry(treadling, height, key, value, false);
            break;
        case kLiftplan:
            replaceEntry(liftplan, height, key, value, true);
            break;
        case kTieup:
            replaceEntry(tieup, kMaxShafts, key, value, true);
            break;
        default:
            break;
        }
    }
};

void buildImage(const Draft &d, bool useLiftplan, bool useTieup, bool risingShed) {
    const int rowBytes = wif.rowBytes;
    if (useLiftplan || useTieup) {
        // One row of ends per shaft: the ends threaded on it.
        const size_t words = (static_cast<size_t>(rowBytes) + 7) / 8;
        std::vector<uint64_t> masks(static_cast<size_t>(kMaxShafts) * words);
        std::vector<bool> shaftUsed(kMaxShafts, false);
        for (int e = 0; e < d.width; e++) {
            const unsigned char *set = &d.threading[static_cast<size_t>(e) * kSetBytes];
            for (int s = 0; s < kMaxShafts; s++) {
                if (!testBit(set, s)) continue;
                auto *bytes = reinterpret_cast<unsigned char *>(&masks[static_cast<size_t>(s) * words]);
                setBit(bytes, e);
                shaftUsed[s] = true;
            }
        }
        std::vector<uint64_t> row(words);
        std::unordered_map<std::string, int> built;  // shaft set -> pick with that row
        for (int p = 0; p < d.height; p++) {
            BitSet lifted = {};
            if (useLiftplan) {
                memcpy(lifted, &d.liftplan[static_cast<size_t>(p) * kSetBytes], kSetBytes);
            } else {
                const unsigned char *treadles = &d.treadling[static_cast<size_t>(p) * kSetBytes];
                for (int t = 0; t < kMaxShafts; t++) {
                    if (!testBit(treadles, t)) continue;
                    const unsigned char *tie = &d.tieup[static_cast<size_t>(t) * kSetBytes];
                    for (int i = 0; i < kSetBytes; i++) lifted[i] |= tie[i];
                }
            }
            bool any = false;
            for (int s = 0; s < kMaxShafts && !any; s++) any = testBit(lifted, s) && shaftUsed[s];
            if (!any) continue;
            unsigned char *dst = &wif.image[static_cast<size_t>(p) * rowBytes];
            std::string key(reinterpret_cast<const char *>(lifted), kSetBytes);
            auto found = built.find(key);
            if (found != built.end()) {
                memcpy(dst, &wif.image[static_cast<size_t>(found->second) * rowBytes], rowBytes);
                continue;
            }
            std::fill(row.begin(), row.end(), 0);
            for (int s = 0; s < kMaxShafts; s++) {
                if (!testBit(lifted, s) || !shaftUsed[s]) continue;
                const uint64_t *m = &masks[static_cast<size_t>(s) * words];
                for (size_t w = 0; w < words; w++) row[w] |= m[w];
            }
            memcpy(dst, row.data(), rowBytes);
            built.emplace(std::move(key), p);
        }
    }
    if (!risingShed) {
        // Mend (a plainly wrong cloth from real drafts): "Rising Shed=no"
        // means the file lists the shafts that go down, so the rows are
        // inverted to keep a set bit a raised end; read as rising, every
        // such draft would come out as its negative.
        const int tailBits = wif.width & 7;
        const unsigned char tailMask = tailBits ? static_cast<unsigned char>(0xFF << (8 - tailBits)) : 0xFF;
        for (int p = 0; p < d.height; p++) {
            unsigned char *r = &wif.image[static_cast<size_t>(p) * rowBytes];
            for (int i = 0; i < rowBytes; i++) r[i] = static_cast<unsigned char>(~r[i]);
            r[rowBytes - 1] &= tailMask;
        }
    }
}

int wifTryLoad(const char *path, int *type, int *width, int *height, int *dpiX, int *dpiY, int *mulX, int *mulY,
               unsigned char *, char *info, char *bottomUp, int *firstPart, int mode) {
    if (!path || strlen(path) <= 4 || !qload::endsWithNoCase(path, ".wif")) return LOADER_NOT_THIS;
    wif.shafts = wif.treadles = wif.width = wif.height = wif.delivered = 0;
    wif.image.clear();
    wif.image.shrink_to_fit();
    FILE *f = qbase::fopenRegularFile(path, "rb");
    if (!f) return LOADER_CANNOT_READ;
    std::vector<char> buf(kLineSizeLoadWif + 1);

    // Leading "[WIF]" lines; the section scan starts with the first other line.
    char *line = readLineLoadWif(buf.data(), f);
    if (!line) {
        fclose(f);
        return LOADER_NOT_THIS;
    }
    for (int after = 0; startsWith(line, "[wif]"); after++) {
        if (after == 10) {
            fclose(f);
            return LOADER_NOT_THIS;
        }
        line = readLineLoadWif(buf.data(), f);
        if (!line) {
            fclose(f);
            return LOADER_NOT_THIS;
        }
    }

    FirstPass fp;
    int section = kOther;
    int64_t lines = 0;
    for (; line; line = readLineLoadWif(buf.data(), f), lines++) {
        if (line[0] == '[') {
            section = sectionOf(line);
            fp.threadingSection = fp.threadingSection || section == kThreading;
            fp.treadlingSection = fp.treadlingSection || section == kTreadling;
            continue;
        }
        firstPassLine(line, section, fp);
    }
    if (wif.shafts < 2 || wif.treadles < 2 || wif.width < 2 || wif.height < 2) {
        fclose(f);
        return LOADER_NOT_THIS;
    }
    if (wif.width > kMaxThreadsLoadWif || wif.height > kMaxThreadsLoadWif) {
        fclose(f);
        return LOADER_DAMAGED;
    }
    // A text file gives an end or a pick at most one line each: more ends or
    // picks than the file has lines cannot be filled.
    const int64_t longer = wif.width > wif.height ? wif.width : wif.height;
    if (!qload::claimWithin(wif.height, (wif.width + 7) / 8, longer <= lines ? INT64_MAX : 0)) {
        fclose(f);
        return LOADER_DAMAGED;
    }
    qload::reportPickImage(type, width, height, dpiX, dpiY, mulX, mulY, info, bottomUp, firstPart, wif.width,
                           wif.height, "WIF weave");
    wif.rowBytes = (wif.width + 7) / 8;
    if (mode == 0) {
        fclose(f);
        return LOADER_OK;
    }

    try {
        wif.image.assign(static_cast<size_t>(wif.rowBytes) * wif.height, 0);
        Draft draft(wif.width, wif.height, !fp.tieup, !fp.threadingSection, !fp.treadlingSection);
        rewind(f);
        section = kOther;
        while ((line = readLineLoadWif(buf.data(), f)) != nullptr) {
            if (line[0] == '[') {
                section = sectionOf(line);
                continue;
            }
            draft.line(line, section);
        }
        buildImage(draft, fp.liftplan, fp.tieup || fp.threading || fp.treadling, fp.risingShed);
    } catch (const std::bad_alloc &) {
        wif.image.clear();
        wif.image.shrink_to_fit();
        fclose(f);
        return LOADER_NO_MEMORY;
    }
    fclose(f);
    return LOADER_OK;
}

int wifLoadBand(unsigned char *buffer, int rows, int stride) {
    if (!qload::bandArgsValid(buffer, rows, stride, wif.rowBytes) || wif.image.empty()) return LOADER_DAMAGED;
    int n = qload::copyRows(buffer, rows, stride, wif.image.data(), wif.rowBytes, wif.height, wif.delivered);
    wif.delivered += n;
    return n == rows ? LOADER_OK : LOADER_DAMAGED;
}

int wifEndLoad() {
    wif.image.clear();
    wif.image.shrink_to_fit();
    wif.delivered = 0;
    return 0;
}

}  // namespace

extern "C" void registerLoadWIF(void) { registerLoader(wifTryLoad, wifLoadBand, wifEndLoad); }
