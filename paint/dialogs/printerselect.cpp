#include "printerselect.h"

#include "keptsettings.h"

#include "imageio.h"
#include "messages.h"
#include "qprint.h"
#include "settings.h"

#include <algorithm>

#include <QtCore/QSettings>
#include <QtCore/QStandardPaths>
#include <QtWidgets/QCheckBox>
#include <QtWidgets/QComboBox>
#include <QtWidgets/QFrame>
#include <QtWidgets/QGridLayout>
#include <QtWidgets/QHBoxLayout>
#include <QtWidgets/QLabel>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QListWidget>
#include <QtWidgets/QMessageBox>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QVBoxLayout>

void printInformation(QWidget *parent, int message) { printInformation(parent, messageText(message)); }

void printInformation(QWidget *parent, const QString &text)
{
    QMessageBox box(QMessageBox::Information, messageText(132), text, QMessageBox::NoButton, parent);
    box.setObjectName(QStringLiteral("print information"));
    box.addButton(messageText(3), QMessageBox::AcceptRole);
    box.exec();
}

// --- the form ---

PrinterSelectDialogUI::PrinterSelectDialogUI(QWidget *parent, Qt::WindowFlags f) : QDialog(parent, f)
{
    setObjectName(QStringLiteral("PrinterSelectDialogUI"));
    resize(624, 289);
    auto *box = new QVBoxLayout(this);
    box->setSpacing(6);
    box->setContentsMargins(8, 8, 8, 8);

    Frame3 = new QFrame(this);
    Frame3->setObjectName(QStringLiteral("Frame3"));
    Frame3->setFrameShape(QFrame::StyledPanel);
    Frame3->setFrameShadow(QFrame::Raised);
    auto *grid = new QGridLayout(Frame3);
    grid->setSpacing(6);
    auto column = [&](int c, QLabel *&label, const char *labelName, QListWidget *&list, const char *listName,
                      QLineEdit *&echo, const char *echoName) {
        label = new QLabel(Frame3);
        label->setObjectName(QLatin1String(labelName));
        label->setWordWrap(false);
        list = new QListWidget(Frame3);
        list->setObjectName(QLatin1String(listName));
        echo = new QLineEdit(Frame3);
        echo->setObjectName(QLatin1String(echoName));
        echo->setReadOnly(true);
        grid->addWidget(label, 0, c);
        grid->addWidget(list, 1, c);
        grid->addWidget(echo, 2, c);
    };
    column(0, lbPrinter, "lbPrinter", listPrinter, "listPrinter", edPrinter, "edPrinter");
    column(1, lbPrintMode, "lbPrintMode", listPrintMode, "listPrintMode", edPrintMode, "edPrintMode");
    column(2, lbDensityX, "lbDensityX", listDensityX, "listDensityX", edDensityX, "edDensityX");
    column(3, lbDensityY, "lbDensityY", listDensityY, "listDensityY", edDensityY, "edDensityY");
    grid->setColumnStretch(0, 3);
    grid->setColumnStretch(1, 2);
    grid->setColumnStretch(2, 1);
    grid->setColumnStretch(3, 1);
    box->addWidget(Frame3);

    auto *file = new QHBoxLayout();
    file->setSpacing(6);
    cbPrintToFile = new QCheckBox(this);
    cbPrintToFile->setObjectName(QStringLiteral("cbPrintToFile"));
    cbDir = new QComboBox(this);
    cbDir->setObjectName(QStringLiteral("cbDir"));
    edFilename = new QLineEdit(this);
    edFilename->setObjectName(QStringLiteral("edFilename"));
    file->addWidget(cbPrintToFile);
    file->addWidget(cbDir);
    file->addWidget(edFilename, 1);
    box->addLayout(file);

    auto *buttons = new QHBoxLayout();
    buttons->setSpacing(6);
    buttons->addStretch(1);
    btnOK = new QPushButton(this);
    btnOK->setObjectName(QStringLiteral("btnOK"));
    btnOK->setDefault(true);
    btnClose = new QPushButton(this);
    btnClose->setObjectName(QStringLiteral("btnClose"));
    buttons->addWidget(btnOK);
    buttons->addWidget(btnClose);
    box->addLayout(buttons);
}

// --- the dialog ---

PrinterSelectDialog::PrinterSelectDialog(QWidget *parent, const char *name, PictolDoc *doc)
    : PrinterSelectDialogUI(parent, Qt::Dialog | Qt::WindowTitleHint | Qt::CustomizeWindowHint |
                                        Qt::WindowCloseButtonHint),
      doc_(doc)
{
    setObjectName(QString::fromLatin1(name ? name : ""));
    setWindowTitle(messageText(79));
    lbPrinter->setText(messageText(132));
    lbPrintMode->setText(messageText(133));
    lbDensityX->setText(messageText(134));
    lbDensityY->setText(messageText(135));
    cbPrintToFile->setText(messageText(137));
    btnOK->setText(messageText(3));
    btnClose->setText(messageText(5));
    cbDir->addItem(QStringLiteral("/tmp"));
    cbDir->addItem(messageText(204));

    connect(listPrinter, &QListWidget::currentRowChanged, this, &PrinterSelectDialog::printerChanged);
    connect(listPrintMode, &QListWidget::currentRowChanged, this, &PrinterSelectDialog::modeChanged);
    connect(listDensityX, &QListWidget::currentRowChanged, this, &PrinterSelectDialog::denXChanged);
    connect(listDensityY, &QListWidget::currentRowChanged, this, &PrinterSelectDialog::denYChanged);
    connect(btnOK, &QPushButton::clicked, this, &PrinterSelectDialog::okBtnClicked);
    connect(btnClose, &QPushButton::clicked, this, &PrinterSelectDialog::cancelBtnclicked);
    connect(cbPrintToFile, &QCheckBox::toggled, this, &PrinterSelectDialog::setPrintToFile);

    fillPrinterList();
    selectPrinterByName(getPrinterType());
    restoreKeptSetup();
}

// Asked for earlier (the print set-up kept between runs): OK writes the
// set-up to the group "printer" of the program's settings (keepSetup), and
// the next start restores it here, beside the PRINT_* settings: mode,
// densities, print to file, folder and file name, by name where the lists
// may have changed, for the printer the PRINTER_TYPE setting names (the
// setup file's preferred printer stays current). A set-up kept for another
// printer gives nothing: the form keeps its start, the temporary folder and
// no file name, and print to file as that printer's slot sets it. When the
// setting names none of the list, the stored index (0) stays current.
void PrinterSelectDialog::restoreKeptSetup()
{
    QSettings kept;
    kept.beginGroup(QStringLiteral("printer"));
    const QString printer = kept.value(QStringLiteral("name")).toString();
    if (!kept.contains(QStringLiteral("name"))) {
        // Asked for (a new user's first print failed on a queue that is not
        // there): with no set-up of the user's at all, a new user has no
        // print queue of the name the settings give, so the first print
        // goes to a file on the desktop (made when missing), as the other
        // programs print, under "pictol" (the form starts it off, in the
        // temporary folder, unnamed). Only this first print: a set-up kept
        // for another printer leaves print to file to the printer's slot.
        cbPrintToFile->setChecked(true);
        cbDir->setCurrentIndex(1);
        edFilename->setText(QStringLiteral("pictol"));
        return;
    }
    const bool listed = !printer.isEmpty() && !listPrinter->findItems(printer, Qt::MatchExactly).isEmpty();
    if (!listed || printerText() != printer) return;
    auto pick = [&kept](QListWidget *list, const char *key) {
        const QList<QListWidgetItem *> found = list->findItems(kept.value(QLatin1String(key)).toString(), Qt::MatchExactly);
        if (!found.isEmpty()) list->setCurrentItem(found.first());
    };
    pick(listPrintMode, "mode");
    pick(listDensityX, "densityX");
    pick(listDensityY, "densityY");
    if (cbPrintToFile->isEnabled()) cbPrintToFile->setChecked(kept.value(QStringLiteral("toFile")).toBool());
    cbDir->setCurrentIndex(std::clamp(kept.value(QStringLiteral("folder")).toInt(), 0, cbDir->count() - 1));
    edFilename->setText(kept.value(QStringLiteral("file")).toString());
    storeSelection();
    emit dataChanged();
}

// Asked for earlier (the print set-up kept between runs): see
// restoreKeptSetup.
void PrinterSelectDialog::keepSetup() const
{
    changeSettings([this](QSettings &kept) {
        kept.beginGroup(QStringLiteral("printer"));
        kept.setValue(QStringLiteral("name"), printerText());
        kept.setValue(QStringLiteral("mode"), modeText());
        kept.setValue(QStringLiteral("densityX"), densityXText());
        kept.setValue(QStringLiteral("densityY"), densityYText());
        kept.setValue(QStringLiteral("toFile"), cbPrintToFile->isChecked());
        kept.setValue(QStringLiteral("folder"), cbDir->currentIndex());
        kept.setValue(QStringLiteral("file"), edFilename->text());
    });
}

void PrinterSelectDialog::fillPrinterList()
{
    listPrinter->clear();
    const PictolImageIO &io = PictolImageIO::instance();
    for (int i = 0; i < io.printerCount(); ++i) {
        const char *n = io.printerName(i);
        listPrinter->addItem(QStringLiteral("%1").arg(QString::fromLatin1(n ? n : "")));
    }
}

void PrinterSelectDialog::selectPrinterByName(const QString &name)
{
    int found = -1;
    for (int i = 0; i < listPrinter->count(); ++i)
        if (listPrinter->item(i)->text() == name) found = i;
    const int row = found >= 0 ? found : printer_;
    if (listPrinter->currentRow() == row)
        printerChanged(row);
    else
        listPrinter->setCurrentRow(row);
    storeSelection();
    emit dataChanged();
}

void PrinterSelectDialog::printerChanged(int row)
{
    if (row < 0) return;
    const PictolImageIO &io = PictolImageIO::instance();
    edPrinter->setText(listPrinter->currentItem() ? listPrinter->currentItem()->text() : QString());

    listPrintMode->clear();
    int types = 0;
    const int *type = io.bandTypes(row, &types);
    for (int k = 0; type && k < types; ++k) {
        static const int kModeText[4] = {139, 152, 140, 141};
        if (type[k] >= 0 && type[k] <= 3) listPrintMode->insertItem(k, messageText(kModeText[type[k]]));
    }
    listPrintMode->setCurrentRow(0);

    auto fill = [](QListWidget *list, const PrinterResolutionEntry *res, int n) {
        list->clear();
        for (int k = 0; res && k < n; ++k) list->addItem(QString::number(res[k].dpi1000 / 1000));
        list->setCurrentRow(0);
    };
    int n = 0;
    const PrinterResolutionEntry *xr = io.xResolutions(row, &n);
    fill(listDensityX, xr, n);
    const PrinterResolutionEntry *yr = io.yResolutions(row, &n);
    fill(listDensityY, yr, n);

    // The PNG, GIF, JPEG and PBM writers only write files.
    const bool fileOnly = row <= 3;
    cbPrintToFile->setChecked(fileOnly);
    cbPrintToFile->setEnabled(!fileOnly);
    setPrintToFile(cbPrintToFile->isChecked());
    // the picture's name still in the field follows the printer's suffix
    if (!pictureName_.isEmpty() && edFilename->text() == withPrintFileSuffix(pictureName_, shownSlot_))
        edFilename->setText(withPrintFileSuffix(pictureName_, row));
    shownSlot_ = row;
}

void PrinterSelectDialog::modeChanged(int)
{
    edPrintMode->setText(listPrintMode->currentItem() ? listPrintMode->currentItem()->text() : QString());
}

void PrinterSelectDialog::denXChanged(int)
{
    edDensityX->setText(listDensityX->currentItem() ? listDensityX->currentItem()->text() : QString());
}

void PrinterSelectDialog::denYChanged(int)
{
    edDensityY->setText(listDensityY->currentItem() ? listDensityY->currentItem()->text() : QString());
}

void PrinterSelectDialog::setPrintToFile(bool on)
{
    cbDir->setEnabled(on);
    edFilename->setEnabled(on);
}

void PrinterSelectDialog::storeSelection()
{
    printer_ = std::max(listPrinter->currentRow(), 0);
    mode_ = std::max(listPrintMode->currentRow(), 0);
    densityX_ = std::max(listDensityX->currentRow(), 0);
    densityY_ = std::max(listDensityY->currentRow(), 0);
}

void PrinterSelectDialog::okBtnClicked()
{
    if (cbPrintToFile->isChecked() && edFilename->text().isEmpty()) {
        printInformation(this, 709);
        edFilename->setFocus();
        return;
    }
    storeSelection();
    keepSetup();
    emit dataChanged();
    close();
}

void PrinterSelectDialog::makeCurrent(int printer, int mode, int densityX, int densityY)
{
    if (listPrinter->currentRow() != printer) listPrinter->setCurrentRow(printer);
    listPrintMode->setCurrentRow(mode);
    listDensityX->setCurrentRow(densityX);
    listDensityY->setCurrentRow(densityY);
}

void PrinterSelectDialog::cancelBtnclicked()
{
    close();
    makeCurrent(printer_, mode_, densityX_, densityY_);
}

QString PrinterSelectDialog::printerText() const
{
    return listPrinter->currentItem() ? listPrinter->currentItem()->text() : QString();
}

QString PrinterSelectDialog::modeText() const
{
    return listPrintMode->currentItem() ? listPrintMode->currentItem()->text() : QString();
}

QString PrinterSelectDialog::densityXText() const
{
    return listDensityX->currentItem() ? listDensityX->currentItem()->text() : QString();
}

QString PrinterSelectDialog::densityYText() const
{
    return listDensityY->currentItem() ? listDensityY->currentItem()->text() : QString();
}

bool PrinterSelectDialog::isPrintToFile() const { return cbPrintToFile->isChecked(); }

void PrinterSelectDialog::setFileName(const QString &name) { edFilename->setText(name); }

void PrinterSelectDialog::setPictureName(const QString &picture)
{
    pictureName_ = picture.isEmpty() ? QStringLiteral("pictol") : picture;
    shownSlot_ = std::max(listPrinter->currentRow(), 0);
    edFilename->setText(withPrintFileSuffix(pictureName_, shownSlot_));
}

QString withPrintFileSuffix(const QString &name, int slot)
{
    const char *suffix = getPrintFileSuffix(slot);
    if (!suffix || name.isEmpty()) return name;
    static const char *const kForms[][4] = {
        {"jpg", "jpeg", nullptr}, {"tif", "tiff", nullptr}, {"pbm", "pgm", "ppm", "pnm"}};
    const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
    const QString typed = dot > 0 ? name.mid(dot + 1).toLower() : QString();
    if (typed == QLatin1String(suffix)) return name;
    for (const auto &forms : kForms)
        if (QLatin1String(forms[0]) == QLatin1String(suffix))
            for (const char *f : forms)
                if (f && typed == QLatin1String(f)) return name;
    // Another suffix of up to five letters is replaced: "rose.pdf" for
    // PostScript is "rose.ps".
    bool word = !typed.isEmpty() && typed.size() <= 5;
    for (QChar c : typed) word = word && c.isLetter();
    return (word ? name.left(dot) : name) + QLatin1Char('.') + QLatin1String(suffix);
}

bool PrinterSelectDialog::outputFileName(QString &path) const
{
    // as typed: no suffix is added or checked (the picture's name the field
    // is given already has the printer's)
    const QString name = edFilename->text();
    if (name.isEmpty()) return false;
    if (cbDir->currentIndex() == 0)
        path = QStringLiteral("/tmp/%1").arg(name);
    else
        path = QStringLiteral("%1/%2").arg(QStandardPaths::writableLocation(QStandardPaths::DesktopLocation), name);
    return true;
}

namespace {

int printableMM(const PrinterResolutionEntry *res, int n, int index)
{
    if (!res || index < 0 || index >= n) return 0;
    const int dpi = res[index].dpi1000 / 1000;
    // Mend: a density below 1 dpi (a slot that reports none) gives a
    // printable size of 0, not a division by zero.
    if (dpi < 1) return 0;
    return int(double(res[index].maxDots) / dpi * 25.4);
}

}  // namespace

int PrinterSelectDialog::printableWidthMM() const
{
    int n = 0;
    const PrinterResolutionEntry *res = PictolImageIO::instance().xResolutions(printer_, &n);
    return printableMM(res, n, densityX_);
}

int PrinterSelectDialog::printableHeightMM() const
{
    int n = 0;
    const PrinterResolutionEntry *res = PictolImageIO::instance().yResolutions(printer_, &n);
    return printableMM(res, n, densityY_);
}
