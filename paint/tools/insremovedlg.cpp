/*
 * Turns the state of the option window's buttons into an operation, a position, a count and a fill
 * source that the caller can query, and passes the user's actions on as signals. The constructor
 * fills in texts and icons and makes the connections. After that typeChanged() and the two check
 * box slots keep the controls consistent with the chosen operation. setLimits() has to be called
 * whenever the layer size changes, as the position's range depends on it.
 */
#include "insremovedlg.h"

#include "iconpath.h"
#include "messages.h"

#include <QtGui/QCloseEvent>
#include <QtGui/QIcon>
#include <QtGui/QPixmap>
#include <QtWidgets/QButtonGroup>
#include <QtWidgets/QCheckBox>
#include <QtWidgets/QGroupBox>
#include <QtWidgets/QLabel>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QRadioButton>
#include <QtWidgets/QSpinBox>

#include <algorithm>

// The start value agrees with setupUi(), which checks colorButton; from then on chooseSource()
// keeps the two in step.
int fillSource = 2;
unsigned char duplicateMode = 0;

namespace {

void putIcon(QAbstractButton *b, const char *name)
{
    const QPixmap pm(iconFilePath(name));
    b->setIcon(QIcon(pm));
    // Without this the button would scale a large icon down to the style's default size. A pixmap
    // that failed to load has no size to use.
    if (!pm.isNull()) b->setIconSize(pm.size());
}

}  // namespace

InsertRemovePixelsDialog::InsertRemovePixelsDialog(QWidget *parent, const char *name)
    : InsertRemovePixelsDialogUI(parent, name)
{
    setWindowTitle(messageText(680));
    bgTypeBox->setTitle(messageText(678));
    putIcon(rbRemoveHor, "cutY-minus");
    putIcon(rbInsertHor, "cutY-plus");
    putIcon(rbRemoveVert, "cutX-minus");
    putIcon(rbInsertVert, "cutX-plus");
    putIcon(cbUseVectors, "cut-irregular");
    cbUseVectors->setToolTip(messageText(763));
    putIcon(cbFindPath, "marble");
    cbFindPath->setToolTip(messageText(836));
    colorButton->setText(messageText(178));
    colorButton->setToolTip(messageText(738));
    areaButton->setText(messageText(761));
    lineButton->setText(messageText(760));
    lbPos->setText(messageText(677));
    rbBefore->setText(messageText(681));
    rbAfter->setText(messageText(682));
    lbNumPix->setText(messageText(679));
    btnOK->setText(messageText(3));
    btnClose->setText(messageText(86));
    sbPos->setMaximum(65520);
    sbNumPix->setMaximum(65520);

    connect(btnOK, &QPushButton::clicked, this, &InsertRemovePixelsDialog::okBtnClicked);
    connect(btnClose, &QPushButton::clicked, this, &InsertRemovePixelsDialog::closeDlg);
    connect(rbBefore, &QRadioButton::clicked, this, &InsertRemovePixelsDialog::rbBeforeClicked);
    connect(rbAfter, &QRadioButton::clicked, this, &InsertRemovePixelsDialog::rbAfterClicked);
    // idClicked comes from user clicks only, not from setChecked(), which is why setLimits() calls
    // typeChanged() itself.
    connect(bgType, &QButtonGroup::idClicked, this, &InsertRemovePixelsDialog::typeChanged);
    connect(cbUseVectors, &QCheckBox::toggled, this, &InsertRemovePixelsDialog::selTypeChange);
    // Slots run in the order of connection, so receivers of selTypeChange are called before the
    // find-path box is enabled or disabled.
    connect(cbUseVectors, &QCheckBox::toggled, this, &InsertRemovePixelsDialog::cbUseVectorsClicked);
    connect(cbFindPath, &QCheckBox::toggled, this, &InsertRemovePixelsDialog::cbFindPathClicked);
    connect(colorButton, &QRadioButton::clicked, this, &InsertRemovePixelsDialog::colorClicked);
    connect(areaButton, &QRadioButton::clicked, this, &InsertRemovePixelsDialog::areaClicked);
    connect(lineButton, &QRadioButton::clicked, this, &InsertRemovePixelsDialog::lineClicked);
    // setupUi() leaves both buttons of this pair unchecked.
    rbBefore->setChecked(true);
}

// The Hor buttons stand for columns and the Vert buttons for rows. The buttons are asked directly
// because their group ids follow another numbering: rbRemoveHor has id 0, while kRemoveColumns is
// 2.
int InsertRemovePixelsDialog::operationType() const
{
    if (rbInsertHor->isChecked()) return kInsertColumns;
    if (rbInsertVert->isChecked()) return kInsertRows;
    if (rbRemoveHor->isChecked()) return kRemoveColumns;
    if (rbRemoveVert->isChecked()) return kRemoveRows;
    return kInsertColumns;
}

bool InsertRemovePixelsDialog::columnType() const
{
    const int t = operationType();
    return t == kInsertColumns || t == kRemoveColumns;
}

// The operation must be chosen first, as it decides which argument counts. The spin box clamps the
// value: with a maximum of 100, a = 120 gives 121 and ends as 100.
void InsertRemovePixelsDialog::setPosition(int a, int b) { sbPos->setValue(columnType() ? a + 1 : b); }
void InsertRemovePixelsDialog::setCount(int n) { sbNumPix->setValue(n); }
int InsertRemovePixelsDialog::position() const { return sbPos->value(); }
int InsertRemovePixelsDialog::count() const { return sbNumPix->value(); }

void InsertRemovePixelsDialog::setLimits(int width, int height)
{
    layerWidth = width;
    layerHeight = height;
    // Applies the new size to the type in force. A lower maximum also pulls the value down, from
    // 150 to 100 for a layer of 100.
    if (QAbstractButton *b = bgType->checkedButton()) typeChanged(bgType->id(b));
}

bool InsertRemovePixelsDialog::isIrregular() const { return cbUseVectors->isChecked() || cbFindPath->isChecked(); }
bool InsertRemovePixelsDialog::beforeChecked() const { return rbBefore->isChecked(); }
bool InsertRemovePixelsDialog::afterChecked() const { return rbAfter->isChecked(); }
bool InsertRemovePixelsDialog::findPathChecked() const { return cbFindPath->isChecked(); }

void InsertRemovePixelsDialog::closeDlg() { close(); }

void InsertRemovePixelsDialog::closeQuietly()
{
    quiet = true;
    // close() delivers its event before it returns, so the flag covers both closeEvent() and the
    // reject() that follows from it.
    close();
    quiet = false;
}

void InsertRemovePixelsDialog::closeEvent(QCloseEvent *e)
{
    if (!quiet) emit closeSig();
    // QDialog::closeEvent() calls reject() on a visible dialog. The flag keeps reject() from
    // sending closeSig() a second time; on Escape reject() is entered directly and sends it
    // itself.
    closing = true;
    QDialog::closeEvent(e);
    closing = false;
}

// Escape hides the dialog as its close button does.
void InsertRemovePixelsDialog::reject()
{
    QDialog::reject();
    if (!closing && !quiet) emit closeSig();
}

void InsertRemovePixelsDialog::rbBeforeClicked()
{
    rbBefore->setChecked(true);
    rbAfter->setChecked(false);
}

void InsertRemovePixelsDialog::rbAfterClicked()
{
    rbBefore->setChecked(false);
    rbAfter->setChecked(true);
}

void InsertRemovePixelsDialog::typeChanged(int id)
{
    QAbstractButton *b = bgType->button(id);
    if (!b) return;
    const bool columns = b == rbRemoveHor || b == rbInsertHor;
    const bool insert = b == rbInsertHor || b == rbInsertVert;
    if (columns) {
        // The lower bound of 1 keeps the range valid while the layer size is still 0.
        sbPos->setMaximum(std::max(1, layerWidth));
        // Mend: not while a drawn cut is on, so the two irregular modes
        // stay exclusive when the type changes back to columns.
        cbFindPath->setEnabled(!cbUseVectors->isChecked());
    } else {
        sbPos->setMaximum(std::max(1, layerHeight));
        // Unchecking matters as well as disabling: a box left checked would keep isIrregular()
        // true for rows. It also runs cbFindPathClicked(false), which frees the drawn-cut box
        // again.
        cbFindPath->setChecked(false);
        cbFindPath->setEnabled(false);
    }
    // A removal needs no fill source; the buttons keep their choice for the next insert.
    for (QAbstractButton *s : {static_cast<QAbstractButton *>(colorButton), static_cast<QAbstractButton *>(areaButton),
                               static_cast<QAbstractButton *>(lineButton)})
        s->setEnabled(insert);
}

void InsertRemovePixelsDialog::cbUseVectorsClicked(bool on)
{
    // the find-path box stays off for the row types
    cbFindPath->setEnabled(!on && columnType());
}

// The counterpart of cbUseVectorsClicked(): checking either box locks the other.
void InsertRemovePixelsDialog::cbFindPathClicked(bool on) { cbUseVectors->setEnabled(!on); }

void InsertRemovePixelsDialog::chooseSource(int source)
{
    colorButton->setChecked(source == 2);
    areaButton->setChecked(source == 0);
    lineButton->setChecked(source == 1);
    // Stored before the signal, so that receivers already read the new source. The signal is sent
    // even when the source has not changed.
    fillSource = source;
    emit duplicateChanged(source != 2);
}

void InsertRemovePixelsDialog::colorClicked() { chooseSource(2); }
void InsertRemovePixelsDialog::areaClicked() { chooseSource(0); }
void InsertRemovePixelsDialog::lineClicked() { chooseSource(1); }
