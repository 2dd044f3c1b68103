// Widget slots of the weaving program: the numbers through which code reaches
// the widgets that the resource file "weave" fills (getWidgetIDCB(N)).
// Code names every slot it reads here; a test checks that the resource file
// fills each of them.
#pragma once

constexpr int kSlotCount = 1104;

enum Slot : int {
    kSlotTopLevel = 0,
    kSlotStartupWindow = 4,
    kSlotMainWindow = 39,
    kSlotHelpDialog = 44,
    kSlotErrorDialog = 45,
    kSlotQuestionDialog = 46,
    kSlotInformationDialog = 47,
    kSlotWorkingDialog = 48,
    kSlotWarningDialog = 49,
    kSlotColourSelectionWindow = 56,
    kSlotJacquardZoomRadioMember = 60,
    kSlotJacquardImage = 62,
    kSlotJacquardWeaveGrid = 63,
    kSlotSpacingField = 84,
    kSlotWeaveZoomRadioMember = 85,
    kSlotLoomWeaves = 110,
    kSlotCardPreview = 135,
    kSlotWarpLayoutText = 148,
    kSlotWeftLayoutText = 149,
    kSlotLayoutPointer = 150,
    kSlotLayoutOverview = 151,
    kSlotLayoutArea = 152,
    kSlotViewZoomRadio = 167,
    kSlotHtmlReport = 191,
    kSlotDensityField = 193,
    kSlotHtmlYarnTable = 220,
    kSlotRealViewZoom = 246,
    kSlotFileSelection = 352,
    // The file dialog's extra panel: the weave format menu and the
    // new-folder prompt's label and name field.
    kSlotWeaveFormatMenu = 442,
    kSlotNewFolderLabel = 236,
    kSlotNewFolderText = 237,
    kSlotDoubleZoomRadioMember = 370,
    kSlotHtmlWarpSections = 418,
    kSlotTextDialog = 538,
    kSlotTextDialogText = 539,
    kSlotHtmlPrice = 546,
    kSlotColourWidth1 = 709,
    kSlotWeaveZoomIn = 755,
    kSlotWeaveZoomOut = 756,
    kSlotHeaderFooterWeaves = 781,
    kSlotYarnView = 784,
    kSlotHtmlLoomStatus = 820,
    kSlotUserModeButton = 840,
    kSlotColourWidth2 = 917,
    kSlotBlanket = 941,
    kSlotThreadPositionButton = 959,
    kSlotLoomWeavesZoomIn = 1005,
    kSlotLoomWeavesZoomOut = 1006,
    kSlotMetallicBlink = 1055,
    // The weave editor.
    kSlotWarpSection = 81,
    kSlotWeftSection = 82,
    kSlotWeaveStatus = 91,
    kSlotLeftTieupToggle = 97,
    kSlotMirrorCardToggle = 98,
    kSlotSelectionControl = 147,
    kSlotWeaveArea = 156,
    kSlotRegulatorToggle = 422,
    kSlotDobbyToggle = 440,
    kSlotDobbyControls = 494,
    kSlotDraftCommand1 = 715,
    kSlotDraftCommand4 = 718,
    kSlotThirdGridToggle = 648,
    kSlotGridNumbersToggle = 649,
    kSlotYarnLettersToggle = 798,
    // The fabric view: its rulers and corner box, the drawing area and its
    // scroll bars, a member of the view-kind radio box, the extent toggles.
    kSlotRulerH = 1,
    kSlotRulerV = 2,
    kSlotRulerCorner = 3,
    kSlotFabricView = 38,
    kSlotFabricHBar = 40,
    kSlotFabricVBar = 41,
    kSlotViewKindMember = 165,
    kSlotExtentToggle = 166,
    kSlotExtentWeftToggle = 402,
    kSlotExtentWarpToggle = 403,
    // The loom output dialog and the card previews.
    kSlotCardWindow = 18,
    kSlotLoomDialog = 105,
    kSlotFloppyPrepare = 106,
    kSlotHookOrder = 108,
    kSlotDestinationMenu = 117,
    kSlotEdgesToggle = 120,
    kSlotBonasWeftToggle = 126,
    kSlotLoomClassLabel = 130,
    kSlotDestinationLabel = 132,
    kSlotCardName = 133,
    kSlotHookOrderLabel = 113,
    kSlotLayoutTitle = 231,
    kSlotIndependentFilesToggle = 425,
    kSlotFormatOptionRow = 512,
    kSlotFormatOption3 = 519,
    kSlotFormatOption1 = 520,
    kSlotFormatOption2 = 521,
    kSlotFormatOptionTitle = 522,
    kSlotUsbEmulatorLabel = 625,
    kSlotFloppyLabel = 697,
    kSlotVerdolArea = 745,
    kSlotVerdolWindow = 776,
    kSlotMultiFileList = 796,
    kSlotUsbEmulatorSlot = 808,
    kSlotHeddleMenu = 1099,
};

// The five XmHTML widgets.
constexpr int kHtmlSlots[5] = {kSlotHtmlYarnTable, kSlotHtmlReport, kSlotHtmlWarpSections, kSlotHtmlPrice,
                                kSlotHtmlLoomStatus};

// Window numbers 0..80: the slot of the widget whose window each number
// raises or hides; -1 where the widget comes from a browser (17, 23, 57, 79).
constexpr int kWindowCount = 81;
extern const int kWindowSlots[kWindowCount];
