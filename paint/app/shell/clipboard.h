// The clipboard directory through which one user's running instances of
// pictol exchange layers: "image" and "mask" in a per-user directory of the
// temporary folder. Copying also puts the layer on the system clipboard.
#pragma once

#include <QtCore/QRect>
#include <QtCore/QString>

class PictolImage;
class QImage;

// What copying needs of a layer.
class ClipboardLayer {
public:
    virtual ~ClipboardLayer() = default;
    virtual const PictolImage &image() const = 0;
    virtual bool hasMask() const = 0;
    virtual const QImage *maskImage() const = 0;  // 1 bit per pixel
    virtual bool maskIsFull() const = 0;
    virtual bool maskInverted() const = 0;
};

// What pasting needs of the document.
class ClipboardDocument {
public:
    virtual ~ClipboardDocument() = default;
    virtual int layerCount() const = 0;  // the main layer included
    virtual QRect currentLayerRect() const = 0;
    virtual void putUndo(int layerChangeType) = 0;
    virtual void mergeCurrentLayer(int flag) = 0;
    virtual void addLayer(const PictolImage &image, QImage *mask, int x, int y) = 0;
    virtual const PictolImage *currentLayerImage() const = 0;
    virtual void convertCurrentLayer(int target, int dither) = 0;
    virtual void refreshCurrentLayer() = 0;
};

// Makes (or takes) the user's directory, mode 0700; when it is not the
// user's own private directory it is unusable (a line on standard error) and
// every other function does nothing.
void initClipboardDirectory();
bool clipboardDirectoryUsable();
QString clipboardDirectory();  // with a trailing "/"

void copyLayerToClipboard(const ClipboardLayer *layer);
// Stores an image of another program; false when nothing was stored.
bool storeClipboardImage(const QImage &image);
void pasteLayerFromClipboardDir(ClipboardDocument *doc, int x, int y);
// Removes "image" and "mask"; the directory goes with the last instance.
void removeClipboardDirectory();

// The QImage copyLayerToClipboard puts on the system clipboard (null for an
// image type it does not know).
QImage clipboardImageOfLayer(const ClipboardLayer &layer);
