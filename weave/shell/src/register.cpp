// The Wc constructors and callbacks of the weaving program: the interface to
// the resource file "weave".
#include "shell/quillo.h"
#include "shell/module_calls.h"
#include "jacquard/card_files_x.h"
#include "shell/shell_names.h"
#include "shell/unitfields.h"

#include "grid/grid.h"
#include "wc/wc.h"

#include "simulation/report/consumption_x.h"

#include <XmHTML/XmHTML.h>
#include <Xm/DropDown.h>

// The weave comment field of the weave info window (weave/weave_editor).
void weaveCommentCB(Widget w, XtPointer client, XtPointer call);
// The fabric data window's edits (weave/fabric).
void fabricDataCB(Widget w, XtPointer client, XtPointer call);
// The ground-selvedge toggle of the weave editor (weave/fabric).
void groundSelvedgeCB(Widget w, XtPointer client, XtPointer call);
// Written out by hand so that the table below can take the function's address. Parameter types are
// part of a C++ function's link name, so a definition whose parameters drift from these fails at
// link time instead of being called wrongly.
void customDataImportCB(Widget w, XtPointer client, XtPointer call);
// The WebGL page and 3D viewer export settings (weave/fabric).
void viewerExportSetupCB(Widget w, XtPointer client, XtPointer call);
void viewerOptionCB(Widget w, XtPointer client, XtPointer call);
void view3DMformatCB(Widget w, XtPointer client, XtPointer call);
void view3DmodelCB(Widget w, XtPointer client, XtPointer call);
void view3DcategoryCB(Widget w, XtPointer client, XtPointer call);

// Pairs the name a resource file uses for a callback with the function that runs. The resource
// file depends on the string alone, so a function can be renamed as long as its string stays:
// "writeCardCB" runs writeCardWcCB, and "extractWeaveUsingLayoutCB" runs
// extractWeaveUsingLayoutXCB. A callback left out still compiles, but this table then gives the
// resource file no name to reach it by; a new one needs a declaration in scope and a row here.
const WcNameRow kQuilloCallbacks[] = {
    {"deleteWindowCB", deleteWindowCB},
    {"fabricDataCB", fabricDataCB},
    {"groundSelvedgeCB", groundSelvedgeCB},
    {"getWidgetIDCB", getWidgetIDCB},
    {"transpIconCB", transpIconCB},
    {"transpIconSelectCB", transpIconSelectCB},
    {"transpIconStringCB", transpIconStringCB},
    {"setFocusColorCB", setFocusColorCB},
    {"setDefaultWindowSizeCB", setDefaultWindowSizeCB},
    {"getInterfaceValuesCB", getInterfaceValuesCB},
    {"unitFieldCB", unitFieldCB},
    {"readUnitFieldCB", readUnitFieldCB},
    {"upDownNumCB", upDownNumCB},
    {"zoomWidgetInOutCB", zoomWidgetInOutCB},
    {"setReedDentsCB", setReedDentsCB},
    {"setWarpLengthOptCB", setWarpLengthOptCB},
    {"setAnyTextCB", setAnyTextCB},
    {"showHelpCB", showHelpCB},
    {"setTooltipCB", setTooltipCB},
    {"setTextCB", setTextCB},
    {"setTextDotsCB", setTextDotsCB},
    {"checkKbdInputCB", checkKbdInputCB},
    {"raiseShellCB", raiseShellCB},
    {"mouseWheelIntFieldCB", mouseWheelIntFieldCB},
    {"setTextLengthCB", setTextLengthCB},
    {"modeCB", modeCB},
    {"userModeCloseCB", userModeCloseCB},
    {"setLanguageCB", setLanguageCB},
    {"setMixedSystemCB", setMixedSystemCB},
    {"setMetricSystemCB", setMetricSystemCB},
    {"initButtonCB", initButtonCB},
    {"resetToDefaultsCB", resetToDefaultsCB},
    {"setFilCoupeTypeCB", setFilCoupeTypeCB},
    {"setFabricCutCB", setFabricCutCB},
    {"setCreateWWTypeCB", setCreateWWTypeCB},
    {"setFSBtitleCB", setFSBtitleCB},
    {"setPrintTitleCB", setPrintTitleCB},
    {"oddCB", oddCB},
    {"enterActivateCB", enterActivateCB},
    {"mapCB", mapCB},
    {"hiddenTextCB", hiddenTextCB},
    {"unmapCB", unmapCB},
    {"readFloppyCB", readFloppyCB},
    {"loadCB", loadCB},
    {"saveCB", saveCB},
    {"savePreviousCB", savePreviousCB},
    {"doSaveCB", doSaveCB},
    {"customDataImportCB", customDataImportCB},
    {"supportCB", supportCB},
    {"setFilePathCB", setFilePathCB},
    {"printToPrinterCB", printToPrinterCB},
    {"forceFabricCB", forceFabricCB},
    {"threeFabricsCB", threeFabricsCB},
    {"fabricOptionCB", fabricOptionCB},
    {"convertWeaveDatabaseCB", convertWeaveDatabaseCB},
    {"convertImageDatabaseCB", convertImageDatabaseCB},
    {"multiFloppyCB", multiFloppyCB},
    {"setBrowseLoadCB", setBrowseLoadCB},
    {"view3DMformatCB", view3DMformatCB},
    {"viewerExportSetupCB", viewerExportSetupCB},
    {"viewerOptionCB", viewerOptionCB},
    {"showPathSetupCB", showPathSetupCB},
    {"extractCardLayoutCB", extractCardLayoutCB},
    {"menuChooseFileCB", menuChooseFileCB},
    {"view3DmodelCB", view3DmodelCB},
    {"view3DcategoryCB", view3DcategoryCB},
    {"setImageFormatCB", setImageFormatCB},
    {"setColorFormatCB", setColorFormatCB},
    {"setTextureFormatCB", setTextureFormatCB},
    {"setWeaveFormatCB", setWeaveFormatCB},
    {"generateFilenameCB", generateFilenameCB},
    {"fsbNewDirCB", fsbNewDirCB},
    {"loadRecentCB", loadRecentCB},
    {"simulationHTMLtypeCB", simulationHTMLtypeCB},
    {"exposeWeaveCB", exposeWeaveCB},
    {"editNumericWeaveCB", editNumericWeaveCB},
    {"selectSrcCB", selectSrcCB},
    {"copyDstCB", copyDstCB},
    {"changeDimWeaveCB", changeDimWeaveCB},
    {"initWeaveCB", initWeaveCB},
    {"applyToWeaveCB", applyToWeaveCB},
    {"weaveCommentCB", weaveCommentCB},
    {"applyToDoubleWeaveCB", applyToDoubleWeaveCB},
    {"basicWeaveCB", basicWeaveCB},
    {"weaveEvolutionCB", weaveEvolutionCB},
    {"extendWeaveCB", extendWeaveCB},
    {"checkWeaveCB", checkWeaveCB},
    {"setDoubleLayoutCB", setDoubleLayoutCB},
    {"exposeDoubleCB", exposeDoubleCB},
    {"applyPatternCB", applyPatternCB},
    {"browseWWCB", browseWWCB},
    {"storePatternCB", storePatternCB},
    {"createWWCB", createWWCB},
    {"remapWWCB", remapWWCB},
    {"resizeWarpWeftCB", resizeWarpWeftCB},
    {"divisibleWarpWeftCB", divisibleWarpWeftCB},
    {"selectPatternTypeCB", selectPatternTypeCB},
    {"warp2weftCB", warp2weftCB},
    {"changeColorCB", changeColorCB},
    {"sortColorsCB", sortColorsCB},
    {"findColorCB", findColorCB},
    {"toggleScrPrtLinkCB", toggleScrPrtLinkCB},
    {"setColorModelCB", setColorModelCB},
    {"drawYarnLabelCB", drawYarnLabelCB},
    {"setYarnSizeCB", setYarnSizeCB},
    {"initFibreCB", initFibreCB},
    {"doColorListCB", doColorListCB},
    {"updateMouseCursorCB", updateMouseCursorCB},
    {"exposeEdgesCB", exposeEdgesCB},
    {"twoWarpBeamsCB", twoWarpBeamsCB},
    {"dividedWarpWeftCB", dividedWarpWeftCB},
    {"setUnitCB", setUnitCB},
    {"setBracketCB", setBracketCB},
    {"yarnDrawCB", yarnDrawCB},
    {"browseYCB", browseYCB},
    {"centerCB", centerCB},
    {"randColorsCB", randColorsCB},
    {"helpFibreCB", helpFibreCB},
    {"setCountUnitCB", setCountUnitCB},
    {"setTwistCB", setTwistCB},
    {"setYarnModelCB", setYarnModelCB},
    {"fixYarnColorCB", fixYarnColorCB},
    {"doBlanketCB", doBlanketCB},
    {"selectBlanketCB", selectBlanketCB},
    {"measureColorCB", measureColorCB},
    {"variantsCB", variantsCB},
    {"findVarCB", findVarCB},
    {"weftBlanketCB", weftBlanketCB},
    {"customizeColSelCB", customizeColSelCB},
    {"firstWarpFromCB", firstWarpFromCB},
    {"secondWarpFromCB", secondWarpFromCB},
    {"exposeFabricCB", exposeFabricCB},
    {"exposeSBCB", exposeSBCB},
    {"resizeViewCB", resizeViewCB},
    {"realViewCB", realViewCB},
    {"guessingFunctionCB", guessingFunctionCB},
    {"previewYarnCB", previewYarnCB},
    {"consumptionCB", consumptionCB},
    {"redrawRulerCB", redrawRulerCB},
    {"warpSectionsCB", warpSectionsCB},
    {"setViewTextCB", setViewTextCB},
    {"extentModeCB", extentModeCB},
    {"viewZoomStepCB", viewZoomStepCB},
    {"crossSectionCB", crossSectionCB},
    {"printPreviewCB", printPreviewCB},
    {"changePrintTBCB", changePrintTBCB},
    {"printMultiFabricCB", printMultiFabricCB},
    {"setPrintInfoLabelsCB", setPrintInfoLabelsCB},
    {"fullPagePrintCB", fullPagePrintCB},
    {"cancelPrintCB", cancelPrintCB},
    {"initPrtInterfaceCB", initPrtInterfaceCB},
    {"setPrintToFileCB", setPrintToFileCB},
    {"updateYarnCB", updateYarnCB},
    {"consumptionFieldCB", consumptionFieldCB},
    {"refreshConsumptionCB", refreshConsumptionCB},
    {"fabricRowFieldCB", fabricRowFieldCB},
    {"saveReportCB", saveReportCB},
    {"pricePieceToggleCB", pricePieceToggleCB},
    {"warpDataFieldCB", warpDataFieldCB},
    {"setRaisedDirCB", setRaisedDirCB},
    {"printListSelectedCB", printListSelectedCB},
    {"printDialogPrintCB", printDialogPrintCB},
    {"drawRaisedPreviewCB", drawRaisedPreviewCB},
    {"setMultiFabricTitle1CB", setMultiFabricTitle1CB},
    {"setMultiFabricTitle2CB", setMultiFabricTitle2CB},
    {"sendJacCB", sendJacCB},
    {"editLoomNetworkCB", editLoomNetworkCB},
    {"setWeavesSelectionCB", setWeavesSelectionCB},
    {"exposeImageScrollBarCB", exposeImageScrollBarCB},
    {"loadDefaultWeaveCB", loadDefaultWeaveCB},
    {"exposeImageCB", exposeImageCB},
    {"exposeJacWeavesCB", exposeJacWeavesCB},
    {"imageZoomCB", imageZoomCB},
    {"convertImageCB", convertImageCB},
    {"pointTieTextCB", pointTieTextCB},
    {"blanketTitleCB", blanketTitleCB},
    {"setJacWeaveCB", setJacWeaveCB},
    {"rayeCB", rayeCB},
    {"multiImageConvertCB", multiImageConvertCB},
    {"multiFileSaveCB", multiFileSaveCB},
    {"writeCardCB", writeCardWcCB},
    {"initJacFormatCB", initJacFormatCB},
    {"registerLoomWCB", registerLoomWCB},
    {"displayPunchInfoCB", displayPunchInfoCB},
    {"exposeLoomWeavesCB", exposeLoomWeavesCB},
    {"exposeCardScrollBarCB", exposeCardScrollBarCB},
    {"previewJacCB", previewJacCB},
    {"previewVerdolCB", previewVerdolCB},
    {"extractWeaveUsingLayoutCB", extractWeaveUsingLayoutXCB},
    {"shuffleDoubleRepeatCB", shuffleDoubleRepeatCB},
    {"setDobbyFormatCB", setDobbyFormatCB},
    {"jacHeaderFooterCB", jacHeaderFooterCB},
    {"heddleTypeCB", heddleTypeCB},
    {"setJacShadeDirCB", setJacShadeDirCB},
    {"guessImageCB", guessImageCB},
    {"browseWCB", browseWCB},
    {"filterWCB", filterWCB},
    {"sortWCB", sortWCB},
    {"setupDropDownPositionCB", setupDropDownPositionCB},
    {"browseICB", browseICB},
    {"sortICB", sortICB},
    {"exposeFullImageCB", exposeFullImageCB},
    {"filterICB", filterICB},
    {"browseIGCB", browseIGCB},
    {"browseFCB", browseFCB},
    {"sortFCB", sortFCB},
    {"filterFCB", filterFCB},
    {"browseFGCB", browseFGCB},
};
// Worked out by the compiler, so adding or removing a row needs no edit here: a table of three
// 16-byte rows would give 48 / 16 = 3. The division works only where the array's size is known;
// code that sees just an unsized declaration has to use this count.
const int kQuilloCallbackCount = sizeof(kQuilloCallbacks) / sizeof(kQuilloCallbacks[0]);

namespace {
// Holds two pointers and owns nothing; the names in kCtors are string literals, which live as long
// as the program.
struct CtorRow {
    const char *name;
    // Takes the parent, name, argument list and argument count and returns the new widget, as
    // XmCreateTabBook below does.
    WcConstructorProc proc;
};
// This is the list that takes effect: registerWcNames walks it and not kQuilloConstructors. The
// unnamed namespace keeps it out of reach of other files, so they can use the name list but not
// these function pointers.
const CtorRow kCtors[] = {
    {"XmCreateHTML", XmCreateHTML},
    {"XmCreateTabBook", XmCreateTabBook},
    {"XmCreateDropDown", XmCreateDropDown},
    {"XmCreateCustomColorSelectionDialog", XmCreateCustomColorSelectionDialog},
    {"XmLCreateGrid", XmLCreateGrid},
};
}  // namespace

// The same five names as kCtors, in the same order, without the functions. Nothing ties the two
// lists together: a constructor added to kCtors has to be added here too, and a name added only
// here is not registered.
const char *const kQuilloConstructors[] = {"XmCreateHTML", "XmCreateTabBook", "XmCreateDropDown",
                                           "XmCreateCustomColorSelectionDialog", "XmLCreateGrid"};
// Written as a number, unlike kQuilloCallbackCount, so it has to change together with the list
// above. Too large a count would send a loop past the end of the array; too small a one would hide
// the last names.
const int kQuilloConstructorCount = 5;

// Tells Wc, for one application context, which function stands behind each name. It has to run
// before Wc builds widgets from the resource file, because a name not yet registered cannot be
// resolved then. The two loops do not depend on each other, and no result is returned to the
// caller.
void registerWcNames(XtAppContext app) {
    for (const auto &c : kCtors) WcRegisterConstructor(app, c.name, c.proc);
    // Each row goes in with a null last argument, so the table attaches no data of its own to a
    // callback; two names sharing one function could not be told apart by it.
    for (int i = 0; i < kQuilloCallbackCount; ++i)
        WcRegisterCallback(app, kQuilloCallbacks[i].name, kQuilloCallbacks[i].proc, nullptr);
}

// Gives createTabBookWidget the signature that kCtors needs and turns away a parent that is not a
// widget. The name and arguments pass through unchanged, so nargs must match the entries in args.
// A null result can mean that no widget was made, so a caller has to test it before using the
// widget.
Widget XmCreateTabBook(Widget parent, String name, ArgList args, Cardinal nargs) {
    // The null test has to come first, since XtIsWidget reads the class out of the object it is
    // given. XtIsWidget holds for Core and its subclasses: a shell or a form passes, while a
    // gadget, which has no window of its own, gives null here.
    if (!parent || !XtIsWidget(parent)) return nullptr;
    return createTabBookWidget(parent, name, args, nargs);
}
