// mantel's label overlay on the X side: the labels burnt into the drape, the
// label panel's callbacks and its set-up.
#pragma once

#include <X11/Intrinsic.h>

// Burns the labels into the drape (the show image) when their texts,
// places, size, colours or the image changed since the last time: the drape
// is first put back under the boxes of the last time. True when the drape
// changed. refreshRendering calls it before it prepares the view.
bool drawLabels();
// The six label fields (widgets 115..120) and fields 11..23 into the
// engine, then the rendering refreshed; a Return in a label field runs it.
void refreshDataCB(Widget, XtPointer, XtPointer);
// Once at start: the header text field (26) passes its text on to the
// engine's title string; the label panel opens with label 1's field focused.
void initLabelPanel();
// The one-bit picture of a line of text in the label font at a pixel size:
// its width, its height (ascent plus descent), the baseline and the bits
// (least significant first, (width + 7) / 8 bytes a row). The page header
// draws with it too. False without a display or font.
struct LabelLine {
    int width = 0, height = 0, ascent = 0;
    unsigned char *bits = nullptr;  // malloc'd
};
bool renderLabelLine(const char *text, int pixelSize, int maxWidth, LabelLine *out);
// The width of the text at a pixel size in the label font (0 without one).
int labelTextWidth(const char *text, int pixelSize);
