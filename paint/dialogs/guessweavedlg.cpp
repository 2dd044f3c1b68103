/*
 * Proposes thread counts for the current indexed layer, lets the user correct them, and turns them
 * into a new layer of one pixel per crossing. showDialog sets active_ and protects the layer;
 * leave, reached from both the close and the hide event, takes that back. While active_ is set, a
 * layer change brings a new guess. The preview is painted into the layer's own image, so it is
 * undone from the layer's backup before that image is read for the result.
 */
#include "guessweavedlg.h"

#include "guessweave.h"
#include "layer.h"
#include "messages.h"
#include "pictoldoc.h"

#include <QtGui/QImage>
#include <QtWidgets/QGroupBox>
#include <QtWidgets/QHBoxLayout>
#include <QtWidgets/QLabel>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QSpinBox>
#include <QtWidgets/QVBoxLayout>

#include <algorithm>

namespace {

// Upper end of both count boxes. Counts too large for the picture can still be typed;
// weaveCountsFit turns them away when they are used.
constexpr int kMaxThreads = 65520;

template <typename W> W *namedGuess(QWidget *parent, const char *name)
{
    W *w = new W(parent);
    w->setObjectName(name);
    return w;
}

}  // namespace

GuessWeaveDialogUI::GuessWeaveDialogUI(QWidget *parent) : QDialog(parent)
{
    setObjectName("GuessWeaveDialogUI");
    resize(245, 134);
    auto *box = new QVBoxLayout(this);
    box->setSpacing(3);
    box->setContentsMargins(5, 5, 5, 5);
    gbProp = namedGuess<QGroupBox>(this, "gbProp");
    auto *rows = new QVBoxLayout(gbProp);
    rows->setSpacing(6);
    rows->setContentsMargins(11, 11, 11, 11);
    // Takes the member pointers by reference, so one call both creates a label and box and stores
    // them. The range starts at 0 because a layer that is not indexed gives 0 x 0.
    auto row = [&](QLabel *&label, const char *labelName, QSpinBox *&spin, const char *spinName) {
        auto *line = new QHBoxLayout();
        label = namedGuess<QLabel>(gbProp, labelName);
        spin = namedGuess<QSpinBox>(gbProp, spinName);
        spin->setRange(0, kMaxThreads);
        line->addWidget(label);
        line->addStretch(1);
        line->addWidget(spin);
        rows->addLayout(line);
    };
    row(lbWidth, "lbWidth", sbWidth, "sbWidth");
    row(lbHeight, "lbHeight", sbHeight, "sbHeight");
    box->addWidget(gbProp);
    auto *buttons = new QHBoxLayout();
    buttons->setSpacing(6);
    buttons->setContentsMargins(0, 0, 0, 0);
    buttons->addStretch(1);
    btnOK = namedGuess<QPushButton>(this, "btnOK");
    btnPreview = namedGuess<QPushButton>(this, "btnPreview");
    btnCancel = namedGuess<QPushButton>(this, "btnCancel");
    for (QPushButton *b : {btnOK, btnPreview, btnCancel}) buttons->addWidget(b);
    box->addLayout(buttons);
}

GuessWeaveDialog::GuessWeaveDialog(QWidget *parent, PictolDoc *doc, const char *name)
    : GuessWeaveDialogUI(parent), doc_(doc)
{
    setObjectName(QString::fromLatin1(name ? name : ""));
    setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::CustomizeWindowHint | Qt::WindowCloseButtonHint);
    setWindowTitle(messageText(195));
    lbWidth->setText(messageText(23) + QLatin1Char(':'));
    lbHeight->setText(messageText(22) + QLatin1Char(':'));
    btnOK->setText(messageText(3));
    btnPreview->setText(messageText(158));
    btnCancel->setText(messageText(5));
    sbWidth->setMaximum(kMaxThreads);
    sbHeight->setMaximum(kMaxThreads);
    connect(btnCancel, &QPushButton::clicked, this, &GuessWeaveDialog::closeDlg);
    connect(btnPreview, &QPushButton::clicked, this, &GuessWeaveDialog::doPreview);
    connect(btnOK, &QPushButton::clicked, this, &GuessWeaveDialog::guessWeaveOK);
    connect(doc_, &PictolDoc::layerChanged, this, &GuessWeaveDialog::layerChangedSlot);
    connect(sbWidth, &QSpinBox::valueChanged, this, &GuessWeaveDialog::widHeiChanged);
    connect(sbHeight, &QSpinBox::valueChanged, this, &GuessWeaveDialog::widHeiChanged);
}

void GuessWeaveDialog::showDialog()
{
    active_ = true;
    guessFromLayer();
    doc_->setProtectLayer(true);
    show();
    activateWindow();
}

void GuessWeaveDialog::guessFromLayer()
{
    // Without a current layer the boxes and buttons stay as they were; a layer that is not indexed
    // disables OK and Preview.
    Layer *l = doc_->currentLayer();
    if (!l) return;
    const bool indexed = l->image().type() == kIndexed;
    WeaveCounts c;
    if (indexed) c = guessWeaveCounts(l->image(), minCellWidth_, minCellHeight_);
    btnOK->setEnabled(indexed);
    btnPreview->setEnabled(indexed);
    // the counts arrive together: a shown preview is drawn once, with both,
    // whichever of them changed
    const int oldWarp = sbWidth->value(), oldWeft = sbHeight->value();
    {
        const QSignalBlocker bw(sbWidth), bh(sbHeight);
        sbWidth->setValue(c.warp);
        sbHeight->setValue(c.weft);
    }
    if (sbWidth->value() != oldWarp || sbHeight->value() != oldWeft) widHeiChanged(sbWidth->value());
}

void GuessWeaveDialog::renderPreview()
{
    Layer *l = doc_->currentLayer();
    if (!l) return;
    // Starts from the backup on every redraw, so that blocks painted for earlier counts do not
    // become the source of the new ones. With counts that do not fit, paintWeaveBlocks paints
    // nothing.
    l->restoreFromBackup();
    l->setPreviewFlag(true);
    paintWeaveBlocks(l->image(), sbWidth->value(), sbHeight->value());
    doc_->refreshCurrentLayer();
}

void GuessWeaveDialog::cancelPreview()
{
    Layer *l = doc_->currentLayer();
    if (!l || !previewShown_) return;
    previewShown_ = false;
    btnPreview->setText(messageText(158));
    l->restoreFromBackup();
    doc_->refreshCurrentLayer();
}

void GuessWeaveDialog::doPreview()
{
    if (previewShown_) {
        cancelPreview();
        return;
    }
    previewShown_ = true;
    btnPreview->setText(messageText(26));
    renderPreview();
}

void GuessWeaveDialog::guessWeaveOK()
{
    cancelPreview();
    Layer *l = doc_->currentLayer();
    if (!l || l->image().type() != kIndexed) return;
    const int nx = sbWidth->value(), ny = sbHeight->value();
    const PictolImage &img = l->image();
    // Also rejects counts of 0, by which the lines below would divide. The dialog then stays open,
    // with the preview already gone.
    if (!weaveCountsFit(img.width(), img.height(), nx, ny)) return;
    // The accepted cell size less one pixel, but at least 4, becomes the least cell size of the
    // next guess. A width of 200 with 20 threads gives 9, so the next guess at that width tries 4
    // to 21 threads (200 / 9 = 22 is excluded).
    minCellWidth_ = std::max(img.width() / nx - 1, 4);
    minCellHeight_ = std::max(img.height() / ny - 1, 4);
    PictolImage crossings;
    if (weaveCrossingImage(img, nx, ny, &crossings)) {
        QImage mask = newMaskImage(nx, ny);
        mask.fill(1);
        const QPoint at = l->rect().topLeft();
        doc_->putUndo(LayerChangeType(0));
        doc_->addLayer(&crossings, &mask, at.x(), at.y());
        doc_->refreshCurrentLayer();
    }
    close();
}

void GuessWeaveDialog::widHeiChanged(int)
{
    if (previewShown_) renderPreview();
}

void GuessWeaveDialog::layerChangedSlot(Layer *)
{
    if (active_) guessFromLayer();
}

void GuessWeaveDialog::closeDlg() { close(); }

void GuessWeaveDialog::leave()
{
    if (!active_) return;
    // Cleared before the rest: a second call from the other event then returns at once, and a
    // layerChanged that arrives during the restore starts no new guess.
    active_ = false;
    doc_->setProtectLayer(false);
    cancelPreview();
}

void GuessWeaveDialog::closeEvent(QCloseEvent *e)
{
    leave();
    QDialog::closeEvent(e);
}

void GuessWeaveDialog::hideEvent(QHideEvent *e)
{
    leave();
    QDialog::hideEvent(e);
}
