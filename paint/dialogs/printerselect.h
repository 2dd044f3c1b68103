// The printer set-up of pictol's print dialog: the print library's printer
// slots with their print modes and densities, print to file with its folder
// and name; and the reader of the system's print queue names.
#pragma once

#include "printcap.h"

#include <QtCore/QString>
#include <QtCore/QStringList>
#include <QtWidgets/QDialog>

class PictolDoc;
class QCheckBox;
class QComboBox;
class QFrame;
class QLabel;
class QLineEdit;
class QListWidget;
class QPushButton;

class PrinterSelectDialogUI : public QDialog {
    Q_OBJECT
public:
    explicit PrinterSelectDialogUI(QWidget *parent, Qt::WindowFlags f = Qt::WindowFlags());

    QFrame *Frame3;
    QLabel *lbPrinter;
    QListWidget *listPrinter;
    QLineEdit *edPrinter;
    QLabel *lbPrintMode;
    QListWidget *listPrintMode;
    QLineEdit *edPrintMode;
    QLabel *lbDensityX;
    QListWidget *listDensityX;
    QLineEdit *edDensityX;
    QLabel *lbDensityY;
    QListWidget *listDensityY;
    QLineEdit *edDensityY;
    QCheckBox *cbPrintToFile;
    QComboBox *cbDir;
    QLineEdit *edFilename;
    QPushButton *btnOK;
    QPushButton *btnClose;
};

class PrinterSelectDialog : public PrinterSelectDialogUI {
    Q_OBJECT
public:
    PrinterSelectDialog(QWidget *parent, const char *name, PictolDoc *doc);

    // The accepted selection: printer slot, row of its mode and density lists.
    int printerIndex() const { return printer_; }
    int modeIndex() const { return mode_; }
    int densityXIndex() const { return densityX_; }
    int densityYIndex() const { return densityY_; }

    QString printerText() const;
    QString modeText() const;
    QString densityXText() const;
    QString densityYText() const;

    bool isPrintToFile() const;
    void setFileName(const QString &name);
    // The file name field at an opening: the picture's name (the program's
    // for a picture without one) with the suffix of what the printer
    // writes, so that it shows the file written; a later change of printer
    // changes that suffix until the user types a name.
    void setPictureName(const QString &picture);
    // The output file: false when no name is given.
    bool outputFileName(QString &path) const;
    // The printable extent in whole millimetres at the stored printer and
    // densities.
    int printableWidthMM() const;
    int printableHeightMM() const;

    void fillPrinterList();
    // Makes the last printer of that name current (else the stored one) and
    // stores the selection.
    void selectPrinterByName(const QString &name);
    void storeSelection();

signals:
    void dataChanged();

public slots:
    void printerChanged(int row);
    void modeChanged(int row);
    void denXChanged(int row);
    void denYChanged(int row);
    void okBtnClicked();
    void cancelBtnclicked();
    void setPrintToFile(bool on);

private:
    void makeCurrent(int printer, int mode, int densityX, int densityY);
    void restoreKeptSetup();
    void keepSetup() const;

    PictolDoc *doc_;
    QString pictureName_;  // the name the field was given, empty when none
    int shownSlot_ = 0;    // the printer whose suffix the field shows
    int printer_ = 0;
    int mode_ = 0;
    int densityX_ = 0;
    int densityY_ = 0;
};

// The information box of the print dialogs: title "Printer", the text of
// message `message` and one OK button.
void printInformation(QWidget *parent, int message);
void printInformation(QWidget *parent, const QString &text);
// The name with the suffix of the files the print slot writes (a name that
// carries one of its forms keeps it: ".jpeg", ".tiff", ".ppm"); unchanged for
// a slot without a file suffix.
QString withPrintFileSuffix(const QString &name, int slot);
