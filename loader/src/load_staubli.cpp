// Card files of Staubli jacquard controllers: JC3, JC4 (also in numbered
// parts, as e-mail, as raw network data and as loom file), JC5 (also in
// numbered parts) and the gzip-compressed ZC5. All deliver one row per pick
// and one column per hook in design order.
#include <cctype>
#include <cstdlib>
#include <string>
#include <unistd.h>
#include <vector>
#include <zlib.h>

#include "loader_internal.h"
#include "qload_cards.h"

using namespace qload;

namespace {

enum class Kind { Jc4, Jc3, Jc5, Network, Email, Loom };

struct Section {
    int64_t hooks = 0;
    std::string name;
};

struct StaubliState {
    FILE *file = nullptr;
    Kind kind = Kind::Jc4;
    std::string path;      // the part being read
    size_t givenNameLength = 0;
    int width = 0;
    int defaultMapping = 0;
    int module = 1536, modules = 1;
    int64_t pickBytes = 0;
    bool multiPart = false;
    int64_t partBytes = 0, partBytesTaken = 0;  // JC4 and e-mail parts
    int64_t picksPerPart = 0, picksTaken = 0;   // JC3 and JC5 parts
    int64_t headerBytes = 64;                   // where a later part's picks begin
    std::vector<Section> sections;              // JC5
    bool byteSections = true;                   // every JC5 section a whole number of bytes
    std::string tempFile;                       // the expanded ZC5 file
};
thread_local StaubliState st;

void removeTemp() {
    if (!st.tempFile.empty()) unlink(st.tempFile.c_str());
    st.tempFile.clear();
}

bool digit(char c) { return c >= '0' && c <= '9'; }

// The numbered-part ending of a JC4 (".jc4.NN"), JC3 (".jc3.NN") or JC5
// (".jNN") name. When present, the caller's path is set to part 01 and the
// reader starts there.
void firstPartHandling(const char *path, Kind kind, int *firstPart) {
    char *p = const_cast<char *>(path);  // callers rely on the path naming part 01 afterwards
    size_t n = strlen(p);
    bool parts = false;
    if (n >= 4 && digit(p[n - 1]) && digit(p[n - 2])) {
        if (kind == Kind::Jc5)
            parts = p[n - 4] == '.' && tolowerAZ(p[n - 3]) == 'j';
        else
            parts = n >= 7 && p[n - 3] == '.' && p[n - 6] == 'j' && p[n - 5] == 'c' &&
                    p[n - 4] == (kind == Kind::Jc3 ? '3' : '4');
    }
    st.multiPart = parts;
    *firstPart = 1;
    if (parts) {
        *firstPart = p[n - 2] == '0' && p[n - 1] == '1';
        p[n - 2] = '0';
        p[n - 1] = '1';
    }
    st.path = p;
    st.givenNameLength = n;
}

// Counts the two-digit part number at the end of a path up by one.
void countPartUp(std::string &p) {
    int k = (p[p.size() - 2] - '0') * 10 + (p[p.size() - 1] - '0') + 1;
    p[p.size() - 2] = static_cast<char>('0' + k / 10 % 10);
    p[p.size() - 1] = static_cast<char>('0' + k % 10);
}

// The name of the next numbered part; false after part 99 (two digits).
bool nextPartName() {
    const size_t n = st.path.size();
    if (n < 2 || (st.path[n - 2] == '9' && st.path[n - 1] == '9')) return false;
    countPartUp(st.path);
    return true;
}

// The bytes after the header of every part present: the most pick data a
// design split over numbered parts can hold (picks are stored as they are,
// so this bounds the design exactly). Parts are counted from `first` (part
// 01) up to the first one missing; two digits name at most 99.
int64_t numberedPartsData(std::string first, int64_t headerBytes) {
    int64_t total = 0;
    for (int part = 1; part <= 99; part++, countPartUp(first)) {
        const int64_t size = fileSize(first.c_str());
        if (size < 0) break;
        if (size > headerBytes) total += size - headerBytes;
    }
    return total;
}

void report(int w, int64_t picks, const char *text, int *type, int *width, int *height, int *dpiX, int *dpiY,
            int *mulX, int *mulY, unsigned char palette[768], char *info, char *bottomUp, int *firstPart) {
    int first = *firstPart;
    palette[0] = 0;
    reportImage(type, LOADER_BILEVEL, width, w, height, static_cast<int>(picks), dpiX, dpiY, mulX, mulY, bottomUp, 1,
                firstPart, info, text);
    *firstPart = first;
}

// The 16-byte design name of a JC4 header as text.
std::string jc4Name(const unsigned char *h) { return std::string(reinterpret_cast<const char *>(h + 2), 16).c_str(); }

// The tests every JC4 header passes; `nameBytes` also checks the name's bytes.
bool jc4HeaderValid(const unsigned char *h, bool nameBytes, int64_t *picks) {
    if (nameBytes)
        for (int i = 2; i < 18; i++)
            if (h[i] >= 128) return false;
    int64_t hooks = rd16be(h), data = rd32be(h + 20);
    if (h[34] > 80 || h[35] > 2 || h[36] > 18 || hooks <= 0 || (hooks % 1344 != 0 && hooks % 1536 != 0)) return false;
    *picks = data * 8 / hooks;
    return *picks > 0;
}

int moduleForWidth(int hooks) {
    if (hooks == 12288 || hooks == 9216) return 3072;
    return hooks % 1344 == 0 ? 1344 : 1536;
}

// ---------------------------------------------------------------- hook order

void buildTable(std::vector<int> &table, int module, int modules, int plain) {
    table.assign(static_cast<size_t>(module) * static_cast<size_t>(modules < 1 ? 1 : modules), 0);
    makeStaubliMapping(table.data(), module);
    invertStaubliMapping(table.data(), module, modules < 1 ? 1 : modules, 1, plain);
}

int mappingModule(int setting) {
    if (setting <= 1) return 1344;
    return setting == 2 ? 1536 : 3072;
}

// Bit b of a pick, least significant bit first.
inline bool fileBit(const unsigned char *pick, int64_t bytes, int64_t b) {
    return b >= 0 && b < 8 * bytes && (pick[b / 8] >> (b % 8) & 1);
}

void chooseStaubliModule(const unsigned char *picks, int rows, int64_t rowBytes) {
    std::vector<int> candidates;
    for (int m : {1344, 1536, 3072})
        if (st.width % m == 0) candidates.push_back(m);
    int chosen;
    if (candidates.empty()) {
        chosen = 1536;
    } else if (candidates.size() == 1) {
        chosen = candidates[0];
    } else if (st.defaultMapping != 0) {
        chosen = mappingModule(st.defaultMapping);
    } else {
        const int64_t bits = 8 * st.pickBytes;
        std::vector<int64_t> count(static_cast<size_t>(bits), 0);
        for (int r = 0; r < rows; r++)
            for (int64_t b = 0; b < bits; b++) count[static_cast<size_t>(b)] += fileBit(picks + r * rowBytes, st.pickBytes, b);
        const int64_t threshold = rows / 50;
        chosen = candidates[0];
        int64_t best = -1;
        std::vector<int> table;
        for (int m : candidates) {
            buildTable(table, m, st.width / m, 0);
            int64_t run = 1, longest = 1;
            for (int64_t x = 1; x < bits && x < static_cast<int64_t>(table.size()); x++) {
                int64_t a = table[static_cast<size_t>(x)], b = table[static_cast<size_t>(x - 1)];
                int64_t ca = a < bits ? count[static_cast<size_t>(a)] : 0, cb = b < bits ? count[static_cast<size_t>(b)] : 0;
                run = (ca - cb > threshold || cb - ca > threshold) ? 1 : run + 1;
                if (run > longest) longest = run;
            }
            if (longest > best) {  // ties keep the smaller module
                best = longest;
                chosen = m;
            }
        }
    }
    st.module = chosen;
    st.modules = static_cast<int>((st.width + chosen - 1) / chosen);
}

// Maps raw picks (LSB first, 0 = set) into bilevel rows of the band.
void mapPicks(const unsigned char *picks, int64_t pickStride, unsigned char *buffer, int rows, int stride, bool mapped,
              int plain) {
    std::vector<int> table;
    if (mapped) buildTable(table, st.module, st.modules, plain);
    const int64_t columns = 8 * static_cast<int64_t>(stride);
    for (int r = 0; r < rows; r++) {
        const unsigned char *pick = picks + r * pickStride;
        unsigned char *row = buffer + static_cast<size_t>(r) * static_cast<size_t>(stride);
        for (int64_t x = 0; x < columns; x++) {
            int64_t b = x;
            if (mapped) b = x < static_cast<int64_t>(table.size()) ? table[static_cast<size_t>(x)] : -1;
            if (b < 0 || b >= 8 * st.pickBytes) continue;  // columns past the pick stay clear
            if (!fileBit(pick, st.pickBytes, b)) row[x / 8] |= static_cast<unsigned char>(0x80 >> (x % 8));
        }
    }
}

}  // namespace

extern "C" void makeStaubliMapping(int *table, int module) {
    int step = 256, stride = 32;
    if (module == 1344) {
        step = 112;
        stride = 14;
    } else if (module == 1536) {
        step = 128;
        stride = 16;
    }
    for (int i = 0; i < module; i++) {
        int g = i / 12, k = i % 12;
        table[i] = (g % 8) * stride + g / 8 + k * step;
    }
    if (module == 3072) {
        std::vector<int> t(table, table + 3072);
        for (int j = 0; j < 1536; j++) {
            table[(j / 96) * 192 + j % 96] = t[static_cast<size_t>(j)];
            table[(j / 96) * 192 + 96 + j % 96] = t[static_cast<size_t>(1536 + j)];
        }
    }
}

extern "C" void invertStaubliMapping(int *table, int module, int modules, int invert, int plain) {
    if (module <= 0 || modules <= 0) return;
    const int64_t n = static_cast<int64_t>(module) * modules;
    std::vector<int> one(table, table + module), e(static_cast<size_t>(n), 0);
    for (int d = 0; d < modules; d++)
        for (int f = 0; f < module; f++) {
            int64_t at = plain ? static_cast<int64_t>(d) * module + f
                               : static_cast<int64_t>(f / 12) * 12 * modules + 12 * d + f % 12;
            if (at < n) e[static_cast<size_t>(at)] = d * module + one[static_cast<size_t>(f)];
        }
    if (invert) {
        for (int64_t i = n - 1; i >= 0; i--) {
            int64_t to = e[static_cast<size_t>(i)];
            if (to >= 0 && to < n) table[to] = static_cast<int>(i);
        }
    } else {
        std::copy(e.begin(), e.end(), table);
    }
}

extern "C" void setDefaultMappingJC4(int mapping) { st.defaultMapping = mapping < 0 ? 1 : mapping > 3 ? 3 : mapping; }

namespace {

#define LOADER_ARGS                                                                                                \
    const char *path, int *type, int *width, int *height, int *dpiX, int *dpiY, int *mulX, int *mulY,             \
        unsigned char palette[768], char *info, char *bottomUp, int *firstPart, int mode
#define REPORT_ARGS type, width, height, dpiX, dpiY, mulX, mulY, palette, info, bottomUp, firstPart

// ---------------------------------------------------------------- JC4 file, e-mail, network

// Reads the 64-byte JC4 header at the file position and checks it (the JC4
// file also checks the name's bytes); on success the kind, width and pick
// size are set. The file is closed on failure.
int readJc4Header(Kind kind, unsigned char h[64], int64_t *picks) {
    if (fread(h, 1, 64, st.file) != 64) {
        closeFile(st.file);
        return LOADER_CANNOT_READ;
    }
    if (!jc4HeaderValid(h, kind == Kind::Jc4, picks)) {
        closeFile(st.file);
        return LOADER_NOT_THIS;
    }
    st.kind = kind;
    st.width = static_cast<int>(rd16be(h));
    st.pickBytes = (st.width + 7) / 8;
    return LOADER_OK;
}

int jc4TryLoad(LOADER_ARGS) {
    (void)mode;
    firstPartHandling(path, Kind::Jc4, firstPart);
    closeFile(st.file);
    st.file = qbase::fopenRegularFile(path, "rb");
    if (!st.file) return LOADER_CANNOT_READ;
    unsigned char h[64];
    int64_t picks = 0;
    if (int rc = readJc4Header(Kind::Jc4, h, &picks)) return rc;
    int hooks = st.width;
    st.module = moduleForWidth(hooks);
    st.modules = (hooks + st.module - 1) / st.module;
    int64_t size = fileSize(st.file);
    if (size < 1450000 && picks * st.pickBytes > size) {
        closeFile(st.file);
        return LOADER_NOT_THIS;
    }
    // Larger files and later parts: the picks must fit the data present.
    const int64_t data = st.multiPart ? numberedPartsData(st.path, 64) : size - 64;
    if (!claimWithin(picks, st.pickBytes, data)) {
        closeFile(st.file);
        return LOADER_DAMAGED;
    }
    st.headerBytes = 64;
    st.partBytes = size - 64;
    st.partBytesTaken = 0;
    std::string text = "Staubli JC4\n" + jc4Name(h);
    report(hooks, picks, text.c_str(), REPORT_ARGS);
    return LOADER_OK;
}

// E-mail parts are named by a letter or digit before the extension: the
// name of the part after `p` (the name given was `givenLength` long), or ""
// when the name has no extension.
std::string nextEmailPartName(std::string p, size_t givenLength) {
    size_t dot = p.rfind('.');
    size_t slash = p.rfind('/');
    if (dot == std::string::npos || (slash != std::string::npos && dot < slash) || dot == 0) return "";
    if (p.size() == givenLength) {
        for (char c : {'B', 'b', 'A', 'a', '2', '1'}) {
            std::string tryName = p.substr(0, dot) + c + p.substr(dot);
            if (access(tryName.c_str(), R_OK) == 0) return tryName;
        }
    }
    p[dot - 1] = static_cast<char>(p[dot - 1] + 1);  // PLANA.DAT -> PLANB.DAT, or the inserted character
    return p;
}

bool openNextEmailPart() {
    std::string next = nextEmailPartName(st.path, st.givenNameLength);
    if (next.empty()) return false;
    st.path = next;
    st.file = qbase::fopenRegularFile(st.path.c_str(), "rb");
    return st.file != nullptr;
}

// The pick data of the e-mail parts present, the given file first, each
// from byte 9216 on (stored as they are: an exact bound). A character steps
// through at most 256 names.
int64_t emailPartsData(const std::string &given) {
    int64_t total = 0;
    std::string p = given;
    for (int part = 0; part < 256 && !p.empty(); part++, p = nextEmailPartName(p, given.size())) {
        const int64_t size = fileSize(p.c_str());
        if (size < 0) break;
        if (size > 9216) total += size - 9216;
    }
    return total;
}

// Moves to the next JC4 or e-mail part; false when it is missing.
bool nextJc4Part() {
    closeFile(st.file);
    if (st.kind == Kind::Email) {
        if (!openNextEmailPart()) return false;
    } else {
        if (!nextPartName()) return false;
        st.file = qbase::fopenRegularFile(st.path.c_str(), "rb");
        if (!st.file) return false;
    }
    int64_t size = fileSize(st.file);
    st.partBytes = size - st.headerBytes;
    st.partBytesTaken = 0;
    return st.partBytes >= 0 && fseeko(st.file, static_cast<off_t>(st.headerBytes), SEEK_SET) == 0;
}

int jc4LoadBand(unsigned char *buffer, int rows, int stride) {
    if (!st.file || rows <= 0) return st.file ? LOADER_OK : LOADER_DAMAGED;
    const int64_t pickStride = st.pickBytes > stride ? st.pickBytes : stride;
    std::vector<unsigned char> picks;
    try {
        picks.assign(static_cast<size_t>(pickStride * rows), 0);
    } catch (const std::bad_alloc &) {
        return LOADER_NO_MEMORY;
    }
    memset(buffer, 0, static_cast<size_t>(rows) * static_cast<size_t>(stride));
    for (int r = 0; r < rows; r++) {
        unsigned char *pick = picks.data() + r * pickStride;
        for (int64_t i = 0; i < st.pickBytes; i++) {
            // A part may end inside a pick: the next part continues it.
            while (st.partBytesTaken >= st.partBytes) {
                if (!st.multiPart && st.kind != Kind::Email) return LOADER_CANNOT_READ;
                if (!nextJc4Part()) return LOADER_CANNOT_READ;
            }
            int c = fgetc(st.file);
            if (c == EOF) return LOADER_CANNOT_READ;
            pick[i] = static_cast<unsigned char>(c);
            st.partBytesTaken++;
        }
    }
    bool mapped = st.pickBytes >= 168;
    if (mapped) chooseStaubliModule(picks.data(), rows, pickStride);
    mapPicks(picks.data(), pickStride, buffer, rows, stride, mapped, 0);
    return LOADER_OK;
}

int emailTryLoad(LOADER_ARGS) {
    (void)mode;
    if (!endsWithNoCase(path, ".jc4") && !endsWithNoCase(path, ".dat")) return LOADER_NOT_THIS;
    closeFile(st.file);
    st.file = qbase::fopenRegularFile(path, "rb");
    if (!st.file) return LOADER_CANNOT_READ;
    unsigned char mail[512], h[64];
    if (fread(mail, 1, sizeof mail, st.file) != sizeof mail) {
        closeFile(st.file);
        return LOADER_CANNOT_READ;
    }
    if (mail[0] != 'C') {
        closeFile(st.file);
        return LOADER_NOT_THIS;
    }
    st.path = path;
    st.givenNameLength = st.path.size();
    st.multiPart = false;
    if (mail[33] != 1) {
        *firstPart = 0;
        closeFile(st.file);
        return LOADER_NOT_THIS;
    }
    *firstPart = 1;
    if (mail[34] < 1 || mail[34] > 25) {
        closeFile(st.file);
        return LOADER_NOT_THIS;
    }
    int64_t picks = 0;
    if (int rc = readJc4Header(Kind::Email, h, &picks)) return rc;
    int hooks = st.width;
    st.module = hooks == 12288 ? 3072 : hooks % 1344 == 0 ? 1344 : 1536;
    st.modules = (hooks + st.module - 1) / st.module;
    if (!claimWithin(picks, st.pickBytes, emailPartsData(st.path))) {
        closeFile(st.file);
        return LOADER_DAMAGED;
    }
    st.headerBytes = 9216;
    st.partBytes = fileSize(st.file) - 9216;
    st.partBytesTaken = 0;
    if (fseeko(st.file, 9216, SEEK_SET) != 0 || st.partBytes < 0) st.partBytes = 0;
    std::string text = "Staubli JC4 email\n" + jc4Name(h);
    report(hooks, picks, text.c_str(), REPORT_ARGS);
    return LOADER_OK;
}

int networkTryLoad(LOADER_ARGS) {
    (void)mode;
    const char *dot = strrchr(path, '.'), *plus = strrchr(path, '+');
    const char *mark = dot > plus ? dot : plus;
    if (!mark || strlen(mark + 1) < 2) return LOADER_NOT_THIS;
    for (const char *c = mark + 1; *c; c++)
        if (!digit(*c)) return LOADER_NOT_THIS;
    long hooks = 0;  // leading zeros allowed; larger values stop counting above the limit
    for (const char *c = mark + 1; *c && hooks <= 65520; c++) hooks = hooks * 10 + (*c - '0');
    if (hooks < 40 || hooks > 65520) return LOADER_NOT_THIS;
    const unsigned char *h = loadImgCheckHeader(path);
    int64_t size = loadImgLastFilesize();
    int64_t pickBytes = hooks / 8;
    if (!h || size <= 0 || size % pickBytes != 0) return LOADER_NOT_THIS;
    int64_t picks = size / pickBytes;
    if (picks < 2 || picks > 65520) return LOADER_NOT_THIS;
    closeFile(st.file);
    st.file = qbase::fopenRegularFile(path, "rb");
    if (!st.file) return LOADER_CANNOT_READ;
    st.kind = Kind::Network;
    st.width = static_cast<int>(hooks);
    st.module = moduleForWidth(st.width);
    st.modules = (st.width + st.module - 1) / st.module;
    st.pickBytes = pickBytes;
    st.multiPart = false;
    *firstPart = 1;
    report(st.width, picks, "Staubli JC4 network\n", REPORT_ARGS);
    return LOADER_OK;
}

int networkLoadBand(unsigned char *buffer, int rows, int stride) {
    if (!st.file) return LOADER_DAMAGED;
    if (rows <= 0) return LOADER_OK;
    std::vector<unsigned char> picks;
    try {
        picks.assign(static_cast<size_t>(st.pickBytes * rows), 0);
    } catch (const std::bad_alloc &) {
        return LOADER_NO_MEMORY;
    }
    if (fread(picks.data(), 1, picks.size(), st.file) != picks.size()) return LOADER_DAMAGED;
    memset(buffer, 0, static_cast<size_t>(rows) * static_cast<size_t>(stride));
    bool mapped = st.pickBytes >= 168;
    if (mapped) chooseStaubliModule(picks.data(), rows, st.pickBytes);
    mapPicks(picks.data(), st.pickBytes, buffer, rows, stride, mapped, 0);
    return LOADER_OK;
}

// ---------------------------------------------------------------- JC4 loom file

int loomTryLoad(LOADER_ARGS) {
    (void)mode;
    const unsigned char *h = loadImgCheckHeader(path);
    int64_t size = loadImgLastFilesize();
    if (!h || size < 64) return LOADER_NOT_THIS;
    int64_t hooks = rd16be(h), data = rd32be(h + 20);
    if (hooks < 8 || hooks > 65520 || hooks % 8 != 0) return LOADER_NOT_THIS;
    int64_t picks = data / (hooks / 8);
    if (picks < 1 || picks > 65520 || size != data + 64) return LOADER_NOT_THIS;
    closeFile(st.file);
    st.file = qbase::fopenRegularFile(path, "rb");
    if (!st.file) return LOADER_CANNOT_READ;
    if (fseeko(st.file, 64, SEEK_SET) != 0) {
        closeFile(st.file);
        return LOADER_CANNOT_READ;
    }
    st.kind = Kind::Loom;
    st.width = static_cast<int>(hooks);
    st.pickBytes = hooks / 8;
    st.multiPart = false;
    *firstPart = 1;
    report(st.width, picks, "Staubli JC4 loom\n", REPORT_ARGS);
    return LOADER_OK;
}

int loomLoadBand(unsigned char *buffer, int rows, int stride) {
    if (!st.file) return LOADER_DAMAGED;
    if (!readRows(st.file, buffer, rows, stride, st.pickBytes)) return LOADER_DAMAGED;
    if (rows > 0) reverseNegateBytes(buffer, rows * stride, 1);
    return LOADER_OK;
}

// ---------------------------------------------------------------- JC3

int decimalField(const unsigned char *p, int n) {
    int v = 0;
    for (int i = 0; i < n && digit(static_cast<char>(p[i])); i++) v = v * 10 + (p[i] - '0');
    return v;
}

int jc3TryLoad(LOADER_ARGS) {
    (void)mode;
    firstPartHandling(path, Kind::Jc3, firstPart);
    closeFile(st.file);
    st.file = qbase::fopenRegularFile(path, "rb");
    if (!st.file) return LOADER_CANNOT_READ;
    unsigned char h[512];
    if (fread(h, 1, sizeof h, st.file) != sizeof h) {
        closeFile(st.file);
        return LOADER_CANNOT_READ;
    }
    int hooks = decimalField(h + 1, 4), picks = decimalField(h + 37, 6);
    if (h[0] != 'B' || hooks < 1 || hooks > 65520 || hooks % 1344 != 0 || picks < 2 || picks > 65520) {
        closeFile(st.file);
        return LOADER_NOT_THIS;
    }
    st.kind = Kind::Jc3;
    st.width = hooks;
    st.module = 1344;
    st.modules = hooks / 1344;
    st.pickBytes = hooks / 8;
    st.picksPerPart = decimalField(h + 66, 4);
    st.picksTaken = 0;
    st.headerBytes = 512;
    // Picks are stored as they are: the file, or its parts, hold them all.
    const int64_t data = st.multiPart ? numberedPartsData(st.path, 512) : fileSize(st.file) - 512;
    if (!claimWithin(picks, st.pickBytes, data)) {
        closeFile(st.file);
        return LOADER_DAMAGED;
    }
    std::string text = "Staubli JC III\n" + std::string(std::string(reinterpret_cast<const char *>(h + 5), 16).c_str());
    report(hooks, picks, text.c_str(), REPORT_ARGS);
    return LOADER_OK;
}

int jc3LoadBand(unsigned char *buffer, int rows, int stride) {
    if (!st.file) return LOADER_DAMAGED;
    if (rows <= 0) return LOADER_OK;
    std::vector<unsigned char> picks(static_cast<size_t>(st.pickBytes * rows), 0);
    memset(buffer, 0, static_cast<size_t>(rows) * static_cast<size_t>(stride));
    for (int r = 0; r < rows; r++, st.picksTaken++) {
        while (st.multiPart && st.picksTaken >= st.picksPerPart) {
            // Each part's header says how many picks that part holds; a part
            // that holds none (0, or no digits) is used up at once and the
            // next one is opened. The part numbers end at 99, so this ends.
            closeFile(st.file);
            if (!nextPartName()) return LOADER_CANNOT_READ;
            st.file = qbase::fopenRegularFile(st.path.c_str(), "rb");
            unsigned char h[512];
            if (!st.file || fread(h, 1, sizeof h, st.file) != sizeof h) return LOADER_CANNOT_READ;
            st.picksPerPart = decimalField(h + 66, 4);
            st.picksTaken = 0;
        }
        // One pick is hooks / 8 bytes, whatever the caller's stride: reading
        // stride bytes, as the card reader's rule has it, would take the next
        // pick's first bytes into a padded row and shift every pick after the
        // first (mended, a plainly wrong card).
        if (fread(picks.data() + r * st.pickBytes, 1, static_cast<size_t>(st.pickBytes), st.file) !=
            static_cast<size_t>(st.pickBytes))
            return LOADER_DAMAGED;
    }
    mapPicks(picks.data(), st.pickBytes, buffer, rows, stride, true, 1);
    return LOADER_OK;
}

// ---------------------------------------------------------------- JC5 and ZC5

// Reads the two descriptor lists; returns a loader code.
int readJc5Lists(FILE *f, const char *path, std::string &name, int64_t &picks, uint32_t &partWord) {
    unsigned char d[8];
    unsigned char count[4];
    if (fread(count, 1, 4, f) != 4) return LOADER_CANNOT_READ;
    uint32_t n = rd32be(count);
    if (n > 256) return LOADER_NOT_THIS;
    std::vector<unsigned char> data;
    for (uint32_t i = 0; i < n; i++) {
        if (fread(d, 1, 8, f) != 8) return LOADER_CANNOT_READ;
        uint32_t tag = rd32be(d), len = rd32be(d + 4);
        if (len >= 10000) {
            if (fseeko(f, static_cast<off_t>(len), SEEK_CUR) != 0) return LOADER_CANNOT_READ;
            continue;
        }
        data.assign(len, 0);
        if (len && fread(data.data(), 1, len, f) != len) return LOADER_CANNOT_READ;
        switch (tag) {
        case 1:
            if (len < 200) name = std::string(data.begin(), data.end()).c_str();
            break;
        case 2:
            if (len >= 4) picks = rd32be(data.data());
            break;
        case 3:
            if (len >= 4) partWord = rd32be(data.data());
            break;
        case 4: case 5: case 6: case 8: case 9: case 13: case 17:
            break;
        default:
            printf("JC5: Unknown descriptor %u in file %s!\n", tag, path);
        }
    }
    if (fread(count, 1, 4, f) != 4) return LOADER_CANNOT_READ;
    n = rd32be(count);
    if (n > 256) return LOADER_NOT_THIS;
    st.sections.clear();
    for (uint32_t i = 0; i < n; i++) {
        if (fread(d, 1, 8, f) != 8) return LOADER_CANNOT_READ;
        uint32_t tag = rd32be(d), len = rd32be(d + 4);
        if (len >= 10000) {
            if (fseeko(f, static_cast<off_t>(len), SEEK_CUR) != 0) return LOADER_CANNOT_READ;
            continue;
        }
        data.assign(len, 0);
        if (len && fread(data.data(), 1, len, f) != len) return LOADER_CANNOT_READ;
        if (tag == 100) {
            Section s;
            s.hooks = len >= 8 ? rd32be(data.data() + 4) : 0;
            if (len > 8) s.name = std::string(data.begin() + 8, data.end()).c_str();
            st.sections.push_back(s);
        } else {
            printf("JC5: Unknown descriptor %u!", tag);
        }
    }
    return LOADER_OK;
}

int jc5TryLoad(LOADER_ARGS) {
    firstPartHandling(path, Kind::Jc5, firstPart);
    const unsigned char *h = loadImgCheckHeader(path);
    if (!h || loadImgLastFilesize() < 2 || h[0] != 0x81 || h[1] != 0xFE) return LOADER_NOT_THIS;
    closeFile(st.file);
    st.file = qbase::fopenRegularFile(path, "rb");
    if (!st.file) return LOADER_CANNOT_READ;
    unsigned char head[4];
    if (fread(head, 1, 4, st.file) != 4) {
        closeFile(st.file);
        return LOADER_CANNOT_READ;
    }
    std::string name;
    int64_t picks = 0;
    uint32_t partWord = 257;
    int rc = readJc5Lists(st.file, path, name, picks, partWord);
    if (rc != LOADER_OK) {
        closeFile(st.file);
        return rc;
    }
    int64_t hooks = 0, bits = 0;
    st.byteSections = true;
    for (const auto &s : st.sections) {
        hooks += s.hooks;  // each at most 2^32: the sum cannot overflow
        bits += (s.hooks + 7) / 8 * 8;
        if (s.hooks % 8) st.byteSections = false;
    }
    st.pickBytes = bits / 8;
    st.headerBytes = ftello(st.file);
    st.picksTaken = 0;
    if (st.multiPart) {
        st.picksPerPart = st.pickBytes > 0 ? (fileSize(st.file) - st.headerBytes) / st.pickBytes : 0;
        if ((partWord >> 16) != 1 || st.picksPerPart <= 0) {
            closeFile(st.file);
            return LOADER_NOT_THIS;
        }
    }
    if (hooks < 2 || hooks > 65520 || picks < 2 || picks > 65520) {
        closeFile(st.file);
        return LOADER_NOT_THIS;
    }
    // Picks are stored as they are: the file, or its parts, hold them all.
    const int64_t data =
        st.multiPart ? numberedPartsData(st.path, st.headerBytes) : fileSize(st.file) - st.headerBytes;
    if (!claimWithin(picks, st.pickBytes, data)) {
        closeFile(st.file);
        return LOADER_DAMAGED;
    }
    st.kind = Kind::Jc5;
    st.width = static_cast<int>(hooks);
    char text[512];
    snprintf(text, sizeof text, "Staubli JC5 v%d.%d %s", head[2], head[3], name.c_str());
    report(st.width, picks, text, REPORT_ARGS);
    if (mode != 0 && st.sections.size() > 1) {
        for (const auto &s : st.sections) printf("%d(%s) ", static_cast<int>(s.hooks), s.name.c_str());
        printf("\n");
    }
    return LOADER_OK;
}

int jc5LoadBand(unsigned char *buffer, int rows, int stride) {
    if (!st.file) return LOADER_DAMAGED;
    std::vector<unsigned char> pick(static_cast<size_t>(st.pickBytes));
    for (int r = 0; r < rows; r++, st.picksTaken++) {
        if (st.multiPart && st.picksTaken > 0 && st.picksTaken % st.picksPerPart == 0) {
            closeFile(st.file);
            if (!nextPartName()) return LOADER_CANNOT_READ;
            st.file = qbase::fopenRegularFile(st.path.c_str(), "rb");
            unsigned char magic[2];
            if (!st.file || fread(magic, 1, 2, st.file) != 2 || magic[0] != 0x81 || magic[1] != 0xFE ||
                fseeko(st.file, static_cast<off_t>(st.headerBytes), SEEK_SET) != 0)
                return LOADER_CANNOT_READ;
            st.picksPerPart = (fileSize(st.file) - st.headerBytes) / st.pickBytes;
            st.picksTaken = 0;
            if (st.picksPerPart <= 0) return LOADER_CANNOT_READ;
        }
        if (fread(pick.data(), 1, pick.size(), st.file) != pick.size()) return LOADER_DAMAGED;
        unsigned char *row = buffer + static_cast<size_t>(r) * static_cast<size_t>(stride);
        memset(row, 0, static_cast<size_t>(stride));
        if (st.byteSections) {
            memcpy(row, pick.data(), pick.size() < static_cast<size_t>(stride) ? pick.size() : static_cast<size_t>(stride));
            continue;
        }
        // Sections one after another, each section's padding bits dropped.
        int64_t out = 0, in = 0;
        for (const auto &s : st.sections) {
            for (int64_t i = 0; i < s.hooks; i++, out++) {
                int64_t b = in + i;
                if (out < 8 * static_cast<int64_t>(stride) && (pick[static_cast<size_t>(b / 8)] >> (b % 8) & 1))
                    row[out / 8] |= static_cast<unsigned char>(1 << (out % 8));
            }
            in += (s.hooks + 7) / 8 * 8;
        }
    }
    if (rows > 0) reverseNegateBytes(buffer, rows * stride, 0);
    return LOADER_OK;
}

int zc5TryLoad(LOADER_ARGS) {
    // Unpacked in-process: the gzip command setting is not needed for it.
    const char *tmp = llibGetTmpDir();
    if (!tmp || !endsWithNoCase(path, ".zc5")) return LOADER_NOT_THIS;
    FILE *probe = qbase::fopenRegularFile(path, "rb");
    if (!probe) return LOADER_CANNOT_READ;
    unsigned char magic[2] = {};
    size_t got = fread(magic, 1, 2, probe);
    fclose(probe);
    if (got != 2 || magic[0] != 0x1F || magic[1] != 0x8B) return LOADER_NOT_THIS;
    closeFile(st.file);
    removeTemp();
    std::string dir = qload::loaderPrivateTempDir();
    std::string tmpl = dir + "/zc5-XXXXXX.jc5";
    std::vector<char> buf(tmpl.begin(), tmpl.end());
    buf.push_back('\0');
    int fd = dir.empty() ? -1 : mkstemps(buf.data(), 4);
    if (fd < 0) {
        perror("llib zc5 tmp file creation failed:");
        return LOADER_CANNOT_READ;
    }
    st.tempFile = buf.data();
    // The largest card the JC5 reader takes is 65520 x 65520 bits; more
    // expanded data than that is not a card.
    const int64_t limit = int64_t(65520) * 65520 / 8 + (int64_t(1) << 24);
    gzFile in = gzopen(path, "rb");
    FILE *out = fdopen(fd, "wb");
    bool ok = in && out;
    int64_t total = 0;
    std::vector<unsigned char> chunk(1 << 16);
    while (ok) {
        int n = gzread(in, chunk.data(), static_cast<unsigned>(chunk.size()));
        if (n <= 0) break;  // end, or a damaged stream: what was expanded is read as it is
        total += n;
        ok = total <= limit && fwrite(chunk.data(), 1, static_cast<size_t>(n), out) == static_cast<size_t>(n);
    }
    if (in) gzclose(in);
    if (out) ok = fclose(out) == 0 && ok;
    else close(fd);
    int rc = ok ? jc5TryLoad(st.tempFile.c_str(), type, width, height, dpiX, dpiY, mulX, mulY, palette, info,
                             bottomUp, firstPart, mode)
                : LOADER_DAMAGED;
    if (rc != LOADER_OK || mode == 0) {
        closeFile(st.file);
        removeTemp();
    }
    return rc;
}

int staubliEndLoad() {
    closeFile(st.file);
    removeTemp();
    return 0;
}

}  // namespace

extern "C" void registerLoadStaubli(void) { registerLoader(jc4TryLoad, jc4LoadBand, staubliEndLoad); }
extern "C" void registerLoadStaubliJC3(void) { registerLoader(jc3TryLoad, jc3LoadBand, staubliEndLoad); }
extern "C" void registerLoadStaubliJC5(void) { registerLoader(jc5TryLoad, jc5LoadBand, staubliEndLoad); }
extern "C" void registerLoadStaubliJC4network(void) {
    registerLoader(networkTryLoad, networkLoadBand, staubliEndLoad);
}
extern "C" void registerLoadStaubliJC4email(void) { registerLoader(emailTryLoad, jc4LoadBand, staubliEndLoad); }
extern "C" void registerLoadStaubliZC5(void) { registerLoader(zc5TryLoad, jc5LoadBand, staubliEndLoad); }
extern "C" void registerLoadStaubliJC4loom(void) { registerLoader(loomTryLoad, loomLoadBand, staubliEndLoad); }
