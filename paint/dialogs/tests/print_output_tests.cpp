// Print jobs of the print dialog read back by outside tools: every file
// slot's page (ImageMagick's identify and compare, Ghostscript for the
// PostScript page, tiffinfo), the image area against the layer repeated by
// ImageMagick, the title and the used-colour strip; print to file over a
// symbolic link; and a real queue: a cupsd of the test's own on loopback
// with a raw queue writing to a file of the test.
#include "dialogs_fixture.h"
#include "settings_store.h"

#include "imageio.h"
#include "printdlg.h"
#include "printerselect.h"
#include "printstrips.h"

#include "qbase/process.h"
#include "qcupsd.h"

#include <QtCore/QFile>
#include <QtCore/QStandardPaths>
#include <QtCore/QTimer>
#include <QtWidgets/QCheckBox>
#include <QtWidgets/QComboBox>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QListWidget>
#include <QtWidgets/QMessageBox>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QSpinBox>

#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <thread>

using namespace dlgtest;
using namespace std::chrono_literals;

::testing::Environment *const kEnv = ::testing::AddGlobalTestEnvironment(new Environment);

namespace {

// Answers every message box: a question with Yes and No by `yes`, any
// other box by its first button.
struct BoxAnswerer {
    QTimer timer;
    QStringList texts;
    explicit BoxAnswerer(bool yes = true)
    {
        timer.setInterval(10);
        QObject::connect(&timer, &QTimer::timeout, [this, yes] {
            for (QWidget *w : QApplication::topLevelWidgets())
                if (auto *box = qobject_cast<QMessageBox *>(w); box && box->isVisible() && !box->buttons().isEmpty()) {
                    texts << box->text();
                    QAbstractButton *answer = box->button(yes ? QMessageBox::Yes : QMessageBox::No);
                    (answer ? answer : box->buttons().first())->click();
                }
        });
        timer.start();
    }
};

int slotNamed(const char *name)
{
    const PictolImageIO &io = PictolImageIO::instance();
    for (int i = 0; i < io.printerCount(); ++i)
        if (io.printerName(i) && std::strcmp(io.printerName(i), name) == 0) return i;
    return -1;
}

int densityRow(int slot, int dpi)
{
    int n = 0;
    const PrinterResolutionEntry *r = PictolImageIO::instance().xResolutions(slot, &n);
    for (int k = 0; r && k < n; ++k)
        if (r[k].dpi1000 == dpi * 1000) return k;
    return -1;
}

// The set-up: a slot at dpi both ways, its first mode, to a file or not.
void setUpPrinter(PrintDialog &d, int slot, int dpi, const QString &fileName, bool toFile)
{
    PrinterSelectDialog &s = *d.setupDialog();
    s.listPrinter->setCurrentRow(slot);
    s.listPrintMode->setCurrentRow(0);
    s.listDensityX->setCurrentRow(densityRow(slot, dpi));
    s.listDensityY->setCurrentRow(densityRow(slot, dpi));
    s.cbPrintToFile->setChecked(toFile);
    s.cbDir->setCurrentIndex(1);
    s.setFileName(fileName);
    s.okBtnClicked();
}

std::string identify(const std::string &file)
{
    std::string out;
    qtest::run({"identify", "-format", "%w %h", file + "[0]"}, &out);
    return out;
}

class PrintOutput : public ::testing::Test {
protected:
    void SetUp() override
    {
        restoreBuiltInSettings();
        setDefaultSettings();
        for (const char *tool : {"identify", "convert", "compare", "gs", "tiffinfo"})
            if (!qtest::haveTool(tool)) GTEST_FAIL() << tool << " is missing (imagemagick, ghostscript, libtiff-tools)";
        // a 30 x 20 palette picture of six colours at 100 dpi
        sixColourDocument(doc, 30, 20);
        Layer *l = doc.mainLayer();
        l->image().setDpi(100000, 100000);
        layerPng = dir.file("layer.png");
        ASSERT_TRUE(l->image().save(QString::fromStdString(layerPng)));
        l->image().setFileName(QStringLiteral("/designs/design.png"));
        desktop = QStandardPaths::writableLocation(QStandardPaths::DesktopLocation).toStdString();
        mkdir(desktop.c_str(), 0700);
    }
    void TearDown() override
    {
        restoreBuiltInSettings();
        setDefaultSettings();
    }
    PictolDoc doc{nullptr};
    qtest::TempDir dir;
    std::string layerPng, desktop;
};

// 40 x 44 mm at 100 dpi and zoom 200 with title and used colours: 157 dots
// wide, strips of 27 rows around an area of 30 mm (118 rows), the layer
// twice its size.
TEST_F(PrintOutput, EveryFileSlotReadBack)
{
    constexpr int kWidth = 157, kStrip = 27, kArea = 118;
    // the expected image area: the layer scaled to the repeat and tiled
    const std::string area = dir.file("area.png");
    ASSERT_EQ(qtest::run({"convert", layerPng, "-scale", "200%", dir.file("scaled.png")}), 0);
    ASSERT_EQ(qtest::run({"convert", "-size", std::to_string(kWidth) + "x" + std::to_string(kArea),
                          "tile:" + dir.file("scaled.png"), "-type", "TrueColor", area}),
              0);
    struct Case {
        const char *slot;
        const char *suffix;
        int tolerance;  // mean difference (0 .. 255) allowed in the area
    } cases[] = {{"PNG", "png", 0},  {"GIF", "gif", 0},        {"JPEG", "jpg", 16}, {"PbmPlus", "pbm", 0},
                 {"BMP", "bmp", 0},  {"PostScript", "ps", 0}, {"TIFF", "tif", 0}};
    const PictolImage &img = doc.mainLayer()->image();
    // a fresh home has no desktop folder: the print makes it (a page an
    // earlier test printed to file there goes first, the folder with it)
    for (const Case &c : cases) unlink((desktop + "/page." + c.suffix).c_str());
    rmdir(desktop.c_str());
    for (const Case &c : cases) {
        SCOPED_TRACE(c.slot);
        PrintDialog d(nullptr, "PrintDialog", &doc);
        // the typed name is taken as it is
        const std::string out = desktop + "/page." + c.suffix;
        d.showForCurrentLayer();
        d.close();
        d.showForCurrentLayer();
        setUpPrinter(d, slotNamed(c.slot), 100, QStringLiteral("page.%1").arg(QLatin1String(c.suffix)), true);
        d.sbZoom->setValue(200);
        d.setPageLeftMM(0);
        d.setPageUpMM(0);
        d.setPageWidMM(40);
        d.setPageHeiMM(44);
        d.cbTitle->setChecked(true);
        d.cbUsedCol->setChecked(true);
        BoxAnswerer answer;
        d.doPrint();
        // one message, naming the file written
        ASSERT_EQ(answer.texts.size(), 1);
        EXPECT_TRUE(answer.texts[0].contains(QString::fromStdString(out))) << answer.texts[0].toStdString();
        ASSERT_TRUE(QFile::exists(QString::fromStdString(out)));
        std::string raster = out;
        if (std::string(c.suffix) == "ps") {
            raster = dir.file("ps.png");
            ASSERT_EQ(qtest::run({"gs", "-q", "-dSAFER", "-dBATCH", "-dNOPAUSE", "-sDEVICE=png16m", "-r100",
                                  "-sOutputFile=" + raster, out}),
                      0);
            // the page as Ghostscript renders it on its paper: the print
            // area ends with the strip's bottom row and starts at the
            // picture's left column, the lowest and leftmost ink
            std::string box;
            ASSERT_EQ(qtest::run({"convert", raster, "-trim", "-format", "%w %h %X %Y", "info:"}, &box), 0);
            int w = 0, h = 0, x = 0, y = 0;
            ASSERT_EQ(std::sscanf(box.c_str(), "%d %d %d %d", &w, &h, &x, &y), 4) << box;
            EXPECT_EQ(w, kWidth) << box;
            // (the paper's top edge may cut a row of the white title ground:
            // a white row above makes up for it)
            ASSERT_GE(y + h + 1 - 172, 0) << box;
            ASSERT_EQ(qtest::run({"convert", raster, "-bordercolor", "white", "-border", "0x1", "-crop",
                                  "157x172+" + std::to_string(x) + "+" + std::to_string(y + h + 1 - 172), "+repage",
                                  dir.file("ps-crop.png")}),
                      0);
            raster = dir.file("ps-crop.png");
        } else {
            EXPECT_EQ(identify(out), "157 172");
        }
        if (std::string(c.suffix) == "tif") {
            std::string info;
            ASSERT_EQ(qtest::run({"tiffinfo", out}, &info), 0);
            EXPECT_NE(info.find("Image Width: 157 Image Length: 172"), std::string::npos) << info;
        }
        const std::string rgb = dir.file("page.ppm");
        ASSERT_EQ(qtest::run({"convert", raster, "-depth", "8", "ppm:" + rgb}), 0);
        qtest::Raster r;
        ASSERT_TRUE(qtest::parsePnm(qtest::readFile(rgb), r));
        ASSERT_GE(r.height, kStrip * 2 + kArea);
        auto at = [&](int x, int y) {
            const size_t i = (size_t(y) * r.width + x) * 3;
            return qRgb(r.samples[i], r.samples[i + 1], r.samples[i + 2]);
        };
        // the title strip holds dark text
        int dark = 0;
        for (int y = 0; y < kStrip; ++y)
            for (int x = 0; x < kWidth; ++x) dark += qRed(at(x, y)) + qGreen(at(x, y)) + qBlue(at(x, y)) < 200;
        EXPECT_GT(dark, 40);
        {
            // the image area against ImageMagick's tiling
            ASSERT_EQ(qtest::run({"convert", raster, "-crop",
                                  std::to_string(kWidth) + "x" + std::to_string(kArea) + "+0+" + std::to_string(kStrip),
                                  "+repage", "-type", "TrueColor", dir.file("got.png")}),
                      0);
            // the mean difference over all channels, 0 .. 255
            std::string metric;
            ASSERT_EQ(qtest::run({"convert", dir.file("got.png"), area, "-compose", "difference", "-composite",
                                  "-format", "%[fx:mean*255]", "info:"},
                                 &metric),
                      0);
            ASSERT_FALSE(metric.empty());
            EXPECT_LE(std::atof(metric.c_str()), c.tolerance) << metric;
            if (c.tolerance == 0) {
                EXPECT_EQ(qtest::run({"compare", "-metric", "AE", dir.file("got.png"), area, "null:"}), 0);
            }
            // the used colours: each band in its colour at its share
            for (const UsedColorBand &b : usedColorBands(img, kWidth)) {
                const QRgb want = img.color(b.index);
                // exact slots: the band's first and last column; JPEG its middle
                const std::vector<int> xs = c.tolerance == 0 ? std::vector<int>{b.x, b.x + b.width - 1}
                                                             : std::vector<int>{b.x + b.width / 2};
                for (int x : xs) {
                    const QRgb got = at(x, kStrip + kArea + kStrip - 1);
                    const int slack = c.tolerance * 3;
                    EXPECT_NEAR(qRed(got), qRed(want), slack) << "band " << b.index << " at " << x;
                    EXPECT_NEAR(qGreen(got), qGreen(want), slack) << "band " << b.index << " at " << x;
                    EXPECT_NEAR(qBlue(got), qBlue(want), slack) << "band " << b.index << " at " << x;
                }
            }
        }
        std::remove(out.c_str());
    }
}

// The shared temporary folder: a link planted at the output name is
// replaced by the page, its target left alone.
TEST_F(PrintOutput, PrintToFileReplacesALinkAtTheName)
{
    const std::string name = "pictol-print-link-" + std::to_string(getpid()) + ".png";
    const std::string path = "/tmp/" + name;
    const std::string target = dir.file("target.txt");
    ASSERT_TRUE(qtest::writeFile(target, std::string("keep me\n")));
    std::remove(path.c_str());
    ASSERT_EQ(symlink(target.c_str(), path.c_str()), 0);
    PrintDialog d(nullptr, "PrintDialog", &doc);
    d.showForCurrentLayer();
    setUpPrinter(d, slotNamed("PNG"), 100, QString::fromStdString(name), true);
    d.setupDialog()->cbDir->setCurrentIndex(0);
    d.setPageWidMM(20);
    d.setPageHeiMM(10);
    BoxAnswerer answer;
    d.doPrint();
    struct stat st;
    ASSERT_EQ(lstat(path.c_str(), &st), 0);
    EXPECT_TRUE(S_ISREG(st.st_mode)) << "the link is replaced";
    EXPECT_EQ(qtest::readText(target), "keep me\n");
    EXPECT_EQ(identify(path), "78 39");
    std::remove(path.c_str());
}

// A print to a file that is there asks first: No keeps the file and the
// dialog open, Yes replaces it.
TEST_F(PrintOutput, PrintToAFileThereAsksFirst)
{
    PrintDialog d(nullptr, "PrintDialog", &doc);
    d.showForCurrentLayer();
    setUpPrinter(d, slotNamed("PNG"), 100, QStringLiteral("again.png"), true);
    d.setPageWidMM(20);
    d.setPageHeiMM(10);
    const std::string out = desktop + "/again.png";
    ASSERT_TRUE(qtest::writeFile(out, std::string("an earlier print\n")));
    {
        BoxAnswerer no(false);
        d.doPrint();
        ASSERT_EQ(no.texts.size(), 1);
        EXPECT_EQ(no.texts[0], QStringLiteral("%1 already exists.\nDo you want to replace it?").arg(QString::fromStdString(out)));
    }
    EXPECT_EQ(qtest::readText(out), "an earlier print\n");
    EXPECT_TRUE(d.isVisible());
    {
        BoxAnswerer yes(true);
        d.doPrint();
        EXPECT_EQ(yes.texts.size(), 2);  // the question, then where the page went
    }
    EXPECT_EQ(identify(out), "78 39");
}

// The page and the queue of a confirmed print are the settings the next
// print dialog starts from, written to the settings file.
TEST_F(PrintOutput, PrintSetupIsKeptInTheSettings)
{
    const std::string velmor = dir.file(".velmor");
    ASSERT_TRUE(qtest::writeFile(velmor, std::string("#PRINT_LEFT_BORDER=3.00\n#PRINT_WIDTH=203.00\n"
                                                     "#PRINTER_NAME_PRINTCAP=\n#OTHER=kept\n")));
    readSettings(QString::fromStdString(velmor));
    ASSERT_TRUE(qtest::writeFile(dir.file("printcap"), std::string("first:\nsecond:\n")));
    {
        PrintDialog d(nullptr, "PrintDialog", &doc);
        d.loadQueues({QString::fromStdString(dir.file("printcap"))});
        d.showForCurrentLayer();
        setUpPrinter(d, slotNamed("PNG"), 100, QStringLiteral("kept.png"), true);
        d.setPageLeftMM(5);
        d.setPageUpMM(7);
        d.setPageWidMM(20);
        d.setPageHeiMM(10);
        d.cbType->setCurrentIndex(1);
        BoxAnswerer answer;
        d.doPrint();
    }
    const std::string text = qtest::readText(velmor);
    EXPECT_NE(text.find("#PRINT_LEFT_BORDER=5.00\n"), std::string::npos) << text;
    EXPECT_NE(text.find("#PRINT_WIDTH=20.00\n"), std::string::npos) << text;
    EXPECT_NE(text.find("#PRINTER_NAME_PRINTCAP=second\n"), std::string::npos) << text;
    EXPECT_NE(text.find("#OTHER=kept\n"), std::string::npos) << text;
    // a new dialog (as in the next run) starts with them
    PrintDialog next(nullptr, "PrintDialog", &doc);
    next.loadQueues({QString::fromStdString(dir.file("printcap"))});
    EXPECT_EQ(next.getPageLeftMM(), 5);
    EXPECT_EQ(next.getPageUpMM(), 7);
    EXPECT_EQ(next.getPageWidMM(), 20);
    EXPECT_EQ(next.getPageHeiMM(), 10);
    EXPECT_EQ(next.cbType->currentText(), QStringLiteral("second"));
}

// A page for a queue with the queue box left empty: said before anything
// is printed, and the dialog stays open for a queue; the print command
// does not run.
TEST_F(PrintOutput, NoQueueChosenIsSaidBeforePrinting)
{
    ASSERT_TRUE(qtest::writeFile(dir.file("printcap"), std::string("")));
    const std::string ran = dir.file("ran.txt"), recorder = dir.file("lpr.sh");
    ASSERT_TRUE(qtest::writeFile(recorder, "#!/bin/sh\ncat > '" + ran + "'\n"));
    chmod(recorder.c_str(), 0755);
    settingsStore().v[SK_PRINT_COMMAND].s = QString::fromStdString(recorder) + QStringLiteral(" -Plp -#%d");
    settingsStore().v[SK_PRINTER_NAME_PRINTCAP].s = QString();
    PrintDialog d(nullptr, "PrintDialog", &doc);
    d.loadQueues({QString::fromStdString(dir.file("printcap"))});
    d.showForCurrentLayer();
    setUpPrinter(d, slotNamed("PostScript"), 100, QString(), false);
    d.setPageWidMM(30);
    d.setPageHeiMM(20);
    ASSERT_TRUE(d.cbType->currentText().isEmpty());
    {
        BoxAnswerer answer;
        d.doPrint();
        EXPECT_EQ(answer.texts, QStringList{messageText(934)});
    }
    EXPECT_TRUE(d.isVisible());
    EXPECT_FALSE(std::filesystem::exists(ran));
    // a typed queue prints
    d.cbType->setEditText(QStringLiteral("weaving"));
    {
        BoxAnswerer answer;
        d.doPrint();
        EXPECT_EQ(answer.texts, QStringList{messageText(123)});
    }
    EXPECT_TRUE(std::filesystem::exists(ran));
}

// --- a real queue ---

// A PostScript job without its "%%File:" and "%%CreationDate:" lines.
std::string withoutSpoolLines(const std::vector<uint8_t> &data)
{
    std::string out, line;
    for (uint8_t c : data) {
        line.push_back(char(c));
        if (c != '\n') continue;
        if (line.rfind("%%File:", 0) != 0 && line.rfind("%%CreationDate:", 0) != 0) out += line;
        line.clear();
    }
    return out + line;
}

// Waits until the file's text holds `what` (up to 10 s).
std::string waitForText(const std::string &path, const std::string &what)
{
    std::string text;
    for (int i = 0; i < 100; ++i) {
        text = qtest::readText(path);
        if (text.find(what) != std::string::npos) break;
        std::this_thread::sleep_for(100ms);
    }
    return text;
}

TEST_F(PrintOutput, ThroughARealQueue)
{
    for (const char *p : {"/usr/sbin/cupsd", "/usr/bin/lpr", "/usr/bin/lpstat", "/usr/sbin/lpadmin"})
        ASSERT_EQ(access(p, X_OK), 0) << p << " is missing: install cups-daemon, cups-client and cups-bsd";
    char root[] = "/tmp/pictol-cups-XXXXXX";
    ASSERT_NE(mkdtemp(root), nullptr);
    const std::string cups = root;
    {
        qtest::Cupsd cupsd(cups);
        ASSERT_TRUE(cupsd.ready()) << cupsd.errorLog();
        const std::string device = cups + "/out/weaving.out";
        ASSERT_EQ(cupsd.addFileQueue("weaving", device), "");
        setenv("CUPS_SERVER", cupsd.server.c_str(), 1);
        // the scheduler's printcap names the queue
        const std::string printcap = waitForText(cups + "/printcap", "weaving");
        QStringList queues;
        readPrintcap(queues, {QString::fromStdString(cups + "/printcap")});
        EXPECT_EQ(queues, QStringList{"weaving"}) << printcap;

        settingsStore().v[SK_PRINT_COMMAND].s = QStringLiteral("/usr/bin/lpr -o raw -Plp -#%d");
        settingsStore().v[SK_PRINTER_NAME_PRINTCAP].s = QStringLiteral("weaving");
        auto job = [&](bool toFile, const QString &fileName, int copies, QStringList *messages) {
            PrintDialog d(nullptr, "PrintDialog", &doc);
            d.loadQueues({QString::fromStdString(cups + "/printcap")});
            d.showForCurrentLayer();
            setUpPrinter(d, slotNamed("PostScript"), 100, fileName, toFile);
            d.setPageWidMM(30);
            d.setPageHeiMM(20);
            d.sbNumPrints->setValue(copies);
            BoxAnswerer answer;
            d.doPrint();
            *messages = answer.texts;
        };
        QStringList messages;
        job(true, QStringLiteral("page.ps"), 1, &messages);
        EXPECT_EQ(messages, QStringList{QString::fromStdString("The picture has been written to " + desktop + "/page.ps")});
        const std::vector<uint8_t> written = qtest::readFile(desktop + "/page.ps");
        ASSERT_GT(written.size(), 100u);
        ASSERT_NE(withoutSpoolLines(written).find("%%Page: 1 1"), std::string::npos);

        job(false, QString(), 1, &messages);
        EXPECT_EQ(messages, QStringList{messageText(123)});
        std::vector<uint8_t> queued;
        for (int i = 0; i < 100 && queued.size() < written.size(); ++i) {
            std::this_thread::sleep_for(100ms);
            queued = qtest::readFile(device);
        }
        // the same page; only the spool file's name and the time differ
        EXPECT_EQ(withoutSpoolLines(queued), withoutSpoolLines(written))
            << "the queue's file is the page print to file writes";
        std::string jobs;
        for (int i = 0; i < 100 && jobs.find("weaving-") == std::string::npos; ++i) {
            qtest::run({"lpstat", "-h", cupsd.server, "-W", "completed", "-o", "weaving"}, &jobs);
            if (jobs.find("weaving-") == std::string::npos) std::this_thread::sleep_for(100ms);
        }
        EXPECT_NE(jobs.find("weaving-"), std::string::npos) << jobs << qtest::readText(cups + "/log/error_log");

        // the copies reach the command: a command that records its arguments
        const std::string recorder = dir.file("lpr.sh");
        // It reads the whole page as lpr does: a command that leaves before
        // the page is written fails the job with a broken pipe.
        qtest::writeFile(recorder, "#!/bin/sh\nprintf '%s\\n' \"$@\" > '" + dir.file("args.txt") + "'\ncat > /dev/null\n");
        chmod(recorder.c_str(), 0755);
        settingsStore().v[SK_PRINT_COMMAND].s = QString::fromStdString(recorder) + QStringLiteral(" -o raw -Plp -#%d");
        job(false, QString(), 2, &messages);
        EXPECT_EQ(messages, QStringList{messageText(123)});
        const std::string args = qtest::readText(dir.file("args.txt"));
        EXPECT_NE(args.find("-Pweaving\n-#2\n"), std::string::npos) << args;

        // a command that does not exist, and lpr with a queue that rejects
        // jobs: the box gives the command's failure in its own words
        settingsStore().v[SK_PRINT_COMMAND].s = QString::fromStdString(dir.file("no-such-lpr")) + " -Plp -#%d";
        job(false, QString(), 1, &messages);
        ASSERT_EQ(messages.size(), 1);
        EXPECT_TRUE(messages[0].startsWith(messageText(895).arg("The print command ended with status 127")))
            << messages[0].toStdString();
        EXPECT_TRUE(messages[0].contains("no-such-lpr")) << messages[0].toStdString();
        settingsStore().v[SK_PRINT_COMMAND].s = QStringLiteral("/usr/bin/lpr -o raw -Plp -#%d");
        ASSERT_EQ(qtest::run({"cupsreject", "-h", cupsd.server, "weaving"}), 0);
        job(false, QString(), 1, &messages);
        ASSERT_EQ(messages.size(), 1);
        EXPECT_TRUE(messages[0].startsWith(messageText(895).arg("The print command ended with status 1")))
            << messages[0].toStdString();
        EXPECT_TRUE(messages[0].contains("not accepting jobs")) << messages[0].toStdString();
        // a queue that takes the job while its printer is stopped: the box
        // says the picture waits there
        ASSERT_EQ(qtest::run({"cupsaccept", "-h", cupsd.server, "weaving"}), 0);
        ASSERT_EQ(qtest::run({"cupsdisable", "-h", cupsd.server, "weaving"}), 0);
        job(false, QString(), 1, &messages);
        EXPECT_EQ(messages, QStringList{messageText(903).arg("weaving")});
        unsetenv("CUPS_SERVER");
    }
    qbase::runProgram({"rm", "-rf", cups});
}

}  // namespace
