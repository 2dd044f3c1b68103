/*
 * Shows the layers of a document in a table and turns clicks, name edits, buttons and drags into
 * calls on that document; a small spin box widget does the same for the choice of the current
 * layer alone. The table starts empty and is filled by refreshLayerTab. Rows run opposite to layer
 * indices, so the conversions hold only while the table has one row per layer. The current layer
 * can change from the table or from the document, so each path cuts the opposite connection or
 * signal while it works, which keeps a change from echoing back. A drag carries only a row number,
 * which the event filter on two of the buttons turns back into a layer.
 */
#include "layerseldlg.h"

#include "iconpath.h"
#include "layer.h"
#include "messages.h"
#include "pictoldoc.h"

#include <QtCore/QMimeData>
#include <QtGui/QDrag>
#include <QtGui/QDragEnterEvent>
#include <QtGui/QDropEvent>
#include <QtWidgets/QGroupBox>
#include <QtWidgets/QHBoxLayout>
#include <QtWidgets/QHeaderView>
#include <QtWidgets/QLabel>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QSpinBox>
#include <QtWidgets/QVBoxLayout>

namespace {

template <typename W> W *namedLayerSel(QWidget *parent, const char *name)
{
    W *w = new W(parent);
    w->setObjectName(QString::fromLatin1(name));
    return w;
}

// A null layer counts as not floating, so callers can pass the result of a lookup unchecked.
bool floating(const Layer *l) { return l && l->kind() != Layer::kMain; }

}  // namespace

// --- the form ---

LayerSelectDialogUI::LayerSelectDialogUI(QWidget *parent) : QWidget(parent)
{
    setObjectName("LayerSelectDialogUI");
    resize(187, 215);
    auto *box = new QVBoxLayout(this);
    box->setSpacing(1);
    box->setContentsMargins(1, 1, 1, 1);
    // The group box stays empty here; LayerSelDlg gives it a layout and puts the table inside.
    gbList = namedLayerSel<QGroupBox>(this, "gbList");
    box->addWidget(gbList);
    auto *row = new QHBoxLayout();
    row->setSpacing(1);
    btnOpen = namedLayerSel<QPushButton>(this, "btnOpen");
    btnBrowse = namedLayerSel<QPushButton>(this, "btnBrowse");
    btnNew = namedLayerSel<QPushButton>(this, "btnNew");
    btnClose = namedLayerSel<QPushButton>(this, "btnClose");
    btnDown = namedLayerSel<QPushButton>(this, "btnDown");
    btnUp = namedLayerSel<QPushButton>(this, "btnUp");
    for (QPushButton *b : {btnOpen, btnBrowse, btnNew, btnClose, btnDown, btnUp}) {
        // A click on a button leaves the keyboard focus where it was.
        b->setFocusPolicy(Qt::NoFocus);
        row->addWidget(b);
    }
    row->addStretch(1);
    box->addLayout(row);
}

// --- the table ---

Q3TableDrag::Q3TableDrag(QWidget *parent) : QTableWidget(parent) {}

// Replaces the drag of the base class, which after a completed move would remove the dragged row
// itself. Here the row stays, and whatever handles the drop decides what happens to the layer. The
// drag object takes ownership of the mime data.
void Q3TableDrag::startDrag(Qt::DropActions)
{
    auto *data = new QMimeData;
    data->setData(QString::fromLatin1(kLayerDragFormat), QByteArray::number(currentRow()));
    auto *drag = new QDrag(this);
    drag->setMimeData(data);
    drag->exec(Qt::MoveAction);
}

// --- the panel ---

LayerSelDlg::LayerSelDlg(QWidget *parent, const char *name, PictolDoc *doc) : LayerSelectDialogUI(parent), doc_(doc)
{
    setObjectName(QString::fromLatin1(name ? name : ""));
    setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::CustomizeWindowHint);
    listLayout_ = new QVBoxLayout(gbList);
    listLayout_->setSpacing(1);
    listLayout_->setContentsMargins(1, 1, 1, 1);
    table_ = new Q3TableDrag(gbList);
    table_->setObjectName("Table");
    listLayout_->addWidget(table_);
    table_->setRowCount(0);
    table_->setColumnCount(2);
    table_->setSortingEnabled(false);
    table_->setSelectionMode(QAbstractItemView::SingleSelection);
    table_->setSelectionBehavior(QAbstractItemView::SelectRows);
    table_->horizontalHeader()->hide();
    table_->verticalHeader()->hide();
    // The style's default minimum could be wider than the 25 pixels of the eye column and would
    // then override them.
    table_->horizontalHeader()->setMinimumSectionSize(0);
    table_->horizontalHeader()->setSectionResizeMode(0, QHeaderView::Fixed);
    table_->setColumnWidth(0, 25);
    table_->horizontalHeader()->setSectionResizeMode(1, QHeaderView::Stretch);
    table_->setShowGrid(false);
    table_->setDragEnabled(true);
    // The table accepts no drops, so rows cannot be reordered by dragging; the up and down buttons
    // do that.
    table_->setDragDropMode(QAbstractItemView::DragOnly);
    table_->setEditTriggers(QAbstractItemView::DoubleClicked | QAbstractItemView::EditKeyPressed |
                            QAbstractItemView::AnyKeyPressed);

    eye_ = QPixmap(iconFilePath("eye"));
    struct Button {
        QPushButton *button;
        const char *icon;
        int tip;
    } const buttons[] = {{btnOpen, "document-open", 604},   {btnBrowse, "document-browse", 657},
                         {btnNew, "document-new", 653},     {btnClose, "edit-delete", 650},
                         {btnDown, "1downarrow", 652},      {btnUp, "1uparrow", 651}};
    for (const Button &b : buttons) {
        const QPixmap pixmap(iconFilePath(b.icon));
        b.button->setIcon(pixmap);
        // A missing icon file gives a null pixmap of size 0 x 0, which must not become the icon
        // size.
        if (!pixmap.isNull()) b.button->setIconSize(pixmap.size());
        b.button->setToolTip(messageText(b.tip));
    }
    connect(btnOpen, &QPushButton::clicked, this, &LayerSelDlg::loadLayerSig);
    connect(btnBrowse, &QPushButton::clicked, this, &LayerSelDlg::browseLayerSig);
    connect(btnNew, &QPushButton::clicked, this, &LayerSelDlg::newLayerSig);
    connect(btnClose, &QPushButton::clicked, this, &LayerSelDlg::removeSelected);
    connect(btnDown, &QPushButton::clicked, this, &LayerSelDlg::moveLayerDown);
    connect(btnUp, &QPushButton::clicked, this, &LayerSelDlg::moveLayerUp);
    connect(table_, &QTableWidget::cellClicked, this, &LayerSelDlg::cellClickedSlot);
    connect(table_, &QTableWidget::cellChanged, this, &LayerSelDlg::textChanged);
    connectCurrent(true);
    connectDocument(true);
    for (QPushButton *b : {btnNew, btnClose}) {
        b->setAcceptDrops(true);
        // The buttons have no drop handling of their own, so eventFilter does it for them.
        b->installEventFilter(this);
    }
}

// Switches the path from the table's current row to entryClicked. The stored handle makes repeated
// calls harmless: a second "on" adds no second connection, which would run entryClicked twice per
// change.
void LayerSelDlg::connectCurrent(bool on)
{
    if (on) {
        if (!current_)
            current_ = connect(table_, &QTableWidget::currentCellChanged, this,
                               [this](int row, int column, int, int) { entryClicked(row, column); });
    } else if (current_) {
        disconnect(current_);
        current_ = {};
    }
}

void LayerSelDlg::connectDocument(bool on)
{
    if (!doc_) return;
    if (on) {
        if (!document_) document_ = connect(doc_, &PictolDoc::layerChanged, this, &LayerSelDlg::changeToLayer);
    } else if (document_) {
        disconnect(document_);
        document_ = {};
    }
}

// The two conversions mirror each other: with 3 layers, layer 2 is row 0 and layer 0 is row 2.
// Neither checks its range; row -1, meaning no current row, gives layer 3, one past the last, so
// callers test the row as well.
int LayerSelDlg::rowOfLayer(int index) const { return doc_->layerCount() - 1 - index; }
int LayerSelDlg::layerOfRow(int row) const { return doc_->layerCount() - 1 - row; }

int LayerSelDlg::indexOfLayer(const Layer *layer) const
{
    for (int i = 0; i < doc_->layerCount(); ++i)
        if (doc_->layer(i) == layer) return i;
    return -1;
}

void LayerSelDlg::clearTable()
{
    table_->clearContents();
    table_->setRowCount(0);
}

// Rebuilds all rows from the document and then makes the row of the given layer current. With the
// signals blocked, that last step does not select a layer in the document. A layer the document
// does not hold leaves the choice of row out.
void LayerSelDlg::refreshLayerTab(Layer *layer)
{
    connectCurrent(false);
    const QSignalBlocker names(table_);  // filling the names renames nothing
    clearTable();
    const int n = doc_->layerCount();
    table_->setRowCount(n);
    for (int r = 0; r < n; ++r) {
        const Layer *l = doc_->layer(n - 1 - r);
        auto *name = new QTableWidgetItem(l ? l->name() : QString());
        name->setFlags(Qt::ItemIsSelectable | Qt::ItemIsEnabled | Qt::ItemIsEditable | Qt::ItemIsDragEnabled);
        table_->setItem(r, 1, name);
        auto *eyeItem = new QTableWidgetItem();
        // Without the editable flag, the edit triggers do not open an editor in the eye column.
        eyeItem->setFlags(Qt::ItemIsSelectable | Qt::ItemIsEnabled | Qt::ItemIsDragEnabled);
        table_->setItem(r, 0, eyeItem);
        auto *eye = new QLabel();
        eye->setPixmap(eye_);
        eye->setAlignment(Qt::AlignCenter);
        table_->setCellWidget(r, 0, eye);
    }
    const int index = indexOfLayer(layer);
    if (index >= 0) table_->setCurrentCell(n - 1 - index, 0);
    connectCurrent(true);
}

void LayerSelDlg::entryClicked(int row, int)
{
    const int index = layerOfRow(row);
    if (row < 0 || index < 0 || index >= doc_->layerCount()) return;
    connectDocument(false);
    // Emitted before selectLayer, so that receivers get the index of the layer being left, not of
    // the new one.
    emit putLayerNum(doc_->currentIndex());
    doc_->selectLayer(index);
    connectDocument(true);
}

void LayerSelDlg::selectRowOfLayer(int index)
{
    connectCurrent(false);
    table_->setCurrentCell(rowOfLayer(index), 0);
    connectCurrent(true);
}

void LayerSelDlg::changeToLayer(Layer *layer)
{
    const int index = indexOfLayer(layer);
    // While the row count differs from the layer count, the conversion would hit the wrong row, so
    // nothing is selected.
    if (index < 0 || table_->rowCount() != doc_->layerCount()) return;
    if (table_->currentRow() != rowOfLayer(index)) selectRowOfLayer(index);
}

// Toggles the current layer, not one looked up from the row. This relies on the mouse press having
// already made the clicked row current, which runs entryClicked before the click arrives. Layers
// that are not floating are left alone.
void LayerSelDlg::cellClickedSlot(int row, int column)
{
    if (column != 0) return;
    Layer *l = doc_->currentLayer();
    if (!floating(l)) return;
    QWidget *eye = table_->cellWidget(row, 0);
    const bool show = l->hidden();
    l->setHidden(!show);
    if (eye) eye->setVisible(show);
    doc_->refreshCurrentLayer();
}

// Runs for any change of a cell's item, not just for typing, which is why refreshLayerTab blocks
// the table's signals while it fills in the names.
void LayerSelDlg::textChanged(int row, int column)
{
    if (column != 1) return;
    const int index = layerOfRow(row);
    Layer *l = row >= 0 && index >= 0 ? doc_->layer(index) : nullptr;
    const QTableWidgetItem *item = table_->item(row, 1);
    if (l && item) l->setName(item->text());
}

void LayerSelDlg::removeSelected()
{
    const int row = table_->currentRow();
    const int index = layerOfRow(row);
    Layer *l = row >= 0 && index > 0 ? doc_->layer(index) : nullptr;
    // the main layer is never deleted: no undo entry for it either
    if (!l) return;
    // The undo entry needs the layer, so it is written before the deletion. The table row is not
    // touched here; removeLayerSlot or refreshLayerTab brings the table up to date.
    doc_->putUndo(l, kChangeRemoveLayer);
    doc_->deleteLayer(index);
}

void LayerSelDlg::removeLayerSlot(int index)
{
    // Counts from the table's rows, not the document's layers, so the result is the same whether
    // or not the document has already dropped the layer. With 4 rows, index 1 is row 2.
    const int row = table_->rowCount() - index - 1;
    if (row < 0 || row >= table_->rowCount()) return;
    // Removing the current row makes another one current, which would otherwise select a layer
    // through entryClicked.
    connectCurrent(false);
    table_->removeRow(row);
    connectCurrent(true);
}

void LayerSelDlg::moveLayerUp()
{
    // The order changes only if the document reports a move, so the table is rebuilt only then.
    if (doc_->raiseCurrentLayer()) refreshLayerTab(doc_->currentLayer());
}

void LayerSelDlg::moveLayerDown()
{
    if (doc_->lowerCurrentLayer()) refreshLayerTab(doc_->currentLayer());
}

int LayerSelDlg::droppedLayer(const QMimeData *data) const
{
    if (!data || !data->hasFormat(QString::fromLatin1(kLayerDragFormat))) return -1;
    bool ok = false;
    const int row = data->data(QString::fromLatin1(kLayerDragFormat)).trimmed().toInt(&ok);
    const int n = doc_->layerCount();
    // With 3 layers the data "2" gives layer 0, while "3", "-1" or text that is no number is
    // refused.
    if (!ok || row < 0 || row >= n) return -1;
    return n - 1 - row;
}

bool LayerSelDlg::eventFilter(QObject *watched, QEvent *e)
{
    if (watched != btnNew && watched != btnClose) return QObject::eventFilter(watched, e);
    if (e->type() == QEvent::DragEnter) {
        auto *enter = static_cast<QDragEnterEvent *>(e);
        if (enter->mimeData() && enter->mimeData()->hasFormat(QString::fromLatin1(kLayerDragFormat)))
            enter->acceptProposedAction();
        // The event ends here even when the format does not match; the button itself does not get
        // to see it.
        return true;
    }
    if (e->type() != QEvent::Drop) return QObject::eventFilter(watched, e);
    auto *drop = static_cast<QDropEvent *>(e);
    if (!drop->mimeData() || !drop->mimeData()->hasFormat(QString::fromLatin1(kLayerDragFormat)))
        return QObject::eventFilter(watched, e);
    drop->acceptProposedAction();
    // a row that names no layer of the table (from another program) is ignored
    const int index = droppedLayer(drop->mimeData());
    Layer *l = index >= 0 ? doc_->layer(index) : nullptr;
    if (!l) return true;
    if (watched == btnNew) {
        // The mask is passed on only for a floating layer that has one; otherwise the duplicate
        // call gets a null pointer.
        const bool masked = floating(l) && l->hasMask();
        QImage mask = masked ? l->mask() : QImage();
        const int before = doc_->layerCount();
        doc_->duplicateToLayer(l, masked ? &mask : nullptr, QRect(0, 0, l->image().width(), l->image().height()),
                               true);
        // A grown layer count is the sign that the duplicate was made. Only then is an undo entry
        // written, here after the change, while a deletion writes its entry before.
        if (doc_->layerCount() > before) {
            doc_->putUndo(kChangeNewLayer);
            doc_->refreshCurrentLayer();
        }
    } else if (index > 0) {
        // Layer 0 does not get this far, so dropping the bottom row on the delete button does
        // nothing.
        doc_->putUndo(l, kChangeRemoveLayer);
        doc_->deleteLayer(index);
    }
    return true;
}

// --- the compact companion ---

LayerSelSimpleWid::LayerSelSimpleWid(QWidget *parent, const char *name, PictolDoc *doc) : QWidget(parent), doc_(doc)
{
    setObjectName(QString::fromLatin1(name ? name : ""));
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    label_ = new QLabel(messageText(730) + QLatin1Char(':'), this);
    spin_ = new QSpinBox(this);
    // The range stays at 0 until the first layerChanged signal brings the real layer count.
    spin_->setRange(0, 0);
    row->addWidget(label_);
    row->addWidget(spin_);
    spinConn_ = connect(spin_, &QSpinBox::valueChanged, this, &LayerSelSimpleWid::changeToLayer);
    if (doc_) docConn_ = connect(doc_, &PictolDoc::layerChanged, this, &LayerSelSimpleWid::layerChangedSlot);
}

void LayerSelSimpleWid::layerChangedSlot(Layer *)
{
    // Both the new range and the new value can emit valueChanged, which would call changeToLayer
    // and select a layer again.
    const QSignalBlocker quiet(spin_);
    // An empty document still gets the range 1 to 1 instead of an upper limit below the lower one.
    spin_->setRange(1, std::max(1, doc_->layerCount()));
    spin_->setValue(doc_->currentIndex() + 1);
}

void LayerSelSimpleWid::changeToLayer(int number)
{
    if (number < 1 || number > doc_->layerCount() || number - 1 == doc_->currentIndex()) return;
    // The spin box already shows the new number, so the document's signal is cut during the
    // selection. The handle must be stored again afterwards, because the next change disconnects
    // through it.
    disconnect(docConn_);
    emit putLayerNum(doc_->currentIndex());
    doc_->selectLayer(number - 1);
    docConn_ = connect(doc_, &PictolDoc::layerChanged, this, &LayerSelSimpleWid::layerChangedSlot);
}
