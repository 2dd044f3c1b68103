// The print dialog's logic (printcap, print command, geometry, information
// text, profile lookup), the preview printer and the image exports, on the
// print library's own slots.
#include <gtest/gtest.h>

#include <X11/Xlib.h>
#include <csignal>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "colour/patterns.h"
#include "qbase/process.h"
#include "qprint.h"
#include "shell/config.h"
#include "shell/messages.h"
#include "shell/setupkeys.h"
#include "simulation/print/image_export.h"
#include "simulation/print/print_dialog.h"
#include "simulation/print/print_job.h"
#include "simulation/print/print_preview.h"
#include "simulation/render/renderer.h"
#include "simulation/view/view_state.h"
#include "weave_editor/weave_ops.h"

namespace {

std::string tempDir() {
    char dir[] = "/tmp/qprintdlg-XXXXXX";
    return mkdtemp(dir) ? dir : "";
}

void writeText(const std::string &path, const std::string &text) { std::ofstream(path) << text; }

std::string readText(const std::string &path) {
    std::ifstream in(path);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

std::string output(const std::vector<std::string> &argv) {
    const std::string out = tempDir() + "/out";
    qbase::Redirect io;
    io.stdoutPath = out;
    qbase::runProgram(argv, io);
    return readText(out);
}

std::string shownErrorPrintDialog;

class PrintDialog : public ::testing::Test {
protected:
    std::string dir = tempDir();
    void SetUp() override {
        static const bool messages = readMessageFile(Q_COMMON_DIR, "eng.txt");
        ASSERT_TRUE(messages);
        setSetupDefaults("/tmp/", 1);
        setSetupStr(SK_PRINT_COMMAND, "/usr/bin/lpr -o raw -Plp -#%d ");
        // The job titles hide the fabric's extension: the setting is on.
        setSetupInt(SK_USE_FILENAME_SUFFIX, 1);
        setSetupPath(SK_PATH_FABRIC, "/fabrics/name.fab");
        std::snprintf(productName, sizeof productName, "Quillmark");
        commonDir = dir;
        tmpDir = dir;
        printSettings = PrintSettings();
        printJobUi = PrintJobUi();
        printDialogUi = PrintDialogUi();
        shownErrorPrintDialog.clear();
        printJobUi.showError = [](const char *t) { shownErrorPrintDialog = t; };
        printQueueNames.clear();
        selectedQueue = 0;
        printSettings.printerSlotCount = initPrintLib(dir.c_str()) + 1;
    }
    void TearDown() override { qbase::runProgram({"rm", "-rf", dir}); }
    static void choose(const char *printer) {
        selectPrinter(findPrinterSlotByName(printer), 1);
        ASSERT_STREQ(printSettings.printerName, printer);
    }
};

TEST_F(PrintDialog, PrintcapNamesQueues) {
    const std::string first = dir + "/printcap", second = dir + "/printcap2";
    std::string text = "# lp|commented:\n"
                       "lp|Office laser:\\\n"
                       "  :sd=/var/spool/lpd:\\\n"
                       "#hidden:\n"
                       "  :mx#0:\n"
                       "\tcolour:rm=host:\n"
                       "no colon here\n";
    for (int i = 0; i < 20; ++i) text += "q" + std::to_string(i) + ":\n";
    writeText(first, text);
    readPrintcap({dir + "/missing", first, second});
    ASSERT_EQ(printQueueNames.size(), 20u);  // a 21st entry is left out
    EXPECT_EQ(printQueueNames[0], "lp");
    EXPECT_EQ(printQueueNames[1], "colour");
    EXPECT_EQ(printQueueNames[2], "q0");
    EXPECT_EQ(printQueueNames[19], "q17");
    // No file at all: no queues.
    readPrintcap({dir + "/missing"});
    EXPECT_TRUE(printQueueNames.empty());
    // The headless form prints the same.
    EXPECT_EQ(output({std::string(Q_RUN_DIR) + "/bin/qsim", "printcap", first}).substr(0, 10), "lp\ncolour\n");
}

// The queue field's first name: the setup's when the system has it or the
// user gave it, never the built-in "lp" in place of a queue the system has.
TEST_F(PrintDialog, QueueFieldStartsAtAQueueTheUserOrTheSystemNames) {
    const std::vector<std::string> office = {"office", "closed"}, none;
    // The print server's default stands in for a queue the user named not.
    const struct {
        const std::vector<std::string> *queues;
        const char *setup, *serverDefault, *shown;
    } cases[] = {
        {&office, "closed", "", "closed"}, {&office, "lp", "", "office"},      {&office, "", "", "office"},
        {&office, "far", "", "far"},       {&none, "lp", "", ""},              {&none, "far", "", "far"},
        {&none, nullptr, "", ""},          {&office, "", "closed", "closed"},  {&office, "lp", "closed", "closed"},
        {&office, "office", "closed", "office"}, {&office, "", "gone", "office"}, {&none, nullptr, "gone", ""},
    };
    for (const auto &c : cases)
        EXPECT_EQ(initialQueueName(*c.queues, c.setup, c.serverDefault), c.shown)
            << (c.setup ? c.setup : "null") << " " << c.serverDefault;
    // A name typed in the field is the queue printed to, blanks aside.
    printQueueNames = office;
    selectedQueue = 1;
    static const char *typed = "";
    printDialogUi.queueField = [] { return typed; };
    EXPECT_STREQ(currentPrinterName(), "closed");
    typed = "  far ";
    EXPECT_STREQ(currentPrinterName(), "far");
    printDialogUi.queueField = nullptr;
}

TEST_F(PrintDialog, CommandFromTheTemplate) {
    printDialogUi.copies = [] { return 2; };
    struct Case {
        const char *printer;
        const char *shown;
    };
    for (const Case c :
         {Case{"JPEG", "/usr/bin/lpr -o raw -P\"office\" -#2  -T \"Quillmark: name\" "},
          Case{"PostScript", "/usr/bin/lpr        -P\"office\" -#2  -T \"Quillmark: name\" "},
          Case{"TIFF", "/usr/bin/lpr        -P\"office\" -#2  -o position=top-left -o page-left=28 -o page-top=14 "
                       "-o ppi=360  -o nofitplot  -T \"Quillmark: name\" "}}) {
        SCOPED_TRACE(c.printer);
        choose(c.printer);
        printQueueNames = {"office"};
        setupValues[SK_PRINT_LEFT_BORDER].r[0] = 10;
        setupValues[SK_PRINT_UPPER_BORDER].r[0] = 5;
        printSettings.printResolutionX = 360000;
        const PrintCommand pc = currentPrintCommand();
        EXPECT_EQ(pc.shown, c.shown);
        // The command itself names the queue and the title only through
        // variables of its environment.
        EXPECT_EQ(pc.command.find("office"), std::string::npos);
        EXPECT_NE(pc.command.find("-P\"$QUILLO_PRINT_QUEUE\""), std::string::npos);
        EXPECT_NE(pc.command.find("-T \"$QUILLO_PRINT_TITLE\""), std::string::npos);
    }
    // Without a queue: the setting with the copies only; a template without
    // -P or -d keeps all of itself.
    choose("JPEG");
    printQueueNames.clear();
    EXPECT_EQ(currentPrintCommand().shown, "/usr/bin/lpr -o raw -Plp -#2 ");
    printQueueNames = {"office"};
    setSetupStr(SK_PRINT_COMMAND, "my-print --copies=%d --note 100%");
    EXPECT_EQ(currentPrintCommand().shown, "my-print --copies=2 --note 100% -T \"Quillmark: name\" ");
    // "-P" or "-d" inside the program's path is not the queue option.
    setSetupStr(SK_PRINT_COMMAND, "/opt/qprint-Pdrivers/my-dlpr -dlp -#%d");
    EXPECT_EQ(currentPrintCommand().shown, "/opt/qprint-Pdrivers/my-dlpr -d\"office\" -#2 -T \"Quillmark: name\" ");
    // The qsim form.
    const std::string shown = output({std::string(Q_RUN_DIR) + "/bin/qsim", "print-command", "--template",
                                      "/usr/bin/lpr -o raw -Plp -#%d ", "--printer", "TIFF", "--queue", "office",
                                      "--copies", "2", "--border", "10,5", "--dpi", "360", "--file", "/x/name.fab"});
    EXPECT_NE(shown.find("page-left=28 -o page-top=14 -o ppi=360"), std::string::npos) << shown;
    // The tool's settings do not hide extensions: the title keeps it.
    EXPECT_NE(shown.find("\nqueue office\ntitle Quillmark: name.fab\n"), std::string::npos) << shown;
    // Nor does the program with the setting off.
    setSetupInt(SK_USE_FILENAME_SUFFIX, 0);
    EXPECT_EQ(currentPrintCommand().shown, "/opt/qprint-Pdrivers/my-dlpr -d\"office\" -#2 -T \"Quillmark: name.fab\" ");
}

// A file name with %s, a quote and a command substitution, and a queue name
// with a quote, reach lpr whole and run nothing.
TEST_F(PrintDialog, OutsideTextReachesTheQueueCommandWhole) {
    const std::string lpr = dir + "/lpr", argsFile = dir + "/args";
    // The recorder reads the whole page, as lpr does.
    writeText(lpr, "#!/bin/sh\nfor a in \"$@\"; do printf '%s\\n' \"$a\"; done > '" + argsFile +
                       "'\nfor last in \"$@\"; do :; done\ncat \"$last\" > '" + argsFile + ".page'\n");
    chmod(lpr.c_str(), 0755);
    setSetupStr(SK_PRINT_COMMAND, (lpr + " -o raw -Plp -#%d ").c_str());
    setSetupInt(SK_PRINT_TO_FILE, 0);
    const std::string hostile = "a%sb\"$(touch hijacked)'c";
    ASSERT_EQ(chdir(dir.c_str()), 0);
    setSetupPath(SK_PATH_FABRIC, ("/f/" + hostile + ".fab").c_str());
    printDialogUi.copies = [] { return 3; };
    choose("JPEG");
    setSetupInt(SK_PRINT_TO_FILE, 0);
    printQueueNames = {"off\"ice"};
    ASSERT_TRUE(buildPrintCommand());
    const std::string page = dir + "/page";
    writeText(page, "x");
    EXPECT_EQ(enqueuePrintFile(page.c_str()), 0);
    EXPECT_EQ(readText(argsFile), "-o\nraw\n-Poff\"ice\n-#3\n-T\nQuillmark: " + hostile + "\n" + page + "\n");
    EXPECT_EQ(readText(argsFile + ".page"), "x");
    EXPECT_NE(access((dir + "/hijacked").c_str(), F_OK), 0);
    ASSERT_EQ(chdir("/"), 0);
    // A missing lpr: the library's status 3.
    setSetupStr(SK_PRINT_COMMAND, (dir + "/no-lpr -Plp -#%d ").c_str());
    ASSERT_TRUE(buildPrintCommand());
    writeText(page, "x");
    EXPECT_EQ(enqueuePrintFile(page.c_str()), 3);
    EXPECT_EQ(printStatusMessage(3), 161);
}

TEST_F(PrintDialog, GeometryIsCheckedAgainstThePage) {
    // Stylus at 720 dpi: 2880 dots (101 mm), margins 3 mm left and top.
    struct Case {
        double left, top, width, height;
        double wantLeft, wantTop, wantWidth, wantHeight;
        int beeps;
    };
    // A border up to 1 mm inside the margin stays as typed; more is corrected
    // with a beep.
    for (const Case &c : {Case{1.9, 3, 50, 50, 3, 3, 50, 50, 1}, Case{2, 2.5, 50, 50, 2, 2.5, 50, 50, 0},
                         Case{3, 3, 50, 50, 3, 3, 50, 50, 0},
                         Case{4, 5, 50, 50, 4, 5, 50, 50, 0}, Case{3, 3, 150, 50, 3, 3, 98, 50, 1},
                         Case{0, 0, 101, 101, 3, 3, 98, 98, 4}, Case{3, 3, -5, 50, 3, 3, 0, 50, 0}}) {
        SCOPED_TRACE(c.left);
        SCOPED_TRACE(c.width);
        const PrintGeometry g = correctPrintGeometry(c.left, c.top, c.width, c.height, 2880, 2880, 720000, 720000, 3, 3);
        EXPECT_EQ(g.left, c.wantLeft);
        EXPECT_EQ(g.top, c.wantTop);
        EXPECT_EQ(g.width, c.wantWidth);
        EXPECT_EQ(g.height, c.wantHeight);
        EXPECT_EQ(g.beeps, c.beeps);
        EXPECT_EQ(g.leftOffset, int(c.wantLeft) * 720000 / 25400);
    }
    // A page wider than the page: the page width, no beep; at most 65520.
    PrintGeometry g = correctPrintGeometry(0, 0, 500, 10, 65520, 65520, 100000, 100000, 0, 0);
    EXPECT_EQ(g.width, 500);
    EXPECT_EQ(g.beeps, 0);
    EXPECT_EQ(g.imageWidth, 1969);
    // The qsim form.
    const std::string shown = output({std::string(Q_RUN_DIR) + "/bin/qsim", "print-geometry", "--printer", "Stylus",
                                      "--dpi", "720,720", "--border", "1,3", "--size", "150,50"});
    EXPECT_EQ(shown, "border 3 3 size 98 50\nbeeps 2\nimage 2778 1417 offset 85 85\n");
}

TEST_F(PrintDialog, InformationTextShowsTheSizeInPixels) {
    setSetupInt(SK_PRINT_TO_FILE, 1);
    setSetupInt(SK_PRINT_FILE_DST, 2);
    setupValues[SK_PRINT_WIDTH].r[0] = 100;
    setupValues[SK_PRINT_HEIGHT].r[0] = 50;
    choose("PNG");
    printSettings.printResolutionX = printSettings.printResolutionY = 600000;
    updatePrintInfoText();
    const std::string &t = printSettings.infoText;
    EXPECT_NE(t.find("PNG"), std::string::npos) << t;
    EXPECT_NE(t.find("600 x 600 dpi"), std::string::npos) << t;
    EXPECT_NE(t.find(dir + "/name.png\n2362 x 1181"), std::string::npos) << t;
    EXPECT_EQ(lastPrintFileName(), std::string("name.png"));
    // Every kind of file carries its format's suffix, so that one print does
    // not overwrite another of the same fabric.
    for (const auto &[printer, file] : {std::pair{"PostScript", "name.ps"}, {"TIFF", "name.tif"}, {"JPEG", "name.jpg"}}) {
        choose(printer);
        updatePrintInfoText();
        EXPECT_EQ(lastPrintFileName(), std::string(file)) << printer;
        EXPECT_NE(printSettings.infoText.find(dir + "/" + file), std::string::npos) << printSettings.infoText;
    }
    // To a printer: message 31 in place of the file.
    setSetupInt(SK_PRINT_TO_FILE, 0);
    updatePrintInfoText();
    EXPECT_NE(printSettings.infoText.find(message(31)), std::string::npos);
}

TEST_F(PrintDialog, ProfileLookupOrder) {
    const std::string profiles = dir + "/profile/";
    mkdir(profiles.c_str(), 0755);
    EXPECT_EQ(findPrintColorProfile("stylus", 720000, 720000), profiles + "screen");
    writeText(profiles + "stylus", "x");
    EXPECT_EQ(findPrintColorProfile("stylus", 720000, 720000), profiles + "stylus");
    writeText(profiles + "stylus.720.720", "x");
    EXPECT_EQ(findPrintColorProfile("stylus", 720000, 720000), profiles + "stylus.720.720");
    EXPECT_EQ(findPrintColorProfile("stylus", 1440000, 720000), profiles + "stylus");
    // PNG: its own profile; TIFF with a queue: the queue's, then "TIFF".
    choose("PNG");
    writeText(profiles + "PNG", "x");
    EXPECT_EQ(findPrintColorProfile(nullptr, 0, 0), profiles + "PNG");
    choose("TIFF");
    printQueueNames = {"office"};
    writeText(profiles + "TIFF", "x");
    EXPECT_EQ(findPrintColorProfile(nullptr, 0, 0), profiles + "TIFF");
    writeText(profiles + "office", "x");
    EXPECT_EQ(findPrintColorProfile(nullptr, 0, 0), profiles + "office");
}

TEST_F(PrintDialog, PreviewMarginsAndBands) {
    struct Case {
        int shown, left, top;
        int wantLeft, wantTop;
    };
    for (const Case c : {Case{1, 10, 50, 10, 50}, Case{1, 0, 50, 0, 0}, Case{0, 10, 50, 0, 0}}) {
        previewPage = PreviewPage();
        previewPage.marginsShown = c.shown;
        ASSERT_EQ(previewStartPage(3, 0, 20, 30, 96000, 96000, c.left, c.top), 0);
        EXPECT_EQ(previewPage.left, c.wantLeft);
        EXPECT_EQ(previewPage.top, c.wantTop);
        EXPECT_EQ(previewPage.width, 20 + c.wantLeft);
        EXPECT_EQ(previewPage.height, 30 + c.wantTop);
    }
    // White margins around an image area the bands fill.
    previewPage = PreviewPage();
    previewPage.marginsShown = 1;
    printSettings.printPixelType = PRINT_RGB;
    ASSERT_EQ(previewStartPage(3, 0, 2, 2, 96000, 96000, 1, 1), 0);
    unsigned char rgb[12] = {10, 20, 30, 40, 50, 60, 70, 80, 90, 100, 110, 120};
    unsigned char rgba[16] = {};
    EXPECT_EQ(previewWriteBand(2, rgb, 6, 0, 2, PRINT_RGB, nullptr), 0);
    EXPECT_EQ(previewWriteBand(2, rgba, 8, 0, 2, PRINT_RGBA, nullptr), 6);
    EXPECT_EQ(previewWriteBand(2, nullptr, 6, 0, 2, PRINT_RGB, nullptr), 4);
    // Rows past the page are dropped ("TOO BIG"), the band still succeeds.
    EXPECT_EQ(previewWriteBand(2, rgb, 6, 1, 2, PRINT_RGB, nullptr), 0);
    const std::vector<unsigned char> &p = previewPage.pixels;
    EXPECT_EQ(p[0], 255);                     // the top margin
    EXPECT_EQ(p[size_t(3 * 3)], 255);         // the left margin of row 1
    EXPECT_EQ(p[size_t(3 * 3 + 3)], 10);      // the image's first pixel
    EXPECT_EQ(p[size_t(2 * 9 + 3 + 2)], 30);  // row 2 holds the second band's first row
}

TEST_F(PrintDialog, ClosingThePreviewPutsTheChoicesBack) {
    setSetupInt(SK_PRINT_TO_FILE, 1);
    setSetupInt(SK_SCREEN_X_DPI, 90000);
    setSetupInt(SK_SCREEN_Y_DPI, 80000);
    choose("PNG");
    selectPrintPixelType(1);
    printSettings.printResolutionX = 300000;
    printSettings.printResolutionY = 200000;
    const int slot = printSettings.selectedPrinterSlot, type = printPixelType();
    openPrintPreview();
    EXPECT_EQ(isPrintPreview(), 1);
    EXPECT_EQ(printResolutionX(), 90000);
    EXPECT_EQ(printResolutionY(), 80000);
    EXPECT_EQ(printPixelType(), PRINT_RGB);
    EXPECT_EQ(previewPage.marginsShown, 0);  // a file writer
    setSetupInt(SK_PRINT_TO_FILE, 0);
    closePrintPreview();
    EXPECT_EQ(isPrintPreview(), 0);
    EXPECT_EQ(printSettings.selectedPrinterSlot, slot);
    EXPECT_EQ(printPixelType(), type);
    EXPECT_EQ(printResolutionX(), 300000);
    EXPECT_EQ(printResolutionY(), 200000);
    EXPECT_EQ(setupInt(SK_PRINT_TO_FILE), 1);
}

XImage rgbImage(std::vector<unsigned char> &pixels, int w, int h) {
    XImage image{};
    image.width = w;
    image.height = h;
    image.format = ZPixmap;
    image.byte_order = MSBFirst;
    image.bitmap_unit = 8;
    image.bitmap_pad = 8;
    image.depth = 24;
    image.bits_per_pixel = 24;
    image.bytes_per_line = w * 3;
    image.red_mask = 0xff0000;
    image.green_mask = 0xff00;
    image.blue_mask = 0xff;
    pixels.assign(size_t(w) * size_t(h) * 3, 0);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            unsigned char *p = &pixels[(size_t(y) * size_t(w) + size_t(x)) * 3];
            p[0] = static_cast<unsigned char>(x * 20), p[1] = static_cast<unsigned char>(y * 30), p[2] = 7;
        }
    image.data = reinterpret_cast<char *>(pixels.data());
    return image;
}

TEST_F(PrintDialog, ImageExportLeavesTheDialogAsItWas) {
    choose("JPEG");
    selectPrintPixelType(0);
    printSettings.printResolutionX = printSettings.printResolutionY = 300000;
    const int slot = printSettings.selectedPrinterSlot, type = printPixelType();
    std::vector<unsigned char> pixels;
    XImage image = rgbImage(pixels, 7, 5);
    const std::string file = dir + "/out.png";
    ASSERT_EQ(printImageToFile(file.c_str(), &image, "PNG", nullptr, 100000, 100000, 0, 3), 1);
    EXPECT_EQ(output({"identify", "-units", "PixelsPerInch", "-format", "%w %h %x %[fx:p{3,2}.r*255] %[png:IHDR.color-type-orig]", file}),
              "7 5 100 60 2");
    EXPECT_NE(output({"pngcheck", file}).find("OK"), std::string::npos);
    EXPECT_EQ(printSettings.selectedPrinterSlot, slot);
    EXPECT_EQ(printPixelType(), type);
    EXPECT_EQ(printResolutionX(), 300000);
    EXPECT_EQ(printSettings.imageExportActive, 0);
    // An unwritable destination: message 161 and no file.
    const std::string blocked = dir + "/none/out.png";
    EXPECT_EQ(printImageToFile(blocked.c_str(), &image, "PNG", nullptr, 100000, 100000, 0, 3), 0);
    EXPECT_EQ(shownErrorPrintDialog, message(161));
    EXPECT_NE(access(blocked.c_str(), F_OK), 0);
    EXPECT_EQ(printSettings.imageExportActive, 0);
}

int renderGradient(int width, int, int, int firstRow, int partHeight, int, unsigned char **data, int *bytesPerRow,
                   int *rows, int *bandType, unsigned char *) {
    const int n = std::min(4, partHeight - firstRow);
    auto *band = static_cast<unsigned char *>(std::malloc(size_t(width) * size_t(n) * 3));
    for (int i = 0; i < width * n * 3; ++i) band[i] = static_cast<unsigned char>((i * 37 + firstRow) & 255);
    *data = band;
    *bytesPerRow = width * 3;
    *rows = n;
    *bandType = PRINT_RGB;
    return 0;
}

TEST_F(PrintDialog, RenderedExportWithAFixedPalette) {
    unsigned char palette[768] = {};
    for (int i = 0; i < 16; ++i) palette[3 * i] = palette[3 * i + 1] = static_cast<unsigned char>(i * 17), palette[3 * i + 2] = 5;
    setSetupInt(SK_FIX_WRITE_PERMISSIONS, 1);
    const mode_t old = umask(077);
    const std::string file = dir + "/fabric.png";
    ASSERT_EQ(printRenderedToFile(file.c_str(), renderGradient, "PNG", PRINT_RGB, 30, 10, 100000, 100000, 3, 0, 0, 0, 0,
                                  palette, 16, 0, nullptr, 0, 0),
              1);
    umask(old);
    EXPECT_EQ(output({"identify", "-format", "%w %h %[png:IHDR.color-type-orig]", file}), "30 10 3");
    // Every colour of the file is one of the 16.
    const std::string colours = output({"convert", file, "-format", "%c", "histogram:info:-"});
    std::istringstream lines(colours);
    std::string line;
    int seen = 0;
    while (std::getline(lines, line)) {
        int r = -1, g = -1, b = -1;
        const size_t open = line.find('(');
        ASSERT_NE(open, std::string::npos) << line;
        ASSERT_EQ(std::sscanf(line.c_str() + open, "(%d,%d,%d)", &r, &g, &b), 3) << line;
        EXPECT_TRUE(r == g && r % 17 == 0 && b == 5) << line;
        ++seen;
    }
    EXPECT_GT(seen, 4);
    struct stat st;
    ASSERT_EQ(stat(file.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0666u);
    EXPECT_EQ(printSettings.renderedExportActive, 0);
    EXPECT_EQ(printSettings.remapToFixedPalette, 0);
    // A second rendered export while the first runs is refused.
    printJobUi.addTimeout = [](int, int) {};
    ASSERT_EQ(printRenderedToFile(file.c_str(), renderGradient, "PNG", PRINT_RGB, 30, 10, 100000, 100000, 3, 0, 0, 0, 0,
                                  nullptr, 0, 0, nullptr, 0, 0),
              1);
    EXPECT_EQ(isPrintJobRunning(), 1);
    EXPECT_EQ(printRenderedToFile(file.c_str(), renderGradient, "PNG", PRINT_RGB, 30, 10, 100000, 100000, 3, 0, 0, 0, 0,
                                  nullptr, 0, 0, nullptr, 0, 0),
              0);
    cancelPrintJob();
    runPrintBands(4);
    EXPECT_EQ(isPrintJobRunning(), 0);
    EXPECT_EQ(printSettings.renderedExportActive, 0);
}

// A band renderer that runs out of memory.
int renderFailingBand(int, int, int, int, int, int, unsigned char **, int *, int *, int *, unsigned char *) {
    return PRINT_ERR_CREATE;
}

// An export whose job ends in a failure is not reported as written: a band
// that fails, and a full disk (the writes of a child capped at 512 bytes, the
// signal of the cap ignored, as a full disk answers). The file that was
// there stays, and the words say that the file was not written.
TEST_F(PrintDialog, ExportsThatFailAreNotReportedAsWritten) {
    const std::string file = dir + "/kept.png";
    writeText(file, "old");
    EXPECT_EQ(printRenderedToFile(file.c_str(), renderFailingBand, "PNG", PRINT_RGB, 30, 10, 100000, 100000, 3, 0, 0, 0,
                                  0, nullptr, 0, 0, nullptr, 0, 0),
              0);
    EXPECT_EQ(lastExportStatus(), PRINT_ERR_CREATE);
    EXPECT_EQ(shownErrorPrintDialog, message(41));
    EXPECT_EQ(readText(file), "old");
    EXPECT_EQ(printSettings.renderedExportActive, 0);

    std::vector<unsigned char> pixels;
    XImage image = rgbImage(pixels, 300, 200);
    for (size_t i = 0; i < pixels.size(); ++i) pixels[i] = static_cast<unsigned char>((i * 2654435761u) >> 13);
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        signal(SIGXFSZ, SIG_IGN);
        const struct rlimit cap{512, 512};
        if (setrlimit(RLIMIT_FSIZE, &cap) != 0) _exit(3);
        shownErrorPrintDialog.clear();
        const int png = printImageToFile(file.c_str(), &image, "PNG", nullptr, 100000, 100000, 0, 3);
        const bool said = shownErrorPrintDialog == std::string(message(143)) + "\n" + file + ": " + std::strerror(EFBIG);
        const int status = lastExportStatus();
        shownErrorPrintDialog.clear();
        const bool rgb = printRgbToFile(file.c_str(), pixels.data(), 300, 200, "JPEG");
        _exit(png != 0 ? 10 : !said ? 11 : status == 0 ? 12 : rgb ? 13 : 0);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0) << "10: reported written, 11: not said, 12: no status, 13: RGB written";
    EXPECT_EQ(readText(file), "old");
}

// What the renderer of a rendered export sees of the settings it overrides.
struct SeenByRenderer {
    int quality = -1, scale = -1, title = -1, warp = -1, weft = -1, cut = -1, faceBack = -1, landscape = -1,
        division = -1;
} seen;

int renderRecording(int width, int dpiX, int dpiY, int firstRow, int partHeight, int type, unsigned char **data,
                    int *bytesPerRow, int *rows, int *bandType, unsigned char *palette) {
    seen = {SimulationQuality,
            viewZoomThousandths,
            setupInt(SK_PRINT_TITLE),
            setupInt(SK_PRINT_YARNS_WARP_WEFT, 0),
            setupInt(SK_PRINT_YARNS_WARP_WEFT, 1),
            setupInt(SK_CUT_PRINT),
            setupInt(SK_PRINT_FACE_BACK),
            setupInt(SK_LANDSCAPE_PRINT),
            blanketMode};
    return renderGradient(width, dpiX, dpiY, firstRow, partHeight, type, data, bytesPerRow, rows, bandType, palette);
}

TEST_F(PrintDialog, RenderedExportOverridesTheSimulationUntilItsEnd) {
    const uint8_t quality = SimulationQuality;
    const int scale = viewZoomThousandths;
    SimulationQuality = 2;
    viewZoomThousandths = 2500;
    setSetupInt(SK_PRINT_TITLE, 0);
    setSetupInt(SK_PRINT_YARNS_WARP_WEFT, 1, 0);
    setSetupInt(SK_PRINT_YARNS_WARP_WEFT, 0, 1);
    setSetupInt(SK_CUT_PRINT, 0);
    setSetupInt(SK_PRINT_FACE_BACK, 0);
    setSetupInt(SK_LANDSCAPE_PRINT, 1);
    blanketMode = 2;
    // Legend mode 3 is the weft row only; a view fitted to the window gives
    // the natural size, the whole pattern without its sections.
    const std::string file = dir + "/quality.png";
    viewFitToWindow = 1;
    ASSERT_EQ(printRenderedToFile(file.c_str(), renderRecording, "PNG", PRINT_RGB, 12, 8, 100000, 100000, 3, 1, 3, 2, 1,
                                  nullptr, 0, 5, nullptr, 0, 0),
              1);
    viewFitToWindow = 0;
    EXPECT_EQ(seen.quality, 5);
    EXPECT_EQ(seen.scale, 1000);
    EXPECT_EQ(seen.division, 0);
    EXPECT_EQ(blanketMode, 2);
    EXPECT_EQ(seen.title, 1);
    EXPECT_EQ(seen.warp, 0);
    EXPECT_EQ(seen.weft, 1);
    EXPECT_EQ(seen.cut, 2);
    EXPECT_EQ(seen.faceBack, 1);
    EXPECT_EQ(seen.landscape, 0);
    EXPECT_EQ(output({"identify", "-format", "%w %h", file}), "12 8");
    // All back as they were.
    EXPECT_EQ(SimulationQuality, 2);
    EXPECT_EQ(viewZoomThousandths, 2500);
    EXPECT_EQ(setupInt(SK_PRINT_TITLE), 0);
    EXPECT_EQ(setupInt(SK_PRINT_YARNS_WARP_WEFT, 0), 1);
    EXPECT_EQ(setupInt(SK_PRINT_YARNS_WARP_WEFT, 1), 0);
    EXPECT_EQ(setupInt(SK_CUT_PRINT), 0);
    EXPECT_EQ(setupInt(SK_PRINT_FACE_BACK), 0);
    EXPECT_EQ(setupInt(SK_LANDSCAPE_PRINT), 1);
    // A scale the user chose is kept; the view's magnifying switch and a
    // texture (which must tile) give the natural size.
    const struct {
        int zoomSwitch, natural, scale;
    } scales[] = {{0, 0, 2500}, {1, 0, 1000}, {0, 1, 1000}};
    for (const auto &c : scales) {
        fabricViewZoomOn = c.zoomSwitch;
        renderedExportAtNaturalSize = c.natural;
        ASSERT_EQ(printRenderedToFile(file.c_str(), renderRecording, "PNG", PRINT_RGB, 12, 8, 100000, 100000, 3, 1, 3,
                                      2, 1, nullptr, 0, 5, nullptr, 0, 0),
                  1);
        EXPECT_EQ(seen.scale, c.scale) << c.zoomSwitch << c.natural;
        EXPECT_EQ(renderedExportAtNaturalSize, 0);
    }
    fabricViewZoomOn = 0;
    EXPECT_EQ(viewZoomThousandths, 2500);
    blanketMode = 0;
    // A cancelled export puts them back too.
    printJobUi.addTimeout = [](int, int) {};
    ASSERT_EQ(printRenderedToFile(file.c_str(), renderRecording, "PNG", PRINT_RGB, 12, 8, 100000, 100000, 3, 1, 1, 1, 1,
                                  nullptr, 0, 7, nullptr, 0, 0),
              1);
    EXPECT_EQ(SimulationQuality, 7);
    cancelPrintJob();
    runPrintBands(4);
    EXPECT_EQ(isPrintJobRunning(), 0);
    EXPECT_EQ(SimulationQuality, 2);
    EXPECT_EQ(viewZoomThousandths, 2500);
    EXPECT_EQ(setupInt(SK_PRINT_TITLE), 0);
    SimulationQuality = quality;
    viewZoomThousandths = scale;
    setSetupInt(SK_LANDSCAPE_PRINT, 0);
}

TEST(FlipImage, BothModesOnEveryPixelSize) {
    for (int type : {1, 2, 7}) {
        SCOPED_TRACE(type);
        const int bpp = type == 1 ? 1 : type == 2 ? 3 : 4;
        std::vector<unsigned char> pixels(size_t(3) * 2 * size_t(bpp) + 1);
        for (size_t i = 0; i < pixels.size(); ++i) pixels[i] = static_cast<unsigned char>(i);
        LoaderImageInfo image;
        image.pixels = pixels.data();
        image.width = 3;
        image.height = 2;
        image.bytesPerRow = 3 * bpp;
        image.pixelType = type;
        const std::vector<unsigned char> before = pixels;
        flipImage(0, &image);
        for (int y = 0; y < 2; ++y)
            for (int x = 0; x < 3; ++x)
                for (int c = 0; c < bpp; ++c)
                    EXPECT_EQ(pixels[size_t(y * 3 * bpp + x * bpp + c)], before[size_t(y * 3 * bpp + (2 - x) * bpp + c)]);
        pixels = before;
        flipImage(1, &image);
        EXPECT_TRUE(std::equal(pixels.begin(), pixels.begin() + 3 * bpp, before.begin() + 3 * bpp));
        EXPECT_TRUE(std::equal(pixels.begin() + 3 * bpp, pixels.begin() + 6 * bpp, before.begin()));
        EXPECT_EQ(pixels.back(), before.back());  // nothing past the image
    }
    LoaderImageInfo none;
    flipImage(1, &none);  // no pixels: nothing
}

}  // namespace

namespace {

int renderFlat(int width, int, int, int firstRow, int partHeight, int, unsigned char **data, int *bytesPerRow,
               int *rows, int *bandType, unsigned char *) {
    const int n = partHeight - firstRow;
    auto *band = static_cast<unsigned char *>(std::malloc(size_t(width) * size_t(n) * 3));
    std::memset(band, 90, size_t(width) * size_t(n) * 3);
    *data = band;
    *bytesPerRow = width * 3;
    *rows = n;
    *bandType = PRINT_RGB;
    return 0;
}

// The optimiser of the data folder runs on the written page with the file as
// its own argument; not on a page written to the USB medium (destination
// 5); without it the page stays as written.
TEST_F(PrintDialog, OptimiserGetsTheWrittenFileAsItsArgument) {
    const std::string recorder = dir + "/optipng", args = dir + "/optimised";
    writeText(recorder, "#!/bin/sh\nprintf '%s\\n' \"$@\" >> '" + args + "'\n");
    chmod(recorder.c_str(), 0755);
    setSetupInt(SK_OPTIMIZE_PNG, 1);
    setSetupStr(SK_OPTIMIZE_PNG_COMMAND, "optipng -quiet");
    setSetupInt(SK_PRINT_TO_FILE, 1);
    setSetupInt(SK_PRINT_FILE_DST, 2);
    setSetupPath(SK_PATH_FABRIC, "/f/it's $(odd).f");
    choose("PNG");
    selectPrintPixelType(0);  // RGB
    updatePrintInfoText();
    setPrintImageSize(20, 10, 0, 0, 0);
    ASSERT_EQ(startPrintJob(renderFlat), 0) << shownErrorPrintDialog;
    const std::string page = dir + "/it's $(odd).png";
    for (int i = 0; i < 100 && readText(args).empty(); ++i) usleep(20000);
    EXPECT_EQ(readText(args), "-quiet\n" + page + "\n");
    EXPECT_NE(output({"pngcheck", page}).find("OK"), std::string::npos);
    // To the USB medium: the page is written there, and the optimiser runs
    // only for the next page, written to the temporary folder.
    unlink(args.c_str());
    ASSERT_EQ(mkdir((dir + "/media").c_str(), 0700), 0);
    ASSERT_EQ(mkdir((dir + "/media/stick").c_str(), 0700), 0);
    setUsbMediaBases({dir + "/media"}, dir + "/media");
    setSetupInt(SK_PRINT_FILE_DST, 5);
    updatePrintInfoText();
    ASSERT_EQ(startPrintJob(renderFlat), 0) << shownErrorPrintDialog;
    const std::string usbPage = dir + "/media/stick/it's $(odd).png";
    EXPECT_NE(output({"pngcheck", usbPage}).find("OK"), std::string::npos);
    setSetupInt(SK_PRINT_FILE_DST, 2);
    updatePrintInfoText();
    ASSERT_EQ(startPrintJob(renderFlat), 0) << shownErrorPrintDialog;
    for (int i = 0; i < 100 && readText(args).find(page) == std::string::npos; ++i) usleep(20000);
    EXPECT_EQ(readText(args), "-quiet\n" + page + "\n");
    setUsbMediaBases({}, "");
    // A missing optimiser: the page as written.
    unlink(recorder.c_str());
    unlink(page.c_str());
    ASSERT_EQ(startPrintJob(renderFlat), 0) << shownErrorPrintDialog;
    usleep(200000);
    EXPECT_NE(output({"pngcheck", page}).find("OK"), std::string::npos);
}

// Only a file name from the root is checked as writable before the job: a
// name there that cannot be made (a link to nowhere) is refused with message
// 161 and status 3; the same name relative to the working folder is not
// checked.
TEST_F(PrintDialog, OnlyANameFromTheRootIsCheckedBeforeTheJob) {
    setSetupInt(SK_PRINT_TO_FILE, 1);
    setSetupInt(SK_PRINT_FILE_DST, 2);
    setSetupPath(SK_PATH_FABRIC, "/f/draft.f");
    ASSERT_EQ(mkdir((dir + "/rel").c_str(), 0700), 0);
    ASSERT_EQ(symlink((dir + "/nowhere/page.png").c_str(), (dir + "/rel/draft.png").c_str()), 0);
    char cwd[4096] = {};
    ASSERT_NE(getcwd(cwd, sizeof cwd), nullptr);
    ASSERT_EQ(chdir(dir.c_str()), 0);
    struct Case {
        std::string folder;
        bool refused;
    } const cases[] = {{dir + "/rel", true}, {"rel", false}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.folder);
        tmpDir = c.folder;
        choose("PNG");
        selectPrintPixelType(0);
        updatePrintInfoText();
        setPrintImageSize(20, 10, 0, 0, 0);
        shownErrorPrintDialog.clear();
        const int status = startPrintJob(renderFlat);
        EXPECT_EQ(status == 3, c.refused) << status;
        EXPECT_EQ(shownErrorPrintDialog == message(161), c.refused) << shownErrorPrintDialog;
    }
    tmpDir = dir;
    ASSERT_EQ(chdir(cwd), 0);
}

// A page printed to a file on a full disk (its name a link to the full
// device): the error names the file and says why in the system's words; a
// page that goes well after it carries no old words.
TEST_F(PrintDialog, PrintToAFullDiskSaysWhy) {
    setSetupInt(SK_PRINT_TO_FILE, 1);
    setSetupInt(SK_PRINT_FILE_DST, 2);
    setSetupPath(SK_PATH_FABRIC, "/f/draft.f");
    choose("JPEG");
    selectPrintPixelType(0);
    updatePrintInfoText();
    setPrintImageSize(20, 10, 0, 0, 0);
    const std::string page = dir + "/draft.jpg";
    ASSERT_EQ(symlink("/dev/full", page.c_str()), 0);
    startPrintJob(renderFlat);
    EXPECT_EQ(shownErrorPrintDialog, std::string(message(143)) + "\n" + page + ": " + std::strerror(ENOSPC));
    EXPECT_EQ(getPrintFileFailure(), std::string(std::strerror(ENOSPC)));
    unlink(page.c_str());
    shownErrorPrintDialog.clear();
    ASSERT_EQ(startPrintJob(renderFlat), 0);
    EXPECT_EQ(shownErrorPrintDialog, "");
    EXPECT_STREQ(getPrintFileFailure(), "");
}

}  // namespace
