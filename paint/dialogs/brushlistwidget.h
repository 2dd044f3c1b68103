// The brush library panel: a one-column icon grid of the saved brushes (the
// brush list's icon list), the brush offset options and the buttons to
// load, browse and delete brushes, turn a brush into a layer and back, and
// open a brush in a second paint program. The brushes themselves belong to
// PictolBrushList; the panel shows them and forwards the user's requests.
#pragma once

#include <QtWidgets/QWidget>

class IconListView;
class Layer;
class PictolDoc;
class QCheckBox;
class QGroupBox;
class QLabel;
class QPushButton;
class QSpinBox;
class QTimer;
class QVBoxLayout;

class BrushSelectDialogUI : public QWidget {
    Q_OBJECT
public:
    explicit BrushSelectDialogUI(QWidget *parent);

    QGroupBox *gbBrush;
    QGroupBox *gbProp;
    QLabel *lbOffX, *lbOffY;
    QSpinBox *sbOffX, *sbOffY;
    QCheckBox *cbAbs;
    QPushButton *btnOpen, *btnBrowse, *btnDelete, *btnBL, *btnLB, *btnOpenWithPaint;
};

class BrushListWidget : public BrushSelectDialogUI {
    Q_OBJECT
public:
    BrushListWidget(QWidget *parent, const char *name, PictolDoc *doc);

    // One grid row up or down (with one column: the previous or next brush).
    void selectBrushUp();
    void selectBrushDown();
    // Hands the current layer's colours to the brush list.
    void passLayerColors();
    IconListView *iconView() const { return view_; }
    QTimer *reloadTimer() const { return timer_; }
    // The second programs started (for tests).
    int startedPrograms() const { return started_; }

signals:
    void loadFileBrush();
    void browseFileBrush();
    void brushToLayerSig();
    void layerToBrushSig();

public slots:
    void updateBrushList();
    void updateBrushListKeepSelection();
    void removeBrush();
    void setOffsetX(int x);
    void setOffsetY(int y);
    void setAbsOffset(bool on);
    void openWithPaintBtnClicked();
    void updateIconData();
    void layerChangedSlot(Layer *layer);

private:
    void reload(bool keepSelection);

    IconListView *view_;
    QVBoxLayout *viewLayout_;
    PictolDoc *doc_;
    QTimer *timer_;
    int started_ = 0;
};
