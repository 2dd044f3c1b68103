/*
 * Turns the text typed in the font panel into a floating layer and lets the mouse move it or merge
 * it. The panel's insert signal reaches insertSlot, which has renderTextMask draw the letters,
 * builds a background-filled layer from the result and adds it to the document. The mouse handlers
 * then work on the document's current layer, and the pressed point they store is also where a
 * later insert may place its text. textLayerPlaced links one insert to the next: while it is set
 * and a selection floats, new text replaces the old instead of joining it.
 */
#include "writetool.h"

#include "canvasview.h"
#include "drawhelper.h"
#include "iconpath.h"
#include "layer.h"
#include "penbrushutil.h"
#include "pictoldoc.h"
#include "pictolimage.h"
#include "textfontselect.h"
#include "toolpanels.h"
#include "windowservices.h"

#include <QtGui/QBitmap>
#include <QtGui/QFontMetrics>
#include <QtGui/QMouseEvent>
#include <QtGui/QPainter>
#include <QtWidgets/QApplication>

#include <algorithm>

namespace {

// The runs of non-space characters of a line.
QStringList wordsOf(const QString &line)
{
    QStringList words;
    QString word;
    for (QChar c : line) {
        if (c.isSpace()) {
            if (!word.isEmpty()) words << word;
            word.clear();
        } else {
            word += c;
        }
    }
    // The last word has no space after it to close it, so it is added here. A blank line gives an
    // empty list.
    if (!word.isEmpty()) words << word;
    return words;
}

}  // namespace

// Draws each line into a bitmap of the whole text rectangle and crops at the end, so alignment is
// worked out against the widest line and not against the ink.
QImage renderTextMask(const QStringList &lines, const QFont &font, const QRect &textRect,
                      const QList<QSize> &lineSizes, int alignment, QRect *box)
{
    if (box) *box = QRect();
    if (lines.isEmpty() || !textRect.isValid()) return QImage();
    QFont plain(font);
    plain.setStyleStrategy(QFont::NoAntialias);
    QBitmap bits(textRect.width(), textRect.height());
    QPainter p(&bits);
    p.setPen(QPen(Qt::color0, 1.0, Qt::SolidLine, Qt::SquareCap, Qt::BevelJoin));
    p.setBrush(QBrush(Qt::color0, Qt::SolidPattern));
    // A new QBitmap has undefined contents, so it is cleared before any letter is drawn.
    p.fillRect(bits.rect(), Qt::color0);
    p.setPen(QPen(Qt::color1, 1.0, Qt::SolidLine, Qt::SquareCap, Qt::BevelJoin));
    p.setBrush(QBrush(Qt::color1, Qt::SolidPattern));
    p.setFont(plain);
    const QFontMetrics fm = p.fontMetrics();
    int widest = 0;
    for (const QSize &s : lineSizes) widest = std::max(widest, s.width());
    // each line moves the baseline down by its height less the descent: the
    // panel's line boxes carry one descent more than the font's height, so
    // the lines follow each other at the font's height
    int y = 0;
    // Stops at the shorter list, so a line without a size is not drawn.
    for (int i = 0; i < lines.size() && i < lineSizes.size(); ++i) {
        // With a descent of 3 and a line box of 18, the baselines fall at 15, 30 and so on, which
        // leaves 3 rows below the first one for its descenders.
        y += lineSizes[i].height() - fm.descent();
        const int spare = widest - lineSizes[i].width();
        if (alignment == TextFontSelect::kAlignFill) {
            const QStringList words = wordsOf(lines[i]);
            int inked = 0;
            for (const QString &w : words) inked += fm.horizontalAdvance(w);
            // Words of 20, 30 and 20 in a width of 100 leave a gap of 30 over 2 gaps, so they
            // start at 0, 35 and 80 and the last ends at 100. Multiplying before dividing spreads
            // the rounding over the gaps. A single word has no gaps and stays at the left.
            const int gap = widest - inked, gaps = int(words.size()) - 1;
            int before = 0;
            for (int k = 0; k < words.size(); ++k) {
                p.drawText((gaps > 0 ? gap * k / gaps : 0) + before, y, words[k]);
                before += fm.horizontalAdvance(words[k]);
            }
            continue;
        }
        int x = 0;
        if (alignment == TextFontSelect::kAlignRight)
            x = spare;
        else if (alignment == TextFontSelect::kAlignCentre)
            x = spare / 2;
        p.drawText(x, y, lines[i]);
    }
    p.end();
    QRect ink;
    const QImage mask = cropMaskImage(bits.toImage().convertToFormat(QImage::Format_MonoLSB), &ink);
    if (box) *box = ink;
    // Text without ink, such as spaces only, gives a null image, which insertSlot takes as nothing
    // to insert.
    return ink.width() > 0 ? mask : QImage();
}

WriteTool::WriteTool(QWidget *mainWindow, int kind, DrawHelper *h, PictolDoc *d, PictolView *v, PenBrushUtil *panel,
                     PropObject *p)
    : ToolBase(kind, p), document(d), view(v), moveCursor(Qt::SizeAllCursor), penBrushUtil(panel), drawHelper(h)
{
    cursor_ = QCursor(Qt::CrossCursor);
    setIcon(QPixmap(iconFilePath("draw-text")), tr("Write Tool"));
    if (p) setHasProperties(true);
    fontDlg = new TextFontSelect(mainWindow, "fontDlg", false);
    connectPanel();
}

void WriteTool::connectPanel()
{
    connect(fontDlg, &TextFontSelect::insertBtnClicked, this, &WriteTool::insertSlot);
    connect(fontDlg, &TextFontSelect::closeSig, this, &WriteTool::closeIt);
}

void WriteTool::setFontPanel(TextFontSelect *panel)
{
    // Passing the present panel again must do nothing, or it would be deleted and then used.
    if (!panel || panel == fontDlg) return;
    delete fontDlg;
    fontDlg = panel;
    // The connections went with the deleted panel, so the new one needs its own.
    connectPanel();
}

void WriteTool::activate()
{
    ToolBase::activate();
    fontDlg->showPanel();
    // The first insert after activation adds a layer even if a selection is already floating; only
    // text placed since then is replaced.
    textLayerPlaced = false;
}

void WriteTool::deactivate()
{
    ToolBase::deactivate();
    fontDlg->hide();
}

void WriteTool::closeIt() { deactivate(); }

void WriteTool::setShown(bool shown)
{
    if (CommonProp *common = CommonProp::instance()) common->showAspectDraw(shown);
}

void WriteTool::mouseDoubleClick(QMouseEvent *, QPainter *)
{
    // Brings back a closed panel without touching textLayerPlaced, so the next insert still
    // replaces the floating text.
    if (fontDlg->isHidden()) fontDlg->showPanel();
}

void WriteTool::insertSlot()
{
    const QStringList lines = fontDlg->textLines();
    if (lines.isEmpty() || !document) return;
    const QFont font = fontDlg->currentFont();
    QList<QSize> sizes;
    const QRect textRect = fontDlg->textRect(&sizes);
    if (!textRect.isValid() || textRect.isEmpty()) return;
    Layer *main = document->mainLayer();
    if (!main || !document->currentLayer()) return;

    int fgIndex = 1, bgIndex = 0;
    QRgb fg = qRgb(0, 0, 0), bg = qRgb(255, 255, 255);
    if (penBrushUtil) {
        fgIndex = penBrushUtil->fgIndex(), bgIndex = penBrushUtil->bgIndex();
        fg = penBrushUtil->foregroundColor(), bg = penBrushUtil->backgroundColor();
    }
    const bool lettersAsMask = fontDlg->backgroundChoice();
    const QImage text = renderTextMask(lines, font, textRect, sizes, fontDlg->alignment());
    if (text.isNull()) return;

    // a replaced text layer frees its slot; with every slot taken the text
    // is refused before anything changes
    const bool replacing = textLayerPlaced && document->hasSelection();
    if (document->layerCount() - (replacing ? 1 : 0) >= PictolDoc::kMaxLayers) {
        QApplication::beep();
        return;
    }

    const PictolImage &mainImage = main->image();
    PictolImage image;
    // The text is divided by the document's aspect: 90 wide at an aspect of 1.5 gives a layer 60
    // wide, and never less than 1.
    image.create(std::max(1, int(text.width() / document->aspectX())),
                 std::max(1, int(text.height() / document->aspectY())), mainImage.depth());
    // An 8-bit layer takes the main layer's palette first, so that bgIndex means the same colour
    // in both.
    if (mainImage.depth() == 8) image.remapToPalette(mainImage.colorTable(), mainImage.colorTableCount());
    image.fill(mainImage.depth() == 24 ? bg : uint(bgIndex));

    // Later rules override earlier ones: the last pressed point if it lies in the current layer,
    // then the visible corner when nothing floats, then the old text's corner on a replacement.
    int px = 0, py = 0;
    if (document->currentLayer()->rect().contains(lastX, lastY)) px = lastX, py = lastY;
    if (!document->hasSelection() && view) {
        const QRect visible = view->visibleImageRect();
        px = visible.left(), py = visible.top();
    }
    // Copied before the layer is deleted, since both the new position and the refresh need it.
    const QRect old = document->currentLayer()->rect();
    if (replacing) {
        px = old.left(), py = old.top();
        document->putUndo(kChangeRemoveLayer);
        document->deleteLayer(document->currentIndex());
    }

    document->putUndo(kChangeNewLayer);
    QImage layerMask;
    // The mask must match the layer's size exactly, and fast scaling picks existing pixels, so it
    // stays two-valued.
    if (lettersAsMask)
        layerMask = text.scaled(image.width(), image.height(), Qt::IgnoreAspectRatio, Qt::FastTransformation);
    document->addLayer(&image, lettersAsMask ? &layerMask : nullptr, px, py);
    // adding the layer can change the palette: the panel gets its colours back
    if (penBrushUtil)
        QMetaObject::invokeMethod(penBrushUtil, "setBgFgIndxCol", Qt::DirectConnection, Q_ARG(int, fgIndex),
                                  Q_ARG(QRgb, fg), Q_ARG(int, bgIndex), Q_ARG(QRgb, bg));

    Layer *added = document->currentLayer();
    const QRect now = added->rect();
    // Includes the old rectangle, so that what longer or wider earlier text covered is redrawn
    // too.
    const QRect changed = textLayerPlaced ? old.united(now) : now;
    textLayerPlaced = true;
    if (QBitmap *drawMask = added->drawMask()) {
        QPainter p(drawMask);
        p.setBackgroundMode(Qt::TransparentMode);
        p.setPen(Qt::color1);
        // Drawn at its full size here, not divided by the aspect as the layer was.
        p.drawPixmap(0, 0, QBitmap::fromImage(text));
    }
    if (drawHelper) drawHelper->refreshDirectDraw(changed.x(), changed.y(), changed.width(), changed.height(), true, true, true);
}

void WriteTool::mousePress(QMouseEvent *e, QPainter *layerPainter)
{
    lastX = int(e->position().x() / zoomX);
    lastY = int(e->position().y() / zoomY);
    if (!document) return;
    if (e->button() == Qt::LeftButton) {
        leftDown = true;
        // Recorded at the press, because mouseMove records nothing: one undo entry covers the
        // whole drag.
        if (document->hasSelection()) document->putUndo(kChangePosition);
    } else if (e->button() == Qt::RightButton) {
        rightDown = true;
        if (!document->hasSelection()) return;
        // Qt needs a paint device to outlive its active painter, so painting ends before the layer
        // is deleted or merged.
        if (layerPainter && layerPainter->isActive()) layerPainter->end();
        // A layer wholly off the main one has nothing to merge and is just dropped.
        if (!document->currentLayerMeetsMain()) {
            document->deleteLayer(document->currentIndex());
        } else {
            document->putUndo(kChangeRemoveLayer);
            document->mergeCurrentLayer(windowServices().selectionMergeMode());
        }
    }
}

void WriteTool::mouseMove(QMouseEvent *e, QPainter *)
{
    if (!document || !document->hasSelection() || !document->mainLayer()) return;
    const QRect main = document->mainLayer()->rect();
    // The inner max keeps the upper bound from falling below 0, which std::clamp requires. A main
    // layer 200 wide gives 0 to 199.
    const int x = std::clamp(int(e->position().x() / zoomX), 0, std::max(0, main.width() - 1));
    const int y = std::clamp(int(e->position().y() / zoomY), 0, std::max(0, main.height() - 1));
    if (leftDown) {
        if (overLayer) {
            const QRect before = document->currentLayer()->rect();
            // The offset is old minus new: dragging from 10 to 15 passes -5.
            document->moveCurrentLayer(lastX - x, lastY - y);
            document->emitRefreshLayer(before, document->currentLayer()->rect(), std::max(2, int(zoomX * 0.5)));
            lastX = x, lastY = y;
        }
        return;
    }
    // Tested only while the left button is up, so a drag keeps the answer from before the press
    // even if the pointer leaves the layer.
    overLayer = document->currentLayer()->rect().contains(x, y);
    emit setCursor(overLayer ? moveCursor : cursor_);
}

void WriteTool::mouseRelease(QMouseEvent *, QPainter *) { leftDown = rightDown = false; }
