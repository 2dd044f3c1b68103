// The import dialogs of the file loader: the pixel size of a vector drawing
// (SVG), and the pages, resolution and size of a PDF or PostScript document.
// The dialogs render nothing; the loader fills them, runs them and reads
// the choice back.
#pragma once

#include <QtCore/QList>
#include <QtGui/QImage>
#include <QtWidgets/QDialog>

class QComboBox;
class QDoubleSpinBox;
class QFormLayout;
class QGridLayout;
class QHBoxLayout;
class QLabel;
class QListWidget;
class QPixmap;
class QPushButton;
class QSpacerItem;
class QSpinBox;
class QVBoxLayout;

namespace Ui {

// The SVG dialog's form: its widgets under their object names.
class ImportSVGDialog {
public:
    QGridLayout *gridLayout_3 = nullptr;
    QLabel *importFilename = nullptr;
    QGridLayout *gridLayout_2 = nullptr;
    QLabel *labelImage = nullptr;
    QGridLayout *gridLayout = nullptr;
    QLabel *label = nullptr;
    QSpinBox *spinBoxWidth = nullptr;
    QLabel *label_3 = nullptr;
    QLabel *label_2 = nullptr;
    QSpinBox *spinBoxHeight = nullptr;
    QLabel *label_5 = nullptr;
    QPushButton *pushButtonUnlink = nullptr;
    QSpacerItem *verticalSpacer = nullptr;
    QHBoxLayout *horizontalLayout = nullptr;
    QSpacerItem *horizontalSpacer = nullptr;
    QPushButton *pushButtonOK = nullptr;
    QPushButton *pushButtonCancel = nullptr;

    void setupUi(QDialog *dialog);
};

// The page dialog's form, shared by the PDF and the PostScript dialog.
class ImportPDFDialog {
public:
    QGridLayout *gridLayout = nullptr;
    QLabel *importFilename = nullptr;
    QListWidget *listWidgetPages = nullptr;
    QPushButton *pushButtonSelectAll = nullptr;
    QSpacerItem *horizontalSpacer_2 = nullptr;
    QHBoxLayout *horizontalLayout_7 = nullptr;
    QVBoxLayout *verticalLayout_2 = nullptr;
    QHBoxLayout *horizontalLayout_6 = nullptr;
    QHBoxLayout *horizontalLayout_2 = nullptr;
    QFormLayout *formLayout = nullptr;
    QLabel *labelXResolution = nullptr;
    QDoubleSpinBox *doubleSpinBoxXResolution = nullptr;
    QLabel *label_7 = nullptr;
    QDoubleSpinBox *doubleSpinBoxYResolution = nullptr;
    QComboBox *comboBox = nullptr;
    QSpacerItem *horizontalSpacer_3 = nullptr;
    QHBoxLayout *horizontalLayout_5 = nullptr;
    QHBoxLayout *horizontalLayout_3 = nullptr;
    QFormLayout *formLayout_2 = nullptr;
    QLabel *label_2 = nullptr;
    QSpinBox *spinBoxWidth = nullptr;
    QLabel *label_4 = nullptr;
    QSpinBox *spinBoxHeight = nullptr;
    QLabel *label_6 = nullptr;
    QHBoxLayout *horizontalLayout_4 = nullptr;
    QVBoxLayout *verticalLayout = nullptr;
    QLabel *labelWidthCm = nullptr;
    QLabel *labelHeightCm = nullptr;
    QLabel *label_8 = nullptr;
    QVBoxLayout *verticalLayout_4 = nullptr;
    QPushButton *pushButtonUnlink = nullptr;
    QSpacerItem *verticalSpacer = nullptr;
    QHBoxLayout *horizontalLayout = nullptr;
    QSpacerItem *horizontalSpacer = nullptr;
    QPushButton *pushButtonOK = nullptr;
    QPushButton *pushButtonCancel = nullptr;

    void setupUi(QDialog *dialog, const char *objectName);
};

}  // namespace Ui

// The pixel size at which a vector drawing becomes a picture, with a link
// that keeps the drawing's proportion.
class ImportSVGDialog : public QDialog {
    Q_OBJECT
public:
    explicit ImportSVGDialog(QWidget *parent = nullptr);
    ~ImportSVGDialog() override;

    void setPixelWidth(int w);
    void setPixelHeight(int h);
    void setPreview(const QPixmap &preview, int w, int h);
    void setFileName(const QString &name);
    int pixelWidth() const;
    int pixelHeight() const;

    // for the tests: the form's widgets
    Ui::ImportSVGDialog *form() { return ui; }
    float ratio() const { return pixelRatio; }

private slots:
    void on_pushButtonOK_clicked();
    void on_pushButtonCancel_clicked();
    void on_spinBoxWidth_valueChanged(int w);
    void on_spinBoxHeight_valueChanged(int h);
    void on_pushButtonUnlink_toggled(bool unlinked);

private:
    bool linked() const;

    Ui::ImportSVGDialog *ui;
    bool busy = false;
    float pixelRatio = 1.0f;
    int width_ = 0, height_ = 0;
};

// Pages, resolution in dots per inch (or threads per centimetre) and pixel
// size of a page document; the page size in centimetres stays as the
// document gave it, so a new pixel size changes the resolution and a new
// resolution the pixel size.
class ImportPDFDialog : public QDialog {
    Q_OBJECT
public:
    explicit ImportPDFDialog(QWidget *parent = nullptr);
    ~ImportPDFDialog() override;

    void setXResolution(double dpi);
    void setYResolution(double dpi);
    void setPixelWidth(int w);
    void setPixelHeight(int h);
    void captureRatios();
    void updateCmLabels();
    void setFileName(const QString &name);
    void setThumbnails(const QList<QImage> &pages);

    QList<int> selectedPages() const;
    double xResolution() const { return xRes; }
    double yResolution() const { return yRes; }
    int pixelWidth() const;
    int pixelHeight() const;

    // for the tests: the form's widgets
    Ui::ImportPDFDialog *form() { return ui; }

protected:
    ImportPDFDialog(QWidget *parent, const char *objectName);
    void addPage(const QIcon &icon, int position);
    void selectFirstPage();

private slots:
    void on_pushButtonOK_clicked();
    void on_pushButtonCancel_clicked();
    void on_pushButtonSelectAll_clicked();
    void on_pushButtonUnlink_toggled(bool unlinked);
    void on_spinBoxWidth_valueChanged(int w);
    void on_spinBoxHeight_valueChanged(int h);
    void on_doubleSpinBoxXResolution_valueChanged(double v);
    void on_doubleSpinBoxYResolution_valueChanged(double v);
    void on_comboBox_currentIndexChanged(int index);

private:
    bool linked() const;
    double unitDivisor() const;
    void showResolutions();
    void showPixelSizes();

    Ui::ImportPDFDialog *ui;
    double xRes = 72.0, yRes = 72.0;
    double resolutionRatio = 1.0;
    bool busy = false;
    float pixelRatio = 1.0f;
    int width_ = 0, height_ = 0;
    double widthCm = 0.0, heightCm = 0.0;
};

// The same choice for a PostScript or EPS file, its thumbnails the page
// pixmaps of the loader's first run.
class ImportPSDialog : public ImportPDFDialog {
    Q_OBJECT
public:
    explicit ImportPSDialog(QWidget *parent = nullptr);
    void setThumbnails(const QList<QPixmap *> &pages);
};
