/*
 * Puts the current fabric away and brings it back around work that loads others, and draws small
 * simulation pictures. keepFabricAside is called in pairs, 1 then 0, with fabricAside holding the
 * state between them; both calls must see the same multiVariantMode, since each picks its branch
 * anew. renderReportSimulation is independent of that: it borrows the global view and quality
 * settings, renders directly or enlarged and averaged down, then restores them.
 */
#include "fabric/fabric_aside.h"
#include "fabric/failure_words.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <unistd.h>

#include "colour/variants.h"
#include "fabric/fabric_paths.h"
#include "fabric/fabric_state.h"
#include "fabric/load_dispatch.h"
#include "fabric/save_files.h"
#include "qbase/tempdir.h"
#include "shell/setupkeys.h"
#include "simulation/render/geometry.h"
#include "simulation/render/renderer.h"
#include "simulation/view/fabric_view.h"
#include "simulation/view/view_state.h"

const char *message(int n);
void setFabricModified(int flag);
extern uint8_t fabricModified;

FabricAside fabricAside;
static void *allocateReportPicture(size_t bytes) { return std::malloc(bytes); }
ReportRenderHooks reportRenderHooks{renderFabric, simulationStepsValid, allocateReportPicture};

namespace {

void showError(const char *text) {
    if (saveDispatchHooks.showError)
        saveDispatchHooks.showError(text);
    else
        std::fprintf(stderr, "%s\n", text);
}

std::string fabricPath() {
    const char *p = setupPath(SK_PATH_FABRIC);
    // A std::string must not be built from a null pointer, so a missing path becomes an empty one.
    return p ? p : "";
}

}  // namespace

int keepFabricAside(int flag) {
    FabricAside &a = fabricAside;
    if (multiVariantMode) {
        // Only the colourway; (0) acts only after a (1), as every print job
        // ends with it.
        if (flag) {
            a = FabricAside();
            a.set = true;
            a.variant = fabricColourways.current;
        } else {
            if (!a.set) return 0;
            const int variant = a.variant;
            a = FabricAside();
            switchVariant(variant, 1);
            loadColorsFromVariant();
        }
        return 1;
    }
    if (flag) {
        a = FabricAside();
        a.set = true;
        a.modified = fabricModified;
        a.path = fabricPath();
        if (a.modified) {
            a.tempPath = qbase::makeTempFile("fabric");
            if (a.tempPath.empty()) {
                const std::string text = fileFailureText(message(143), "", systemErrorWords(errno));
                std::fprintf(stderr, "quillo: %s\n", text.c_str());
                showError(text.c_str());
                // set stays true beside failed, so the matching (0) clears the record and returns
                // 0 without loading.
                a.failed = true;
                return 0;
            }
            // The copy's path stands in as the fabric path for the save, and after a success it
            // stays until (0) gives the original back.
            setFabricPath(a.tempPath.c_str());
            if (!saveAgain(0)) {
                // The save said why; the fabric keeps its name and changes.
                ::unlink(a.tempPath.c_str());
                setFabricPath(a.path.c_str());
                updateWindowTitle(a.path.c_str(), 0);
                setFabricModified(1);
                a.failed = true;
                return 0;
            }
        }
        setFabricModified(0);
        return 1;
    }
    if (!a.set) return 0;
    const FabricAside kept = a;
    // Cleared before the load, so a second (0) finds nothing set and returns 0.
    a = FabricAside();
    if (kept.failed) return 0;
    quietRedisplay = 1;
    const int loaded = loadFileByType((kept.modified ? kept.tempPath : kept.path).c_str(), 0);
    quietRedisplay = 0;
    if (kept.modified) {
        ::unlink(kept.tempPath.c_str());
        // readFabricFile makes the loaded file's name the fabric path, here that of the temporary
        // copy, so the original is set again after the load.
        setFabricPath(kept.path.c_str());
        updateWindowTitle(kept.path.c_str(), 0);
    }
    setFabricModified(kept.modified);
    return loaded > 0 ? 1 : 0;
}

void renderReportSimulation(uint8_t *dest, int bytesPerRow, int w, int h, int r) {
    if (!dest || w <= 0 || h <= 0) return;
    auto render = reportRenderHooks.render ? reportRenderHooks.render : renderFabric;
    auto accepts = reportRenderHooks.accepts ? reportRenderHooks.accepts : simulationStepsValid;
    void *(*allocate)(size_t) = reportRenderHooks.allocate;
    if (!allocate) allocate = allocateReportPicture;
    // The picture shows the fabric at 100 %, without the threads that the
    // view shows around the repeat, whatever the view is set to.
    const uint8_t quality = SimulationQuality;
    const int zoom = viewZoomThousandths, border = viewThreadOffset;
    viewZoomThousandths = 1000;
    viewThreadOffset = 0;
    int n = 1;
    if (!accepts(r, r)) {
        n = 10;
        for (int k = 2; k <= 10; ++k)
            if (accepts(k * r, k * r)) {
                n = k;
                break;
            }
    }
    // The work buffer's size in 64 bits: w n x h n x 3 bytes.
    const uint64_t rowBytes = uint64_t(w) * uint64_t(n) * 3;
    // A 400 x 300 picture at n 10 has rows of 12000 bytes and 3000 rows, 36000000 bytes in all.
    const uint64_t bytes = rowBytes * uint64_t(h) * uint64_t(n);
    uint8_t *buffer = nullptr;
    // Row length and row count are passed on as int, so each must fit one. With n 1 the buffer
    // stays null, which selects the direct render into dest.
    if (n > 1 && rowBytes <= uint64_t(0x7fffffff) && uint64_t(h) * n <= uint64_t(0x7fffffff) &&
        bytes <= uint64_t(SIZE_MAX))
        buffer = static_cast<uint8_t *>(allocate(size_t(bytes)));
    if (!buffer) {
        SimulationQuality = 6;
        render(dest, bytesPerRow, 3, 0, 0, w, h, h, r, r, 0, 0, 0);
    } else {
        // n 3 gives quality 4; from n 7 upwards it is 0.
        SimulationQuality = uint8_t(7 - n < 0 ? 0 : 7 - n);
        const int wn = w * n, hn = h * n;
        // Pixels and resolution grow by the same factor n, so the larger picture covers the same
        // piece of fabric.
        render(buffer, int(rowBytes), 3, 0, 0, wn, hn, hn, n * r, n * r, 0, 0, 0);
        const unsigned area = unsigned(n * n);
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) {
                unsigned sum[3] = {0, 0, 0};
                for (int dy = 0; dy < n; ++dy) {
                    // With n 2, the block for x 3, y 5 is rows 10 and 11 from byte 18.
                    const uint8_t *p = buffer + (uint64_t(y) * n + dy) * rowBytes + uint64_t(x) * n * 3;
                    for (int dx = 0; dx < n; ++dx, p += 3)
                        for (int c = 0; c < 3; ++c) sum[c] += p[c];
                }
                uint8_t *o = dest + int64_t(y) * bytesPerRow + int64_t(x) * 3;
                // The division drops the fraction: a sum of 43 over 4 samples gives 10.
                for (int c = 0; c < 3; ++c) o[c] = uint8_t(sum[c] / area);
            }
        // Released with std::free, so a replacement allocate must return memory that free accepts.
        std::free(buffer);
    }
    // Both render paths come through here; a return added above would leave the view with the
    // report's settings.
    SimulationQuality = quality;
    viewZoomThousandths = zoom;
    viewThreadOffset = border;
}

void reloadConversionSettings(int) {}
