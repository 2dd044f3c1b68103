// The free transform (unskew) tool and its small dialog: the four corners of
// a frame are dragged onto the corners of something skewed or seen in
// perspective, and OK resamples the area under the frame so that the marked
// quadrilateral fills the frame's bounding rectangle.
#pragma once

#include "toolbase.h"

#include <QtCore/QPoint>
#include <QtCore/QRect>
#include <QtWidgets/QDialog>

class Layer;
class PictolDoc;
class QHBoxLayout;
class QPushButton;
class QVBoxLayout;

namespace Ui {
// The widgets of the form under their object names.
class FreeTransformDialogUI {
public:
    QVBoxLayout *vboxLayout;
    QHBoxLayout *hboxLayout;
    QPushButton *btnOk;
    QPushButton *btnClose;
    void setupUi(QDialog *dialog);
};
}  // namespace Ui

// The form: an OK and a Close button in a row.
class FreeTransformDialogUI : public QDialog, public Ui::FreeTransformDialogUI {
    Q_OBJECT
public:
    explicit FreeTransformDialogUI(QWidget *parent = nullptr, const char *name = nullptr, bool modal = false,
                                   Qt::WindowFlags flags = {});

public slots:
    virtual void languageChange() {}
};

class FreeTransformDialog : public FreeTransformDialogUI {
    Q_OBJECT
public:
    FreeTransformDialog(QWidget *parent, const char *name);

signals:
    void okClicked();
    void closeSig();

protected:
    void closeEvent(QCloseEvent *e) override;
};

class FreeTransformTool : public ToolBase {
    Q_OBJECT
public:
    FreeTransformTool(int kind, PictolDoc *doc, FreeTransformDialog *dialog, PropObject *props);

    void activate() override;
    void deactivate() override;
    void resetState() override;
    void mousePress(QMouseEvent *e, QPainter *layerPainter) override;
    void mouseRelease(QMouseEvent *e, QPainter *layerPainter) override;
    void mouseMove(QMouseEvent *e, QPainter *layerPainter) override;
    void afterRefresh(QPainter *viewPainter) override;

    // The bounding box of the corners grown by 5 on every side.
    QRect frameArea() const;
    // The first corner within reach of (x, y) (image pixels), -1 none.
    int cornerAt(int x, int y) const;
    void drawFrame(QPainter *viewPainter);

    // For the tests.
    QPoint corner(int i) const { return corners[i]; }
    void setCorner(int i, QPoint p) { corners[i] = p; }
    int grabbedCorner() const { return grabbed; }

public slots:
    // The dialog's OK: the area under the frame straightened.
    void doTransform();
    void layerChangedSlot(Layer *l);

private:
    QPoint imagePos(const QMouseEvent *e) const;
    // While the tool works the current layer's outline gives way to the
    // frame; every other layer, and every layer once the tool is left,
    // shows its own.
    void enableOutlines(bool working);

    QPoint corners[4];
    QPoint lastPoint;
    int grabbed = -1;
    PictolDoc *doc;
    FreeTransformDialog *freeDialog;
    bool setUp = false;
    bool transforming = false;
};
