/*
 * Reduces the current layer's colours, either to the colours marked in a palette or to two tones
 * by a threshold, with a preview that can be taken back. The constructors build the widgets and
 * wire them up; after that the marks, the slider value and the mode feed applyReduction, which
 * serves both the preview and the lasting change. The flag previewShown_ ties the methods
 * together: it decides whether a changed setting is redrawn, what OK does and whether leaving must
 * revert. showDialog protects the layer and leave releases it, so the two must stay paired.
 */
#include "reducecolordlg.h"

#include "colorpalette.h"
#include "dialogs.h"
#include "iconpath.h"
#include "layer.h"
#include "messages.h"
#include "pictoldoc.h"
#include "settings.h"

#include <QtWidgets/QApplication>
#include <QtWidgets/QButtonGroup>
#include <QtWidgets/QCheckBox>
#include <QtWidgets/QFileDialog>
#include <QtWidgets/QGroupBox>
#include <QtWidgets/QHBoxLayout>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QRadioButton>
#include <QtWidgets/QSlider>
#include <QtWidgets/QVBoxLayout>

#include <cstring>

namespace {

template <typename W> W *namedReduce(QWidget *parent, const char *name)
{
    W *w = new W(parent);
    w->setObjectName(name);
    return w;
}

}  // namespace

ReduceColDialogUI::ReduceColDialogUI(QWidget *parent) : QDialog(parent)
{
    setObjectName("ReduceColDialogUI");
    resize(307, 295);
    setSizeGripEnabled(true);
    auto *box = new QVBoxLayout(this);
    box->setSpacing(3);
    box->setContentsMargins(5, 5, 5, 5);

    bgTypeBox = namedReduce<QGroupBox>(this, "bgType");
    auto *typeRow = new QHBoxLayout(bgTypeBox);
    bgType = new QButtonGroup(bgTypeBox);
    rbColor = namedReduce<QRadioButton>(bgTypeBox, "rbColor");
    rbBW = namedReduce<QRadioButton>(bgTypeBox, "rbBW");
    // The ids 0 and 1 are the mode values: idClicked hands them straight to setMode, and the rest
    // of the class compares mode_ with them.
    bgType->addButton(rbColor, 0);
    bgType->addButton(rbBW, 1);
    typeRow->addWidget(rbColor);
    typeRow->addWidget(rbBW);
    rbColor->setChecked(true);
    box->addWidget(bgTypeBox);

    gbColTab = namedReduce<QGroupBox>(this, "gbColTab");
    // This layout stays empty here; the derived constructor casts it back to QVBoxLayout to put
    // the palette in, so its type must not change alone.
    new QVBoxLayout(gbColTab);
    box->addWidget(gbColTab, 1);

    gbDither = namedReduce<QGroupBox>(this, "gbDither");
    auto *ditherRow = new QHBoxLayout(gbDither);
    cbDithering = namedReduce<QCheckBox>(gbDither, "cbDithering");
    ditherRow->addWidget(cbDithering);
    ditherRow->addStretch(1);
    box->addWidget(gbDither);

    gbLoadPalette = namedReduce<QGroupBox>(this, "gbLoadPalette");
    auto *loadRow = new QHBoxLayout(gbLoadPalette);
    btnClear = namedReduce<QPushButton>(gbLoadPalette, "btnClear");
    btnLoad = namedReduce<QPushButton>(gbLoadPalette, "btnLoad");
    btnBrowse = namedReduce<QPushButton>(gbLoadPalette, "btnBrowse");
    loadRow->addWidget(btnClear);
    loadRow->addStretch(1);
    loadRow->addWidget(btnLoad);
    loadRow->addWidget(btnBrowse);
    box->addWidget(gbLoadPalette);

    gbBWSet = namedReduce<QGroupBox>(this, "gbBWSet");
    auto *bwRow = new QHBoxLayout(gbBWSet);
    sldBW = namedReduce<QSlider>(gbBWSet, "sldBW");
    sldBW->setOrientation(Qt::Horizontal);
    sldBW->setRange(0, 255);
    sldBW->setTickPosition(QSlider::TicksAbove);
    sldBW->setTickInterval(20);
    sldBW->setValue(128);
    bwRow->addWidget(sldBW);
    box->addWidget(gbBWSet);

    auto *buttons = new QHBoxLayout();
    buttons->setSpacing(6);
    buttons->setContentsMargins(0, 0, 0, 0);
    buttons->addStretch(1);
    btnOk = namedReduce<QPushButton>(this, "btnOk");
    btnOk->setDefault(true);
    btnPreview = namedReduce<QPushButton>(this, "btnPreview");
    btnCancel = namedReduce<QPushButton>(this, "btnCancel");
    for (QPushButton *b : {btnOk, btnPreview, btnCancel}) buttons->addWidget(b);
    box->addLayout(buttons);
}

// doc must not be null, as it is used without a test. fileDialog and browser may be null: the load
// and browse buttons then do nothing.
ReduceColorDlg::ReduceColorDlg(QWidget *parent, const char *name, PictolDoc *doc, QFileDialog *fileDialog,
                               IconViewDlg *browser)
    : ReduceColDialogUI(parent), doc_(doc), fileDialog_(fileDialog), browser_(browser), paletteDir_(getPathImages())
{
    setObjectName(QString::fromLatin1(name ? name : ""));
    setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::CustomizeWindowHint);
    setWindowTitle(messageText(176));
    bgTypeBox->setTitle(messageText(179));
    rbColor->setText(messageText(178));
    rbBW->setText(messageText(139));
    gbColTab->setTitle(messageText(623));
    cbDithering->setText(messageText(140));
    gbLoadPalette->setTitle(messageText(61));
    btnClear->setIcon(QIcon(iconFilePath("edit-clear")));
    btnClear->setToolTip(messageText(745));
    btnLoad->setText(messageText(676) + QStringLiteral("..."));
    btnBrowse->setText(messageText(657) + QStringLiteral("..."));
    btnOk->setText(messageText(3));
    btnPreview->setText(messageText(158));
    btnCancel->setText(messageText(86));

    palette_ = new ColorPalette(gbColTab, "palette view");
    palette_->setDeleteKeyEnabled(true);
    paletteLayout_ = new QVBoxLayout();
    paletteLayout_->addWidget(palette_);
    static_cast<QVBoxLayout *>(gbColTab->layout())->addLayout(paletteLayout_);
    // Without tracking, valueChanged comes when the slider is released and not at each step of a
    // drag, so a running preview is recomputed once per move.
    sldBW->setTracking(false);

    connect(btnOk, &QPushButton::clicked, this, &ReduceColorDlg::btnOkClicked);
    connect(btnPreview, &QPushButton::clicked, this, &ReduceColorDlg::btnPreviewClicked);
    connect(btnCancel, &QPushButton::clicked, this, &ReduceColorDlg::btnCancelClicked);
    connectLayer(true);
    connect(sldBW, &QSlider::valueChanged, this, &ReduceColorDlg::setBWBorder);
    connect(bgType, &QButtonGroup::idClicked, this, &ReduceColorDlg::setMode);
    connect(btnLoad, &QPushButton::clicked, this, &ReduceColorDlg::loadBtnPalette);
    connect(btnBrowse, &QPushButton::clicked, this, &ReduceColorDlg::browseBtnPalette);
    connect(btnClear, &QPushButton::clicked, this, &ReduceColorDlg::clearBtnPalette);
    // The browser answers later through these signals: the first only loads the palette, the other
    // two load it and apply it at once, without or with dithering.
    if (browser_) {
        connect(browser_, &IconViewDlg::loadColorPImage, this, &ReduceColorDlg::loadPalette);
        connect(browser_, &IconViewDlg::loadColormapImage, this, &ReduceColorDlg::loadPaletteOK);
        connect(browser_, &IconViewDlg::loadColormapDitherImage, this, &ReduceColorDlg::loadPaletteDitherOK);
    }
    connect(cbDithering, &QCheckBox::clicked, this, &ReduceColorDlg::doUpdate);
    setMode(0);
    sldBW->setValue(128);
    // The base constructor has already set the slider to 128, so setting it again emits no
    // valueChanged. This direct call is what gives threshold_ and the group title their first
    // value.
    setBWBorder(128);
}

// Switched off around the dialog's own edits of the document. A layerChanged from such an edit
// would otherwise reach layerChangedSlot, which drops the preview state and resets the marks. The
// unique connection lets nested callers switch it on twice, as btnOkClicked does through
// applyReduction, without the slot running twice per signal.
void ReduceColorDlg::connectLayer(bool on)
{
    if (on)
        connect(doc_, &PictolDoc::layerChanged, this, &ReduceColorDlg::layerChangedSlot, Qt::UniqueConnection);
    else
        disconnect(doc_, &PictolDoc::layerChanged, this, &ReduceColorDlg::layerChangedSlot);
}

bool ReduceColorDlg::haveMarks() const { return palette_->hasColors() && palette_->shownCount() > 0; }

void ReduceColorDlg::showDialog()
{
    doc_->setProtectLayer(true);
    updateFromLayer();
    shown_ = true;
    show();
    activateWindow();
}

// Fits the controls to the current layer. Dithering is offered only for a layer that is not
// indexed, the black and white mode only for an indexed one.
void ReduceColorDlg::updateFromLayer()
{
    paletteFromLayer_ = true;
    Layer *l = doc_->currentLayer();
    if (l) {
        const bool indexed = l->image().type() == kIndexed;
        if (mode_ == 0 && indexed) {
            gbDither->hide();
            rbBW->setEnabled(true);
            // An indexed layer's colours start with none marked, so preview and OK have no effect
            // in colour mode until the user marks some.
            std::memset(marks_, 0, sizeof marks_);
            palette_->setColors(doc_->currentColorTable(), doc_->currentColorCount());
            palette_->setShownFlags(marks_);
        } else if (!indexed) {
            if (mode_ == 1) {
                rbColor->setChecked(true);
                // setChecked does not emit idClicked, so the mode has to be changed by hand.
                setMode(0);
            }
            gbDither->show();
            rbBW->setEnabled(false);
        }
    }
    updateGeometry();
}

void ReduceColorDlg::setMode(int mode)
{
    // The preview must end before mode_ changes, because cancelPreview tells the document by mode_
    // which kind of preview to revert.
    if (doc_->currentLayer() && previewShown_) cancelPreview(true);
    mode_ = mode;
    gbColTab->setVisible(mode == 0);
    gbLoadPalette->setVisible(mode == 0);
    gbBWSet->setVisible(mode == 1);
}

void ReduceColorDlg::setBWBorder(int value)
{
    threshold_ = value;
    gbBWSet->setTitle(QStringLiteral("%1 : %2").arg(messageText(180)).arg(value));
    doUpdate();
}

// Applies the current settings as a preview or for good. Only the lasting form stores an undo
// step, and it does so before the change. In colour mode with nothing marked, neither an undo step
// nor a change is made.
void ReduceColorDlg::applyReduction(bool preview)
{
    connectLayer(false);
    if (mode_ == 0) {
        if (haveMarks()) {
            QRgb colours[256];
            const int n = palette_->shownCount();
            // Copies just the marked colours: 16 marks give 16 entries, or 64 bytes. The array
            // sets the limit, so shownCount() must not exceed 256.
            std::memcpy(colours, palette_->shownColors(), sizeof(QRgb) * size_t(n));
            if (!preview) doc_->putUndo(LayerChangeType(2));
            doc_->applyPalette(colours, n, cbDithering->isChecked(), preview);
        }
    } else {
        if (!preview) doc_->putUndo(LayerChangeType(2));
        doc_->thresholdColors(threshold_, preview);
    }
    connectLayer(true);
    // the document repaints only a floating layer after a colour change
    doc_->refreshCurrentLayer();
}

// Redraws a running preview after a setting has changed; without one there is nothing to do. The
// old preview is reverted first, so that the new reduction does not build on the previous one.
void ReduceColorDlg::doUpdate()
{
    if (!previewShown_) return;
    connectLayer(false);
    doc_->revertPreview(false, false);
    connectLayer(true);
    applyReduction(true);
}

void ReduceColorDlg::cancelPreview(bool notify)
{
    connectLayer(false);
    doc_->revertPreview(mode_ == 1, notify);
    connectLayer(true);
    doc_->refreshCurrentLayer();
    btnPreview->setText(previewText_.isEmpty() ? messageText(158) : previewText_);
    previewShown_ = false;
}

void ReduceColorDlg::btnPreviewClicked()
{
    // Colour mode needs at least one marked colour, while the threshold mode can always be
    // previewed.
    if (!haveMarks() && mode_ != 1) return;
    if (previewShown_) {
        cancelPreview(true);
        return;
    }
    previewShown_ = true;
    // Kept before the text is replaced, so that ending the preview can restore the button.
    previewText_ = btnPreview->text();
    btnPreview->setText(messageText(26));
    applyReduction(true);
}

void ReduceColorDlg::btnOkClicked()
{
    if (!previewShown_) {
        applyReduction(false);
    } else {
        connectLayer(false);
        btnPreview->setText(previewText_);
        // Cleared before close(), because leave() would otherwise revert the result that is being
        // accepted.
        previewShown_ = false;
        if (mode_ == 0) {
            // The colour preview already holds the result, so it is accepted as it stands, after
            // the undo step; the threshold is instead run again as a lasting change.
            doc_->putUndo(LayerChangeType(2));
            doc_->acceptPreview();
        } else {
            applyReduction(false);
        }
        connectLayer(true);
    }
    close();
}

// Closing is enough: closeEvent calls leave, which reverts a running preview.
void ReduceColorDlg::btnCancelClicked() { close(); }

// Ignored once a palette file is loaded, since the index refers to the layer's own colour table.
void ReduceColorDlg::showColor(int index)
{
    if (mode_ == 0 && paletteFromLayer_ && !previewShown_) palette_->showColor(index);
}

// The layer changed outside this dialog's own edits. The preview state is dropped without asking
// the document to revert, then the controls are read afresh.
void ReduceColorDlg::layerChangedSlot(Layer *)
{
    if (previewShown_) {
        btnPreview->setText(previewText_);
        previewShown_ = false;
    }
    updateFromLayer();
}

void ReduceColorDlg::loadBtnPalette()
{
    if (!fileDialog_) return;
    fileDialog_->setWindowTitle(messageText(61));
    fileDialog_->setAcceptMode(QFileDialog::AcceptOpen);
    fileDialog_->setFileMode(QFileDialog::ExistingFile);
    fileDialog_->setDirectory(paletteDir_);
    fileDialog_->selectFile(QString());
    if (fileDialog_->exec() == QDialog::Accepted && !fileDialog_->selectedFiles().isEmpty()) {
        paletteFile_ = fileDialog_->selectedFiles().constFirst();
        loadPalette(paletteFile_);
    }
    // The folder is remembered even when the user cancels, and is also where browsing starts.
    paletteDir_ = fileDialog_->directory().absolutePath();
}

void ReduceColorDlg::browseBtnPalette()
{
    if (browser_) browser_->startBrowse(paletteDir_, 2);
}

// Accepts only an indexed image with a colour table. Anything else beeps and returns false,
// leaving the palette and its marks as they were.
bool ReduceColorDlg::loadPaletteFile(const QString &path)
{
    PictolImage img;
    if (path.isEmpty() || !img.load(path) || img.type() != kIndexed || img.colorTableCount() <= 0) {
        QApplication::beep();
        return false;
    }
    palette_->setColors(img.colorTable(), img.colorTableCount());
    // A loaded palette starts with every colour marked, so it can be applied straight away, unlike
    // the layer's own colours.
    std::memset(marks_, 1, sizeof marks_);
    palette_->setShownFlags(marks_);
    paletteFromLayer_ = false;
    return true;
}

void ReduceColorDlg::loadPalette(QString &path)
{
    if (loadPaletteFile(path)) doUpdate();
}

void ReduceColorDlg::loadPaletteOK(QString &path)
{
    if (!loadPaletteFile(path)) return;
    // The check box is wired by clicked, which setChecked does not emit, so no preview update runs
    // in between.
    cbDithering->setChecked(false);
    applyReduction(false);
}

void ReduceColorDlg::loadPaletteDitherOK(QString &path)
{
    if (!loadPaletteFile(path)) return;
    cbDithering->setChecked(true);
    applyReduction(false);
}

void ReduceColorDlg::clearBtnPalette()
{
    // The preview goes first, since it was made from the marks about to be cleared.
    if (previewShown_) cancelPreview(true);
    std::memset(marks_, 0, sizeof marks_);
    palette_->setShownFlags(marks_);
}

// Reached from both closeEvent and hideEvent, as closing a visible window also hides it. shown_
// lets only the first call act, and the preview is reverted before the layer protection is lifted.
void ReduceColorDlg::leave()
{
    if (!shown_) return;
    if (previewShown_) cancelPreview(true);
    doc_->setProtectLayer(false);
    shown_ = false;
}

void ReduceColorDlg::closeEvent(QCloseEvent *e)
{
    leave();
    QDialog::closeEvent(e);
}

// Covers the ways out that hide the dialog without a close event, such as Escape through
// QDialog::reject.
void ReduceColorDlg::hideEvent(QHideEvent *e)
{
    leave();
    QDialog::hideEvent(e);
}
