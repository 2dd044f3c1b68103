// Edit > Multiple paste: the floating selection (the motif) becomes a block
// of repeated copies, a number across and down at a chosen distance
// (pitch or gap), aligned in their cells, laid out as a plain block, as
// brick rows shifted sideways or as drop columns shifted down. The result
// replaces the selection's image in place; it can be previewed on the layer
// and taken back, OK keeps it, Close drops it.
#pragma once

#include "pictolimage.h"

#include <QtCore/QMetaObject>
#include <QtGui/QImage>
#include <QtWidgets/QDialog>

class Layer;
class PictolDoc;
class QButtonGroup;
class QComboBox;
class QGroupBox;
class QLabel;
class QPushButton;
class QRadioButton;
class QSpinBox;

// The layout of a multiple paste, without widgets.
struct MultiplePasteParams {
    int countX = 1, countY = 1;        // copies across and down
    int distX = 0, distY = 0;          // pitch or gap
    int offsetX = 0, offsetY = 0;      // brick and drop shifts
    int repMode = 0;                   // 0 block, 1 brick, 2 drop
    int distanceMode = 0;              // 0 pitch, 1 gap
    int alignHor = 0, alignVert = 0;   // 0 left/top, 1 centre, 2 right/bottom
};

// Spacing along one axis: space before the motif in its cell, after it,
// and the gap between copies (negative when copies overlap).
struct PasteSpacing {
    int before = 0, after = 0, gap = 0;
};
PasteSpacing pasteSpacing(int motifSize, int distance, int distanceMode, int align);
// The result's length along one axis (64-bit: it is checked against the
// largest image before anything is allocated).
long long pasteLength(int count, int motifSize, const PasteSpacing &s);

// Largest result side; bigger results are refused.
inline constexpr int kMaxPasteSide = 65520;

// Builds the repeat of motif (with its 1-bit mask; pixels whose index is
// flagged in `skip` are neither copied nor masked) into image and mask.
// False, with image and mask untouched, when the result would be larger
// than kMaxPasteSide on a side or cannot be allocated.
bool buildMultiplePaste(const PictolImage &motif, const QImage &motifMask, const uint8 *skip,
                        const MultiplePasteParams &p, PictolImage *image, QImage *mask);

class MultiplePasteDialogUI : public QDialog {
    Q_OBJECT
public:
    explicit MultiplePasteDialogUI(QWidget *parent);

    QGroupBox *bgRepModeBox;
    QButtonGroup *bgRepMode;  // 0 block, 1 brick, 2 drop
    QRadioButton *rbNormal, *rbBrick, *rbDrop;
    QGroupBox *bgDistanceModeBox;
    QButtonGroup *bgDistanceMode;  // 0 pitch, 1 gap
    QRadioButton *rbModDist1, *rbModDist2;
    QGroupBox *gbHorizontal;
    QLabel *lbSelWidth, *lbSelWidthVal, *lbPasteTimes;
    QSpinBox *sbPasteTimesWid;
    QGroupBox *bgOffHor;
    QComboBox *cbOffWid;
    QLabel *lbOffHor;
    QSpinBox *sbOffsetHor;
    QLabel *lbDistanceHor;
    QSpinBox *sbDistanceHor;
    QGroupBox *bgAlignHorBox;
    QButtonGroup *bgAlignHor;  // 0 left, 1 centre, 2 right
    QRadioButton *rbMLH, *rbMCH, *rbMRH;
    QGroupBox *gbVertical;
    QLabel *lbSelHeight, *lbSelHeightVal, *lbPasteTimes_2;
    QSpinBox *sbPasteTimesHei;
    QGroupBox *bgOffVert;
    QComboBox *cbOffHei;
    QLabel *lbOffVert;
    QSpinBox *sbOffsetVert;
    QLabel *lbDistanceVert;
    QSpinBox *sbDistanceVert;
    QGroupBox *bgAlignVertBox;
    QButtonGroup *bgAlignVert;  // 0 top, 1 centre, 2 bottom
    QRadioButton *rbMTV, *rbMCV, *rbMBV;
    QPushButton *btnOK, *btnPreview, *btnClose;

protected:
    void languageChange();
};

class MultiplePasteDlg : public MultiplePasteDialogUI {
    Q_OBJECT
public:
    MultiplePasteDlg(QWidget *parent, const char *name, int modal, PictolDoc *doc);

    void showForCurrentLayer();
    bool isActive() const { return active; }
    bool previewShown() const { return previewOn; }
    bool hasMotif() const { return motifCaptured; }
    MultiplePasteParams params() const;

public slots:
    void setRepMode(int mode);
    void setDistanceMode(int mode);
    void setAlignHorMode(int align);
    void setAlignVertMode(int align);
    void distHorChanged(int d);
    void distVertChanged(int d);
    void btnOkClicked();
    void btnPreviewClicked();
    void btnCloseClicked();
    void setOffsetX(int item);
    void setOffsetY(int item);
    void layerChangedSlot(Layer *layer);
    void pasteTimes(int n);
    void offsetChanged(int n);
    void doUpdate();

protected:
    void closeEvent(QCloseEvent *e) override;
    void hideEvent(QHideEvent *e) override;

private:
    bool captureMotif(Layer *layer);
    void refreshFromMotif();
    void updateDistanceRanges();
    void updatePreview();
    // Builds the result and puts it in the current layer; false (and the
    // bell) when it is too large, with the layer as it was.
    bool pasteRepeated();
    bool buildResult(PictolImage *image, QImage *mask) const;
    void publish(PictolImage *image, QImage *mask);
    void restoreMotif();
    void endPreview(bool restore);
    void deactivate();
    void connectLayer(bool on);

    PictolDoc *doc;
    PictolImage motif;
    QImage motifMask;
    int repMode = 0;
    int distanceMode = 0;
    int alignHor = 0, alignVert = 0;
    int lastDistHor = 0, lastDistVert = 0;
    bool motifCaptured = false;
    bool active = false;
    bool previewOn = false;
    QMetaObject::Connection layerConn_;
};
