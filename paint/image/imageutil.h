// Stand-alone operations on PictolImage for the layer, the print dialog and
// the selection commands: row and column insertion, text and usage strips,
// line art, nearest colours, the indexed result of a smooth transform and
// the mask of a colour. The painter-based ones need a QGuiApplication.
#pragma once

#include "pictolimage.h"

class QFont;
class QPixmap;

namespace PictolImageUtil {

// Inserts (or removes) `count` rows at `position`, filled with `index`
// (indexed) or `rgb` (24-bit), or with the saved rows `data` when `restore`.
// Results higher than 65520 rows are refused.
void insertRemovePixelsVert(PictolImage &image, int count, int position, int index, QRgb rgb,
                            bool insert, bool restore, const uint8 *data);
void insertRemovePixelsHorz(PictolImage &image, int count, int position, int index, QRgb rgb,
                            bool insert, bool restore, const uint8 *data);

bool bitmapToImage(const QPixmap &bitmap, PictolImage &image, int x, int w, int h, unsigned value);
void textToImage(PictolImage &out, int w, int h, const QFont &font, const QString &text,
                 QRgb background, QRgb textColour, bool antialias);
void textToImageBlackOnWhite(PictolImage &out, int w, int h, const QFont &font,
                             const QString &text, bool antialias);
void colorUsageStrip(PictolImage &out, int w, int h, const QFont &font, const PictolImage &image);
bool twoMostUsedColors(const PictolImage &image, QRgb *most, QRgb *second);
void lineArtFromRgb(PictolImage &out, const PictolImage &rgb, QRgb background, QRgb line);
int nearestColorIndex(QRgb colour, const int *indices, int count, const QRgb *table);
// The pixels a turn uncovers are index 0, or *fill when it is given.
void indexedTransform(PictolImage &out, const PictolImage &source, const PictolImage &smooth,
                      double angle, int w, int h, bool lineArt, bool returnMask, QImage *mask,
                      const unsigned *fill = nullptr);
QImage colorSelectionMask(const PictolImage &image, int index, const uint8 *selection, QRect *rect);

}  // namespace PictolImageUtil

using PictolImageUtil::bitmapToImage;
using PictolImageUtil::colorSelectionMask;
using PictolImageUtil::colorUsageStrip;
using PictolImageUtil::indexedTransform;
using PictolImageUtil::lineArtFromRgb;
using PictolImageUtil::nearestColorIndex;
using PictolImageUtil::textToImage;
using PictolImageUtil::textToImageBlackOnWhite;
using PictolImageUtil::twoMostUsedColors;
