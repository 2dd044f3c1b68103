// The X side of the command dispatcher: the Wc callback, the commands that
// touch widgets and the hooks that tests replace.
#pragma once
#include <X11/Intrinsic.h>

#include <cstdint>
#include <vector>

#include "shell/dispatcher.h"

void oddCB(Widget w, XtPointer client, XtPointer call);
void runCommand(Widget w, XtPointer client, XtPointer call);
// Runs command `number` as code does: main window, null call data.
void runCommandNumber(int number);

// Shows every toggle of kOptionToggles and the option menus of the value
// commands from their settings (until the weave editor's set-up does it).
void showOptionToggles();

// The pick marks of the variable weft density (command 44).
extern std::vector<uint8_t> weftDensityPickMarkBits;

// The single image of the one-image panel and the two view settings read
// with it (command 93).
struct SingleImageRecord {
    void *image;
    int numbers[2];
};
extern SingleImageRecord singleImage;
extern int singleImageViewSettings[2];

// The online processor count the benchmark starts from (tests inject it).
extern long (*commandOnlineProcessors)();
// The best process count found by command 211 and its speed-up.
extern double lastProcessSpeedUp;

// One cell of an image panel at x, y of `panel`: the overlay image's icon
// (an overprint image or the wrinkle map) in 120 x 120 pixels, its file name
// below.
void drawPanelImageCell(Widget panel, const void *image, int x, int y);
