/*
 * Builds the repeat dialog and carries its settings to a document's main layer. The controls hold
 * the counts, the mode and the offset, and a change is shown at once on a small preview document
 * owned by the dialog. The main layer stays untouched until OK, which sets its repeat, copies the
 * mirror flags from the preview tiles and, if asked, turns the repeat into pixels. initFromLayer()
 * goes the other way and refills the controls whenever the main layer changes. Offsets exist
 * twice, in layer pixels and scaled to the preview picture, and both must be updated together.
 */
#include "repeatdlg.h"

#include "canvasview.h"
#include "docfile.h"
#include "iconpath.h"
#include "layer.h"
#include "messages.h"
#include "pictoldoc.h"
#include "qbase/random.h"

#include <QtGui/QMouseEvent>
#include <QtWidgets/QApplication>
#include <QtWidgets/QButtonGroup>
#include <QtWidgets/QCheckBox>
#include <QtWidgets/QComboBox>
#include <QtWidgets/QGridLayout>
#include <QtWidgets/QGroupBox>
#include <QtWidgets/QHBoxLayout>
#include <QtWidgets/QLabel>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QRadioButton>
#include <QtWidgets/QSpinBox>
#include <QtWidgets/QVBoxLayout>

#include <cstdint>
#include <cstdlib>
#include <new>

namespace {

// In pixels. It limits both the offset box and the sides of a picture that bakeRepeat() agrees to
// make.
constexpr int kMaxRepeatSide = 65520;

// The parent given here owns the new widget, so nothing in the dialog has to delete it. The object
// name lets style sheets and findChild() reach it.
template <typename W> W *namedRepeat(QWidget *parent, const char *name)
{
    W *w = new W(parent);
    w->setObjectName(name);
    return w;
}

QString caption(int n) { return messageText(n) + QLatin1Char(':'); }

}  // namespace

// Texts are left empty here and filled in by the derived class, apart from the fractions in the
// offset box.
DrawingInRepeatDialogUI::DrawingInRepeatDialogUI(QWidget *parent, Qt::WindowFlags f) : QDialog(parent, f)
{
    setObjectName("DrawingInRepeatDialogUI");
    resize(529, 471);
    auto *box = new QVBoxLayout(this);

    gbPreview = namedRepeat<QGroupBox>(this, "gbPreview");
    gbPreview->setMinimumSize(225, 82);
    box->addWidget(gbPreview, 1);

    auto *row1 = new QHBoxLayout();
    bgRepModeBox = namedRepeat<QGroupBox>(this, "bgRepMode");
    auto *modeRow = new QHBoxLayout(bgRepModeBox);
    bgRepMode = new QButtonGroup(bgRepModeBox);
    rbNormal = namedRepeat<QRadioButton>(bgRepModeBox, "rbNormal");
    rbBrick = namedRepeat<QRadioButton>(bgRepModeBox, "rbBrick");
    rbDrop = namedRepeat<QRadioButton>(bgRepModeBox, "rbDrop");
    // The ids follow the order of the list, so block is 0, brick 1 and drop 2. shifts(),
    // offsetChanged() and setOffset() compare against these numbers, so reordering the list would
    // change the modes.
    int id = 0;
    for (QRadioButton *b : {rbNormal, rbBrick, rbDrop}) {
        bgRepMode->addButton(b, id++);
        modeRow->addWidget(b);
    }
    rbNormal->setChecked(true);
    row1->addWidget(bgRepModeBox);
    bgOff = namedRepeat<QGroupBox>(this, "bgOff");
    auto *offRow = new QHBoxLayout(bgOff);
    cbOff = namedRepeat<QComboBox>(bgOff, "cbOff");
    // From index 1 on, the entry at index i stands for 1/(i+1), and setOffset() computes with
    // that. A new entry has to keep this relation.
    cbOff->addItems({"Absolute", "1/2", "1/3", "1/4", "1/5", "1/6", "1/7", "1/8"});
    lbOff = namedRepeat<QLabel>(bgOff, "lbOff");
    sbOffset = namedRepeat<QSpinBox>(bgOff, "sbOffset");
    sbOffset->setRange(0, kMaxRepeatSide);
    offRow->addWidget(cbOff);
    offRow->addWidget(lbOff);
    offRow->addWidget(sbOffset);
    row1->addWidget(bgOff);
    box->addLayout(row1);

    auto *row2 = new QHBoxLayout();
    // The group, label and spin box parameters are references to member pointers, so one call
    // creates the widgets of an axis and also fills in the members.
    auto axis = [&](QGroupBox *&g, const char *gName, QLabel *&cap, const char *capName, QLabel *&total,
                    const char *totalName, QLabel *&times, const char *timesName, QSpinBox *&spin,
                    const char *spinName) {
        g = namedRepeat<QGroupBox>(this, gName);
        auto *grid = new QGridLayout(g);
        cap = namedRepeat<QLabel>(g, capName);
        total = namedRepeat<QLabel>(g, totalName);
        times = namedRepeat<QLabel>(g, timesName);
        spin = namedRepeat<QSpinBox>(g, spinName);
        // The lower bound of 1 also serves initFromLayer(): a stored count of 0 is raised to 1 by
        // setValue().
        spin->setRange(1, 100);
        grid->addWidget(cap, 0, 0);
        grid->addWidget(total, 0, 1);
        grid->addWidget(times, 1, 0);
        grid->addWidget(spin, 1, 1);
        row2->addWidget(g);
    };
    axis(gbHorizontal, "gbHorizontal", lbSelWidth, "lbSelWidth", lbWid, "lbWid", lbPasteTimes, "lbPasteTimes",
         sbRepTimesWid, "sbRepTimesWid");
    axis(gbVertical, "gbVertical", lbSelHeight, "lbSelHeight", lbHei, "lbHei", lbPasteTimes_2, "lbPasteTimes_2",
         sbRepTimesHei, "sbRepTimesHei");
    box->addLayout(row2);

    gbProp = namedRepeat<QGroupBox>(this, "gbProp");
    auto *propRow = new QHBoxLayout(gbProp);
    cbNewImage = namedRepeat<QCheckBox>(gbProp, "cbNewImage");
    btnRandom = namedRepeat<QPushButton>(gbProp, "btnRandom");
    btnReset = namedRepeat<QPushButton>(gbProp, "btnReset");
    propRow->addWidget(cbNewImage);
    propRow->addWidget(btnRandom);
    propRow->addWidget(btnReset);
    box->addWidget(gbProp);

    auto *buttons = new QHBoxLayout();
    buttons->addStretch(1);
    btnOK = namedRepeat<QPushButton>(this, "btnOK");
    btnOK->setDefault(true);
    btnCancel = namedRepeat<QPushButton>(this, "btnCancel");
    buttons->addWidget(btnOK);
    buttons->addWidget(btnCancel);
    box->addLayout(buttons);
}

DrawingInRepeatDlg::DrawingInRepeatDlg(QWidget *parent, const char *name, PictolDoc *doc)
    : DrawingInRepeatDialogUI(parent, Qt::Dialog | Qt::WindowTitleHint | Qt::CustomizeWindowHint |
                                          Qt::WindowCloseButtonHint),
      doc_(doc)
{
    setObjectName(QString::fromLatin1(name ? name : ""));
    setModal(false);
    setWindowTitle(messageText(43));
    gbPreview->setTitle(messageText(158));
    bgRepModeBox->setTitle(messageText(142));
    rbNormal->setIcon(QIcon(iconFilePath("repeat-block")));
    rbBrick->setIcon(QIcon(iconFilePath("repeat-brick")));
    rbDrop->setIcon(QIcon(iconFilePath("repeat-drop")));
    bgOff->setTitle(messageText(100));
    cbOff->setItemText(0, messageText(146));
    lbOff->setText(caption(147));
    gbHorizontal->setTitle(messageText(46));
    lbSelWidth->setText(caption(23));
    lbPasteTimes->setText(caption(101));
    gbVertical->setTitle(messageText(47));
    lbSelHeight->setText(caption(22));
    lbPasteTimes_2->setText(caption(101));
    cbNewImage->setText(messageText(10));
    btnRandom->setText(messageText(849));
    btnReset->setText(messageText(625));
    btnOK->setText(messageText(3));
    btnCancel->setText(messageText(86));

    // idClicked, activated and clicked are sent for the user's actions and not for changes made by
    // code. initFromLayer() can therefore check buttons and pick entries without running these
    // slots, but must set repeatMode_ and newImage_ itself.
    connect(bgRepMode, &QButtonGroup::idClicked, this, &DrawingInRepeatDlg::setRepeatMode);
    connect(sbRepTimesWid, &QSpinBox::valueChanged, this, &DrawingInRepeatDlg::setRepX);
    connect(sbRepTimesHei, &QSpinBox::valueChanged, this, &DrawingInRepeatDlg::setRepY);
    connect(sbOffset, &QSpinBox::valueChanged, this, &DrawingInRepeatDlg::offsetChanged);
    connect(cbOff, &QComboBox::activated, this, &DrawingInRepeatDlg::setOffset);
    connect(cbNewImage, &QCheckBox::clicked, this, &DrawingInRepeatDlg::setNewImage);
    connect(btnRandom, &QPushButton::clicked, this, &DrawingInRepeatDlg::btnRandomClicked);
    connect(btnReset, &QPushButton::clicked, this, &DrawingInRepeatDlg::btnResetClicked);
    connect(btnOK, &QPushButton::clicked, this, &DrawingInRepeatDlg::okBtnClicked);
    connect(btnCancel, &QPushButton::clicked, this, &DrawingInRepeatDlg::cancelBtnClicked);

    // the preview: a document of its own showing the repeat picture
    previewDoc_ = new PictolDoc(this);
    // The view is connected before openDocument() runs, so whatever the document announces while
    // the picture is read can reach it.
    previewLayout_ = new QVBoxLayout(gbPreview);
    previewView_ = new PictolView(gbPreview, previewDoc_);
    previewView_->setObjectName("previewView");
    previewLayout_->addWidget(previewView_);
    connect(previewDoc_, &PictolDoc::newDocSig, previewView_, &PictolView::documentChangedSlot);
    connect(previewDoc_, &PictolDoc::mainLayerChanged, previewView_, &PictolView::documentChangedSlot);
    openDocument(*previewDoc_, iconFilePath("repeatDraw"));
    connect(previewView_, &PictolView::mousePressSig, this, &DrawingInRepeatDlg::mousePressedSlot);
    connect(previewView_, &PictolView::zoomChanged, this, &DrawingInRepeatDlg::zoomChangedSlot);
    connect(this, &DrawingInRepeatDlg::refreshSig, previewView_, &PictolView::refresh);
    connect(previewDoc_, &PictolDoc::refreshSig, previewView_, &PictolView::refresh);
    zoomX_ = zoomY_ = 1.0;
    offset_ = previewOffset_ = 0;
    // Taken before a repeat is applied below, so it is the size of the single preview picture.
    // offsetChanged() scales offsets against it.
    if (Layer *l = previewDoc_->currentLayer()) previewRect_ = l->rect();
    // Disables the offset group and gives the preview its first repeat from the initial spin box
    // values.
    setRepeatMode(0);
    if (doc_) connect(doc_, &PictolDoc::layerChanged, this, &DrawingInRepeatDlg::layerChangedSlot);
}

// The view goes before the document it shows. Deleting a child also takes it out of its parent's
// list, so Qt does not delete these objects a second time.
DrawingInRepeatDlg::~DrawingInRepeatDlg()
{
    delete previewView_;
    delete previewLayout_;
    delete previewDoc_;
}

Layer *DrawingInRepeatDlg::previewLayer() const { return previewDoc_ ? previewDoc_->mainLayer() : nullptr; }

void DrawingInRepeatDlg::showForLayer()
{
    // The controls are filled before the window appears, so values from an earlier layer are not
    // seen.
    initFromLayer();
    show();
    // the count across takes the keys first; Return presses OK
    sbRepTimesWid->setFocus();
    // With the number selected, the first digit typed replaces it.
    sbRepTimesWid->selectAll();
}

// Turns the one offset into a shift per axis. Brick moves along x and drop along y, so an offset
// of 5 gives (5, 0) in mode 1, (0, 5) in mode 2 and (0, 0) for block. Both outputs are written in
// each case.
void DrawingInRepeatDlg::shifts(int offset, int *sx, int *sy) const
{
    *sx = repeatMode_ == 1 ? offset : 0;
    *sy = repeatMode_ == 2 ? offset : 0;
}

// Uses previewOffset_, not offset_, because the preview picture has its own size. The counts are
// read from the spin boxes, so this also works while their signals are blocked.
void DrawingInRepeatDlg::applyToPreview()
{
    if (!previewDoc_ || !previewDoc_->mainLayer()) return;
    int sx, sy;
    shifts(previewOffset_, &sx, &sy);
    previewDoc_->setMainLayerRepeat(sbRepTimesWid->value(), sbRepTimesHei->value(), sx, sy, false);
}

void DrawingInRepeatDlg::updateModeState() { bgOff->setEnabled(repeatMode_ == 1 || repeatMode_ == 2); }

void DrawingInRepeatDlg::setRepeatMode(int mode)
{
    repeatMode_ = mode;
    updateModeState();
    applyToPreview();
}

// The label shows the total width in pixels: 3 times a unit of 200 gives 600. The product is
// formed in 64 bits.
void DrawingInRepeatDlg::setRepX(int n)
{
    repX_ = n;
    lbWid->setText(QString::number(qint64(n) * unitRect_.width()));
    applyToPreview();
}

void DrawingInRepeatDlg::setRepY(int n)
{
    repY_ = n;
    lbHei->setText(QString::number(qint64(n) * unitRect_.height()));
    applyToPreview();
}

// Converts the offset from layer pixels to preview pixels, rounded to the nearest. With a unit 200
// wide and a preview 64 wide, 30 becomes 9.6 and then 10. The size tests avoid a division by zero
// before a layer has been read.
void DrawingInRepeatDlg::offsetChanged(int v)
{
    offset_ = v;
    if (repeatMode_ == 1 && unitRect_.width() > 0)
        previewOffset_ = int(double(v) * previewRect_.width() / unitRect_.width() + 0.5);
    else if (repeatMode_ == 2 && unitRect_.height() > 0)
        previewOffset_ = int(double(v) * previewRect_.height() / unitRect_.height() + 0.5);
    applyToPreview();
}

// Entry 0 means an absolute offset and leaves the number alone. Entry 3 is 1/4, so a unit 200 wide
// gives 50; the division drops any remainder. A changed value reaches offsetChanged() through the
// spin box signal.
void DrawingInRepeatDlg::setOffset(int item)
{
    if (item < 1) return;
    if (repeatMode_ == 1)
        sbOffset->setValue(unitRect_.width() / (item + 1));
    else if (repeatMode_ == 2)
        sbOffset->setValue(unitRect_.height() / (item + 1));
}

void DrawingInRepeatDlg::setNewImage() { newImage_ = cbNewImage->isChecked(); }

// Both edges are scaled first and the size is their difference, so neighbouring tiles meet without
// a gap. At zoom 1.5, x 1 and width 3 give edges 1 and 6, hence 5 columns; scaling the width alone
// would give 4.
void DrawingInRepeatDlg::refreshTile(const QRect &r)
{
    const int left = int(r.x() * zoomX_), top = int(r.y() * zoomY_);
    const int w = int((r.x() + r.width()) * zoomX_) - left;
    const int h = int((r.y() + r.height()) * zoomY_) - top;
    emit refreshSig(left, top, w, h);
}

void DrawingInRepeatDlg::btnRandomClicked()
{
    Layer *l = previewLayer();
    if (!l) return;
    for (int i = 0; i < l->tileCount(); ++i) {
        Tile *t = l->tile(i);
        if (i == 0) {
            // The first tile stays plain, so one unmirrored copy of the picture is left to compare
            // with.
            t->mirrorX = t->mirrorY = false;
        } else {
            t->mirrorX = qbase::qRandom() & 1;
            t->mirrorY = qbase::qRandom() & 1;
        }
        refreshTile(t->rect);
    }
}

void DrawingInRepeatDlg::btnResetClicked()
{
    Layer *l = previewLayer();
    if (!l) return;
    for (int i = 0; i < l->tileCount(); ++i) {
        Tile *t = l->tile(i);
        t->mirrorX = t->mirrorY = false;
        refreshTile(t->rect);
    }
}

// The click arrives in view pixels and is divided by the zoom to find the tile in picture
// coordinates. A zoom of zero or less is refused before that division.
void DrawingInRepeatDlg::mousePressedSlot(QMouseEvent *e)
{
    Layer *l = previewLayer();
    if (!l || zoomX_ <= 0 || zoomY_ <= 0) return;
    const QPointF p = e->position();
    Tile *t = l->tileContaining(int(p.x() / zoomX_), int(p.y() / zoomY_));
    if (!t) return;
    // plain -> left-right -> top-bottom -> both -> plain
    if (!t->mirrorX && !t->mirrorY)
        t->mirrorX = true;
    else if (t->mirrorX && !t->mirrorY)
        t->mirrorX = false, t->mirrorY = true;
    else if (!t->mirrorX && t->mirrorY)
        t->mirrorX = true;
    else
        t->mirrorX = t->mirrorY = false;
    refreshTile(t->rect);
    // A tile with a second rectangle in wrapRect has to be redrawn there as well, or that part
    // would keep the old mirroring.
    if (!t->wrapRect.isNull()) refreshTile(t->wrapRect);
}

void DrawingInRepeatDlg::zoomChangedSlot(double zx, double zy)
{
    zoomX_ = zx;
    zoomY_ = zy;
}

// Uses the offset in layer pixels, unlike applyToPreview(). doc_ is not tested here, so the caller
// must have done it.
void DrawingInRepeatDlg::applyToLayer()
{
    Layer *main = doc_->mainLayer();
    if (!main) return;
    int sx, sy;
    shifts(offset_, &sx, &sy);
    main->setRepeat(sbRepTimesWid->value(), sbRepTimesHei->value(), sx, sy);
}

// Has to run after applyToLayer(), so that the flags land on tiles of the new repeat. The smaller
// of both counts keeps the index inside both lists.
void DrawingInRepeatDlg::copyTileFlags()
{
    Layer *main = doc_->mainLayer();
    Layer *prev = previewLayer();
    if (!main || !prev) return;
    const int n = qMin(main->tileCount(), prev->tileCount());
    for (int i = 0; i < n; ++i) {
        main->tile(i)->mirrorX = prev->tile(i)->mirrorX;
        main->tile(i)->mirrorY = prev->tile(i)->mirrorY;
    }
}

bool DrawingInRepeatDlg::bakeRepeat()
{
    Layer *main = doc_->mainLayer();
    if (!main) return false;
    // 64-bit products, so an oversized result is seen as such and does not wrap round. A picture
    // 700 wide repeated 100 times gives 70000 and is refused.
    const std::int64_t w = std::int64_t(main->image().width()) * sbRepTimesWid->value();
    const std::int64_t h = std::int64_t(main->image().height()) * sbRepTimesHei->value();
    // Depths below 8 bits would give 0 bytes, so at least one byte per pixel is reckoned.
    const int bytes = qMax(1, main->image().depth() / 8);
    bool fits = w > 0 && h > 0 && w <= kMaxRepeatSide && h <= kMaxRepeatSide;
    if (fits) {
        // the new image and its backup must both be had
        void *probe = std::malloc(size_t(w * h * bytes * 2));
        fits = probe != nullptr;
        std::free(probe);
    }
    if (!fits) {
        QApplication::beep();
        return false;
    }
    // The main layer is made current before the undo entry is recorded, and the entry is recorded
    // before the pixels change.
    if (doc_->currentIndex() != 0) doc_->selectLayer(0);
    doc_->putUndo(kChangeImage);
    if (main->isTiled())
        doc_->resetMainLayerRepeat();
    else  // a single unit already is the whole repeat: only announce it
        doc_->setMainLayerRepeat(1, 1, 0, 0, true);
    return true;
}

void DrawingInRepeatDlg::okBtnClicked()
{
    if (!doc_ || !doc_->mainLayer()) return;
    // Applying the repeat can make the document send layerChanged. That would call
    // initFromLayer(), which clears newImage_ and refills the controls in the middle of this
    // method.
    disconnect(doc_, &PictolDoc::layerChanged, this, &DrawingInRepeatDlg::layerChangedSlot);
    Layer *main = doc_->mainLayer();
    int ox, oy, osx, osy;
    // The former repeat is kept, so it can be put back if the picture cannot be made.
    main->getRepeat(&ox, &oy, &osx, &osy);
    applyToLayer();
    copyTileFlags();
    if (newImage_) {
        if (bakeRepeat()) {
            // The repeat is now part of the pixels, so the preview returns to a single copy before
            // the controls are read again from the enlarged layer.
            previewDoc_->setMainLayerRepeat(1, 1, 0, 0, false);
            initFromLayer();
            hide();
        } else {
            main->setRepeat(ox, oy, osx, osy);
        }
    } else {
        doc_->setMainLayerRepeat(0, 0, 0, 0, true);
        doc_->refreshCurrentLayer();
    }
    connect(doc_, &PictolDoc::layerChanged, this, &DrawingInRepeatDlg::layerChangedSlot);
}

void DrawingInRepeatDlg::cancelBtnClicked() { hide(); }

// A null layer counts as a change of the main layer and also refills the controls.
void DrawingInRepeatDlg::layerChangedSlot(Layer *layer)
{
    if (layer && layer->kind() != Layer::kMain) return;  // a floating selection
    initFromLayer();
}

void DrawingInRepeatDlg::initFromLayer()
{
    Layer *main = doc_ ? doc_->mainLayer() : nullptr;
    if (!main) return;
    int rx, ry, sx, sy;
    main->getRepeat(&rx, &ry, &sx, &sy);
    unitRect_ = main->unitRect();
    // Without the blockers each setValue() would run its slot and update the preview from
    // half-filled controls. The labels and the preview are brought up to date by hand at the end.
    const QSignalBlocker b1(sbRepTimesWid), b2(sbRepTimesHei), b3(sbOffset);
    sbRepTimesWid->setValue(rx);
    sbRepTimesHei->setValue(ry);
    // Read back from the boxes, because setValue() may have limited the layer's counts to 1 to
    // 100.
    repX_ = sbRepTimesWid->value();
    repY_ = sbRepTimesHei->value();
    cbOff->setCurrentIndex(0);
    // the stored mode follows the checked button
    if (sx != 0) {
        rbBrick->setChecked(true);
        repeatMode_ = 1;
        sbOffset->setValue(sx);
    } else if (sy != 0) {
        rbDrop->setChecked(true);
        repeatMode_ = 2;
        sbOffset->setValue(sy);
    } else {
        rbNormal->setChecked(true);
        repeatMode_ = 0;
        sbOffset->setValue(0);
    }
    updateModeState();
    lbWid->setText(QString::number(qint64(repX_) * unitRect_.width()));
    lbHei->setText(QString::number(qint64(repY_) * unitRect_.height()));
    cbNewImage->setChecked(false);
    newImage_ = false;
    // Called directly since the box's signal was blocked. It sets offset_, rescales the preview
    // offset and applies everything to the preview.
    offsetChanged(sbOffset->value());
}
