// qfabric --save 20:F FILE, 17[:F] FILE and 29:F FILE: the design image in
// image format F (0 PNG, 1 GIF, 2 TIFF, 3 BMP), the effect image of the first
// thread colour whose yarn has an effect table, and the simulated fabric as
// a texture in texture format F (0 JPEG, 1 PNG, 2 TIFF), written as the
// program writes them, without X.
#include <cstdio>
#include <string>

#include "colour/colour_tables.h"
#include "colour/yarns.h"
#include "fabric/fabric_state.h"
#include "fabric/file_dialog.h"
#include "fabric/image_exports.h"
#include "shell/setupfile.h"
#include "shell/setupkeys.h"
#include "simulation/print/image_export.h"
#include "simulation/render/float_tables.h"
#include "simulation/render/geometry.h"
#include "simulation/render/renderer.h"
#include "simulation/render/support.h"
#include "simulation/render/thread_positions.h"
#include "simulation/view/view_state.h"

namespace {

// The simulation as the view shows it at the start (the texture renders it).
void prepareSimulation() {
    viewKind = 13;
    simulationShown = 1;
    colouredWeaveFlag = 1;
    SimulationQuality = 2;
    updateThreadSpacing(0);
    updateThreadSpacing(1);
    prepareAllYarns(1);
    setupThreadPixelTable(0);
    setupThreadPixelTable(1);
    if (simulationQualitySwitch(0) || fabricProperties.coupeSim) {
        buildFloatTablesForked();
        updateFloatTables();
    }
    prepareShadedColors(1);
    prepareRenderTables();
}

}  // namespace

bool isImageSaveType(int type) { return type == 17 || type == 20 || type == 29; }

namespace {

int saveImage(int type, int format, const std::string &path);

}  // namespace

// 1 written; 0 refused or not written (the reason on standard error).
int saveImageByType(int type, int format, const std::string &path) {
    forgetExportStatus();
    const int r = saveImage(type, format, path);
    // The print job's own failure (a full disk) is said here: the tool has
    // no dialog for it.
    if (r != 1 && lastExportStatus() > 0)
        std::fprintf(stderr, "qfabric: %s not written: %s\n",
                     lastImageExportPath.empty() ? path.c_str() : lastImageExportPath.c_str(),
                     exportFailureText(lastExportStatus()));
    return r;
}

namespace {

int saveImage(int type, int format, const std::string &path) {
    switch (type) {
    case 20:
        if (format < 0 || format > 3) return 0;
        setSetupInt(SK_IMAGE_FORMAT, format);
        return saveDesignImage(path);
    case 17:
        if (format < 0 || format > 3) return 0;
        setSetupInt(SK_IMAGE_FORMAT, format);
        // The first thread colour whose yarn has an effect table is made the
        // current colour.
        for (int n = 0; n < kThreadColors; ++n)
            if (yarnTable[n].effectTable && yarnTable[n].effectEntries > 0) {
                currentColorKind = kThreadColor;
                currentColorIndex = n;
                break;
            }
        return saveYarnImage(path);
    case 29: {
        if (format < 0 || format > 2) return 0;
        textureFormat = format;
        prepareSimulation();
        const int r = saveTexture(path);
        if (r) std::printf("texture %d %d\n", textureExport.width, textureExport.height);
        return r;
    }
    default: return 0;
    }
}

}  // namespace
