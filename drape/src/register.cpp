// The Wc constructors and callbacks of mantel: the interface to the resource
// file "drape", in registration order.
#include "drape/mantel.h"
#include "drape/files.h"
#include "drape/shade_curve_x.h"
#include "drape/display_colours_x.h"
#include "drape/textures_x.h"
#include "drape/print_x.h"
#include "image_browser/image_browse_x.h"
#include "drape/flood_x.h"
#include "drape/labels_x.h"
#include "drape/mapping_x.h"
#include "drape/regions_x.h"
#include "drape/view.h"
#include "drape/wc_names.h"

#include "grid/grid.h"
#include "motifc/colorselbox.h"
#include "wc/wc.h"

#include <Xm/DropDown.h>

// Connects the names written in the resource file to the C functions behind them. Two tables pair
// a string with a function pointer, one for callbacks and one for widget constructors, and
// registerDrapeWcNames walks both and hands each pair to the Wc library under one application
// context. Wc then looks the strings up while it builds widgets, so registration has to come
// before the interface is created from the resource file. The compiler checks that each function
// exists, but nothing here checks a string's spelling: renaming a function leaves the old string
// valid, while changing a string means changing the resource file with it.
const DrapeWcCallback kDrapeWcCallbacks[] = {
    // this program
    {"deleteWindowCB", deleteWindowCB},
    {"getWidgetIDCB", getWidgetIDCB},
    // the shared Motif layer
    {"transpIconCB", transpIconCB},
    {"transpIconSelectCB", transpIconSelectCB},
    {"transpIconStringCB", transpIconStringCB},
    {"setFocusColorCB", setFocusColorCB},
    {"setDefaultWindowSizeCB", setDefaultWindowSizeCB},
    {"setAnyTextCB", setAnyTextCB},
    {"showHelpCB", showHelpCB},
    {"setTooltipCB", setTooltipCB},
    {"setTextCB", setTextCB},
    {"setTextDotsCB", setTextDotsCB},
    {"checkKbdInputCB", checkKbdInputCB},
    {"mouseWheelIntFieldCB", mouseWheelIntFieldCB},
    {"setTextLengthCB", setTextLengthCB},
    // files
    {"loadCB", loadCB},
    {"saveCB", saveCB},
    {"savePreviousCB", savePreviousCB},
    {"doSaveCB", doSaveCB},
    {"setFilePathCB", setFilePathCB},
    {"loadProjectCB", loadProjectCB},
    {"setImageTypeCB", setImageTypeCB},
    {"setImageSizeCB", setImageSizeCB},
    {"setBrowseLoadCB", setBrowseLoadCB},
    {"quickSaveCB", quickSaveCB},
    {"setFSBtitleCB", setFSBtitleCB},
    // printing
    {"printToPrinterCB", printToPrinterCB},
    {"changePrintTBCB", changePrintTBCB},
    {"initPrtInterfaceCB", initPrtInterfaceCB},
    {"setLandscapeCB", setLandscapeCB},
    {"setPrintTitleCB", setPrintTitleCB},
    // the print dialog shared with quillo
    {"printPreviewCB", printPreviewCB},
    {"setPrintInfoLabelsCB", setPrintInfoLabelsCB},
    {"fullPagePrintCB", fullPagePrintCB},
    {"cancelPrintCB", cancelPrintCB},
    {"setPrintToFileCB", setPrintToFileCB},
    // recent files and the file dialog's new folder
    {"loadRecentCB", loadRecentCB},
    {"fsbNewDirCB", fsbNewDirCB},
    // the image browser
    {"setupDropDownPositionCB", setupDropDownPositionCB},
    {"browseICB", browseICB},
    {"browseIGCB", browseIGCB},
    {"sortICB", sortICB},
    {"filterICB", filterICB},
    {"exposeFullImageCB", exposeFullImageCB},
    // image view
    {"exposeImageCB", exposeImageCB},
    {"imageZoomCB", imageZoomCB},
    {"exposeScrollBarCB", exposeScrollBarCB},
    {"changeTransparencyModeCB", changeTransparencyModeCB},
    {"changeViewModeCB", changeViewModeCB},
    {"setImgOffsetCB", setImgOffsetCB},
    {"multiplyImageCB", multiplyImageCB},
    {"setModelViewCB", setModelViewCB},
    {"upDownNumCB", upDownNumCB},
    // label overlay
    {"refreshDataCB", refreshDataCB},
    // shade curve and display colours
    {"exposeGammaCB", exposeGammaCB},
    {"customizeColSelCB", customizeColSelCB},
    // help menu
    {"oddCB", oddCB},
    // regions
    {"initRegionCB", initRegionCB},
    {"insertPointCB", insertPointCB},
    {"deletePointCB", deletePointCB},
    {"deleteRegionCB", deleteRegionCB},
    {"createBorderRegionCB", createBorderRegionCB},
    {"showHidePointsCB", showHidePointsCB},
    {"setRegionLockCB", setRegionLockCB},
    // flood fill
    {"initFloodFillCB", initFloodFillCB},
    {"endFloodFillCB", endFloodFillCB},
    {"colorTransCB", colorTransCB},
    // texture mapping
    {"textureMapCB", textureMapCB},
    {"exposeRegionsAreaCB", exposeRegionsAreaCB},
    {"setMappingModeCB", setMappingModeCB},
    {"setMappingColorCB", setMappingColorCB},
    {"mapRegionCB", mapRegionCB},
    {"unMapRegionCB", unMapRegionCB},
    {"changeGroupMapCB", changeGroupMapCB},
    {"setShadeCB", setShadeCB},
    // grid and vectors
    {"setGridCB", setGridCB},
    {"changeGridType", changeGridType},
    {"showGridCB", showGridCB},
    {"resetGridCB", resetGridCB},
    {"drawVectorCB", drawVectorCB},
    {"closeGridCB", closeGridCB},
    {"insertVectPointCB", insertVectPointCB},
    {"delVectPointCB", delVectPointCB},
    {"delVectCB", delVectCB},
    {"duplicateVectCB", duplicateVectCB},
    {"deleteBadVectCB", deleteBadVectCB},
    {"swapHorVertVectorsCB", swapHorVertVectorsCB},
    {"setAspectOn", setAspectOn},
    // texture panel
    {"exposeTextureCB", exposeTextureCB},
    {"deleteTextureCB", deleteTextureCB},
    {"setSizeCB", setSizeCB},
    {"setSizeTypeCB", setSizeTypeCB},
    // undo
    {"doUnRedoCB", doUnRedoCB},
    // this program: the information window
    {"showInfoDlgCB", showInfoDlgCB},
};
// Has to stay below the table in this file, because sizeof needs the complete array and not a
// declaration without a size.
const int kDrapeWcCallbackCount = sizeof(kDrapeWcCallbacks) / sizeof(kDrapeWcCallbacks[0]);
// Adding or dropping a callback stops the build until this number is changed too, so an entry
// cannot vanish unnoticed. Only the total is compared: removing one line and duplicating another
// still gives 94.
static_assert(sizeof(kDrapeWcCallbacks) / sizeof(kDrapeWcCallbacks[0]) == 94);

// These create functions share the usual Motif convention of parent, name, argument list and
// argument count, which lets Wc call them all the same way. A widget class that the resource file
// builds through a constructor name needs its entry here.
const DrapeWcConstructor kDrapeWcConstructors[] = {
    {"XmCreateDropDown", XmCreateDropDown},
    {"XmLCreateGrid", XmLCreateGrid},
    {"XmCreateCustomColorSelectionDialog", XmCreateCustomColorSelectionDialog},
};
// Written by hand, with no assertion beside it, so it must be changed together with the table
// above.
const int kDrapeWcConstructorCount = 3;

// Needs an existing application context, since the names are registered for that context.
void registerDrapeWcNames(XtAppContext app)
{
    // The loop takes its bounds from the array itself, so a new entry is registered without
    // touching this function or the count.
    for (const auto &c : kDrapeWcConstructors) WcRegisterConstructor(app, c.name, c.proc);
    // The final null means no client data is attached at registration, for any of the callbacks.
    for (const auto &c : kDrapeWcCallbacks) WcRegisterCallback(app, c.name, c.proc, nullptr);
}
