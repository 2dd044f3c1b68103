// Widget ids of mantel: the numbers through which code reaches the widgets
// that the resource file "drape" fills (getWidgetIDCB(N)). Code names every
// id it reads here; a test checks that the resource file fills each of them.
#pragma once

constexpr int kDrapeWidgetCount = 126;

enum DrapeWidgetId : int {
    kWidgetNewRegion = 0,           // the tool bar's new-region button
    kWidgetGroupButton = 2,         // the mapping window's group button
    kWidgetMappingModeButton = 4,
    kWidgetShadeButton = 5,
    kWidgetLockButton = 6,          // the tool bar's lock button
    kWidgetTexturePanel = 7,        // its screen also serves for button pixmaps
    kWidgetShadeCurveHolder = 8,
    kWidgetShadeCurve = 9,
    kWidgetColourControls = 10,     // the mapping window's colour scales
    kWidgetTextureControls = 11,    // the rows of fields 4, 5 and 6
    kWidgetSimpleOnly1 = 12,        // 12, 18, 29: shown only when tag 145 is 0
    kWidgetSimpleOnly2 = 18,
    kWidgetMappingWindow = 22,
    kWidgetMappingScroll = 23,      // its horizontal bar is "HorScrollBar"
    kWidgetMappingList = 24,
    kWidgetInfoWindow = 25,         // shown by showInfoDlgCB
    kWidgetHeaderText = 26,
    kWidgetSimpleOnly3 = 29,
    kWidgetModelViewToggle = 30,
    kWidgetInsensitiveAtStart = 31,
    kWidgetAlphaOnly = 32,
    kWidgetSaveStatus = 44,
    kWidgetRegionOptions = 57,      // the Regions menu's pane: its toggles 3 (points) and 6 (lock)
    kWidgetDeleteRegion = 58,
    kWidgetRealSizeEntry = 59,      // the Mapping menu's "Real size..."
    kWidgetMeasureDialog = 60,      // the measure window
    kWidgetMeasureUnit = 61,
    kWidgetLockEntry = 62,
    kWidgetNewPolygonEntry = 63,
    kWidgetNewFloodEntry = 64,
    kWidgetBorderRegionEntry = 65,
    kWidgetTextureMapEntry = 67,
    kWidgetShowPointsToggle = 77,
    kWidgetMapRegionEntry = 79,
    kWidgetUnmapRegionEntry = 80,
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
    kWidgetMappingModeEntry = 104,
    kWidgetShadeEntry = 105,
    kWidgetTextureName = 106,       // the file name of the map's texture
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

// The ids of the texture mapping (the mapping window, its controls and the
// Mapping menu).
constexpr int kDrapeMappingWidgets[] = {
    kWidgetGroupButton, kWidgetMappingModeButton, kWidgetShadeButton, kWidgetColourControls,
    kWidgetTextureControls, kWidgetMappingWindow, kWidgetMappingScroll, kWidgetMappingList,
    kWidgetTextureMapEntry, kWidgetMapRegionEntry, kWidgetUnmapRegionEntry, kWidgetMappingModeEntry,
    kWidgetShadeEntry, kWidgetTextureName,
};

// The ids of the texture panel, the measure, the shade curve and the display
// colours.
constexpr int kDrapeTextureColourWidgets[] = {
    kWidgetTexturePanel, kWidgetShadeCurveHolder, kWidgetShadeCurve, kWidgetRealSizeEntry,
    kWidgetMeasureDialog, kWidgetMeasureUnit, kWidgetColourSelection, kWidgetCustomColour,
};
