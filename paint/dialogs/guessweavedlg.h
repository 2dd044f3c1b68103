// Tools > Guess weave: the thread counts of a fabric picture guessed from
// the current indexed layer, corrected by the user, previewed as a thread
// grid on the layer, and made into a new layer of one pixel per crossing.
#pragma once

#include <QtWidgets/QDialog>

class Layer;
class PictolDoc;
class QGroupBox;
class QLabel;
class QPushButton;
class QSpinBox;

class GuessWeaveDialogUI : public QDialog {
    Q_OBJECT
public:
    explicit GuessWeaveDialogUI(QWidget *parent);

    QGroupBox *gbProp;
    QLabel *lbWidth;
    QSpinBox *sbWidth;
    QLabel *lbHeight;
    QSpinBox *sbHeight;
    QPushButton *btnOK;
    QPushButton *btnPreview;
    QPushButton *btnCancel;
};

class GuessWeaveDialog : public GuessWeaveDialogUI {
    Q_OBJECT
public:
    GuessWeaveDialog(QWidget *parent, PictolDoc *doc, const char *name);

    void showDialog();
    void guessFromLayer();
    bool isActive() const { return active_; }
    bool previewShown() const { return previewShown_; }
    int minCellWidth() const { return minCellWidth_; }
    int minCellHeight() const { return minCellHeight_; }

public slots:
    void closeDlg();
    void doPreview();
    void guessWeaveOK();
    void widHeiChanged(int value);
    void layerChangedSlot(Layer *layer);

protected:
    void closeEvent(QCloseEvent *e) override;
    void hideEvent(QHideEvent *e) override;

private:
    void renderPreview();
    void cancelPreview();
    void leave();

    PictolDoc *doc_;
    int minCellWidth_ = 4;
    int minCellHeight_ = 4;
    bool previewShown_ = false;
    bool active_ = false;
};
