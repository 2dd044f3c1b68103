// Fabric reset and the derived property values (logic on records; showing
// them in widgets is the window's thin step).
#pragma once

// Resets the fabric state; full 0 leaves out the steps of a full reset only.
// With "OPEN_FABRIC_DEFAULT_VIEW=" on a full reset shows the fabric view at
// "DEFAULT_FABRIC_ZOOM=" in "DEFAULT_FABRIC_VIEW=" (showDefaultFabricView).
void resetFabric(int full);
// Sets the fabric view's zoom level (none for level 0) and view kind (set by
// the view; null: no view).
extern void (*showDefaultFabricView)(int zoomLevel, int viewKind);
// The view zoom (x 1000) of a default zoom level: n >= 1 gives n x 1000,
// n < 0 gives 1000 / -n; 0 gives `current` unchanged.
int zoomOfLevel(int level, int current);
// The zoom radio choice of a zoom level (level + 19 from 1, level + 21 below
// 0), or -1 for level 0.
int zoomChoiceOfLevel(int level);
// Dents: width in the reed x reed number + 0.5, truncated, 50..65533.
int computeDents(double widthInReed, double reedNumber);
// The fabric length of a warp length: length x (1 - p/100) / factor, or with
// `invert` length / (1 + p/100) / factor.
double derivedLength(double length, double percent, int invert, double factor);
// Derives the dependent values of the properties (the dents ...).
void deriveFabricProperties();
// Empties the descriptive data (texts, finishing and type bits, fabric cut,
// in-stock, one fabric) and shows it.
void clearFabricData();
// Puts the record's values into the property widgets (set by the window;
// null: no window yet). Widgets that do not exist are skipped there.
extern void (*showFabricPropertyWidgets)(const struct FabricProperties &properties);
extern void (*showFabricDataWidgets)(const struct FabricProperties &properties);
// The consumption window's fields show the fabric's values again (set once
// the window has shown them: a redisplay reads them back into the fabric).
extern void (*showConsumptionWindowFields)();
// The two overprint controls (the image slot's zoom and intensity fields)
// follow fabricProperties.overprintControlsSensitive (set by the window;
// null: no window).
extern void (*showOverprintControls)();
// The overprint zoom and intensity fields and the wrinkle switch show the
// fabric's values (set by the window side).
extern void (*showOverprintValues)();
// The warp sections window shows the fabric's sections: its include-selvedges
// toggle, the chosen warper and its rows and page (set by the window; null:
// no window).
extern void (*showWarpSectionsOfFabric)();
