// pictol's print dialog: the printer set-up in short, the print queue, the
// page area in millimetres or inches, the size of the picture on the page
// (zoom or fit to page, one repeat only), copies, title, landscape and the
// strip of used colours, with the count of repeats across and down. Print
// and Preview assemble the job: a title strip, the main layer repeated over
// the page area and the used-colour strip, each handed to the print library
// band by band.
#pragma once

#include "printproducer.h"

#include <QtCore/QString>
#include <QtCore/QStringList>
#include <QtWidgets/QDialog>

class PictolDoc;
class PictolImage;
class PreviewDialog;
class PrinterSelectDialog;
class QCheckBox;
class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QSpinBox;

class PrintDialogUI : public QDialog {
    Q_OBJECT
public:
    explicit PrintDialogUI(QWidget *parent, Qt::WindowFlags f = Qt::WindowFlags());

    QGroupBox *gbPrinterInfo;
    QLabel *lbPrinter0, *lbPrinter1;
    QLabel *lbPrintMode0, *lbPrintMode1;
    QLabel *lbDensityX0, *lbDensityX1;
    QLabel *lbDensityY0, *lbDensityY1;
    QPushButton *btnSetup;
    QComboBox *cbType;
    QLabel *lbFilename0, *lbFilename1;
    QGroupBox *gbPrintSize;
    QLabel *lbLeftBorder;
    QLineEdit *edPageLeft;
    QLabel *lbUpBorder;
    QLineEdit *edPageUp;
    QLabel *lbPrintWid;
    QLineEdit *edPageWid;
    QLabel *lbPrintHei;
    QLineEdit *edPageHei;
    QPushButton *btnFullPage;
    QGroupBox *gbImgSize;
    QLabel *lbZoom;
    QSpinBox *sbZoom;
    QLabel *lbRepeatWid0, *lbRepeatWid1;
    QLabel *lbRepeatHei0, *lbRepeatHei1;
    QCheckBox *cbFitToPage;
    QCheckBox *cbOneRepeat;
    QGroupBox *gbProp;
    QLabel *lbNumPrints;
    QSpinBox *sbNumPrints;
    QCheckBox *cbTitle;
    QCheckBox *cbLandscape;
    QCheckBox *cbUsedCol;
    QPushButton *btnOK;
    QPushButton *btnPreview;
    QPushButton *btnClose;
};

// The page area in dots.
struct PageDots {
    int left = 0;
    int top = 0;
    int width = 0;
    int height = 0;
};

// The horizontal density a job prints at: 1440 x 720 and 2880 x 720 print
// at 720, 2880 x 1440 at 1440 and 5760 x 2880 at 2880 across; every other
// pair as it is.
int printDensityX(int dpiX, int dpiY);
// Below 250 dpi both ways the title is drawn large and reduced.
bool lowResolutionPrint(int dpiX, int dpiY);
// "design.png  1200x800": the file's last path component and the size.
QString printCaption(const PictolImage &image);

class PrintDialog : public PrintDialogUI {
    Q_OBJECT
public:
    PrintDialog(QWidget *parent, const char *name, PictolDoc *doc);

    // From File > Print: the set-up's file name from the current layer, the
    // per-opening values reset, the dialog shown.
    void showForCurrentLayer();
    void resetForLayer();
    void loadQueues(const QStringList &printcapFiles);

    void setPageLeftMM(double mm);
    void setPageUpMM(double mm);
    void setPageWidMM(double mm);
    void setPageHeiMM(double mm);
    void setPageLimits(int widthMM, int heightMM);

    static PageDots pageInDots(int leftMM, int topMM, int widthMM, int heightMM, int dpiX, int dpiY);
    // The size of one repeat of `image` in dots; fit to page and one repeat
    // may narrow the page.
    void imageSizeInDots(const PictolImage &image, int dpiX, int dpiY, int &pageWidth, int &pageHeight,
                         int &imageWidth, int &imageHeight) const;
    // The job's producers in page order; false when no job can be made.
    bool buildProducers(int dpiX, int dpiY, int bandRows, int type, PrintProducerList &list, int &left,
                        int &top);

    int numPrintsValue() const { return numPrints; }
    bool jobRunning() const { return jobRunning_; }
    PrinterSelectDialog *setupDialog() const { return setup_; }
    PreviewDialog *previewDialog() const { return preview_; }
    const QStringList &queueNames() const { return queues_; }

public slots:
    double getPageLeftMM();
    double getPageUpMM();
    double getPageWidMM();
    double getPageHeiMM();
    void setNumPrints(int n);
    void closeDlg();
    void showSetup();
    void setPrinterData();
    void doPrint();
    void doPreview();
    void setFullPage();
    void fitToPageClicked(bool on);
    void pwidChanged(const QString &);
    void pheiChanged(const QString &);
    void zoomChanged(int);
    void oneRepeatClicked(bool);
    void calcRepeatInfo();

protected:
    void closeEvent(QCloseEvent *e) override;

private:
    void setField(QLineEdit *field, double mm);
    double field(const QLineEdit *field) const;
    void storedDensities(int &dpiX, int &dpiY) const;

    int numPrints = 0;
    PictolDoc *doc_;
    PrinterSelectDialog *setup_;
    QStringList queues_;
    PreviewDialog *preview_;
    bool metric_ = true;
    bool jobRunning_ = false;
};
