#include "fabric/failure_words.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

#include <sys/stat.h>
#include <unistd.h>

#include "fabric/load_readers.h"
#include "fabric/wif_faults.h"
#include "qbase/openfile.h"
#include "qload.h"
#include "shell/loaddriver.h"

const char *message(int n);

namespace {

// The words, as numbered in the message file.
enum : int {
    kWordsEmpty = 1299,
    kWordsEndsEarly = 1300,
    kWordsNotRead = 1301,
    kWordsDamaged = 1302,
    kWordsVariant = 1303,
    kWordsMemory = 1304,
    kWordsBusy = 1305,
    kWordsWifName = 1306,
    kWordsNoWif = 1307,
    kWordsDamagedOrShort = 1308,
    kWordsTooManyThreads = 1313,
    kWordsUnreadable = 1314,
};

// A WIF whose end is missing: a section its contents announce is not
// there, or its last line stops without a line end.
bool wifEndsEarly(const std::string &path) {
    for (const WifFault &f : findWifFaults(path))
        if (f.kind == WifFault::MissingSection) return true;
    FILE *f = qbase::fopenRegularFile(path, "rb");
    if (!f) return false;
    int last = EOF;
    if (std::fseek(f, -1, SEEK_END) == 0) last = std::fgetc(f);
    std::fclose(f);
    return last != '\n' && last != '\r';
}

// What the loader of the file's kind says of it, for a file no loader took:
// the kind is told by the file's first bytes (and name), and only that
// loader is asked. 0 when none is of its kind or a load is running.
int loaderCodeOfKind(const std::string &path) {
    if (loadBusy) return 0;
    const int kind = returnLoaderFunctions(0, path.c_str());
    if (kind < 1 || kind >= LOADER_COUNT) return 0;
    const TryLoadFn tryLoad = getTryLoad();
    if (!tryLoad) return 0;
    int type = 4, width = 0, height = 0, dpiX = 0, dpiY = 0, mulX = 1, mulY = 1, firstPart = 0;
    unsigned char palette[768] = {};
    char info[512] = {};
    char bottomUp = 0;
    const int code = tryLoad(path.c_str(), &type, &width, &height, &dpiX, &dpiY, &mulX, &mulY, palette, info,
                             &bottomUp, &firstPart, 0);
    if (code == LOADER_OK) {
        if (const EndLoadFn end = getEndLoad()) end();
        return 0;
    }
    return code;
}

}  // namespace

std::string loaderCodeWords(int code) {
    switch (code) {
    case LOADER_NO_MEMORY: return message(kWordsMemory);
    case LOADER_CANNOT_READ: return message(kWordsUnreadable);
    case LOADER_BUSY: return message(kWordsBusy);
    case LOADER_UNSUPPORTED: return message(kWordsVariant);
    case LOADER_NOT_THIS:
    case LOADER_STOP: return message(kWordsNotRead);
    case LOADER_DAMAGED: return message(kWordsDamagedOrShort);
    default: return {};
    }
}

std::string systemErrorWords(int errorNumber) { return std::strerror(errorNumber); }

std::string fileReadCause(const std::string &path) {
    const int fd = qbase::openRegularFile(path.c_str());
    if (fd < 0) return systemErrorWords(errno);
    struct stat st;
    const bool known = fstat(fd, &st) == 0;
    ::close(fd);
    if (known && st.st_size == 0) return message(kWordsEmpty);
    const bool wifName = isWifFileName(path.c_str());
    const bool wifText = looksLikeWif(path);
    if (wifText && !wifName) return message(kWordsWifName);
    if (wifName && !wifText) return message(kWordsNoWif);
    if (wifName && wifEndsEarly(path)) return message(kWordsEndsEarly);
    return {};
}

std::string loadFailureCause(const std::string &path, int loaderCode) {
    std::string cause = fileReadCause(path);
    if (cause.empty() && loaderCode <= 0) loaderCode = loaderCodeOfKind(path);
    if (cause.empty() && loaderCode > 0) cause = loaderCodeWords(loaderCode);
    // The kind the reader named, as it named it ("a BMP compressed with
    // RLE8"); asked again of the reader of the file's kind when the load
    // that failed went on to other readers.
    // A kind refused with 6 (a BMP compressed with RLE8) is said as a kind.
    const bool mayName = loaderCode == LOADER_UNSUPPORTED || loaderCode == LOADER_NOT_THIS;
    if (mayName && !*loaderUnsupportedVariant(path.c_str())) loaderCodeOfKind(path);
    if (mayName && *loaderUnsupportedVariant(path.c_str())) {
        if (loaderCode == LOADER_NOT_THIS && cause == loaderCodeWords(LOADER_NOT_THIS))
            cause = loaderCodeWords(LOADER_UNSUPPORTED);
        cause += std::string(" (") + loaderUnsupportedVariant(path.c_str()) + ")";
    }
    if (cause.empty() && isWifFileName(path.c_str())) cause = message(kWordsDamaged);
    if (cause.empty()) cause = message(kWordsNotRead);
    return cause;
}

std::string tooManyThreadsWords(int ends, int picks) {
    return std::string(message(kWordsTooManyThreads)) + " " + std::to_string(ends) + " x " + std::to_string(picks);
}

std::string fileFailureText(const std::string &messageText, const std::string &path, const std::string &cause) {
    std::string text = messageText;
    if (!path.empty()) text += "\n" + path;
    if (!cause.empty()) text += (path.empty() ? "\n" : ": ") + cause;
    return text;
}
