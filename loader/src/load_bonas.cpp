// Bonas jacquard card files: the plain .EP file (also split over numbered
// parts) and the same file compressed in the SZDD format (.EP_).
#include <cctype>
#include <string>
#include <unistd.h>
#include <vector>

#include "loader_internal.h"
#include "qbase/process.h"
#include "qload_cards.h"

using namespace qload;

namespace {

const char *const cadNames[16] = {"CAPS3", "Viable", "EAT", "Sophis", "JMF",  "Grosse", "Faure",      "Apso",
                                  "CDI",   "Datec",  "AVA", "PCedit", "IAM", "Paycom", "Pointcarre", "Velmor"};

struct BonasState {
    int linePadding = 1;
    FILE *file = nullptr;
    std::string partBase;  // numbered parts are named after this path
    int picksPerFile = 0, parts = 1;
    int64_t storedRow = 0, picksRead = 0;
    std::string expanded;  // the expanded copy of a .EP_ file, removed by endLoad
};
thread_local BonasState bonas;

void removeExpanded() {
    if (!bonas.expanded.empty()) unlink(bonas.expanded.c_str());
    bonas.expanded.clear();
}

// plan.ep -> plan.001 (or, when that cannot be opened, plan.001.ep). Two
// digits name parts 1 to 99: there is no part after plan.099.
FILE *openPart(int k) {
    if (k < 1 || k > 99) return nullptr;
    char digits[8];
    snprintf(digits, sizeof digits, "0%02d", k);
    std::string name = bonas.partBase.substr(0, bonas.partBase.size() - 2) + digits;
    FILE *f = qbase::fopenRegularFile(name.c_str(), "rb");
    if (!f) f = qbase::fopenRegularFile((name + ".ep").c_str(), "rb");
    return f;
}

// A name that is itself a numbered part: ".", three digits, ".", "ep".
bool isNumberedPartName(const std::string &p) {
    size_t n = p.size();
    if (n < 7) return false;
    return p[n - 7] == '.' && isdigit(static_cast<unsigned char>(p[n - 6])) &&
           isdigit(static_cast<unsigned char>(p[n - 5])) && isdigit(static_cast<unsigned char>(p[n - 4])) &&
           p[n - 3] == '.';
}

// Picks are stored as they are, after a 34-byte header in every part: the
// bytes of pick data that `first` and the numbered parts after it hold (the
// parts are looked at only for claims beyond kAlwaysPlausibleBytes).
int64_t storedPickBytes(FILE *first, int parts) {
    int64_t total = fileSize(first) - 34;
    for (int k = 1; k < parts && total >= 0; k++) {
        FILE *f = openPart(k);
        if (!f) break;
        const int64_t size = fileSize(f);
        fclose(f);
        if (size > 34) total += size - 34;
    }
    return total;
}

// Reads `path` as an .EP file whose numbered parts are named after `partBase`.
int epTryLoad(const char *path, const std::string &partBase, int *type, int *width, int *height, int *dpiX, int *dpiY,
              int *mulX, int *mulY, unsigned char palette[768], char *info, char *bottomUp, int *firstPart) {
    const unsigned char *h = loadImgCheckHeader(path);
    if (!h || loadImgLastFilesize() < 3 || h[2] != 0) return LOADER_NOT_THIS;
    size_t n = partBase.size();
    if (n < 2 || tolowerAZ(partBase[n - 2]) != 'e' || tolowerAZ(partBase[n - 1]) != 'p') return LOADER_NOT_THIS;
    closeFile(bonas.file);
    bonas.file = qbase::fopenRegularFile(path, "rb");
    if (!bonas.file) return LOADER_CANNOT_READ;
    unsigned char hd[34];
    if (fread(hd, 1, sizeof hd, bonas.file) != sizeof hd) {
        closeFile(bonas.file);
        return LOADER_DAMAGED;  // a header shorter than its 34 bytes
    }
    int control = hd[15] ? hd[15] : 4;
    int perFile = static_cast<int>(rd16le(hd + 3));
    int total = static_cast<int>(rd16le(hd + 16));
    if (total == 0) total = perFile;
    int hooks = static_cast<int>(rd16le(hd + 32));
    if (perFile <= 0) {
        closeFile(bonas.file);
        return LOADER_NOT_THIS;
    }
    bonas.parts = (total + perFile - 1) / perFile;
    if (bonas.parts > 1 && isNumberedPartName(partBase)) {
        closeFile(bonas.file);
        return LOADER_NOT_THIS;
    }
    int w = hooks + 8 * control;
    if (w <= 0 || total <= 0) {
        closeFile(bonas.file);
        return LOADER_NOT_THIS;
    }
    bonas.partBase = partBase;
    bonas.picksPerFile = perFile;
    bonas.picksRead = 0;
    bonas.storedRow = (w + 7) / 8;
    if (bonas.linePadding && hooks >= 896 && w % 32 != 0) bonas.storedRow += (32 - w % 32) / 8;
    if (!claimWithin(total, bonas.storedRow, 0) &&
        !claimWithin(total, bonas.storedRow, storedPickBytes(bonas.file, bonas.parts))) {
        closeFile(bonas.file);
        return LOADER_DAMAGED;  // more picks than the file and its parts hold
    }
    char name[9];
    memcpy(name, hd + 6, 8);
    name[8] = '\0';
    char text[512];
    snprintf(text, sizeof text, "Bonas\n%s\nCAD: %s", name, cadNames[hd[31] > 15 ? 15 : hd[31]]);
    printf("%s\n", text);
    palette[0] = 0;
    reportImage(type, LOADER_BILEVEL, width, w, height, total, dpiX, dpiY, mulX, mulY, bottomUp, 1, firstPart, info,
                text);
    return LOADER_OK;
}

#define LOADER_ARGS                                                                                                \
    const char *path, int *type, int *width, int *height, int *dpiX, int *dpiY, int *mulX, int *mulY,             \
        unsigned char palette[768], char *info, char *bottomUp, int *firstPart, int mode

int bonasTryLoad(LOADER_ARGS) {
    (void)mode;
    return epTryLoad(path, path, type, width, height, dpiX, dpiY, mulX, mulY, palette, info, bottomUp, firstPart);
}

int bonasCompressedTryLoad(LOADER_ARGS) {
    static const unsigned char szdd[9] = {0x53, 0x5A, 0x44, 0x44, 0x88, 0xF0, 0x27, 0x33, 0x41};
    const char *command = llibGetMsExpandCommand();
    size_t n = strlen(path);
    if (!llibGetTmpDir() || !command || n <= 5 || path[n - 4] != '.' || !endsWithNoCase(path, "ep_"))
        return LOADER_NOT_THIS;
    const unsigned char *h = loadImgCheckHeader(path);
    if (!h || loadImgLastFilesize() < 9 || memcmp(h, szdd, 9) != 0) return LOADER_NOT_THIS;
    // Expand into the private temporary folder: the command reads the packed
    // file on its standard input and writes the expanded one on its standard
    // output, so nothing beside the user's file is read, written or removed.
    removeExpanded();
    std::string dir = qload::loaderPrivateTempDir();
    if (dir.empty()) return LOADER_CANNOT_READ;
    std::string tmpl = dir + "/bonas-XXXXXX.ep";
    std::vector<char> buf(tmpl.begin(), tmpl.end());
    buf.push_back('\0');
    int fd = mkstemps(buf.data(), 3);
    if (fd < 0) return LOADER_CANNOT_READ;
    close(fd);
    bonas.expanded = buf.data();
    qbase::Redirect io;
    io.stdinPath = path;
    io.stdoutPath = bonas.expanded;
    qbase::runUserCommand(command, {}, io);
    // Numbered parts are still looked up beside the source.
    std::string partBase(path, n - 1);
    int rc = epTryLoad(bonas.expanded.c_str(), partBase, type, width, height, dpiX, dpiY, mulX, mulY, palette, info,
                       bottomUp, firstPart);
    if (rc != LOADER_OK || mode == 0) {
        if (rc == LOADER_OK) closeFile(bonas.file);
        removeExpanded();
    }
    return rc;
}

int bonasLoadBand(unsigned char *buffer, int rows, int stride) {
    if (!bonas.file) return LOADER_DAMAGED;
    std::vector<unsigned char> row(static_cast<size_t>(bonas.storedRow));
    for (int r = 0; r < rows; r++, bonas.picksRead++) {
        if (bonas.parts > 1 && bonas.picksRead > 0 && bonas.picksRead % bonas.picksPerFile == 0) {
            closeFile(bonas.file);
            bonas.file = openPart(static_cast<int>(bonas.picksRead / bonas.picksPerFile));
            if (!bonas.file) return LOADER_CANNOT_READ;
            if (fseeko(bonas.file, 34, SEEK_SET) != 0) return LOADER_CANNOT_READ;
        }
        if (fread(row.data(), 1, row.size(), bonas.file) != row.size()) return LOADER_DAMAGED;
        unsigned char *out = buffer + static_cast<size_t>(r) * static_cast<size_t>(stride);
        const size_t copy = copyRowClearRest(out, row.data(), row.size(), stride);
        reverseNegateBytes(out, static_cast<int>(copy), 0);
    }
    return LOADER_OK;
}

int bonasEndLoad() {
    closeFile(bonas.file);
    removeExpanded();
    return 0;
}

}  // namespace

extern "C" void llibSetBonasLinePadding(int padding) { bonas.linePadding = padding != 0; }
extern "C" void registerLoadBonas(void) { registerLoader(bonasTryLoad, bonasLoadBand, bonasEndLoad); }
extern "C" void registerLoadBonasCompressed(void) {
    registerLoader(bonasCompressedTryLoad, bonasLoadBand, bonasEndLoad);
}
