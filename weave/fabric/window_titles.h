// The title texts of the weaving program's windows, built from the program
// state (no X here).
#pragma once

#include <string>

// What the titles show that lives outside the fabric readers; the program
// fills these as its parts are built.
struct WindowTitleState {
    std::string programTitle = "Quillmark";
    std::string fabricPath;        // the current fabric file
    std::string paletteName;       // the loaded palette's own name
    std::string palettePath;
    std::string colourSystemName;  // empty: none chosen or not shown
    std::string loomLayoutPath;
    std::string htmlOptionsPath;
    std::string designImagePath;
    double jacquardZoom = 1.0;
    int viewZoom = 1000;           // fabric view zoom x 1000 (when zoomThousandths is null)
    int (*zoomThousandths)() = nullptr;  // the fabric view's zoom x 1000, as it is now
    std::string viewFileName;      // the current view's output file
    int warpRepeat = 0, weftRepeat = 0;  // used when repeatSize is null
    int (*repeatSize)(int side) = nullptr;  // the simulation's side repeats
    int pathInTitle = 0;           // "FILENAME_PATH_IN_WINDOW_TITLE="
    int hideExtension = 0;
    int showPrice = 0;             // "SHOW_PRICE="
    double pricePerMetre = 0;
    double (*currentPricePerMetre)() = nullptr;  // the fabric measures' price, computed now
    std::string currency;
    int metricLength = 1;          // the repeat size in mm (else inches)
    int metricPriceLength = 1;     // the price per metre (else per yard)
    int xmlFilesHandled = 0;
};
extern WindowTitleState windowTitleState;

// The title of the window of `mode`; empty for modes without a title.
std::string windowTitleText(const char *name, int mode);
// The second title of mode 0: thread counts of the colour patterns and the
// size of one pattern repeat ("%s; %dx%d %s; %sx%s %s").
std::string secondMainTitleText();
// The sink gets the second title of mode 0 under this mode.
constexpr int kSecondMainTitle = 100;
// Makes updateWindowTitle build titles with windowTitleText (and the second
// main title) and take the repeats from the simulation; each title then
// reads the settings it shows as they are at that moment.
void installWindowTitles();
// Takes the title settings (path in the title, hidden extensions, the price
// with its currency and the units) from the program's settings.
void readWindowTitleSettings();
