#include "printdlg.h"

#include "imageio.h"
#include "layer.h"
#include "messages.h"
#include "pathparts.h"
#include "pictoldoc.h"
#include "printerselect.h"
#include "printpreview.h"
#include "printstrips.h"
#include "qprint.h"
#include "settings.h"
#include "toolhelpers.h"

#include <QtCore/QDir>
#include <QtCore/QFileInfo>
#include <QtCore/QHash>
#include <QtCore/QSettings>
#include <QtCore/QtDebug>
#include <QtGui/QCloseEvent>
#include <QtGui/QFont>
#include <QtWidgets/QCheckBox>
#include <QtWidgets/QComboBox>
#include <QtWidgets/QGridLayout>
#include <QtWidgets/QGroupBox>
#include <QtWidgets/QHBoxLayout>
#include <QtWidgets/QLabel>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QMessageBox>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QSpinBox>
#include <QtWidgets/QVBoxLayout>

#include <algorithm>
#include <climits>
#include <cstring>
#include <vector>

namespace {

constexpr int kBandRows = 250;
constexpr double kStripMM = 7.0;

QLabel *label(QWidget *parent, const char *name)
{
    auto *l = new QLabel(parent);
    l->setObjectName(QLatin1String(name));
    l->setWordWrap(false);
    return l;
}

QCheckBox *check(QWidget *parent, const char *name)
{
    auto *c = new QCheckBox(parent);
    c->setObjectName(QLatin1String(name));
    return c;
}

QPushButton *button(QWidget *parent, const char *name)
{
    auto *b = new QPushButton(parent);
    b->setObjectName(QLatin1String(name));
    return b;
}

QGroupBox *group(QWidget *parent, const char *name)
{
    auto *g = new QGroupBox(parent);
    g->setObjectName(QLatin1String(name));
    return g;
}

// "%1" of a double: 'g' with six digits.
QString number(double v) { return QStringLiteral("%1").arg(v); }

// Three decimals, cut, not rounded.
double cut3(double v) { return double(std::int64_t(v * 1000)) / 1000; }

// The one colour table of an indexed job: the print library takes a page's
// palette once, so the strips are drawn in the layer's table, grown by the
// strips' own colours while there is room (else their nearest entry).
struct JobPalette {
    std::vector<QRgb> table;
    QHash<QRgb, int> index;

    explicit JobPalette(const PictolImage &layer)
    {
        for (int i = 0; i < layer.colorTableCount(); ++i) add(layer.colorTable()[i] | 0xff000000u);
        if (table.empty()) add(qRgb(0, 0, 0));
    }
    int add(QRgb c)
    {
        auto it = index.constFind(c);
        if (it != index.constEnd()) return it.value();
        int at = 0;
        if (table.size() < 256) {
            at = int(table.size());
            table.push_back(c);
        } else {
            int best = INT_MAX;
            for (int i = 0; i < int(table.size()); ++i) {
                const int dr = qRed(c) - qRed(table[size_t(i)]), dg = qGreen(c) - qGreen(table[size_t(i)]),
                          db = qBlue(c) - qBlue(table[size_t(i)]);
                const int d = dr * dr + dg * dg + db * db;
                if (d < best) best = d, at = i;
            }
        }
        index.insert(c, at);
        return at;
    }
    // An RGB strip in this table (the table grows while the strip is read,
    // so every image taking the table is made after all strips).
    PictolImage indexed(const PictolImage &rgb)
    {
        PictolImage out;
        if (rgb.isNull()) return out;
        out.create(rgb.width(), rgb.height(), 8);
        if (out.isNull()) return out;
        for (int y = 0; y < rgb.height(); ++y) {
            const uint8 *s = rgb.scanLine(y);
            uint8 *d = out.scanLine(y);
            for (int x = 0; x < rgb.width(); ++x) d[x] = uint8(add(qRgb(s[3 * x], s[3 * x + 1], s[3 * x + 2])));
        }
        return out;
    }
    void install(PictolImage &image) const { image.setColorTable(table.data(), int(table.size())); }
};

QFont printFont()
{
    QFont font(getFontPrintXft(), 10);
    font.setWeight(getPrintFontWeight() >= 75 ? QFont::Bold : QFont::Normal);
    font.setItalic(getPrintFontItalic() != 0);
    return font;
}

}  // namespace

int printDensityX(int dpiX, int dpiY)
{
    struct Lowering {
        int x, y, used;
    };
    static const Lowering kTable[] = {{1440, 720, 720}, {2880, 720, 720}, {2880, 1440, 1440}, {5760, 2880, 2880}};
    for (const Lowering &l : kTable)
        if (l.x == dpiX && l.y == dpiY) return l.used;
    return dpiX;
}

bool lowResolutionPrint(int dpiX, int dpiY) { return dpiX < 250 && dpiY < 250; }

QString printCaption(const PictolImage &image)
{
    return QStringLiteral("%1  %2x%3").arg(lastPathComponent(image.fileName())).arg(image.width()).arg(image.height());
}

// --- the form ---

PrintDialogUI::PrintDialogUI(QWidget *parent, Qt::WindowFlags f) : QDialog(parent, f)
{
    setObjectName(QStringLiteral("PrintDialogUI"));
    resize(595, 273);
    auto *box = new QVBoxLayout(this);
    box->setSpacing(6);
    box->setContentsMargins(8, 8, 8, 8);

    gbPrinterInfo = group(this, "gbPrinterInfo");
    auto *info = new QGridLayout(gbPrinterInfo);
    auto pair = [&](int row, QLabel *&a, const char *an, QLabel *&b, const char *bn) {
        a = label(gbPrinterInfo, an);
        b = label(gbPrinterInfo, bn);
        info->addWidget(a, row, 0);
        info->addWidget(b, row, 1);
    };
    pair(0, lbPrinter0, "lbPrinter0", lbPrinter1, "lbPrinter1");
    pair(1, lbPrintMode0, "lbPrintMode0", lbPrintMode1, "lbPrintMode1");
    pair(2, lbDensityX0, "lbDensityX0", lbDensityX1, "lbDensityX1");
    pair(3, lbDensityY0, "lbDensityY0", lbDensityY1, "lbDensityY1");
    btnSetup = button(gbPrinterInfo, "btnSetup");
    cbType = new QComboBox(gbPrinterInfo);
    cbType->setObjectName(QStringLiteral("cbType"));
    info->addWidget(btnSetup, 4, 0);
    info->addWidget(cbType, 4, 1);
    pair(5, lbFilename0, "lbFilename0", lbFilename1, "lbFilename1");
    info->setColumnStretch(1, 1);

    gbPrintSize = group(this, "gbPrintSize");
    auto *page = new QGridLayout(gbPrintSize);
    auto field = [&](int row, QLabel *&l, const char *ln, QLineEdit *&e, const char *en) {
        l = label(gbPrintSize, ln);
        e = new QLineEdit(gbPrintSize);
        e->setObjectName(QLatin1String(en));
        page->addWidget(l, row, 0);
        page->addWidget(e, row, 1);
    };
    field(0, lbLeftBorder, "lbLeftBorder", edPageLeft, "edPageLeft");
    field(1, lbUpBorder, "lbUpBorder", edPageUp, "edPageUp");
    field(2, lbPrintWid, "lbPrintWid", edPageWid, "edPageWid");
    field(3, lbPrintHei, "lbPrintHei", edPageHei, "edPageHei");
    btnFullPage = button(gbPrintSize, "btnFullPage");
    page->addWidget(btnFullPage, 4, 0, 1, 2);

    gbImgSize = group(this, "gbImgSize");
    auto *img = new QGridLayout(gbImgSize);
    lbZoom = label(gbImgSize, "lbZoom");
    sbZoom = new QSpinBox(gbImgSize);
    sbZoom->setObjectName(QStringLiteral("sbZoom"));
    sbZoom->setRange(1, 500);
    sbZoom->setValue(100);
    img->addWidget(lbZoom, 0, 0);
    img->addWidget(sbZoom, 0, 1);
    lbRepeatWid0 = label(gbImgSize, "lbRepeatWid0");
    lbRepeatWid1 = label(gbImgSize, "lbRepeatWid1");
    lbRepeatHei0 = label(gbImgSize, "lbRepeatHei0");
    lbRepeatHei1 = label(gbImgSize, "lbRepeatHei1");
    img->addWidget(lbRepeatWid0, 1, 0);
    img->addWidget(lbRepeatWid1, 1, 1);
    img->addWidget(lbRepeatHei0, 2, 0);
    img->addWidget(lbRepeatHei1, 2, 1);
    cbFitToPage = check(gbImgSize, "cbFitToPage");
    cbOneRepeat = check(gbImgSize, "cbOneRepeat");
    img->addWidget(cbFitToPage, 3, 0);
    img->addWidget(cbOneRepeat, 3, 1);

    gbProp = group(this, "gbProp");
    auto *prop = new QGridLayout(gbProp);
    lbNumPrints = label(gbProp, "lbNumPrints");
    sbNumPrints = new QSpinBox(gbProp);
    sbNumPrints->setObjectName(QStringLiteral("sbNumPrints"));
    sbNumPrints->setRange(0, 10000);
    prop->addWidget(lbNumPrints, 0, 0);
    prop->addWidget(sbNumPrints, 0, 1);
    cbTitle = check(gbProp, "cbTitle");
    cbLandscape = check(gbProp, "cbLandscape");
    prop->addWidget(cbTitle, 1, 0);
    prop->addWidget(cbLandscape, 1, 1);
    cbUsedCol = check(gbProp, "cbUsedCol");
    prop->addWidget(cbUsedCol, 2, 0, 1, 2);

    // from top to bottom: printer, page, image and options, then the buttons
    box->addWidget(gbPrinterInfo);
    box->addWidget(gbPrintSize);
    box->addWidget(gbImgSize);
    box->addWidget(gbProp);

    auto *buttons = new QHBoxLayout();
    buttons->setSpacing(6);
    btnOK = button(this, "btnOK");
    btnOK->setDefault(true);
    btnPreview = button(this, "btnPreview");
    btnClose = button(this, "btnClose");
    buttons->addWidget(btnOK);
    buttons->addWidget(btnPreview);
    buttons->addStretch(1);
    buttons->addWidget(btnClose);
    box->addLayout(buttons);
}

// --- the dialog ---

PrintDialog::PrintDialog(QWidget *parent, const char *name, PictolDoc *doc)
    : PrintDialogUI(parent, Qt::Dialog | Qt::WindowTitleHint | Qt::CustomizeWindowHint | Qt::WindowCloseButtonHint),
      doc_(doc)
{
    setObjectName(QString::fromLatin1(name ? name : ""));
    metric_ = getMetricSystem();
    setWindowTitle(messageText(16));
    const QString colon = QStringLiteral(":");
    gbPrinterInfo->setTitle(messageText(714));
    lbPrinter0->setText(messageText(132) + colon);
    lbPrintMode0->setText(messageText(133) + colon);
    lbDensityX0->setText(messageText(134) + colon);
    lbDensityY0->setText(messageText(135) + colon);
    btnSetup->setText(messageText(79) + QStringLiteral("..."));
    lbFilename0->setText(messageText(137) + colon);
    gbPrintSize->setTitle(messageText(78));
    const QString unit = metric_ ? QStringLiteral("(mm):") : QStringLiteral("(inch):");
    lbLeftBorder->setText(messageText(119) + unit);
    lbUpBorder->setText(messageText(120) + unit);
    lbPrintWid->setText(messageText(121) + unit);
    lbPrintHei->setText(messageText(122) + unit);
    btnFullPage->setText(messageText(200));
    lbZoom->setText(messageText(96) + QStringLiteral("(%):"));
    lbRepeatWid0->setText(messageText(105) + colon);
    lbRepeatHei0->setText(messageText(106) + colon);
    cbFitToPage->setText(messageText(76));
    cbOneRepeat->setText(messageText(716));
    lbNumPrints->setText(messageText(201) + colon);
    cbTitle->setText(messageText(715));
    cbLandscape->setText(messageText(77));
    cbUsedCol->setText(messageText(17));
    btnOK->setText(messageText(3));
    btnPreview->setText(messageText(158) + QStringLiteral("..."));
    btnClose->setText(messageText(5));

    connect(edPageWid, &QLineEdit::textChanged, this, &PrintDialog::pwidChanged);
    connect(edPageHei, &QLineEdit::textChanged, this, &PrintDialog::pheiChanged);
    connect(sbZoom, &QSpinBox::valueChanged, this, &PrintDialog::zoomChanged);
    connect(sbNumPrints, &QSpinBox::valueChanged, this, &PrintDialog::setNumPrints);
    connect(btnSetup, &QPushButton::clicked, this, &PrintDialog::showSetup);
    connect(btnOK, &QPushButton::clicked, this, &PrintDialog::doPrint);
    connect(btnPreview, &QPushButton::clicked, this, &PrintDialog::doPreview);
    connect(btnClose, &QPushButton::clicked, this, &PrintDialog::closeDlg);
    connect(btnFullPage, &QPushButton::clicked, this, &PrintDialog::setFullPage);
    connect(cbFitToPage, &QCheckBox::toggled, this, &PrintDialog::fitToPageClicked);
    connect(cbOneRepeat, &QCheckBox::toggled, this, &PrintDialog::oneRepeatClicked);
    connect(cbLandscape, &QCheckBox::clicked, this, &PrintDialog::calcRepeatInfo);

    setup_ = new PrinterSelectDialog(this, "Printer select dialog", doc);
    connect(setup_, &PrinterSelectDialog::dataChanged, this, &PrintDialog::setPrinterData);
    loadQueues(defaultPrintcapFiles());
    preview_ = new PreviewDialog(this, "Print preview");
    setPageLeftMM(getPrintLeftBorder());
    setPageUpMM(getPrintUpperBorder());
    setPageWidMM(getPrintWidth());
    setPageHeiMM(getPrintHeight());
    lbFilename0->hide();
    lbFilename1->hide();
}

void PrintDialog::loadQueues(const QStringList &printcapFiles)
{
    readPrintcap(queues_, printcapFiles);
    cbType->clear();
    cbType->addItems(queues_);
    // A queue the printcap files do not list (a system without them) can be
    // typed: an empty box that took no text left no way to print.
    cbType->setEditable(true);
    cbType->setInsertPolicy(QComboBox::NoInsert);
    if (cbType->lineEdit())
        cbType->lineEdit()->setPlaceholderText(queues_.isEmpty() ? tr("No print queue is listed: type the name of one")
                                                                 : QString());
    const int preferred = int(queues_.indexOf(getPrinterNamePrintcap()));
    cbType->setCurrentIndex(preferred >= 0 ? preferred : 0);
    // a typed queue the list does not hold
    if (preferred < 0 && !getPrinterNamePrintcap().isEmpty() && queues_.isEmpty())
        cbType->setEditText(getPrinterNamePrintcap());
}

// --- page fields ---

void PrintDialog::setField(QLineEdit *f, double mm)
{
    f->setText(number(metric_ ? mm : cut3(mm / 25.4)));
}

double PrintDialog::field(const QLineEdit *f) const
{
    const QString text = f->text();
    if (text.isEmpty()) return 0;
    const double v = text.toDouble();
    return metric_ ? v : v * 25.4;
}

void PrintDialog::setPageLeftMM(double mm) { setField(edPageLeft, mm); }
void PrintDialog::setPageUpMM(double mm) { setField(edPageUp, mm); }
void PrintDialog::setPageWidMM(double mm) { setField(edPageWid, mm); }
void PrintDialog::setPageHeiMM(double mm) { setField(edPageHei, mm); }
double PrintDialog::getPageLeftMM() { return field(edPageLeft); }
double PrintDialog::getPageUpMM() { return field(edPageUp); }
double PrintDialog::getPageWidMM() { return field(edPageWid); }
double PrintDialog::getPageHeiMM() { return field(edPageHei); }

void PrintDialog::setPageLimits(int widthMM, int heightMM)
{
    struct Limit {
        QLineEdit *field;
        int mm;
    } limits[] = {{edPageLeft, widthMM}, {edPageWid, widthMM}, {edPageUp, heightMM}, {edPageHei, heightMM}};
    for (const Limit &l : limits) {
        const QValidator *old = l.field->validator();
        l.field->setValidator(nullptr);
        delete old;
        if (metric_) {
            l.field->setValidator(new PictolIntValidator(0, l.mm, l.field, "int validator"));
            if (l.field->text().toInt() > l.mm) l.field->setText(QStringLiteral("%1").arg(l.mm));
        } else {
            const double inches = l.mm / 25.4;
            l.field->setValidator(new PictolDoubleValidator(0, inches, 2, l.field, "double validator"));
            if (l.field->text().toDouble() > inches) l.field->setText(number(inches));
        }
    }
}

void PrintDialog::setPrinterData()
{
    lbPrinter1->setText(setup_->printerText());
    lbPrintMode1->setText(setup_->modeText());
    lbDensityX1->setText(setup_->densityXText());
    lbDensityY1->setText(setup_->densityYText());
    if (setup_->isPrintToFile()) {
        QString path;
        lbFilename1->setText(setup_->outputFileName(path) ? path : QString());
        lbFilename0->show();
        lbFilename1->show();
    } else {
        lbFilename0->hide();
        lbFilename1->hide();
    }
    setPageLimits(setup_->printableWidthMM(), setup_->printableHeightMM());
}

void PrintDialog::setFullPage()
{
    setPageLeftMM(0);
    setPageUpMM(0);
    setPageWidMM(setup_->printableWidthMM());
    setPageHeiMM(setup_->printableHeightMM());
}

void PrintDialog::fitToPageClicked(bool on)
{
    lbZoom->setVisible(!on);
    sbZoom->setVisible(!on);
    calcRepeatInfo();
}

void PrintDialog::pwidChanged(const QString &) { calcRepeatInfo(); }
void PrintDialog::pheiChanged(const QString &) { calcRepeatInfo(); }
void PrintDialog::zoomChanged(int) { calcRepeatInfo(); }
void PrintDialog::oneRepeatClicked(bool) { calcRepeatInfo(); }
void PrintDialog::setNumPrints(int n) { numPrints = n; }
void PrintDialog::showSetup() { setup_->show(); }

// Close and the window's close are refused while a job runs (an added
// guard): closing then would drop the job's objects under the print library.
void PrintDialog::closeDlg()
{
    if (jobRunning_) return;
    close();
}

void PrintDialog::closeEvent(QCloseEvent *e)
{
    // The job's objects live until the print library is done with them.
    if (jobRunning_) {
        e->ignore();
        return;
    }
    QDialog::closeEvent(e);
}

// --- geometry ---

PageDots PrintDialog::pageInDots(int leftMM, int topMM, int widthMM, int heightMM, int dpiX, int dpiY)
{
    PageDots d;
    d.left = int(leftMM / 25.4 * dpiX);
    d.top = int(topMM / 25.4 * dpiY);
    d.width = int(widthMM / 25.4 * dpiX);
    d.height = int(heightMM / 25.4 * dpiY);
    return d;
}

void PrintDialog::imageSizeInDots(const PictolImage &image, int dpiX, int dpiY, int &pageWidth, int &pageHeight,
                                  int &imageWidth, int &imageHeight) const
{
    const double zoom = sbZoom->value() / 100.0;
    int resX = image.dpiX() / 1000, resY = image.dpiY() / 1000;
    if (resX <= 0) resX = 100;
    if (resY <= 0) resY = 100;
    const double w = image.width() * zoom / resX;
    const double h = image.height() * zoom / resY;
    if (cbLandscape->isChecked()) {
        imageWidth = int(h * dpiX);
        imageHeight = int(w * dpiY);
    } else {
        imageWidth = int(w * dpiX);
        imageHeight = int(h * dpiY);
    }
    if (cbFitToPage->isChecked()) {
        // Mend: an image of no size (or a density of 0) is not fitted; the
        // page over its size would divide by zero.
        if (imageWidth < 1 || imageHeight < 1) return;
        const double across = double(pageWidth) / imageWidth;
        const double down = double(pageHeight) / imageHeight;
        if (down > across) {
            imageWidth = pageWidth;
            imageHeight = int(imageHeight * across);
            if (cbOneRepeat->isChecked()) pageHeight = std::min(pageHeight, imageHeight);
        } else {
            imageHeight = pageHeight;
            imageWidth = int(imageWidth * down);
            if (cbOneRepeat->isChecked()) pageWidth = std::min(pageWidth, imageWidth);
        }
    } else if (cbOneRepeat->isChecked()) {
        pageWidth = std::min(pageWidth, imageWidth);
        pageHeight = std::min(pageHeight, imageHeight);
    }
}

void PrintDialog::storedDensities(int &dpiX, int &dpiY) const
{
    const PictolImageIO &io = PictolImageIO::instance();
    dpiX = io.xResolution(setup_->printerIndex(), setup_->densityXIndex()) / 1000;
    dpiY = io.yResolution(setup_->printerIndex(), setup_->densityYIndex()) / 1000;
}

void PrintDialog::calcRepeatInfo()
{
    const Layer *layer = doc_ ? doc_->currentLayer() : nullptr;
    if (!layer) return;
    int dpiX = 0, dpiY = 0;
    storedDensities(dpiX, dpiY);
    PageDots page = pageInDots(int(getPageLeftMM()), int(getPageUpMM()), int(getPageWidMM()), int(getPageHeiMM()),
                               dpiX, dpiY);
    int w = 0, h = 0;
    imageSizeInDots(layer->image(), dpiX, dpiY, page.width, page.height, w, h);
    // Mend: an image size of 0 dots gives 0 repeats, not a division by zero.
    lbRepeatWid1->setText(number(w > 0 ? cut3(double(page.width) / w) : 0));
    lbRepeatHei1->setText(number(h > 0 ? cut3(double(page.height) / h) : 0));
}

void PrintDialog::showForCurrentLayer()
{
    const Layer *layer = doc_ ? doc_->currentLayer() : nullptr;
    if (!layer) return;
    // Mend: the output file gets the picture's name at every opening, with
    // the suffix of what the printer writes: the name a picture file has
    // (big.jpg) would give a file of another format than its content, which
    // other programs then refuse or misread, and a print to a file named as
    // the picture itself would overwrite the picture.
    setup_->setPictureName(lastPathComponent(layer->image().fileName()));
    resetForLayer();
    show();
    adjustSize();
}

void PrintDialog::resetForLayer()
{
    calcRepeatInfo();
    sbNumPrints->setValue(1);
    numPrints = 1;
    cbTitle->setChecked(false);
    cbLandscape->setChecked(false);
    const Layer *layer = doc_ ? doc_->currentLayer() : nullptr;
    cbUsedCol->setVisible(layer && layer->image().type() == kIndexed);
    setPrinterData();
}

// --- the job ---

bool PrintDialog::buildProducers(int dpiX, int dpiY, int bandRows, int type, PrintProducerList &list, int &left,
                                 int &top)
{
    const Layer *main = doc_ ? doc_->mainLayer() : nullptr;
    if (!main) return false;
    const PictolImage &image = main->image();
    if (image.type() == kRgb && type != 3) {
        // A printer with an RGB mode is told to use it; one without says
        // how to print the picture all the same.
        PictolImageIO &io = PictolImageIO::instance();
        int n = 0;
        const int *types = io.bandTypes(setup_->printerIndex(), &n);
        const bool rgb = types && std::find(types, types + n, 3) != types + n;
        if (rgb) {
            printInformation(this, 128);
        } else {
            const char *printer = io.printerName(setup_->printerIndex());
            printInformation(this, tr("%1\n%2 prints palette colours only: reduce the colours of the picture "
                                      "first (%3), then print it.")
                                       .arg(messageText(128), QString::fromLatin1(printer ? printer : ""),
                                            messageText(176)));
        }
        return false;
    }
    const double titleMM = cbTitle->isChecked() ? kStripMM : 0;
    const double stripMM = image.type() == kIndexed && cbUsedCol->isChecked() ? kStripMM : 0;
    const int heightMM = int(getPageHeiMM()) - int(titleMM) - int(stripMM);
    PageDots page = pageInDots(int(getPageLeftMM()), int(getPageUpMM()), int(getPageWidMM()), heightMM, dpiX, dpiY);
    left = page.left;
    top = page.top;
    int repeatW = 0, repeatH = 0;
    imageSizeInDots(image, dpiX, dpiY, page.width, page.height, repeatW, repeatH);
    const int titleDots = int(titleMM / 25.4 * dpiY);
    const int stripDots = int(stripMM / 25.4 * dpiY);
    QFont font = printFont();

    // The strips are RGB; indexed and bilevel jobs take them, and the
    // picture, in one colour table.
    PictolImage stripImage, titleImage;
    if (stripDots > 0 && page.width > 0) {
        font.setPointSize(fontPointSizeForHeight(font, int(stripDots * 0.5)));
        stripImage = usedColorsImage(image, font, page.width, stripDots);
    }
    if (titleDots > 0 && page.width > 0) {
        const bool low = lowResolutionPrint(dpiX, dpiY);
        font.setPointSize(fontPointSizeForHeight(font, low ? titleDots * 2 : int(titleDots * 0.5)));
        titleImage = textImage(page.width, titleDots, font, printCaption(image), low);
    }
    PictolImage areaImage = image;
    // Mend: the title and used-colour strips are RGB images, which an
    // indexed or bilevel producer refuses (the whole job failed as soon as
    // either strip was on), and the file writers take the palette of a
    // page's first band only (strips in another table printed in wrong
    // colours). So an indexed or bilevel job draws the strips, and the
    // picture when the strips add colours, in one job palette; the picture
    // itself keeps its table.
    if (type != 3) {
        JobPalette palette(image);
        stripImage = palette.indexed(stripImage);
        titleImage = palette.indexed(titleImage);
        palette.install(stripImage);
        palette.install(titleImage);
        if (image.type() == kIndexed && int(palette.table.size()) != image.colorTableCount()) {
            areaImage = image.copy();
            palette.install(areaImage);
        }
    }
    std::unique_ptr<PrintDataProducer> title, area, strip;
    auto stripProducer = [&](const PictolImage &img, int height) -> std::unique_ptr<PrintDataProducer> {
        if (img.isNull()) return nullptr;
        return std::unique_ptr<PrintDataProducer>(new (std::nothrow) PrintDataProducerImage(
            img, page.width, height, page.width, height, bandRows, type, false));
    };
    bool failed = false;
    if (stripDots > 0 && page.width > 0) failed |= !(strip = stripProducer(stripImage, stripDots));
    if (titleDots > 0 && page.width > 0) failed |= !(title = stripProducer(titleImage, titleDots));
    if (!areaImage.isNull())
        area.reset(new (std::nothrow) PrintDataProducerImage(areaImage, page.width, page.height, repeatW, repeatH,
                                                             bandRows, type, cbLandscape->isChecked()));
    failed |= !area;
    if (failed) {
        qDebug("PrintDialog::doPrint(): NULL pointer!");
        close();
        return false;
    }
    QString path;
    const bool toFile = setup_->isPrintToFile();
    if (toFile && !setup_->outputFileName(path)) {
        printInformation(this, 709);
        return false;
    }
    // A fresh home has no desktop folder yet.
    const QString folder = QFileInfo(path).absolutePath();
    if (toFile && !QDir().mkpath(folder)) {
        printInformation(this, QStringLiteral("%1\n%2").arg(messageText(125), folder));
        return false;
    }
    for (auto *p : {&title, &area, &strip}) {
        if (!*p) continue;
        (*p)->setPrintToFile(toFile);
        if (toFile) (*p)->setFileName(path);
        list.push_back(std::move(*p));
    }
    return true;
}

void PrintDialog::doPrint()
{
    if (jobRunning_) return;
    // A page for a queue goes to the one named in the queue box: with none
    // named, said before anything is printed and the dialog stays open for
    // one (mended: the print command went to its default queue, failed with
    // its own words and the dialog closed).
    if (!setup_->isPrintToFile() && cbType->currentText().trimmed().isEmpty()) {
        printInformation(this, 934);
        cbType->setFocus();
        return;
    }
    PictolImageIO &io = PictolImageIO::instance();
    const int printer = setup_->printerIndex();
    const int type = io.bandType(printer, setup_->modeIndex());
    int dpiX = 0, dpiY = 0;
    storedDensities(dpiX, dpiY);
    dpiX = printDensityX(dpiX, dpiY);

    PrintProducerList list;
    int left = 0, top = 0;
    if (!buildProducers(dpiX, dpiY, kBandRows, type, list, left, top)) return;
    // A file there already is only replaced when the user says so, as a
    // picture save asks (an earlier print was lost without a word).
    QString target;
    if (setup_->isPrintToFile() && setup_->outputFileName(target) && QFileInfo::exists(target)) {
        QMessageBox box(QMessageBox::Question, messageText(9),
                        tr("%1 already exists.\nDo you want to replace it?").arg(target),
                        QMessageBox::Yes | QMessageBox::No, this);
        box.setObjectName(QStringLiteral("askReplacePrint"));
        box.setDefaultButton(QMessageBox::No);
        if (box.exec() != QMessageBox::Yes) return;
    }
    // A queue name the print command cannot carry is said before anything
    // is printed, not sent to the queue of the earlier command.
    if (!setup_->isPrintToFile() && !printerNamePassable(cbType->currentText())) {
        printInformation(this, messageText(895).arg(
                                   tr("The printer name \"%1\" holds blanks or control characters, which the print "
                                      "command cannot pass on.")
                                       .arg(cbType->currentText())));
        return;
    }
    io.setSystemPrinter(cbType->currentText());
    // The queue and the page of this print are the next run's start: kept
    // in the settings the dialog starts from (asked for, as the dialog lost
    // them at every start), written when the user confirms a print.
    keepPrintSetup(getPageLeftMM(), getPageUpMM(), getPageWidMM(), getPageHeiMM(), cbType->currentText());

    jobRunning_ = true;
    auto *progress = new ShowProgressDialog(this, "progress dlg", list);
    progress->show();
    const bool ok = printFile(io, printer, list, numPrints, dpiX * 1000, dpiY * 1000, left, top);
    progress->close();
    jobRunning_ = false;
    QString written;
    // The print command's failure in words ("the print command ended with
    // status 1:" and what it said), as a sentence of the message.
    QString why = QString::fromLocal8Bit(getPrintCommandFailure());
    if (!why.isEmpty()) why[0] = why[0].toUpper();
    if (!ok && !why.isEmpty())
        printInformation(this, messageText(895).arg(why));  // the print command's own words, not only on the terminal
    else if (!ok)
        printInformation(this, 125);
    else if (!setup_->isPrintToFile() && getPrintQueueStopped(cbType->currentText().toLocal8Bit().constData()) == 1)
        // Mend of a failure reported as success: a job that waits in a
        // queue whose printer is stopped is not said to have gone to the
        // printer (message 123); message 903 names the stopped queue.
        printInformation(this, messageText(903).arg(cbType->currentText()));
    else if (!setup_->isPrintToFile())
        printInformation(this, 123);
    else if (setup_->outputFileName(written))
        // Asked for earlier (messages that name the file): a finished job
        // to a file says where the picture went.
        printInformation(this, tr("The picture has been written to %1").arg(written));
    list.clear();
    delete progress;
    close();
}

void PrintDialog::doPreview()
{
    if (jobRunning_) return;
    const int dpiX = getScreenXDpi() / 1000, dpiY = getScreenYDpi() / 1000;
    PrintProducerList list;
    int left = 0, top = 0;
    if (!buildProducers(dpiX, dpiY, kBandRows, 3, list, left, top) || list.empty()) return;
    std::int64_t rows = top;
    for (const auto &p : list) rows += p->height();
    const int width = list.back()->width() + left;
    PictolImage page;
    if (width > 0 && rows > 0 && rows <= 65520) page.create(width, int(rows), 24);
    if (page.isNull()) return;
    page.fillRect(0, 0, width, top, qRgb(255, 255, 255));
    page.fillRect(0, 0, left, int(rows), qRgb(255, 255, 255));
    int above = 0;
    for (const auto &p : list) {
        while (!p->done()) {
            p->produceNextBand();
            if (p->error() != 0) break;
            const size_t bytes = size_t(std::min(p->bytesPerLine(), (width - left) * 3));
            for (int y = p->bandStart(); y < p->bandEnd(); ++y) {
                const uint8 *src = p->band() + std::int64_t(y - p->bandStart()) * p->bytesPerLine();
                std::memcpy(page.scanLine(above + top + y) + 3 * left, src, bytes);
            }
        }
        above += p->height();
    }
    list.clear();
    preview_->setImage(page);
    preview_->showDialog();
}
