// A real print queue: a cupsd of the test's own on loopback, with its
// configuration, spool and a file: device in a private folder. A page goes
// through the built lpr command to the queue; the completed job's name and
// copies are read back with ipptool.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "qbase/process.h"
#include "qcupsd.h"
#include "qprint.h"
#include "shell/config.h"
#include "shell/messages.h"
#include "shell/setupkeys.h"
#include "simulation/print/print_dialog.h"
#include "simulation/print/print_job.h"
#include "qtest.h"

namespace {

using qtest::Cupsd;

// A small RGB page for the PostScript writer.
int renderPage(int width, int, int, int firstRow, int partHeight, int, unsigned char **data, int *bytesPerRow,
               int *rows, int *bandType, unsigned char *) {
    const int n = partHeight - firstRow;
    auto *band = static_cast<unsigned char *>(std::malloc(size_t(width) * size_t(n) * 3));
    for (int i = 0; i < width * n * 3; ++i) band[i] = static_cast<unsigned char>(i % 3 == 0 ? 200 : 40);
    *data = band;
    *bytesPerRow = width * 3;
    *rows = n;
    *bandType = PRINT_RGB;
    return 0;
}

TEST(PrintQueue, PageReachesALocalQueueWithItsTitleAndCopies) {
    ASSERT_EQ(qtest::missingCupsPrograms(), "");
    char root[] = "/tmp/qcups-XXXXXX";
    ASSERT_NE(mkdtemp(root), nullptr);
    const std::string dir = root;
    {
        Cupsd cupsd(dir);
        ASSERT_TRUE(cupsd.ready()) << cupsd.errorLog();
        ASSERT_EQ(cupsd.addFileQueue("office", dir + "/out/office.out"), "");
        setenv("CUPS_SERVER", cupsd.server.c_str(), 1);

        ASSERT_TRUE(readMessageFile(Q_COMMON_DIR, "eng.txt"));
        setSetupDefaults("/tmp/", 1);
        std::snprintf(productName, sizeof productName, "Quillmark");
        commonDir = dir;
        tmpDir = dir;
        setSetupPath(SK_PATH_WEAVES, "/weaves/satin 5.wea");
        setSetupInt(SK_PRINT_TO_FILE, 0);
        setSetupStr(SK_PRINT_COMMAND, "/usr/bin/lpr -o raw -Plp -#%d ");
        printSettings = PrintSettings();
        printJobUi = PrintJobUi();
        static std::string error, information;
        printJobUi.showError = [](const char *t) { error = t; };
        printJobUi.showInformation = [](const char *t) { information = t; };
        printSettings.printerSlotCount = initPrintLib(dir.c_str()) + 1;
        printQueueNames = {"office"};
        selectedQueue = 0;
        printDialogUi.copies = [] { return 2; };
        selectPrinter(findPrinterSlotByName("PostScript"), 1);
        ASSERT_STREQ(printSettings.printerName, "PostScript");
        printSettings.printResolutionX = printSettings.printResolutionY = 100000;
        setPrintKind(1);
        setPrintImageSize(120, 80, 0, 0, 0);
        EXPECT_EQ(startPrintJob(renderPage), 0) << error;

        // The finished job as the scheduler recorded it.
        const std::string jobs = cupsd.finishedJobs("Quillmark");
        // The title keeps the extension: hiding extensions is off by default.
        EXPECT_NE(jobs.find("Quillmark: satin 5.wea,2"), std::string::npos) << jobs << cupsd.errorLog();
        EXPECT_EQ(information, message(139));

        // The printer stopped: the job waits in the queue, and is not said
        // to be finished.
        ASSERT_EQ(qbase::runProgram({"cupsdisable", "-h", cupsd.server, "office"}).exitCode, 0);
        information.clear();
        setPrintImageSize(120, 80, 0, 0, 0);
        EXPECT_EQ(startPrintJob(renderPage), 0) << error;
        EXPECT_EQ(information, std::string(message(1340)) + " office.");
        EXPECT_EQ(getPrintQueueStopped("office"), 1);
        ASSERT_EQ(qbase::runProgram({"cupsenable", "-h", cupsd.server, "office"}).exitCode, 0);
        EXPECT_EQ(getPrintQueueStopped("office"), 0);
        EXPECT_EQ(getPrintQueueStopped("nosuchqueue"), -1);
        unsetenv("CUPS_SERVER");
    }
    qbase::runProgram({"rm", "-rf", dir});
}

}  // namespace
