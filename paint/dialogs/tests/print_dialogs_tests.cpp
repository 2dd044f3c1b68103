// The print path on the offscreen platform: the printcap reader, the printer
// set-up (modes, densities, print to file, OK and Cancel, output paths and
// printable size), the print dialog's page fields in millimetres and inches
// with their limits and the repeat counts, the job's producers (strips,
// density lowering, low-resolution titles, true-colour refusal), the
// preview page and the progress of a job with its cancel button.
#include "dialogs_fixture.h"
#include "settings_store.h"

#include "imageio.h"

#include <tuple>
#include "printdlg.h"
#include "printerselect.h"
#include "printpreview.h"
#include "printstrips.h"

#include <QtCore/QFile>
#include <QtCore/QSettings>
#include <QtCore/QStandardPaths>
#include <QtCore/QTimer>
#include <QtTest/QSignalSpy>
#include <QtGui/QFont>
#include <QtWidgets/QCheckBox>
#include <QtWidgets/QComboBox>
#include <QtWidgets/QLabel>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QListWidget>
#include <QtWidgets/QMessageBox>
#include <QtWidgets/QProgressBar>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QSpinBox>

#include <sys/stat.h>
#include <unistd.h>

using namespace dlgtest;

::testing::Environment *const kEnv = ::testing::AddGlobalTestEnvironment(new Environment);

namespace {

// Answers every information box that shows up, keeping its text.
struct BoxAnswerer {
    QTimer timer;
    QStringList texts;
    BoxAnswerer()
    {
        timer.setInterval(10);
        QObject::connect(&timer, &QTimer::timeout, [this] {
            for (QWidget *w : QApplication::topLevelWidgets())
                if (auto *box = qobject_cast<QMessageBox *>(w); box && box->isVisible() && !box->buttons().isEmpty()) {
                    texts << box->text();
                    box->buttons().first()->click();
                }
        });
        timer.start();
    }
};

QStringList g_warnings;
void recordWarnings(QtMsgType type, const QMessageLogContext &, const QString &text)
{
    // the offscreen platform's own notes on window-manager calls
    if (text.startsWith(QLatin1String("This plugin does not support"))) return;
    if (type >= QtWarningMsg) g_warnings << text;
}

class Print : public ::testing::Test {
protected:
    void SetUp() override
    {
        restoreBuiltInSettings();
        setDefaultSettings();
        settingsStore().v[SK_SCREEN_X_DPI].i = settingsStore().v[SK_SCREEN_Y_DPI].i = 96000;
        g_warnings.clear();
        previous = qInstallMessageHandler(recordWarnings);
    }
    void TearDown() override
    {
        QSettings().remove(QStringLiteral("printer"));  // each test starts as a first run
        qInstallMessageHandler(previous);
        EXPECT_TRUE(g_warnings.isEmpty()) << g_warnings.join(QLatin1Char('\n')).toStdString();
        restoreBuiltInSettings();
        setDefaultSettings();
    }
    // An indexed main layer of w x h at dpi (0: none), named `file`.
    void layer(int w, int h, int dpi = 100, const QString &file = QStringLiteral("/pictures/design.png"))
    {
        sixColourDocument(doc, w, h);
        doc.mainLayer()->image().setDpi(dpi * 1000, dpi * 1000);
        doc.mainLayer()->image().setFileName(file);
    }
    // The set-up dialog's lists made current and accepted.
    static void choose(PrinterSelectDialog &s, int printer, int mode = 0, int densityX = 0, int densityY = 0)
    {
        s.listPrinter->setCurrentRow(printer);
        s.listPrintMode->setCurrentRow(mode);
        s.listDensityX->setCurrentRow(densityX);
        s.listDensityY->setCurrentRow(densityY);
        s.okBtnClicked();
    }
    // The density row of a slot's list with this dpi, or -1.
    static int densityRow(int slot, int dpi)
    {
        int n = 0;
        const PrinterResolutionEntry *r = PictolImageIO::instance().xResolutions(slot, &n);
        for (int k = 0; r && k < n; ++k)
            if (r[k].dpi1000 == dpi * 1000) return k;
        return -1;
    }
    static int slotNamed(const char *name)
    {
        const PictolImageIO &io = PictolImageIO::instance();
        for (int i = 0; i < io.printerCount(); ++i)
            if (io.printerName(i) && std::strcmp(io.printerName(i), name) == 0) return i;
        return -1;
    }
    PictolDoc doc{nullptr};
    qtest::TempDir dir;
    QtMessageHandler previous = nullptr;
};

// --- the printcap reader ---

TEST_F(Print, PrintcapLines)
{
    struct Case {
        const char *name;
        const char *text;
        QStringList queues;
    } cases[] = {
        {"alias after |", "office|Office laser:rm=host:rp=lp:\n", {"office"}},
        {"fields without |", "plotter:lp=/dev/usb/lp0:sd=/var/spool/lpd:\n", {"plotter"}},
        {"leading blanks", "   \tdraft|x:\n", {"draft"}},
        {"comments", "# office|Office:\n#plain:\n", {}},
        {": before |", "odd:field|alias:\n", {"odd:field"}},
        {"no colon", "lonely\n\n", {}},
        {"classic entry with continuation lines",
         "lp|lp0|default:\\\n\t:lp=/dev/lp0:\\\n\t:sd=/var/spool/lpd/lp:\\\n\t:mx#0:\n", {"lp"}},
        {"continuation line holding a |", "lp|lp0:\\\n\t:if=/usr/lib/filter|cat:\\\n\t:mx#0:\n", {"lp"}},
        {"empty names", "|alias:\n :x:\n   |:\nreal:\n", {"real"}},
        {"order and duplicates", "b:\na|x:\nb:\n", {"b", "a", "b"}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = dir.file("printcap");
        ASSERT_TRUE(qtest::writeFile(path, std::string(c.text)));
        QStringList queues{"stale"};
        readPrintcap(queues, {QString::fromStdString(path)});
        EXPECT_EQ(queues, c.queues);
    }
}

TEST_F(Print, PrintcapFilesInOrder)
{
    const QString missing = QString::fromStdString(dir.file("none"));
    const QString a = QString::fromStdString(dir.file("a")), b = QString::fromStdString(dir.file("b"));
    QStringList queues{"stale"};
    readPrintcap(queues, {missing});
    EXPECT_TRUE(queues.isEmpty()) << "no file: an empty list";
    ASSERT_TRUE(qtest::writeFile(b.toStdString(), std::string("second:\n")));
    readPrintcap(queues, {missing, a, b});
    EXPECT_EQ(queues, QStringList{"second"}) << "the first that exists";
    ASSERT_TRUE(qtest::writeFile(a.toStdString(), std::string("# nothing here\n")));
    readPrintcap(queues, {missing, a, b});
    EXPECT_TRUE(queues.isEmpty()) << "only the first existing file is read, even when it names nothing";
    EXPECT_EQ(defaultPrintcapFiles(), (QStringList{"/etc/printcap", "/etc/printcap.cups", "/etc/cups/printcap",
                                                   "/var/run/cups/printcap"}));
}

// --- printer set-up ---

TEST_F(Print, SetupModesDensitiesAndFileSlots)
{
    PrinterSelectDialog s(nullptr, "Printer select dialog", &doc);
    // PRINTER_TYPE names the PostScript slot
    EXPECT_EQ(s.printerText(), QStringLiteral("PostScript"));
    EXPECT_EQ(s.printerIndex(), slotNamed("PostScript"));

    // the PNG writer takes types 3, 1, 0 and 7: three rows, type 7 none
    s.listPrinter->setCurrentRow(slotNamed("PNG"));
    ASSERT_EQ(s.listPrintMode->count(), 3);
    EXPECT_EQ(s.listPrintMode->item(0)->text(), messageText(141));
    EXPECT_EQ(s.listPrintMode->item(1)->text(), messageText(152));
    EXPECT_EQ(s.listPrintMode->item(2)->text(), messageText(139));
    EXPECT_EQ(s.edPrintMode->text(), messageText(141));
    QStringList dpis;
    for (int k = 0; k < s.listDensityX->count(); ++k) dpis << s.listDensityX->item(k)->text();
    EXPECT_EQ(dpis, (QStringList{"100", "200", "300", "400", "500", "600", "720"}));
    EXPECT_EQ(s.edDensityY->text(), QStringLiteral("100"));
    s.listDensityX->setCurrentRow(6);
    EXPECT_EQ(s.edDensityX->text(), QStringLiteral("720"));

    struct Case {
        int slot;
        bool checked, enabled;
    } cases[] = {{2, true, false}, {3, true, false}, {4, false, true}, {0, true, false}, {5, false, true}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.slot);
        s.listPrinter->setCurrentRow(c.slot);
        EXPECT_EQ(s.cbPrintToFile->isChecked(), c.checked);
        EXPECT_EQ(s.cbPrintToFile->isEnabled(), c.enabled);
        EXPECT_EQ(s.edFilename->isEnabled(), c.checked);
        EXPECT_EQ(s.cbDir->isEnabled(), c.checked);
    }
    s.cbPrintToFile->setChecked(true);
    EXPECT_TRUE(s.edFilename->isEnabled() && s.cbDir->isEnabled());
}

TEST_F(Print, SetupOkRefusesAnEmptyNameAndCancelRestores)
{
    PrinterSelectDialog s(nullptr, "Printer select dialog", &doc);
    QSignalSpy stored(&s, &PrinterSelectDialog::dataChanged);
    s.show();
    // a fresh set-up prints to a file named after the program: emptied here
    EXPECT_EQ(s.edFilename->text(), QStringLiteral("pictol"));
    s.setFileName(QString());
    {
        BoxAnswerer answer;
        choose(s, slotNamed("PNG"), 1, 3, 2);
        EXPECT_EQ(answer.texts, QStringList{messageText(709)});
    }
    EXPECT_EQ(stored.count(), 0);
    EXPECT_TRUE(s.isVisible()) << "the dialog stays open";
    EXPECT_EQ(s.printerIndex(), slotNamed("PostScript")) << "nothing stored";

    s.setFileName(QStringLiteral("page.png"));
    s.okBtnClicked();
    EXPECT_EQ(stored.count(), 1);
    EXPECT_FALSE(s.isVisible());
    EXPECT_EQ(s.printerIndex(), slotNamed("PNG"));
    EXPECT_EQ(s.modeIndex(), 1);
    EXPECT_EQ(s.densityXIndex(), 3);
    EXPECT_EQ(s.densityYIndex(), 2);

    // another printer and density, then Cancel: the stored ones come back
    s.show();
    s.listPrinter->setCurrentRow(slotNamed("TIFF"));
    s.listDensityX->setCurrentRow(5);
    s.cancelBtnclicked();
    EXPECT_FALSE(s.isVisible());
    EXPECT_EQ(s.listPrinter->currentRow(), slotNamed("PNG"));
    EXPECT_EQ(s.listPrintMode->currentRow(), 1);
    EXPECT_EQ(s.listDensityX->currentRow(), 3);
    EXPECT_EQ(s.listDensityY->currentRow(), 2);
    EXPECT_EQ(s.edPrinter->text(), QStringLiteral("PNG"));
    EXPECT_EQ(s.edDensityX->text(), QStringLiteral("400"));
    EXPECT_EQ(stored.count(), 1);
}

// The set-up accepted is the next run's when its printer is the one the
// PRINTER_TYPE setting names (or, the setting naming none, the first):
// printer, mode, densities and the file. The setting's printer wins over a
// set-up kept for another, which then gives only its folder and file name:
// print to file stays as the setting's printer has it (off for a printer
// that is not a file writer). With no set-up kept at all (a new user) the
// print goes to a file on the desktop. A set-up only looked at and
// cancelled is not kept.
TEST_F(Print, SetupIsKeptBetweenRuns)
{
    {
        SCOPED_TRACE("a new user");
        PrinterSelectDialog s(nullptr, "Printer select dialog", &doc);
        EXPECT_EQ(s.printerText(), QStringLiteral("PostScript"));
        EXPECT_TRUE(s.isPrintToFile());
        EXPECT_TRUE(s.cbPrintToFile->isEnabled());
        EXPECT_EQ(s.cbDir->currentIndex(), 1);
        EXPECT_EQ(s.edFilename->text(), QStringLiteral("pictol"));
    }
    {
        PrinterSelectDialog s(nullptr, "Printer select dialog", &doc);
        s.show();
        s.setFileName(QStringLiteral("page.png"));
        s.cbDir->setCurrentIndex(1);
        choose(s, slotNamed("PNG"), 1, 3, 2);
    }
    const struct {
        const char *type, *printer;
        bool restored;
    } cases[] = {
        {"PostScript", "PostScript", false},
        {"PNG", "PNG", true},
        {"no printer of this name", "PNG", true},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.type);
        settingsStore().v[SK_PRINTER_TYPE].s = QString::fromLatin1(c.type);
        PrinterSelectDialog s(nullptr, "Printer select dialog", &doc);
        EXPECT_EQ(s.printerText(), QString::fromLatin1(c.printer));
        EXPECT_EQ(s.printerIndex(), slotNamed(c.printer));
        EXPECT_EQ(s.modeIndex(), c.restored ? 1 : 0);
        EXPECT_EQ(s.densityXIndex(), c.restored ? 3 : 0);
        EXPECT_EQ(s.densityYIndex(), c.restored ? 2 : 0);
        // the PNG writer only writes files; PostScript prints to its queue
        EXPECT_EQ(s.isPrintToFile(), c.restored);
        EXPECT_EQ(s.cbPrintToFile->isEnabled(), !c.restored);
        // kept for another printer: the temporary folder and no name
        EXPECT_EQ(s.edFilename->text(), c.restored ? QStringLiteral("page.png") : QString());
        EXPECT_EQ(s.cbDir->currentIndex(), c.restored ? 1 : 0);
    }
    {
        PrinterSelectDialog s(nullptr, "Printer select dialog", &doc);
        s.show();
        s.listPrinter->setCurrentRow(slotNamed("TIFF"));
        s.cancelBtnclicked();
    }
    PrinterSelectDialog s(nullptr, "Printer select dialog", &doc);
    EXPECT_EQ(s.printerIndex(), slotNamed("PNG"));
    // a setting that names no printer of the list: the stored index (0)
    // is current, not a printer kept from the last run
    {
        PrinterSelectDialog kept(nullptr, "Printer select dialog", &doc);
        kept.show();
        kept.setFileName(QStringLiteral("page.tif"));
        choose(kept, slotNamed("TIFF"), 0, 0, 0);
    }
    settingsStore().v[SK_PRINTER_TYPE].s = QStringLiteral("no printer of this name");
    PrinterSelectDialog unnamed(nullptr, "Printer select dialog", &doc);
    EXPECT_EQ(unnamed.printerIndex(), 0);
}

TEST_F(Print, SetupOutputPathsAndPrintableSize)
{
    PrinterSelectDialog s(nullptr, "Printer select dialog", &doc);
    QString path = QStringLiteral("unchanged");
    s.setFileName(QString());
    EXPECT_FALSE(s.outputFileName(path));
    s.setFileName(QStringLiteral("my page.ps"));
    s.cbDir->setCurrentIndex(0);
    ASSERT_TRUE(s.outputFileName(path));
    EXPECT_EQ(path, QStringLiteral("/tmp/my page.ps")) << "the shared folder, not TMPDIR";
    s.cbDir->setCurrentIndex(1);
    ASSERT_TRUE(s.outputFileName(path));
    EXPECT_EQ(path, QStandardPaths::writableLocation(QStandardPaths::DesktopLocation) + QStringLiteral("/my page.ps"));
    EXPECT_TRUE(path.endsWith(QStringLiteral("/Desktop/my page.ps"))) << path.toStdString();

    // a slot of 8300 dots across at 720 dpi prints 292 mm wide
    const PictolImageIO &io = PictolImageIO::instance();
    int slot = -1;
    for (int i = 0; i < io.printerCount() && slot < 0; ++i) {
        int n = 0;
        const PrinterResolutionEntry *r = io.xResolutions(i, &n);
        if (r && n > 0 && r[0].maxDots == 8300 && r[0].dpi1000 == 720000) slot = i;
    }
    ASSERT_GE(slot, 0);
    choose(s, slot);
    EXPECT_EQ(s.printableWidthMM(), 292);
    int n = 0;
    const PrinterResolutionEntry *y = io.yResolutions(slot, &n);
    EXPECT_EQ(s.printableHeightMM(), int(double(y[0].maxDots) / (y[0].dpi1000 / 1000) * 25.4));
    // the file writers: 65520 dots at 100 dpi
    s.setFileName(QStringLiteral("x"));
    choose(s, slotNamed("PNG"));
    EXPECT_EQ(s.printableWidthMM(), 16642);
}

// --- the print dialog ---

TEST_F(Print, PageFieldsInInchesAndMillimetres)
{
    layer(500, 500);
    settingsStore().v[SK_METRIC_SYSTEM].i = 0;
    {
        PrintDialog d(nullptr, "PrintDialog", &doc);
        EXPECT_EQ(d.lbPrintWid->text(), messageText(121) + QStringLiteral("(inch):"));
        d.setPageWidMM(203);
        EXPECT_EQ(d.edPageWid->text(), QStringLiteral("7.992"));
        EXPECT_NEAR(d.getPageWidMM(), 202.9968, 1e-9);
        EXPECT_EQ(PrintDialog::pageInDots(0, 0, int(d.getPageWidMM()), 0, 254, 254).width, 2020)
            << "202 whole millimetres";
        d.edPageHei->setText(QStringLiteral("junk"));
        EXPECT_EQ(d.getPageHeiMM(), 0);
        // a limit of 292 mm is 11.4961 in; 12 in is lowered to it, 10 stays
        d.edPageWid->setText(QStringLiteral("12"));
        d.edPageHei->setText(QStringLiteral("10"));
        d.setPageLimits(292, 292);
        EXPECT_EQ(d.edPageWid->text(), QStringLiteral("11.4961"));
        EXPECT_EQ(d.edPageHei->text(), QStringLiteral("10"));
        EXPECT_EQ(d.edPageWid->validator()->objectName(), QStringLiteral("double validator"));
    }
    settingsStore().v[SK_METRIC_SYSTEM].i = 1;
    PrintDialog d(nullptr, "PrintDialog", &doc);
    EXPECT_EQ(d.lbPrintWid->text(), messageText(121) + QStringLiteral("(mm):"));
    // the settings' page: 3, 3, 203, 279
    EXPECT_EQ(d.edPageLeft->text(), QStringLiteral("3"));
    EXPECT_EQ(d.edPageHei->text(), QStringLiteral("279"));
    struct Case {
        const char *name;
        const char *width;
        const char *height;
        const char *wantWidth;
        const char *wantHeight;
    } cases[] = {
        {"above the limit lowered", "300", "400", "292", "350"},
        {"at the limit kept", "292", "350", "292", "350"},
        {"below kept", "291", "12", "291", "12"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        d.edPageWid->setText(QLatin1String(c.width));
        d.edPageHei->setText(QLatin1String(c.height));
        d.setPageLimits(292, 350);
        EXPECT_EQ(d.edPageWid->text(), QLatin1String(c.wantWidth));
        EXPECT_EQ(d.edPageHei->text(), QLatin1String(c.wantHeight));
    }
    EXPECT_EQ(d.edPageLeft->validator()->objectName(), QStringLiteral("int validator"));
    d.edPageWid->clear();
    EXPECT_EQ(d.getPageWidMM(), 0);
}

TEST_F(Print, RepeatCountsAndImageSize)
{
    struct Case {
        const char *name;
        int w, h, dpi;
        bool landscape, fit, one;
        const char *across, *down;
    } cases[] = {
        {"500 x 500 at 100 dpi", 500, 500, 100, false, false, false, "1.598", "2.196"},
        {"no resolution counts as 100 dpi", 500, 500, 0, false, false, false, "1.598", "2.196"},
        {"200 dpi: half the size", 500, 500, 200, false, false, false, "3.196", "4.393"},
        {"landscape turns 1000 x 500", 1000, 500, 100, true, false, false, "1.598", "1.098"},
        {"fit to page and one repeat", 500, 500, 100, false, true, true, "1", "1"},
        {"fit to page alone", 500, 500, 100, false, true, false, "1", "1.374"},
        {"one repeat alone", 500, 500, 100, false, false, true, "1", "1"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        layer(c.w, c.h, c.dpi);
        PrintDialog d(nullptr, "PrintDialog", &doc);
        choose(*d.setupDialog(), slotNamed("PostScript"), 0, densityRow(slotNamed("PostScript"), 720),
               densityRow(slotNamed("PostScript"), 720));
        d.setPageWidMM(203);
        d.setPageHeiMM(279);
        d.cbLandscape->setChecked(c.landscape);
        d.cbFitToPage->setChecked(c.fit);
        d.cbOneRepeat->setChecked(c.one);
        d.calcRepeatInfo();
        EXPECT_EQ(d.lbRepeatWid1->text(), QLatin1String(c.across));
        EXPECT_EQ(d.lbRepeatHei1->text(), QLatin1String(c.down));
        if (c.landscape) {
            int pw = 5754, ph = 7908, iw = 0, ih = 0;
            d.imageSizeInDots(doc.mainLayer()->image(), 100, 100, pw, ph, iw, ih);
            EXPECT_EQ(iw, 500) << "printed 500 image pixels wide";
            EXPECT_EQ(ih, 1000);
        }
    }
    // an empty width: nothing across; fit to page hides the zoom and keeps it
    layer(500, 500);
    PrintDialog d(nullptr, "PrintDialog", &doc);
    d.show();
    d.sbZoom->setValue(50);
    d.edPageWid->clear();
    EXPECT_EQ(d.lbRepeatWid1->text(), QStringLiteral("0"));
    d.cbFitToPage->setChecked(true);
    EXPECT_FALSE(d.sbZoom->isVisible());
    d.cbFitToPage->setChecked(false);
    EXPECT_TRUE(d.sbZoom->isVisible());
    EXPECT_EQ(d.sbZoom->value(), 50);
}

TEST_F(Print, ShowingResetsThePerOpeningValues)
{
    layer(40, 30, 100, QStringLiteral("/some/where/woven design.png"));
    settingsStore().v[SK_PRINTER_NAME_PRINTCAP].s = QStringLiteral("second");
    PrintDialog d(nullptr, "PrintDialog", &doc);
    ASSERT_TRUE(qtest::writeFile(dir.file("printcap"), std::string("first|a:\nsecond:\nsecond|b:\n")));
    d.loadQueues({QString::fromStdString(dir.file("printcap"))});
    EXPECT_EQ(d.cbType->count(), 3);
    EXPECT_EQ(d.cbType->currentIndex(), 1) << "the first queue named by the setting";
    d.sbNumPrints->setValue(7);
    d.cbTitle->setChecked(true);
    d.cbLandscape->setChecked(true);
    d.sbZoom->setValue(80);
    d.showForCurrentLayer();
    EXPECT_TRUE(d.isVisible());
    EXPECT_EQ(d.windowTitle(), messageText(16));
    // from top to bottom: printer, page, image and options groups, buttons
    {
        const QWidget *order[] = {d.gbPrinterInfo, d.gbPrintSize, d.gbImgSize, d.gbProp, d.btnOK};
        for (size_t i = 1; i < std::size(order); ++i)
            EXPECT_GE(order[i]->mapTo(&d, QPoint(0, 0)).y(),
                      order[i - 1]->mapTo(&d, QPoint(0, order[i - 1]->height())).y())
                << order[i]->objectName().toStdString();
        d.grab().save(QString::fromStdString(qtest::buildDir() + "/tests/pictol_print_dialog.png"));
    }
    EXPECT_EQ(d.numPrintsValue(), 1);
    EXPECT_FALSE(d.cbTitle->isChecked() || d.cbLandscape->isChecked());
    EXPECT_EQ(d.sbZoom->value(), 80) << "the zoom is kept";
    // the set-up's file name is the file written
    EXPECT_EQ(d.setupDialog()->edFilename->text(), QStringLiteral("woven design.ps"));
    EXPECT_FALSE(d.cbUsedCol->isHidden()) << "an indexed layer";
    EXPECT_EQ(d.lbPrinter1->text(), QStringLiteral("PostScript"));
    // a new user's set-up prints to a file on the desktop (the set-up the
    // settings name needs a queue a fresh system may not have)
    const QString desktop = QStandardPaths::writableLocation(QStandardPaths::DesktopLocation);
    EXPECT_FALSE(d.lbFilename1->isHidden());
    EXPECT_EQ(d.lbFilename1->text(), desktop + QStringLiteral("/woven design.ps"));
    // a file slot shows the output path, with the suffix of what it writes
    choose(*d.setupDialog(), slotNamed("GIF"));
    EXPECT_FALSE(d.lbFilename1->isHidden());
    EXPECT_EQ(d.lbFilename1->text(), desktop + QStringLiteral("/woven design.gif"));
    EXPECT_EQ(d.setupDialog()->edFilename->text(), QStringLiteral("woven design.gif"));
    // the queue box takes a typed name
    EXPECT_TRUE(d.cbType->isEditable());
    // a name typed in the set-up is written as typed, suffix and all
    d.setupDialog()->edFilename->setText(QStringLiteral("rose.pdf"));
    QString typedPath;
    ASSERT_TRUE(d.setupDialog()->outputFileName(typedPath));
    EXPECT_EQ(typedPath, desktop + QStringLiteral("/rose.pdf"));
    // the picture's name the field gets at an opening carries the printer's
    // suffix (the suffix the picture file has would name another format)
    for (const auto &[typed, slot, shown] : {std::tuple{"rose.pdf", "PostScript", "rose.ps"}, {"rose", "TIFF", "rose.tif"},
                                             {"rose.tiff", "TIFF", "rose.tiff"}, {"rose.jpeg", "JPEG", "rose.jpeg"},
                                             {"rose.ppm", "PbmPlus", "rose.ppm"}, {"rose.v2.png", "BMP", "rose.v2.bmp"}}) {
        EXPECT_EQ(withPrintFileSuffix(QString(typed), slotNamed(slot)), QString(shown)) << typed << " " << slot;
    }
    d.close();
    doc.mainLayer()->image().convertTo(2);
    d.showForCurrentLayer();
    EXPECT_TRUE(d.cbUsedCol->isHidden()) << "a true-colour layer";
}

// --- the job ---

TEST_F(Print, DensityLoweringLowResolutionAndCaption)
{
    struct Case {
        int x, y, used;
    } cases[] = {{1440, 720, 720},  {2880, 720, 720},   {2880, 1440, 1440}, {5760, 2880, 2880},
                 {1440, 1440, 1440}, {2880, 2880, 2880}, {720, 1440, 720},   {720, 720, 720}};
    for (const Case &c : cases) EXPECT_EQ(printDensityX(c.x, c.y), c.used) << c.x << " x " << c.y;
    EXPECT_TRUE(lowResolutionPrint(200, 200));
    EXPECT_TRUE(lowResolutionPrint(249, 100));
    EXPECT_FALSE(lowResolutionPrint(300, 200));
    EXPECT_FALSE(lowResolutionPrint(250, 250));
    PictolImage image;
    image.create(1200, 800, 8);
    image.setFileName(QStringLiteral("/home/weaver/designs/design.png"));
    EXPECT_EQ(printCaption(image), QStringLiteral("design.png  1200x800"));
}

TEST_F(Print, ProducersOfAPage)
{
    layer(120, 90);
    PrintDialog d(nullptr, "PrintDialog", &doc);
    d.setupDialog()->cbPrintToFile->setChecked(false);  // to the queue
    d.setPageLeftMM(10);
    d.setPageUpMM(5);
    d.setPageWidMM(100);
    d.setPageHeiMM(279);
    d.cbTitle->setChecked(true);
    d.cbUsedCol->setChecked(true);
    PrintProducerList list;
    int left = 0, top = 0;
    ASSERT_TRUE(d.buildProducers(300, 300, 250, 1, list, left, top));
    ASSERT_EQ(list.size(), 3u);
    EXPECT_EQ(left, int(10 / 25.4 * 300));
    EXPECT_EQ(top, int(5 / 25.4 * 300));
    const int strip = int(7 / 25.4 * 300);
    EXPECT_EQ(list[0]->height(), strip) << "title";
    EXPECT_EQ(list[1]->height(), int(265 / 25.4 * 300)) << "the image area: 279 less two strips";
    EXPECT_EQ(list[2]->height(), strip) << "used colours";
    for (const auto &p : list) {
        EXPECT_EQ(p->width(), int(100 / 25.4 * 300));
        EXPECT_EQ(p->type(), 1);
        EXPECT_FALSE(p->toFile()) << "the PostScript slot prints to a queue";
    }
    // without the strips the area is the whole height; a true-colour layer
    // is refused in an indexed mode and taken in RGB
    d.cbTitle->setChecked(false);
    d.cbUsedCol->setChecked(false);
    list.clear();
    ASSERT_TRUE(d.buildProducers(300, 300, 250, 1, list, left, top));
    ASSERT_EQ(list.size(), 1u);
    EXPECT_EQ(list[0]->height(), int(279 / 25.4 * 300));
    doc.mainLayer()->image().convertTo(2);
    list.clear();
    {
        BoxAnswerer answer;
        EXPECT_FALSE(d.buildProducers(300, 300, 250, 1, list, left, top));
        EXPECT_FALSE(d.buildProducers(300, 300, 250, 0, list, left, top));
        // the PostScript slot takes palette colours only: the message says
        // how to print the picture all the same
        ASSERT_EQ(answer.texts.size(), 2);
        for (const QString &t : answer.texts) {
            EXPECT_TRUE(t.startsWith(messageText(128)) && t.contains(messageText(176)) && t.contains("PostScript"))
                << t.toStdString();
        }
    }
    EXPECT_TRUE(list.empty());
    EXPECT_TRUE(d.buildProducers(300, 300, 250, 3, list, left, top));
    // the preview is always RGB: a true-colour layer previews in the
    // PostScript slot's palette mode
    ASSERT_EQ(PictolImageIO::instance().bandType(d.setupDialog()->printerIndex(), d.setupDialog()->modeIndex()), 1);
    d.doPreview();
    EXPECT_FALSE(d.previewDialog()->image().isNull()) << "a true-colour layer previews";
    // print to file without a name: refused with 709
    d.setupDialog()->setFileName(QStringLiteral("page.png"));
    choose(*d.setupDialog(), slotNamed("PNG"));
    {
        BoxAnswerer answer;
        d.setupDialog()->edFilename->clear();
        list.clear();
        EXPECT_FALSE(d.buildProducers(300, 300, 250, 3, list, left, top));
        EXPECT_EQ(answer.texts, QStringList{messageText(709)});
    }
    EXPECT_TRUE(list.empty());
}

TEST_F(Print, TitleAndUsedColourStrips)
{
    // the title: dark text pixels on white, antialiased greys when asked
    // (the caller's font then four times larger)
    QFont font(QStringLiteral("DejaVu Sans"), 10);
    for (bool aa : {false, true}) {
        SCOPED_TRACE(aa);
        font.setPixelSize(aa ? 96 : 24);
        const PictolImage t = textImage(300, 40, font, QStringLiteral("design.png  1200x800"), aa);
        ASSERT_FALSE(t.isNull());
        ASSERT_EQ(t.type(), kRgb);
        int dark = 0, grey = 0;
        for (int y = 0; y < 40; ++y)
            for (int x = 0; x < 300; ++x) {
                const int v = qRed(t.pixel(x, y));
                dark += v < 80;
                grey += v > 40 && v < 215;
            }
        EXPECT_GT(dark, 50);
        EXPECT_EQ(qRed(t.pixel(299, 0)), 255);
        if (aa) {
            EXPECT_GT(grey, 20);
        }
    }
    // the used colours: bands by share, most used first
    PictolImage img;
    img.create(10, 10, 8);
    const QRgb table[4] = {qRgb(200, 30, 40), qRgb(20, 180, 60), qRgb(30, 40, 220), qRgb(250, 250, 0)};
    img.setColorTable(table, 4);
    for (int y = 0; y < 10; ++y)
        for (int x = 0; x < 10; ++x) img.setPixelIndex(x, y, y < 5 ? 2 : (x < 7 ? 0 : 1));  // 50, 35, 15, 0
    const std::vector<UsedColorBand> bands = usedColorBands(img, 203);
    ASSERT_EQ(bands.size(), 3u) << "an unused entry has no band";
    const int want[3][3] = {{2, 0, 101}, {0, 101, 71}, {1, 172, 31}};
    for (int k = 0; k < 3; ++k) {
        EXPECT_EQ(bands[size_t(k)].index, want[k][0]);
        EXPECT_EQ(bands[size_t(k)].x, want[k][1]);
        EXPECT_EQ(bands[size_t(k)].width, want[k][2]);
    }
    font.setPixelSize(8);
    const PictolImage strip = usedColorsImage(img, font, 203, 20);
    ASSERT_EQ(strip.width(), 203);
    for (const UsedColorBand &b : bands) {
        // the bottom row stays clear of the label
        EXPECT_EQ(strip.pixel(b.x, 19) | 0xff000000, table[b.index] | 0xff000000);
        EXPECT_EQ(strip.pixel(b.x + b.width - 1, 19) | 0xff000000, table[b.index] | 0xff000000);
    }
}

TEST_F(Print, PreviewPages)
{
    layer(96, 48, 96);
    PrintDialog d(nullptr, "PrintDialog", &doc);
    d.setPageWidMM(50);
    d.setPageHeiMM(40);
    struct Case {
        const char *name;
        int left, up;
    } cases[] = {{"no border", 0, 0}, {"left and upper border", 10, 5}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        d.setPageLeftMM(c.left);
        d.setPageUpMM(c.up);
        d.doPreview();
        PreviewDialog *p = d.previewDialog();
        ASSERT_TRUE(p->isVisible());
        const PictolImage &page = p->image();
        const int l = int(c.left / 25.4 * 96), t = int(c.up / 25.4 * 96);
        ASSERT_EQ(page.width(), l + int(50 / 25.4 * 96));
        ASSERT_EQ(page.height(), t + int(40 / 25.4 * 96));
        for (int y = 0; y < page.height(); ++y)
            for (int x = 0; x < page.width(); ++x) {
                const QRgb got = page.pixel(x, y) | 0xff000000;
                if (x < l || y < t) {
                    ASSERT_EQ(got, 0xffffffffu) << x << "," << y;
                } else {
                    // one inch of picture is one inch on the screen
                    const QRgb want = doc.mainLayer()->image().pixel((x - l) % 96, (y - t) % 48) | 0xff000000;
                    ASSERT_EQ(got, want) << x << "," << y;
                }
            }
    }
    // a second preview replaces the page; closing releases it
    d.setPageWidMM(20);
    d.doPreview();
    EXPECT_EQ(d.previewDialog()->image().width(), int(10 / 25.4 * 96) + int(20 / 25.4 * 96));
    d.previewDialog()->closeWin();
    EXPECT_TRUE(d.previewDialog()->image().isNull());
    EXPECT_FALSE(d.previewDialog()->isVisible());
    d.setPageLeftMM(0);
    d.doPreview();
    EXPECT_EQ(d.previewDialog()->image().width(), int(20 / 25.4 * 96));
}

TEST_F(Print, ProgressOverAllProducers)
{
    PictolImage img;
    img.create(4, 4, 24);
    PrintProducerList list;
    for (int h : {166, 7000, 166}) list.push_back(std::make_unique<PrintDataProducerImage>(img, 8, h, 4, 4, 250, 3, false));
    ShowProgressDialog progress(nullptr, "progress dlg", list);
    EXPECT_EQ(progress.windowTitle(), messageText(130));
    EXPECT_EQ(progress.windowModality(), Qt::ApplicationModal);
    EXPECT_EQ(progress.pbar->maximum(), 7332);
    int highest = 0, bands = 0;
    QObject::connect(progress.pbar, &QProgressBar::valueChanged, [&](int v) { highest = std::max(highest, v); });
    for (const auto &p : list)
        while (!p->done()) {
            p->produceNextBand();
            ++bands;
        }
    EXPECT_EQ(bands, 1 + 28 + 1);
    EXPECT_EQ(progress.rowsDone(), 7332);
    EXPECT_EQ(highest, 7332);
    EXPECT_EQ(progress.pbar->value(), progress.pbar->maximum()) << "100 percent";
}

// A queue name with a blank cannot go into the print command: the dialog
// says so and prints nothing, rather than the earlier queue printing it.
TEST_F(Print, QueueNameTheCommandCannotCarryIsSaid)
{
    layer(50, 50, 100, QStringLiteral("queue.png"));
    PrintDialog d(nullptr, "PrintDialog", &doc);
    choose(*d.setupDialog(), slotNamed("PNG"));
    d.setupDialog()->cbPrintToFile->setChecked(false);
    ASSERT_FALSE(d.setupDialog()->isPrintToFile());
    d.cbType->setEditText(QStringLiteral("office 2"));
    BoxAnswerer answer;
    d.doPrint();
    ASSERT_EQ(answer.texts.size(), 1);
    EXPECT_TRUE(answer.texts[0].startsWith(messageText(895).arg(QStringLiteral("The printer name \"office 2\""))))
        << answer.texts[0].toStdString();
    EXPECT_EQ(d.findChild<ShowProgressDialog *>(), nullptr) << "no print started";
}

TEST_F(Print, CancelAfterTheFirstBandLeavesNoFile)
{
    layer(50, 50, 100, QStringLiteral("cancel.png"));
    PrintDialog d(nullptr, "PrintDialog", &doc);
    const QString name = QStringLiteral("pictol-cancel-%1.png").arg(getpid());
    d.setupDialog()->cbDir->setCurrentIndex(1);
    d.setupDialog()->setFileName(name);
    choose(*d.setupDialog(), slotNamed("PNG"));
    d.setPageHeiMM(279);
    QString path;
    ASSERT_TRUE(d.setupDialog()->outputFileName(path));
    d.show();
    BoxAnswerer answer;
    int bandsSeen = 0;
    // the first band's events: a click on the progress dialog's cancel button
    QTimer::singleShot(0, &d, [&] {
        auto *progress = d.findChild<ShowProgressDialog *>(QStringLiteral("progress dlg"));
        ASSERT_NE(progress, nullptr);
        EXPECT_TRUE(d.jobRunning());
        bandsSeen = progress->rowsDone() / 250;
        // while the job runs the print dialog does not close
        d.closeDlg();
        EXPECT_TRUE(d.isVisible());
        progress->btnCancel->click();
    });
    d.doPrint();
    EXPECT_EQ(bandsSeen, 1);
    EXPECT_EQ(answer.texts, QStringList{messageText(125)});
    EXPECT_FALSE(QFile::exists(path));
    EXPECT_FALSE(d.isVisible());
    EXPECT_EQ(d.findChild<ShowProgressDialog *>(), nullptr) << "the progress dialog is deleted";
}

}  // namespace
