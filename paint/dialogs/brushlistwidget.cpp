/*
 * Builds the brush panel and keeps its icon view in step with the shared brush list. Button clicks
 * either leave as signals for the owner to handle or go straight to the PictolBrushList singleton,
 * which holds the brushes, the selection and the offsets. Changes to the list and a repeating
 * timer both lead to a reload, which loads the icons, lays the view out again and then passes on
 * the current layer's colours. A new selection or a layer change passes on the colours alone.
 * Reloading pauses while the image browser is visible.
 */
#include "brushlistwidget.h"

#include "brushlist.h"
#include "iconlist.h"
#include "iconlistview.h"
#include "iconpath.h"
#include "iconviewdlg.h"
#include "layer.h"
#include "messages.h"
#include "pictoldoc.h"
#include "settings.h"

#include <QtCore/QTimer>
#include <QtGui/QFont>
#include <QtGui/QFontMetrics>
#include <QtGui/QIcon>
#include <QtWidgets/QApplication>
#include <QtWidgets/QCheckBox>
#include <QtWidgets/QGridLayout>
#include <QtWidgets/QGroupBox>
#include <QtWidgets/QHBoxLayout>
#include <QtWidgets/QLabel>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QSpacerItem>
#include <QtWidgets/QSpinBox>
#include <QtWidgets/QVBoxLayout>

#include <algorithm>
#include <vector>

namespace {

// Sets the object name and returns the same pointer with its own type, so it can wrap a new
// expression. The names make the widgets reachable through findChild.
template <typename W> W *namedBrush(W *w, const char *name)
{
    w->setObjectName(QString::fromLatin1(name));
    return w;
}

// Whether the main window's image browser is on screen: the browser and the
// brush list share the icon library's browse folder.
bool imageBrowserShown(const QWidget *panel)
{
    // The panel's own window is searched first, then the application's top-level windows, for a
    // browser that is not a child of that window. If none is found the result is false and
    // reloading goes ahead.
    const QWidget *top = panel ? panel->window() : nullptr;
    const IconViewDlg *browser = top ? top->findChild<IconViewDlg *>("iconViewDialog") : nullptr;
    if (!browser)
        for (QWidget *w : QApplication::topLevelWidgets())
            if (auto *b = qobject_cast<IconViewDlg *>(w); b && b->objectName() == QLatin1String("iconViewDialog"))
                browser = b;
    return browser && browser->isVisible();
}

}  // namespace

// Creates the widgets and their layout but no texts, icons or connections; the derived class adds
// those. gbBrush is left without a layout here because the derived constructor installs one around
// the icon view. Its stretch of 1 gives it the spare height.
BrushSelectDialogUI::BrushSelectDialogUI(QWidget *parent) : QWidget(parent)
{
    resize(350, 141);
    auto *box = new QVBoxLayout(this);
    box->setSpacing(0);
    box->setContentsMargins(1, 1, 1, 1);
    gbBrush = namedBrush(new QGroupBox(this), "gbBrush");
    box->addWidget(gbBrush, 1);
    gbProp = namedBrush(new QGroupBox(this), "gbProp");
    auto *grid = new QGridLayout(gbProp);
    grid->setSpacing(1);
    grid->setContentsMargins(1, 1, 1, 1);
    lbOffX = namedBrush(new QLabel("X:", gbProp), "lbOffX");
    sbOffX = namedBrush(new QSpinBox(gbProp), "sbOffX");
    // Only the upper limit is changed. The minimum stays at the spin box's default of 0, so
    // negative offsets cannot be entered.
    sbOffX->setMaximum(65520);
    lbOffY = namedBrush(new QLabel("Y:", gbProp), "lbOffY");
    sbOffY = namedBrush(new QSpinBox(gbProp), "sbOffY");
    sbOffY->setMaximum(65520);
    cbAbs = namedBrush(new QCheckBox(gbProp), "cbAbs");
    grid->addWidget(lbOffX, 0, 0);
    grid->addWidget(sbOffX, 0, 1);
    grid->addWidget(lbOffY, 0, 2, 1, 2);
    grid->addWidget(sbOffY, 0, 4);
    grid->addWidget(cbAbs, 1, 0, 1, 3);
    grid->addItem(new QSpacerItem(10, 1, QSizePolicy::Expanding, QSizePolicy::Minimum), 1, 3, 1, 2);
    box->addWidget(gbProp);
    auto *buttons = new QHBoxLayout;
    buttons->setSpacing(1);
    buttons->setContentsMargins(0, 0, 0, 0);
    btnOpen = namedBrush(new QPushButton(this), "btnOpen");
    btnBrowse = namedBrush(new QPushButton(this), "btnBrowse");
    btnDelete = namedBrush(new QPushButton(this), "btnDelete");
    btnBL = namedBrush(new QPushButton(this), "btnBL");
    btnLB = namedBrush(new QPushButton(this), "btnLB");
    btnOpenWithPaint = namedBrush(new QPushButton(this), "btnOpenWithPaint");
    for (QPushButton *b : {btnOpen, btnBrowse, btnDelete, btnBL, btnLB, btnOpenWithPaint}) buttons->addWidget(b);
    box->addLayout(buttons);
}

// A null doc is accepted: the layer connection is then left out and passLayerColors returns early.
// A null name becomes an empty object name.
BrushListWidget::BrushListWidget(QWidget *parent, const char *name, PictolDoc *doc)
    : BrushSelectDialogUI(parent), doc_(doc)
{
    setObjectName(QString::fromLatin1(name ? name : ""));
    gbProp->setTitle(messageText(100));
    cbAbs->setText(messageText(146));
    // Pairs each button with its icon and the number of its tooltip text, so a new button needs a
    // row here as well as a widget in the base class.
    const struct {
        QPushButton *button;
        const char *icon;
        int tip;
    } pictures[] = {{btnOpen, "document-open", 731}, {btnBrowse, "document-browse", 657},
                    {btnDelete, "edit-delete", 732}, {btnBL, "1leftarrow", 725},
                    {btnLB, "1rightarrow", 724},     {btnOpenWithPaint, "Pictolume5-22", 827}};
    for (const auto &p : pictures) {
        p.button->setIcon(QIcon(iconFilePath(p.icon)));
        p.button->setToolTip(messageText(p.tip));
    }
    viewLayout_ = new QVBoxLayout(gbBrush);
    viewLayout_->setSpacing(1);
    viewLayout_->setContentsMargins(1, 1, 1, 1);
    view_ = new IconListView(gbBrush, "iconViewList2");
    view_->setMaximumWidth(170);
    view_->setMinimumSize(100, 20);
    viewLayout_->addWidget(view_);
    PictolBrushList *brushes = PictolBrushList::instance();
    view_->setIconList(brushes->iconList());

    // These four clicks are connected signal to signal: the panel re-emits them and does no
    // loading or converting itself. The checked argument of clicked is dropped, as the panel's
    // signals take none.
    connect(btnOpen, &QPushButton::clicked, this, &BrushListWidget::loadFileBrush);
    connect(btnBrowse, &QPushButton::clicked, this, &BrushListWidget::browseFileBrush);
    connect(btnBL, &QPushButton::clicked, this, &BrushListWidget::brushToLayerSig);
    connect(btnLB, &QPushButton::clicked, this, &BrushListWidget::layerToBrushSig);
    // The button and the view's own delete request share one slot, so both remove the brush that
    // is current in the brush list.
    connect(btnDelete, &QPushButton::clicked, this, &BrushListWidget::removeBrush);
    connect(view_, &IconListView::deleteImageSig, this, &BrushListWidget::removeBrush);
    connect(view_, &IconListView::iconSelectionChanged, this, &BrushListWidget::updateIconData);
    connect(sbOffX, qOverload<int>(&QSpinBox::valueChanged), this, &BrushListWidget::setOffsetX);
    connect(sbOffY, qOverload<int>(&QSpinBox::valueChanged), this, &BrushListWidget::setOffsetY);
    connect(cbAbs, &QCheckBox::toggled, this, &BrushListWidget::setAbsOffset);
    connect(btnOpenWithPaint, &QPushButton::clicked, this, &BrushListWidget::openWithPaintBtnClicked);
    // A reported list change reloads without keeping the selection, whereas the timer below asks
    // for it to be kept, so that the periodic refresh does not disturb the user's choice.
    connect(brushes, &PictolBrushList::listIsChanged, this, &BrushListWidget::updateBrushList);
    if (doc_) connect(doc_, &PictolDoc::layerChanged, this, &BrushListWidget::layerChangedSlot);

    // Runs every 5 seconds. It also makes up for reloads skipped while the image browser was open:
    // once that is hidden, the next tick catches up.
    timer_ = new QTimer(this);
    timer_->setObjectName("brushReloadTimer");
    timer_->setInterval(5000);
    connect(timer_, &QTimer::timeout, this, &BrushListWidget::updateBrushListKeepSelection);
    timer_->start();
}

// The order matters: the icons are loaded first, the view is then laid out for the new list, and
// the layer's colours are handed over last, so that they reach the freshly loaded brushes.
void BrushListWidget::reload(bool keepSelection)
{
    if (imageBrowserShown(this)) return;
    // The height of a text line in the configured font is passed to the loader, so a changed font
    // setting takes effect at the next reload.
    QFont font(getFontXft());
    const int lineHeight = QFontMetrics(font).height();
    PictolBrushList::instance()->loadIcons(lineHeight, false, keepSelection);
    view_->relayout(true);
    passLayerColors();
}

void BrushListWidget::updateBrushList() { reload(false); }
void BrushListWidget::updateBrushListKeepSelection() { reload(true); }

// The view does not follow the removal by itself here, so it is laid out again afterwards. Unlike
// a reload, this reads no icons and passes no colours.
void BrushListWidget::removeBrush()
{
    PictolBrushList::instance()->removeCurrentBrush();
    view_->relayout(true);
}

void BrushListWidget::setOffsetX(int x) { PictolBrushList::instance()->setOffsetX(x); }
void BrushListWidget::setOffsetY(int y) { PictolBrushList::instance()->setOffsetY(y); }
void BrushListWidget::setAbsOffset(bool on) { PictolBrushList::instance()->setAbsoluteOffset(on); }

// The path is asked for only when a brush is available. The counter rises only if the second
// program was started.
void BrushListWidget::openWithPaintBtnClicked()
{
    PictolBrushList *brushes = PictolBrushList::instance();
    if (!brushes->brushAvailable()) return;
    if (startPictolOn(brushes->currentBrushPath())) ++started_;
}

void BrushListWidget::updateIconData() { passLayerColors(); }
void BrushListWidget::layerChangedSlot(Layer *) { passLayerColors(); }

// Reached from a reload, a new selection and a layer change. Without a document or a current layer
// the brush list keeps the colours it was last given.
void BrushListWidget::passLayerColors()
{
    Layer *layer = doc_ ? doc_->currentLayer() : nullptr;
    if (!layer) return;
    // the colour table's entries: a true-colour layer has none, and its
    // pixels are not counted here
    const PictolImage &image = layer->image();
    PictolBrushList::instance()->checkLayerColors(std::min(256, image.colorTableCount()), image.colorTable());
}

// Moves back by one grid row, which is as many indexes as there are columns: with 3 columns, index
// 7 becomes 4. The lower bound of 1 keeps the step from vanishing if the list reports no columns.
void BrushListWidget::selectBrushUp()
{
    IconList *list = view_->iconList();
    if (!list) return;
    view_->setCurrent(list->currentIndex() - std::max(1, list->columns()), true);
}

// The mirror of selectBrushUp: with 3 columns, index 4 becomes 7.
void BrushListWidget::selectBrushDown()
{
    IconList *list = view_->iconList();
    if (!list) return;
    view_->setCurrent(list->currentIndex() + std::max(1, list->columns()), true);
}
