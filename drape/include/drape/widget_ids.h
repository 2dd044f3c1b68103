// Widget ids of mantel: the numbers through which code reaches the widgets
// that the resource file "drape" fills (getWidgetIDCB(N)). Code names every
// id it reads here; a test checks that the resource file fills each of them.
#pragma once

constexpr int kDrapeWidgetCount = 126;

enum DrapeWidgetId : int {
    kWidgetNewRegion = 0,           // the tool bar's new-region button
    kWidgetLockButton = 6,          // the tool bar's lock button
    kWidgetTexturePanel = 7,        // its screen also serves for button pixmaps
    kWidgetShadeCurveHolder = 8,
    kWidgetShadeCurve = 9,
    kWidgetSimpleOnly1 = 12,        // 12, 18, 29: shown only when tag 145 is 0
    kWidgetSimpleOnly2 = 18,
    kWidgetInfoWindow = 25,         // shown by showInfoDlgCB
    kWidgetHeaderText = 26,
    kWidgetSimpleOnly3 = 29,
    kWidgetModelViewToggle = 30,
    kWidgetInsensitiveAtStart = 31,
    kWidgetAlphaOnly = 32,
    kWidgetSaveStatus = 44,
    kWidgetRegionOptions = 57,      // the Regions menu's pane: its toggles 3 (points) and 6 (lock)
    kWidgetDeleteRegion = 58,
    kWidgetMeasureUnit = 61,
    kWidgetLockEntry = 62,
    kWidgetNewPolygonEntry = 63,
    kWidgetNewFloodEntry = 64,
    kWidgetBorderRegionEntry = 65,
    kWidgetShowPointsToggle = 77,
    kWidgetAboutLabel = 70,
    kWidgetHelpDialog = 72,
    kWidgetErrorDialog = 73,        // also the parent of fatal notices
    kWidgetQuestionDialog = 74,
    kWidgetInformationDialog = 75,
    kWidgetWorkingDialog = 76,
    kWidgetSensitiveAfterLoad = 78,
    kWidgetViewMode = 81,
    kWidgetImageArea = 90,
    kWidgetFileSelection = 94,      // "saveload"
    kWidgetTopLevel = 96,           // owner of the browsers and the print set-up; the title's window
    kWidgetColourSelection = 97,
    kWidgetCustomColour = 103,
    kWidgetBrowserOnly1 = 108,      // 108, 109, 110: shown only when tag 146 is 0
    kWidgetBrowserOnly2 = 109,
    kWidgetBrowserOnly3 = 110,
    kWidgetBrowserLabel1 = 111,     // 111, 112, 113: labels that follow tag 146
    kWidgetBrowserLabel2 = 112,
    kWidgetBrowserLabel3 = 113,
    kWidgetLabelText1 = 115,        // 115..120: the six label text fields
    kWidgetPageHeader = 125,
};

// The ids that start-up, exit, the help menu and the main window's set-up read.
constexpr int kDrapeStartupWidgets[] = {
    kWidgetSimpleOnly1, kWidgetSimpleOnly2, kWidgetInfoWindow, kWidgetSimpleOnly3, kWidgetModelViewToggle,
    kWidgetInsensitiveAtStart, kWidgetAboutLabel, kWidgetHelpDialog, kWidgetErrorDialog, kWidgetQuestionDialog,
    kWidgetInformationDialog, kWidgetWorkingDialog, kWidgetImageArea, kWidgetFileSelection, kWidgetTopLevel,
    kWidgetNewRegion, kWidgetLockButton, kWidgetRegionOptions, kWidgetDeleteRegion, kWidgetLockEntry,
    kWidgetNewPolygonEntry, kWidgetNewFloodEntry, kWidgetBorderRegionEntry, kWidgetShowPointsToggle,
    kWidgetCustomColour, kWidgetBrowserOnly1, kWidgetBrowserOnly2, kWidgetBrowserOnly3, kWidgetBrowserLabel1,
    kWidgetBrowserLabel2, kWidgetBrowserLabel3, kWidgetAlphaOnly, kWidgetSensitiveAfterLoad, kWidgetViewMode,
};
