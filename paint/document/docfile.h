// Creating, opening and saving whole documents, adding pictures as layers,
// and the name rules of the save dialogs. These work on the document's
// stack through its public operations and announce every change with the
// document's own signals.
#pragma once

#include <QtCore/QString>
#include <QtGui/qrgb.h>

class PictolDoc;
class PictolImage;
class QPixmap;

// A new document of one main layer (depth 1, 8 or 24; the fill colour; for
// depth 8 the colour count).
void newDocument(PictolDoc &doc, int w, int h, int depth, QRgb fill, int colorCount);
// The document becomes the picture file at path; false (with a warning box)
// when it cannot be loaded: the old document then stays.
bool openDocument(PictolDoc &doc, const QString &path);
bool openDocumentFromPixmap(PictolDoc &doc, QPixmap *pixmap, const QString &name);
// As openDocument, with the picture read already (elsewhere, while the
// window showed its progress): the file recorded in the history as a read
// records it. False, with nothing said, when no layer is made.
bool openDocumentRead(PictolDoc &doc, const QString &path, const PictolImage &image);
// The document becomes a picture already read from path (no second read, no
// entry in the recent files); false when its layer cannot be made.
bool openDocumentFromImage(PictolDoc &doc, const PictolImage &image, const QString &path);

// New floating layers (kind 2); false when the document has no layer or
// already 20, or the picture cannot be had.
bool addLayerFromFile(PictolDoc &doc, const QString &path);
bool addLayerFromPixmap(PictolDoc &doc, QPixmap *pixmap, const QString &name);
bool addNewLayer(PictolDoc &doc, int w, int h, int depth, QRgb fill, int colorCount);

// Save and save-as of the document: *name receives the written path.
// `asked`: the user has already agreed to what a save without dialog writes
// (the window's question before leaving a changed picture names it), so
// the format, replace and depth questions are not asked again.
bool saveDocumentAs(PictolDoc &doc, bool saveAs, QString *name, bool asked = false);
// Writes the current layer alone to a file chosen by dialog.
void saveLayerAs(PictolDoc &doc);
// Writes the picture flattened to path, without dialog; the document keeps
// its layers.
bool saveDocumentTo(PictolDoc &doc, const QString &path);

// The dialogs' filter lists and the filter preselected by the saving-format
// setting (empty when none), for the document's dialog or a layer's.
QString saveFilterList(bool layer, bool trueColour);
QString preselectedSaveFilter(bool layer);
// The suffix of the chosen filter replaces the typed one.
void applyFilterSuffix(QString *path, const QString &filter);
// The name a save dialog's answer is written under: `applyFilterSuffix`
// with the chosen filter (a typed suffix of a format written gives way to
// it), then `fixSaveName`. `filter` stays the chosen one.
void resolveSaveName(QString *path, int imageType, QString *filter, bool layer);
// A path without an image suffix gets ".png"; an indexed picture (imageType
// 1) is never written as JPEG. True when the path changed.
bool fixSaveName(QString *path, int imageType);

// Why writing a picture to path failed, as a line for the user (the
// system's text of the cause: "Permission denied", "No space left on
// device", ...; a folder that takes no new file is named with its cause);
// empty when no cause can be found.
QString writeFailureReason(const QString &path);
// The bits per channel of a PNG file, 0 when the file is no PNG.
int pngBitDepth(const QString &path);
// Whether File > Save writes another file than the picture's own: one in a
// format pictol does not write (an opened .pcx, an imported page) gets
// ".png" added, an indexed picture from a JPEG file becomes .png.
bool saveNeedsNewFile(const QString &path, int imageType);

// The warning box of a failed open: the file's name and why it could not be
// read.
void warnOpenFailed(const QString &path);

// Why a picture file cannot be read, as a line for the user: it is missing,
// empty, not readable, not a picture, a kind of picture the loaders do not
// read, too large, or it ends early or is damaged. Called right after a load
// of the file failed: it tells what that load met.
QString readFailureReason(const QString &path);
