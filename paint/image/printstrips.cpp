/*
 * Paints the title line and the used-colour strip as RGB images. For the strip, the image's usage
 * counts become column ranges; each range at least one column wide gets a labelled block, which is
 * copied onto a white background. If the strip itself cannot be allocated, the result is a null
 * image.
 */
#include "printstrips.h"

#include "imageutil.h"

#include <QtGui/QFont>

#include <algorithm>

PictolImage textImage(int width, int height, const QFont &font, const QString &text, bool antialiased)
{
    PictolImage out;
    textToImageBlackOnWhite(out, width, height, font, text, antialiased);
    return out;
}

std::vector<UsedColorBand> usedColorBands(const PictolImage &image, int width)
{
    std::vector<UsedColorBand> bands;
    if (image.isNull() || image.type() != kIndexed || width < 1) return bands;
    const std::int64_t pixels = std::int64_t(image.width()) * image.height();
    if (pixels < 1) return bands;
    PictolImage counted = image;  // the usage tables live in the shared record
    int *order = nullptr;
    std::int64_t *counts = nullptr;
    counted.usageTables(&order, &counts);
    if (!order || !counts) return bands;
    // With 10 columns and counts of 2 and 1, the first band ends at 2 * 10 / 3 = 6 and the second
    // runs from 6 to 10.
    std::int64_t sum = 0;
    for (int k = 0; k < 256 && counts[k] > 0; ++k) {
        UsedColorBand b;
        b.index = order[k];
        b.count = counts[k];
        // The band ends where the running share ends, so that rounding never
        // adds up to more or less than the strip.
        b.x = int(sum * width / pixels);
        sum += counts[k];
        b.width = int(sum * width / pixels) - b.x;
        bands.push_back(b);
    }
    return bands;
}

PictolImage usedColorsImage(const PictolImage &image, const QFont &font, int width, int height)
{
    PictolImage out;
    if (width < 1 || height < 1) return out;
    out.create(width, height, 24);
    if (out.isNull()) return out;
    out.fillRect(0, 0, width, height, qRgb(255, 255, 255));
    const std::int64_t pixels = std::int64_t(image.width()) * image.height();
    for (const UsedColorBand &b : usedColorBands(image, width)) {
        // A share too small for one column is dropped; the next band starts at the same column, so
        // no gap appears.
        if (b.width < 1) continue;
        const QRgb c = image.color(b.index);
        const QString share = QString::number(double(b.count) * 100.0 / double(pixels), 'f', 2) + QLatin1Char('%');
        // The channel sum runs from 0 to 765: grey 127 gives 381 and takes black ink, pure red
        // gives 255 and takes white.
        const QRgb ink = qRed(c) + qGreen(c) + qBlue(c) >= 381 ? qRgb(0, 0, 0) : qRgb(255, 255, 255);
        PictolImage block;
        textToImage(block, b.width, height, font, share, c, ink, false);
        if (block.isNull()) {
            out.fillRect(b.x, 0, b.width, height, c);
            continue;
        }
        copyRect(out, b.x, 0, block, 0, 0, b.width, height);
    }
    return out;
}
