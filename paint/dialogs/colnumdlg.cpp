/*
 * Runs the dialog that changes a layer's number of colours, with a preview made on the document
 * itself. Showing it protects the layer and reads its colour figures; leaving it withdraws an open
 * preview and lifts the protection. While a preview is up, each change of a setting reverts the
 * layer and applies the new values to the original. The dialog listens for layer changes but
 * disconnects around its own edits, so that these are not mistaken for changes from outside. OK
 * either applies the count directly or accepts the preview already there, with an undo step
 * recorded first in both cases.
 */
#include "colnumdlg.h"

#include "layer.h"
#include "messages.h"
#include "pictoldoc.h"
#include "workprogress.h"

#include <QtWidgets/QCheckBox>
#include <QtWidgets/QGridLayout>
#include <QtWidgets/QGroupBox>
#include <QtWidgets/QHBoxLayout>
#include <QtWidgets/QLabel>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QSizeGrip>
#include <QtWidgets/QSpinBox>
#include <QtWidgets/QVBoxLayout>

namespace {

// Creates the widget under the given parent, which then owns it, and sets its object name.
template <typename W> W *namedColNum(QWidget *parent, const char *name)
{
    W *w = new W(parent);
    w->setObjectName(name);
    return w;
}

}  // namespace

// Lays out the controls without texts or connections. The ranges set here bound what
// applyColorCount can receive: 1 to 256 colours, the most an 8-bit index can address, and 0 to 100
// for noise.
ColorNumDialogUI::ColorNumDialogUI(QWidget *parent) : QDialog(parent)
{
    setObjectName("ColorNumDialogUI");
    resize(287, 163);
    setSizeGripEnabled(true);
    auto *box = new QVBoxLayout(this);
    box->setSpacing(3);
    box->setContentsMargins(5, 5, 5, 5);
    gbSecond = namedColNum<QGroupBox>(this, "gbSecond");
    auto *grid = new QGridLayout(gbSecond);
    grid->setSpacing(6);
    grid->setContentsMargins(11, 11, 11, 11);
    lbMaxUsedCol = namedColNum<QLabel>(gbSecond, "lbMaxUsedCol");
    sbMaxVal = namedColNum<QSpinBox>(gbSecond, "sbMaxVal");
    sbMaxVal->setRange(1, 256);
    lbUsedCol = namedColNum<QLabel>(gbSecond, "lbUsedCol");
    lbNum = namedColNum<QLabel>(gbSecond, "lbNum");
    lbNoise = namedColNum<QLabel>(gbSecond, "lbNoise");
    sbNoise = namedColNum<QSpinBox>(gbSecond, "sbNoise");
    sbNoise->setRange(0, 100);
    cbDither = namedColNum<QCheckBox>(gbSecond, "cbDither");
    grid->addWidget(lbMaxUsedCol, 0, 0, 1, 2);
    grid->addWidget(sbMaxVal, 0, 2);
    grid->addWidget(lbUsedCol, 1, 0, 1, 2);
    grid->addWidget(lbNum, 1, 2);
    grid->addWidget(lbNoise, 2, 0, 1, 2);
    grid->addWidget(sbNoise, 2, 2);
    grid->addWidget(cbDither, 3, 0);
    grid->setColumnStretch(1, 1);
    box->addWidget(gbSecond);
    auto *buttons = new QHBoxLayout();
    buttons->setSpacing(6);
    buttons->setContentsMargins(0, 0, 0, 0);
    buttons->addStretch(1);
    btnOk = namedColNum<QPushButton>(this, "btnOk");
    btnPreview = namedColNum<QPushButton>(this, "btnPreview");
    btnCancel = namedColNum<QPushButton>(this, "btnCancel");
    for (QPushButton *b : {btnOk, btnPreview, btnCancel}) buttons->addWidget(b);
    box->addLayout(buttons);
}

// The document must not be null: it is connected here and used without a check by the other
// methods. The dialog stays inactive until showDialog, so layer changes before that refill
// nothing.
ColNumDlg::ColNumDlg(QWidget *parent, const char *name, PictolDoc *doc) : ColorNumDialogUI(parent), doc_(doc)
{
    setObjectName(QString::fromLatin1(name ? name : ""));
    setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::CustomizeWindowHint | Qt::WindowCloseButtonHint);
    setWindowTitle(messageText(19));
    lbMaxUsedCol->setText(messageText(18) + QLatin1Char(':'));
    lbUsedCol->setText(messageText(17) + QLatin1Char(':'));
    lbNoise->setText(messageText(607) + QLatin1Char(':'));
    cbDither->setText(messageText(140));
    btnOk->setText(messageText(3));
    btnPreview->setText(messageText(158));
    btnCancel->setText(messageText(86));
    updateLabels();
    // Keeps OK from becoming the dialog's default button, the one that Enter presses.
    btnOk->setDefault(false);
    btnOk->setAutoDefault(false);
    connect(btnOk, &QPushButton::clicked, this, &ColNumDlg::okBtnClicked);
    connect(btnCancel, &QPushButton::clicked, this, &ColNumDlg::cancelBtnClicked);
    connect(btnPreview, &QPushButton::clicked, this, &ColNumDlg::previewBtnClicked);
    connectLayer(true);
    connect(cbDither, &QCheckBox::toggled, this, &ColNumDlg::ditherchecked);
    connect(sbNoise, &QSpinBox::valueChanged, this, &ColNumDlg::valChanged);
    connect(sbMaxVal, &QSpinBox::valueChanged, this, &ColNumDlg::valChanged);
}

// Every edit the dialog makes to the document sits between a call with false and one with true.
// Otherwise its own layerChanged signal would reach layerChangedSlot, which clears the preview
// flag and overwrites the chosen count. The unique connection prevents repeated calls with true
// from adding a second delivery.
void ColNumDlg::connectLayer(bool on)
{
    if (on)
        connect(doc_, &PictolDoc::layerChanged, this, &ColNumDlg::layerChangedSlot, Qt::UniqueConnection);
    else
        disconnect(doc_, &PictolDoc::layerChanged, this, &ColNumDlg::layerChangedSlot);
}

// The active flag has to be set before refill, which does nothing without it. The protection set
// here lasts until leave.
void ColNumDlg::showDialog()
{
    active_ = true;
    doc_->setProtectLayer(true);
    refill();
    show();
    activateWindow();
}

// Reads the layer's state into the fields. An indexed layer with a 16-entry table of which 9 are
// used shows 9 in the label and 16 in the spin box. A true-colour layer is given 256 for both and
// gets the noise and dither controls, which are hidden otherwise.
void ColNumDlg::refill()
{
    Layer *l = doc_->currentLayer();
    if (!active_ || !l) return;
    trueColour_ = l->image().type() != kIndexed;
    if (trueColour_) {
        usedColors_ = targetCount_ = 256;
    } else {
        // One flag for each possible index is required by the call, though only the count is used
        // here.
        uint8 flags[256];
        l->usedColors(flags, &usedColors_);
        targetCount_ = l->image().colorTableCount();
    }
    lbNoise->setVisible(trueColour_);
    sbNoise->setVisible(trueColour_);
    cbDither->setVisible(trueColour_);
    updateLabels();
}

// True-colour layers show a text in place of the number, as their 256 is a placeholder and not a
// measured count. The spin box raises a target of 0, as in the constructor, to its minimum of 1.
void ColNumDlg::updateLabels()
{
    lbNum->setText(trueColour_ ? messageText(613) : QString::number(usedColors_));
    // the spin box follows the layer; no preview is redrawn for it
    const QSignalBlocker b(sbMaxVal);
    sbMaxVal->setValue(targetCount_);
}

// Shared by preview and final use. Only the final use records an undo step, and it does so before
// the layer changes; a preview is undone by reverting it.
void ColNumDlg::applyColorCount(bool preview)
{
    const int noise = sbNoise->value();
    // The box may still be ticked from an earlier true-colour layer while hidden for an indexed
    // one, so the layer's type is checked as well.
    const bool dither = trueColour_ && cbDither->isChecked();
    targetCount_ = sbMaxVal->value();
    if (noise < 0 || noise > 100) return;
    WorkProgress work;
    if (!preview) doc_->putUndo(LayerChangeType(2));
    WorkProgress::step(1, 4);
    connectLayer(false);
    if (dither)
        doc_->setColorCount(targetCount_, 0, true, preview);
    else
        doc_->setColorCount(targetCount_, noise, false, preview);
    connectLayer(true);
    WorkProgress::step(3, 4);
    // the document repaints only a floating layer after a colour change
    doc_->refreshCurrentLayer();
}

// Reverts before applying again, so each preview starts from the original: going from 16 to 64
// colours must not work on the layer already reduced to 16. Without a preview, changed settings
// leave the layer alone.
void ColNumDlg::refreshPreview()
{
    if (!previewShown_) return;
    connectLayer(false);
    doc_->revertPreview(false, false);
    connectLayer(true);
    applyColorCount(true);
}

// Restores the layer but keeps the number the user typed: if 32 was previewed on a 16-colour
// layer, the box still says 32 afterwards. The signal blocker stops that from counting as a new
// input. As this dialog is disconnected during the revert, notify does not affect it.
void ColNumDlg::cancelPreview(bool notify)
{
    const int kept = sbMaxVal->value();
    previewShown_ = false;
    btnPreview->setText(messageText(158));
    connectLayer(false);
    doc_->revertPreview(false, notify);
    connectLayer(true);
    doc_->refreshCurrentLayer();
    targetCount_ = kept;
    const QSignalBlocker b(sbMaxVal);
    sbMaxVal->setValue(kept);
}

// Works as a toggle: a second click withdraws the preview, and the button's text changes with the
// state.
void ColNumDlg::previewBtnClicked()
{
    if (previewShown_) {
        cancelPreview(true);
        return;
    }
    previewShown_ = true;
    btnPreview->setText(messageText(26));
    applyColorCount(true);
}

// An open preview is accepted as it stands and not calculated again. Its flag must be cleared
// before close, because closing runs leave, which would otherwise revert the result just accepted.
void ColNumDlg::okBtnClicked()
{
    if (!previewShown_) {
        applyColorCount(false);
    } else {
        previewShown_ = false;
        btnPreview->setText(messageText(158));
        doc_->putUndo(LayerChangeType(2));
        doc_->acceptPreview();
    }
    close();
}

void ColNumDlg::cancelBtnClicked() { close(); }

// Dithering excludes noise, so ticking the box zeroes and disables the noise value. The blocker
// keeps that zero from triggering a refresh of its own; the one at the end covers both changes.
// Unticking leaves the noise at 0.
void ColNumDlg::ditherchecked(bool on)
{
    if (on) {
        const QSignalBlocker b(sbNoise);
        sbNoise->setValue(0);
    }
    sbNoise->setEnabled(!on);
    lbNoise->setEnabled(!on);
    refreshPreview();
}

void ColNumDlg::valChanged(int) { refreshPreview(); }

// Reached for changes made outside this dialog's own edits. The preview flag is dropped without a
// revert, then the figures are read from the layer that is now current.
void ColNumDlg::layerChangedSlot(Layer *)
{
    if (previewShown_) {
        previewShown_ = false;
        btnPreview->setText(messageText(158));
    }
    refill();
}

// Called from both the close and the hide event, since a dialog can be hidden without being
// closed. Closing a visible one triggers both, and the active flag turns the second call into a
// no-op. The preview is withdrawn before the layer protection ends.
void ColNumDlg::leave()
{
    if (!active_) return;
    if (previewShown_) cancelPreview(true);
    doc_->setProtectLayer(false);
    active_ = false;
}

void ColNumDlg::closeEvent(QCloseEvent *e)
{
    leave();
    QDialog::closeEvent(e);
}

void ColNumDlg::hideEvent(QHideEvent *e)
{
    leave();
    QDialog::hideEvent(e);
}
