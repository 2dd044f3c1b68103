// The layer panel: one table row per layer of the document, the topmost
// layer first, with a visibility eye and the editable layer name, and the
// buttons that load, browse for, create, delete and reorder layers. A row
// dragged onto the create button duplicates its layer, onto the delete
// button deletes it. The compact companion chooses the current layer by
// its 1-based number.
#pragma once

#include <QtCore/QMetaObject>
#include <QtGui/QPixmap>
#include <QtWidgets/QTableWidget>
#include <QtWidgets/QWidget>

class Layer;
class PictolDoc;
class QGroupBox;
class QLabel;
class QPushButton;
class QSpinBox;
class QVBoxLayout;

// The drag format of the layer rows; the data is the table row in decimal.
inline constexpr const char *kLayerDragFormat = "Pictol/Layer";

class LayerSelectDialogUI : public QWidget {
    Q_OBJECT
public:
    explicit LayerSelectDialogUI(QWidget *parent);

    QGroupBox *gbList;
    QPushButton *btnOpen;
    QPushButton *btnBrowse;
    QPushButton *btnNew;
    QPushButton *btnClose;
    QPushButton *btnDown;
    QPushButton *btnUp;
};

// The layer table; a drag carries the current row as "Pictol/Layer" data.
class Q3TableDrag : public QTableWidget {
    Q_OBJECT
public:
    explicit Q3TableDrag(QWidget *parent);

protected:
    void startDrag(Qt::DropActions supported) override;
};

class LayerSelDlg : public LayerSelectDialogUI {
    Q_OBJECT
public:
    LayerSelDlg(QWidget *parent, const char *name, PictolDoc *doc);

    Q3TableDrag *table() const { return table_; }
    // The table row that shows document layer `index`, and back.
    int rowOfLayer(int index) const;
    int layerOfRow(int row) const;

signals:
    void putLayerNum(int index);
    void loadLayerSig();
    void browseLayerSig();
    void newLayerSig();

public slots:
    void changeToLayer(Layer *layer);
    void removeLayerSlot(int index);
    void refreshLayerTab(Layer *layer);
    void moveLayerUp();
    void moveLayerDown();
    void cellClickedSlot(int row, int column);
    void entryClicked(int row, int column);
    void textChanged(int row, int column);
    void removeSelected();

protected:
    bool eventFilter(QObject *watched, QEvent *e) override;

private:
    void clearTable();
    int indexOfLayer(const Layer *layer) const;
    void selectRowOfLayer(int index);
    void connectCurrent(bool on);
    void connectDocument(bool on);
    // The layer a dropped row addresses, or -1 when the data names no row
    // of the table.
    int droppedLayer(const QMimeData *data) const;

    Q3TableDrag *table_;
    QVBoxLayout *listLayout_;
    PictolDoc *doc_;
    QPixmap eye_;
    QMetaObject::Connection current_, document_;
};

class LayerSelSimpleWid : public QWidget {
    Q_OBJECT
public:
    LayerSelSimpleWid(QWidget *parent, const char *name, PictolDoc *doc);

    QSpinBox *spinBox() const { return spin_; }

signals:
    void putLayerNum(int index);

public slots:
    void layerChangedSlot(Layer *layer);
    void changeToLayer(int number);

private:
    PictolDoc *doc_;
    QLabel *label_;
    QSpinBox *spin_;
    QMetaObject::Connection spinConn_, docConn_;
};
