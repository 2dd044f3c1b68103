// Process-wide settings and the per-thread state block.
#include "internal.h"

#include <cstdlib>
#include <cstring>

namespace qprint {

// Keeps the library's state in two places: one settings block shared by the whole process, and one
// block per thread with the registered callbacks, the software name and the system and direction
// values. registerPrinter fills the callbacks and the getters read them back, so a job must fetch
// them on the thread that registered the printer. The hand-over settings are process-wide instead,
// and a change to them reaches jobs on other threads too.
ProcessSettings &settings() {
    static ProcessSettings s;
    return s;
}

}  // namespace qprint

namespace {
// registerPrinter returns the address of this block, so that pointer is valid only while the
// registering thread lives.
thread_local PrintThreadState t_state;
const char kDefaultSoftwareName[] = "Velmor";
}  // namespace

using qprint::settings;

extern "C" {

QPRINT_API const char *matrixPath = nullptr;

// Keeps the pointer and makes no copy, so the caller's string must stay alive; the result is the
// same for every argument.
QPRINT_API int initPrintLib(const char *matrixDirectory) {
    matrixPath = matrixDirectory;
    return 115;
}

// The name is not copied either; null brings the default name back.
QPRINT_API void setSoftwareNamePlib(const char *name) { t_state.softwareName = name; }

QPRINT_API const char *getSoftwareNamePlib(void) {
    return t_state.softwareName ? t_state.softwareName : kDefaultSoftwareName;
}

QPRINT_API void setSystemPlib(int mulX, int mulY) {
    t_state.systemPlibX = mulX;
    t_state.systemPlibY = mulY;
}

QPRINT_API int getSystemPlibX(void) { return t_state.systemPlibX; }
QPRINT_API int getSystemPlibY(void) { return t_state.systemPlibY; }

QPRINT_API void setBidirectionalPrinting(int flag) { t_state.bidirectional = flag; }
QPRINT_API int getBidirectionalPrinting(void) { return t_state.bidirectional; }

QPRINT_API int setTiffLZW(int flag) { return settings().tiffLZW = flag; }
QPRINT_API int setFixWritePermissionsPlib(int flag) { return settings().fixWritePermissions = flag ? 1 : 0; }
QPRINT_API int setPNGcompression(int level) { return settings().pngCompression = level; }
QPRINT_API int getPNGcompression(void) { return settings().pngCompression; }
QPRINT_API void setPNGfilter(int allFilters) { settings().pngFilter = allFilters ? 248 : 8; }

// Replaces the thread's previous registration in place, so a pointer returned earlier shows the
// new callbacks too.
QPRINT_API PrintThreadState *registerPrinter(PrinterInfoFunc printerInfo, InitPrintFunc initPrint,
                                             PrintBandFunc printBand, EndPrintFunc endPrint) {
    t_state.printerInfo = printerInfo;
    t_state.initPrint = initPrint;
    t_state.printBand = printBand;
    t_state.endPrint = endPrint;
    return &t_state;
}

QPRINT_API PrinterInfoFunc getPrinterInfo(void) { return t_state.printerInfo; }
QPRINT_API InitPrintFunc getInitPrint(void) { return t_state.initPrint; }
QPRINT_API PrintBandFunc getPrintBand(void) { return t_state.printBand; }
QPRINT_API EndPrintFunc getEndPrint(void) { return t_state.endPrint; }

// The block owns copies of both strings. Each call frees the old ones, which ends the life of
// pointers that the getters below returned before.
QPRINT_API int setEnqueuePrintFile(const char *destination, const char *command, int doRemove) {
    auto &s = settings();
    free(s.dstFile);
    free(s.command);
    s.dstFile = destination ? strdup(destination) : nullptr;
    s.command = command ? strdup(command) : nullptr;
    s.doRemove = doRemove;
    // Arguments belong to one command, so setEnqueuePrintArguments must be called after this
    // function, not before it.
    s.leadingArgs.clear();
    qprint::clearFileFailure();
    return doRemove;
}

QPRINT_API void setEnqueuePrintArguments(const char *const *args, int count) {
    auto &s = settings();
    s.leadingArgs.clear();
    // A null list just leaves the arguments empty, and null entries are skipped: three entries
    // with one null store two.
    for (int i = 0; args && i < count; i++)
        if (args[i]) s.leadingArgs.emplace_back(args[i]);
}

QPRINT_API const char *getRegistredDstFile(void) { return settings().dstFile; }
QPRINT_API const char *getRegistredCommandStr(void) { return settings().command; }
QPRINT_API int getRegistredDoRemove(void) { return settings().doRemove; }

}  // extern "C"
