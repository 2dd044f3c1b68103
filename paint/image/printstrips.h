// The two strips a printed page can carry besides the picture: a line of
// text (the title) and the colours a palette picture uses, side by side.
// Both paint with QPainter and need a QGuiApplication.
#pragma once

#include "pictolimage.h"

#include <QtCore/QString>

#include <vector>

class QFont;

// A width x height RGB image with `text` in black on white, left aligned and
// centred in height. Antialiased, the text is drawn four times larger into a
// bitmap and reduced by averaging 4 x 4 blocks.
PictolImage textImage(int width, int height, const QFont &font, const QString &text, bool antialiased);

// One band of the used-colour strip: colour-table entry, pixel count and
// the band's first column and width.
struct UsedColorBand {
    int index = 0;
    std::int64_t count = 0;
    int x = 0;
    int width = 0;
};

// The bands of a width-column strip for an indexed image: every entry that
// at least one pixel uses, most used first, each as wide as its share of the
// pixels (rounded so that the bands fill the width exactly). Empty for an
// image that is not indexed or has no pixels.
std::vector<UsedColorBand> usedColorBands(const PictolImage &image, int width);

// A width x height RGB image of the bands above, each in its colour and
// labelled with its share in per cent ("12.50%") in black on light colours
// and white on dark ones.
PictolImage usedColorsImage(const PictolImage &image, const QFont &font, int width, int height);
