// Merging floating layers into the main layer, flattening, and the two
// exchanges of the main layer (a floating layer becomes the document; a
// given layer goes back underneath).
#include "pictoldoc.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

// The colour of a blended pair on an indexed palette: average, sum modulo
// 256 (two indexed images mix their channels without a cap) or difference.
QRgb mixedColour(QRgb c1, QRgb c2, int mode)
{
    auto mix = [mode](int a, int b) {
        switch (mode) {
        case PictolDoc::kMergeAverage: return (a + b) / 2;
        case PictolDoc::kMergeAdd: return (a + b) & 255;
        default: return std::abs(a - b);
        }
    };
    return qRgb(mix(qRed(c1), qRed(c2)), mix(qGreen(c1), qGreen(c2)), mix(qBlue(c1), qBlue(c2)));
}

bool isIndexed(const PictolImage *img) { return img && !img->isNull() && img->type() == kIndexed; }

// The colours that a per-index flag table names in img's palette.
std::vector<QRgb> flaggedColours(const PictolImage &img, const uint8 *flags)
{
    std::vector<QRgb> out;
    if (!flags || !isIndexed(&img)) return out;
    for (int i = 0; i < img.colorTableCount(); ++i)
        if (flags[i]) out.push_back(img.color(i));
    return out;
}

// Whether img's palette is still `table`, entry by entry.
bool hasTable(const PictolImage &img, const std::vector<QRgb> &table)
{
    return isIndexed(&img) && img.colorTableCount() == int(table.size()) &&
           std::equal(table.begin(), table.end(), img.colorTable());
}

// Flags the entries of img's palette that have one of `colours`.
void flagColours(uint8 flags[256], const PictolImage &img, const std::vector<QRgb> &colours)
{
    for (int i = 0; i < 256; ++i)
        flags[i] = i < img.colorTableCount() &&
                   std::find(colours.begin(), colours.end(), img.color(i)) != colours.end();
}

// backup = a deep copy of image. A backup of the image's shape is written
// over in place (as the merge kernels write it), which spares a new store of
// the main layer's size.
void recommitBackup(Layer *l)
{
    PictolImage &image = l->image();
    PictolImage &backup = l->backup();
    const bool sameShape = !image.isNull() && !backup.isNull() && !backup.sharesWith(image) &&
                           backup.type() == image.type() && backup.width() == image.width() &&
                           backup.height() == image.height() && backup.bytesPerLine() == image.bytesPerLine();
    if (!sameShape || l->previewPending()) {
        l->commitBackup();
        return;
    }
    std::memcpy(backup.bits(), image.bits(), std::size_t(image.numBytes()));
    image.copyInfoTo(&backup);
}

// One placement of (part of) the source into the target's images.
struct MergeKernel {
    PictolImage *source;
    PictolImage *sourceBackup;
    bool keepIndices;
    bool useMask;
    QImage *mask;
    const uint8 *skip;
    const std::vector<QRgb> *protectedColours;  // the target's, by colour
    const std::vector<QRgb> *tableBefore;       // the target's palette before the merge
    const uint8 *protectBefore;                 // the target's flags, by index of that palette
    int factor;
    int mode;

    void write(PictolImage &dst, int dx, int dy, const PictolImage &src, int sx, int sy, int w, int h,
               const QImage *m) const
    {
        // By index of dst's palette as it is now: a copy through RGB
        // renumbers it. A palette still as it was keeps the flags as set,
        // entry by entry (a duplicate of a protected colour stays open).
        uint8 flags[256];
        const uint8 *protect = nullptr;
        if (hasTable(dst, *tableBefore)) {
            protect = protectBefore;
        } else if (!protectedColours->empty() && isIndexed(&dst)) {
            flagColours(flags, dst, *protectedColours);
            protect = flags;
        }
        if (mode == PictolDoc::kMergePaste)
            copyRect(dst, dx, dy, src, sx, sy, w, h, keepIndices, useMask, m, protect, skip);
        else
            blendRect(dst, dx, dy, src, sx, sy, w, h, useMask, m, protect, skip, factor, mode);
    }

    // The source rectangle (sx, sy, w, h) into image and backup at (dx, dy);
    // mirrored as a mirrored tile shows it, so that every pixel lands where
    // the tile shows it.
    void place(Layer *target, int dx, int dy, int sx, int sy, int w, int h, bool mirrorX,
               bool mirrorY) const
    {
        if (!mirrorX && !mirrorY) {
            if (source) write(target->image(), dx, dy, *source, sx, sy, w, h, mask);
            if (sourceBackup) write(target->backup(), dx, dy, *sourceBackup, sx, sy, w, h, mask);
            return;
        }
        QImage pieceMask;
        if (useMask && mask && !mask->isNull())
            pieceMask = mask->copy(sx, sy, w, h).mirrored(mirrorX, mirrorY);
        const QImage *m = pieceMask.isNull() ? nullptr : &pieceMask;
        auto flipped = [&](const PictolImage &img) {
            PictolImage piece = img.copy(sx, sy, w, h);
            img.copyInfoTo(&piece);
            if (mirrorX) piece.flipHorizontal();
            if (mirrorY) piece.flipVertical();
            return piece;
        };
        if (source) write(target->image(), dx, dy, flipped(*source), 0, 0, w, h, m);
        if (sourceBackup)
            write(target->backup(), dx, dy, flipped(*sourceBackup), 0, 0, w, h, m);
    }
};

}  // namespace

void PictolDoc::mergeLayer(Layer *target, QRect rect, PictolImage *source, PictolImage *sourceBackup,
                           bool keepIndices, bool useMask, QImage *mask, const uint8 *skip, int mode)
{
    if (!target) return;
    PictolImage &image = target->image();
    PictolImage &backup = target->backup();
    int factor = 1;
    bool mixed = false;
    // Compacting renumbers the palettes; the protected and transparent
    // colours are followed by colour so that they keep naming the same ones.
    const std::vector<QRgb> protectedSet = flaggedColours(image, target->protectedColors());
    std::vector<QRgb> tableBefore;
    if (isIndexed(&image)) tableBefore.assign(image.colorTable(), image.colorTable() + image.colorTableCount());
    uint8 protectBefore[256];
    std::memcpy(protectBefore, target->protectedColors(), sizeof protectBefore);
    uint8 skipFlags[256];
    if (mode != kMergePaste) {
        const PictolImage *skipImage = source ? source : sourceBackup;
        const std::vector<QRgb> skipSet = skip && skipImage ? flaggedColours(*skipImage, skip) : std::vector<QRgb>();
        // Colour counts become the numbers of colours used. The backups
        // share the palettes' layout, so they are compacted alike.
        if (isIndexed(&image)) {
            image.compactColorTable();
            if (isIndexed(&backup)) backup.compactColorTable();
        }
        if (isIndexed(source)) source->compactColorTable();
        if (isIndexed(sourceBackup)) sourceBackup->compactColorTable();
        if (skip && isIndexed(skipImage)) {
            flagColours(skipFlags, *skipImage, skipSet);
            skip = skipFlags;
        }
        const PictolImage *colours = source ? source : sourceBackup;
        if (isIndexed(&image) && isIndexed(colours)) {
            const int tc = image.colorTableCount(), sc = colours->colorTableCount();
            if (tc > 0 && sc > 0 && (tc + 1) * sc <= 255) {
                // Entry tc + s x tc + t holds the blend of target colour t
                // and source colour s, the index blendRect writes.
                image.setColorCount(tc + sc * tc);
                if (isIndexed(&backup)) backup.setColorCount(tc + sc * tc);
                for (int i = 0; i < sc * tc; ++i) {
                    const QRgb c = mixedColour(image.color(i % tc), colours->color(i / tc), mode);
                    image.setColor(tc + i, c);
                    if (isIndexed(&backup)) backup.setColor(tc + i, c);
                }
                factor = tc;
                mixed = true;
            }
        }
    }
    const MergeKernel k{source,        sourceBackup, keepIndices,   useMask, mask, skip,
                        &protectedSet, &tableBefore, protectBefore, factor,  mode};

    if (!target->isTiled()) {
        k.place(target, rect.left(), rect.top(), 0, 0, rect.width(), rect.height(), false, false);
        if (mode != kMergePaste && isIndexed(&image)) {
            image.compactColorTable();
            image.mergeDuplicateColors();
        }
        if (isIndexed(&image) && !hasTable(image, tableBefore))
            flagColours(target->protectedColors(), image, protectedSet);
        return;
    }

    // Folded into the repeat unit tile by tile; a later tile wins.
    const int W = image.width(), H = image.height();
    for (int t = 0; t < target->tileCount(); ++t) {
        const Tile &tile = *target->tile(t);
        const QRect in = rect.intersected(tile.rect);
        if (!in.isEmpty()) {
            int dx = in.left() - tile.rect.left(), dy = in.top() - tile.rect.top();
            if (tile.mirrorX) dx = W - dx - in.width();
            if (tile.mirrorY) dy = H - dy - in.height();
            k.place(target, dx, dy, in.left() - rect.left(), in.top() - rect.top(), in.width(),
                    in.height(), tile.mirrorX, tile.mirrorY);
        }
        const QRect wrap = tile.wrapRect.isValid() ? rect.intersected(tile.wrapRect) : QRect();
        if (!wrap.isEmpty()) {
            const QPoint base = tile.brick ? QPoint(W - tile.wrapRect.width(), 0)
                                           : QPoint(0, H - tile.wrapRect.height());
            int dx = wrap.left() - tile.wrapRect.left() + base.x();
            int dy = wrap.top() - tile.wrapRect.top() + base.y();
            if (tile.mirrorX) dx = W - dx - wrap.width();
            if (tile.mirrorY) dy = H - dy - wrap.height();
            k.place(target, dx, dy, wrap.left() - rect.left(), wrap.top() - rect.top(), wrap.width(),
                    wrap.height(), tile.mirrorX, tile.mirrorY);
        }
    }
    if (mixed) {
        image.compactColorTable();
        image.mergeDuplicateColors();
    }
    if (isIndexed(&image) && !hasTable(image, tableBefore))
        flagColours(target->protectedColors(), image, protectedSet);
}

void PictolDoc::mergeLayerAt(int i, int mode)
{
    Layer *l = layer(i);
    if (!l || i == 0) return;
    const QRect rect = l->rect();
    if (layerMeetsRect(i, rect))
        mergeLayer(mainLayer_, rect, &l->image(), &l->backup(), false,
                   l->hasMask(), const_cast<QImage *>(&l->mask()), l->transparentColors(), mode);
    deleteLayer(i);
    if (Layer *now = currentLayer()) recommitBackup(now);
}

void PictolDoc::mergeCurrentLayer(int mode)
{
    if (current_ == 0 || !currentLayer()) return;
    mergeLayerAt(current_, mode);
}

void PictolDoc::flatten()
{
    if (!mainLayer_) return;
    const int n = layerCount_;
    for (int i = 1; i < n; ++i) {
        Layer *l = layers_[i];
        mergeLayer(mainLayer_, l->rect(), &l->image(), &l->backup(), false,
                   l->hasMask(), const_cast<QImage *>(&l->mask()), l->transparentColors(), kMergePaste);
        emit removeLayer(i);
        delete l;
        layers_[i] = nullptr;
    }
    layerCount_ = std::min(layerCount_, 1);
    current_ = 0;
    emit layerChanged(mainLayer_);
}

PictolImage PictolDoc::flattenedImage()
{
    if (!mainLayer_) return PictolImage();
    if (layerCount_ <= 1) return mainLayer_->image();
    // The floating layers are pasted as flatten() pastes them, into a copy
    // that stands in for the main layer's image for that time; only the
    // image is written (no backup), and the protected flags that a paste
    // may renumber are put back.
    PictolImage own = mainLayer_->image();
    PictolImage flat = own.copy();
    if (flat.isNull()) return flat;
    uint8 protectedBefore[256];
    std::memcpy(protectedBefore, mainLayer_->protectedColors(), sizeof protectedBefore);
    mainLayer_->image() = flat;
    for (int i = 1; i < layerCount_; ++i) {
        Layer *l = layers_[i];
        if (!l) continue;
        mergeLayer(mainLayer_, l->rect(), &l->image(), nullptr, false, l->hasMask(),
                   const_cast<QImage *>(&l->mask()), l->transparentColors(), kMergePaste);
    }
    flat = mainLayer_->image();
    mainLayer_->image() = own;
    std::memcpy(mainLayer_->protectedColors(), protectedBefore, sizeof protectedBefore);
    return flat;
}

void PictolDoc::currentLayerToDocument()
{
    Layer *l = currentLayer();
    // Only a floating layer becomes the document: with the main layer
    // current there is nothing to crop to.
    if (!l || current_ == 0 || l->kind() == Layer::kMain) return;
    const QString name = mainLayer_ ? mainLayer_->filePath() : QString();
    // Mend: the picture's image keeps the old picture's file name too, not
    // only its filePath. The caption and Revert read the image's file name:
    // with the layer's own (the file the layer was loaded from), the caption
    // named that file while Save overwrote the picture's, and Revert opened
    // the layer's file in place of the saved picture. Its repeat
    // multipliers stay the layer's own.
    if (mainLayer_) {
        const PictolImage &was = mainLayer_->image();
        for (PictolImage *img : {&l->image(), &l->backup()}) img->setFileName(was.fileName());
    }
    delete layers_[0];
    const int from = current_;
    layers_[0] = l;
    mainLayer_ = l;
    l->moveTo(0, 0);
    l->setKind(Layer::kMain);
    l->setHasMask(false);
    l->clearColourTables();
    layers_[from] = nullptr;
    for (int j = from; j < layerCount_ - 1; ++j) layers_[j] = layers_[j + 1];
    layers_[layerCount_ - 1] = nullptr;
    --layerCount_;
    current_ = 0;
    l->setFilePath(name);
    emit layerChanged(l);
    emit mainLayerChanged();
    emit newLayerSig(l);
}

void PictolDoc::insertMainLayer(Layer *l)
{
    if (!l || l->kind() != Layer::kMain || layerCount_ >= kMaxLayers) return;
    for (int j = layerCount_ - 1; j >= 0; --j) layers_[j + 1] = layers_[j];
    ++layerCount_;
    layers_[0] = l;
    mainLayer_ = l;
    current_ = 1;
    l->setHasMask(false);
    if (layers_[1]) layers_[1]->setKind(Layer::kRegion);
    emit mainLayerChanged();
    emit layerChanged(layers_[1]);
    emit newLayerSig(layers_[1]);
}
