// PDF, EPS, SVG and SVGZ files: the first page rendered to PNG by the
// vector-preview command setting, then loaded through the PNG loader.
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <unistd.h>
#include <vector>

#include "loader_internal.h"
#include "nested_load.h"

#include "qbase/process.h"

namespace {

// Why the converter last failed on this thread; see llibGetConverterFailure.
thread_local std::string t_converterFailure;

// The converter's failure in words: how it ended and what it said.
void noteConverterFailure(const char *command, int run, int exitCode, const std::string &said, bool wroteNothing) {
    const std::vector<std::string> words = qbase::commandWords(command);
    std::string program = words.empty() ? std::string(command) : words[0];
    const size_t slash = program.rfind('/');
    if (slash != std::string::npos && slash + 1 < program.size()) program = program.substr(slash + 1);
    // A picture written is taken, whatever the status (a converter may end
    // with 1 after a mere warning).
    if (run == 1 && !wroteNothing)
        t_converterFailure.clear();
    else if (run < 0)
        t_converterFailure = program + " cannot be started";
    else if (run == 0)
        t_converterFailure = program + " was ended by a signal";
    else if (exitCode != 0)
        t_converterFailure = program + " ended with status " + std::to_string(exitCode);
    else
        t_converterFailure = program + " wrote no picture";
    if (!t_converterFailure.empty() && !said.empty()) t_converterFailure += ":\n" + said;
}

bool vectorName(const char *path) {
    const size_t n = strlen(path);
    if (n < 5) return false;
    if (path[n - 4] == '.' &&
        (qload::endsWithNoCase(path, ".pdf") || qload::endsWithNoCase(path, ".eps") ||
         qload::endsWithNoCase(path, ".svg")))
        return true;
    return n >= 6 && path[n - 5] == '.' && qload::endsWithNoCase(path, ".svgz");
}

int vectorTryLoad(const char *path, int *type, int *width, int *height, int *dpiX, int *dpiY, int *mulX, int *mulY,
                  unsigned char *palette, char *info, char *bottomUp, int *firstPart, int mode) {
    const char *command = llibGetVectorPreviewCommand();
    if (!command || !*command || !path || !vectorName(path)) return LOADER_NOT_THIS;
    auto report = [&](const qload::NestedImage &img) {
        *type = img.type;
        *width = img.width;
        *height = img.height;
        *dpiX = img.dpiX;
        *dpiY = img.dpiY;
        *mulX = *mulY = *firstPart = 1;
        *bottomUp = 0;
        snprintf(info, 512, "Vector preview PDF EPS SVG");
    };
    if (mode == 2) {
        qload::NestedImage none;
        none.type = LOADER_RGB;
        report(none);
        return LOADER_OK;
    }
    // The converter writes into the process's private folder.
    const char *tmp = llibGetTmpDir();
    std::string dir = tmp ? std::string(tmp) : qload::loaderPrivateTempDir();
    if (dir.empty()) return LOADER_NOT_THIS;
    const std::string output = dir + "/" + qload::baseName(path) + ".png";
    unlink(output.c_str());  // never an earlier conversion in place of this one
    std::string said;
    int exitCode = -1;
    // Mend (outside programs run without a shell): the setting is split into
    // words and run directly, the source with "[0]" and the output path as
    // arguments of their own, never pasted into a shell line; a file name
    // with quotes or "$(...)" cannot run a command. A setting written in
    // shell syntax (pipes, redirections, $VAR, ";") no longer works.
    const int run = qload::runLoaderCommand(command, {std::string(path) + "[0]", output}, &said, &exitCode);
    // A converter that left no file (or an empty one) failed, whatever its
    // status: its words say why.
    noteConverterFailure(command, run, exitCode, said, qload::fileSize(output.c_str()) <= 0);
    if (!t_converterFailure.empty()) {
        unlink(output.c_str());
        return LOADER_NOT_THIS;
    }
    qload::NestedImage img;
    if (mode != 0) {
        int rc = qload::nestedFullLoad(output.c_str(), true, img);
        unlink(output.c_str());
        if (rc != LOADER_OK) return LOADER_NOT_THIS;
        report(img);
        if (img.type == LOADER_INDEXED) memcpy(palette, img.palette, 768);
    } else {
        std::string text = qload::nestedProbe(output.c_str(), true, img);
        unlink(output.c_str());
        if (text.empty() || img.width < 1 || img.width > 65520 || img.height < 1 || img.height > 65520)
            return LOADER_NOT_THIS;
        report(img);
    }
    registerLoadVectorPreview();
    return LOADER_OK;
}

}  // namespace

extern "C" const char *llibGetConverterFailure(void) { return t_converterFailure.c_str(); }

extern "C" void registerLoadVectorPreview(void) {
    registerLoader(vectorTryLoad, qload::nestedLoadBand, qload::nestedEndLoad);
}
