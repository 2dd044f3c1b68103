// The brush library: the user's custom brushes, small pictures cut from a
// layer, each kept as a pair of PNG files (the picture, named "brush" and
// six characters, and its 1-bit mask, the same name with a leading dot) in
// the per-user folder "pictolBrushes_" + USER of the temporary folder. One
// brush is current; the brush tool stamps it, the fill tool uses it as a
// pattern, the one-shot transform tools turn it, and the renderer and draw
// engine read it for the stamp preview. One instance, made on first use and
// deleted by the main window; the folder is removed then when it holds no
// brush.
//
// The folder is private: made with mode 0700 and used only while it is a
// real folder of the user's own that nobody else may enter; brush files
// are written under a temporary name and renamed into place.
#pragma once

#include "pictolimage.h"

#include <QtCore/QObject>
#include <QtCore/QRect>
#include <QtCore/QString>
#include <QtGui/QImage>
#include <QtGui/qrgb.h>

#include <memory>

class IconList;
class Layer;

class PictolBrushList : public QObject {
    Q_OBJECT
public:
    static PictolBrushList *instance();
    // The single brush list when it has been made, else null (never makes it).
    static PictolBrushList *existingInstance();
    static void destroyInstance();
    ~PictolBrushList() override;

    // The folder can be used and holds at least one brush.
    bool brushAvailable() const;
    // Stores the layer's picture (through its mask) as a new brush.
    void addBrushFromLayer(Layer *layer);
    // Deletes the current brush's files.
    void removeCurrentBrush();
    // The current brush's picture and mask (cached by file path).
    PictolImage currentBrushImage();
    QImage currentBrushQImage();
    QString currentBrushPath() const;
    // Decides whether the brush's colours must be merged into a layer with
    // this palette before it is used there.
    void checkMergeNeeded(int count, const QRgb *table);
    // The brush panel's report of the current layer's colours.
    void checkLayerColors(int count, const QRgb *table);
    void mergeIntoLayer(Layer *layer);
    bool mergePending() const { return mergePending_; }
    bool customBrushOn() const { return customBrushOn_; }
    void setCustomBrushOn(bool on) { customBrushOn_ = on; }
    // Reloads the icon list from the folder (line height, include folders,
    // keep the current entry).
    void loadIcons(int lineHeight, bool includeFolders, bool keepCurrent);
    void startStamp();
    void stopStamp() { stampActive_ = false; }
    bool stampActive() const { return stampActive_; }
    QRect brushRect() const { return brushRect_; }
    void setBrushRect(const QRect &r) { brushRect_ = r; }
    int brushWidth() const { return brushImage_.isNull() ? 0 : brushImage_.width(); }
    int brushHeight() const { return brushImage_.isNull() ? 0 : brushImage_.height(); }
    // The current brush mirrored, turned by 90 degrees or moved by half its
    // size, in its files.
    void flipBrushHorizontal();
    void flipBrushVertical();
    void rotateBrush90();
    void offsetBrushHalf();
    int offsetX() const { return offsetX_; }
    int offsetY() const { return offsetY_; }
    bool absoluteOffset() const { return absoluteOffset_; }
    void setOffsetX(int x) { offsetX_ = x; }
    void setOffsetY(int y) { offsetY_ = y; }
    void setAbsoluteOffset(bool on) { absoluteOffset_ = on; }
    IconList *iconList() const { return iconList_.get(); }
    // Brush palette index to layer palette index after mergeIntoLayer.
    const int *indexMap() const { return indexMap_; }
    // The folder (ending in a separator) and whether it may be used.
    const QString &directory() const { return directory_; }
    bool directoryOk() const { return directoryOk_; }

    // The mask file of a brush file.
    static QString maskPathOf(const QString &brushPath);

signals:
    void listIsChanged();
    void hasBrushes(bool on);

private:
    PictolBrushList();
    // Writes an image file through a temporary name and renames it into
    // place; false (and nothing left behind) on failure.
    bool saveImageFile(PictolImage &image, const QString &path);
    bool saveMaskFile(const QImage &mask, const QString &path);
    enum class Transform { FlipH, FlipV, Rotate, Offset };
    void transformBrush(Transform t);

    PictolImage brushImage_;
    QImage brushMask_;
    QString maskPath_;
    QRect brushRect_;
    bool mergePending_ = true;
    bool customBrushOn_ = false;
    std::unique_ptr<IconList> iconList_;
    int indexMap_[256];
    QString directory_;
    bool directoryOk_ = false;
    bool stampActive_ = false;
    int offsetX_ = 0, offsetY_ = 0;
    bool absoluteOffset_ = false;
};
