// The text tool: the text typed in the font panel becomes a floating layer
// of the document, the letters rendered without anti-aliasing into a 1-bit
// mask and painted by the draw engine in the foreground colour on the
// background colour. The floating text is dragged with the left button and
// merged into the main layer with the right one.
#pragma once

#include "toolbase.h"

#include <QtCore/QList>
#include <QtCore/QRect>
#include <QtCore/QSize>
#include <QtCore/QStringList>
#include <QtGui/QImage>

class DrawHelper;
class PenBrushUtil;
class PictolDoc;
class PictolView;
class QFont;
class TextFontSelect;

// The text as the tool renders it: lines of the given sizes drawn with the
// font and alignment into a 1-bit bitmap of the text rectangle, cropped to
// the ink (box: the ink's place in that bitmap). Null when nothing is set.
QImage renderTextMask(const QStringList &lines, const QFont &font, const QRect &textRect,
                      const QList<QSize> &lineSizes, int alignment, QRect *box = nullptr);

class WriteTool : public ToolBase {
    Q_OBJECT
public:
    WriteTool(QWidget *mainWindow, int kind, DrawHelper *h, PictolDoc *d, PictolView *view, PenBrushUtil *panel,
              PropObject *p);

    void activate() override;
    void deactivate() override;
    void setShown(bool shown) override;
    void mousePress(QMouseEvent *e, QPainter *layerPainter) override;
    void mouseRelease(QMouseEvent *e, QPainter *layerPainter) override;
    void mouseMove(QMouseEvent *e, QPainter *layerPainter) override;
    void mouseDoubleClick(QMouseEvent *e, QPainter *layerPainter) override;

    TextFontSelect *fontPanel() const { return fontDlg; }
    // Replaces the font panel (tests give the tool a panel of their own);
    // the tool takes it over and deletes the one it had.
    void setFontPanel(TextFontSelect *panel);
    bool textPlaced() const { return textLayerPlaced; }

public slots:
    void insertSlot();
    void closeIt();

signals:
    void setCursor(QCursor &cursor);

private:
    void connectPanel();

    bool textLayerPlaced = false;
    int lastX = 0, lastY = 0;
    TextFontSelect *fontDlg = nullptr;
    PictolDoc *document;
    PictolView *view;
    bool leftDown = false, rightDown = false;
    bool overLayer = false;
    QCursor moveCursor;
    PenBrushUtil *penBrushUtil;
    DrawHelper *drawHelper;
};
