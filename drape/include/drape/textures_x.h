// mantel's texture panel (widget 7) and real-size measure on the screen:
// its Wc callbacks and what the file loads, the region editor and the tests
// call (src/textures_x.cpp).
#pragma once

#include <X11/Intrinsic.h>

#include <string>

void initTexturePanel();
void exposeTextureCB(Widget, XtPointer, XtPointer);
void deleteTextureCB(Widget, XtPointer, XtPointer);
void setSizeCB(Widget, XtPointer, XtPointer);
void setSizeTypeCB(Widget, XtPointer, XtPointer);
// The measure mode's mouse on the image area.
void measureEH(Widget, XtPointer, XEvent *, Boolean *);
// What the region editor calls: a texture picked on the panel for the
// selected region, the pick forgotten, the measure reset and its line drawn.
bool texturePicked();
void clearTexturePick();
void resetMeasure();
void drawMeasureLine();

// After a texture load: the panel's size and cells again; the selected
// region mapped again; with a valid current texture, or when the load
// replaced a texture, the mapping list, the texture scales and the view too.
void textureLoaded(bool replaced = false);
// The panel's size for the list and all its cells again.
void refreshTexturePanel();
// The frame moved to the current texture (the old one drawn away first),
// after code other than the panel made another texture current.
void showCurrentTextureFrame();
// A press on the panel (button 1 or 2 at panel y).
void texturePanelPress(int button, int y);
// The image browser for textures (the quick second click).
void browseTextures(Widget w);
// The measure window's unit menu set to the record's unit.
void showMeasureUnit();
// A texture's thumbnail drawn as the image browser draws a cell (style: the
// browser's cell flags).
struct DrapeTextureIcon;
void drawTextureIconCell(Window window, const DrapeTextureIcon *icon, int x, int y, int width, int height, int style);
// The colour-matched companion a texture's calibration mark looks for: named
// after the current printer's profile file (the chosen printer type's
// profile, or the queue's name), "screen" when there is none.
struct DrapeTexture;
std::string textureCalibrationCompanionNow(const DrapeTexture *t);
