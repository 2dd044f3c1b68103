// mantel's texture panel (widget 7) and real-size measure on the screen:
// what the file loads, the region editor and the tests call besides the Wc
// callbacks declared in pending.h.
#pragma once

#include <X11/Intrinsic.h>

// After a texture load: the panel's size and cells again; the selected
// region mapped again; with a valid current texture, or when the load
// replaced a texture, the mapping list, the texture scales and the view too.
void textureLoaded(bool replaced = false);
// The panel's size for the list and all its cells again.
void refreshTexturePanel();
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
