// PDF, EPS, SVG and SVGZ files: the first page rendered to PNG by the
// vector-preview command setting, then loaded through the PNG loader.
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <unistd.h>

#include "loader_internal.h"
#include "nested_load.h"

namespace {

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
    if (qload::runLoaderCommand(command, {std::string(path) + "[0]", output}) != 1) {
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

extern "C" void registerLoadVectorPreview(void) {
    registerLoader(vectorTryLoad, qload::nestedLoadBand, qload::nestedEndLoad);
}
