// A real print queue: a cupsd of the test's own on loopback, with its
// configuration, spool and a file: device in a private folder. A page goes
// through the built lpr command to the queue; the completed job's name and
// copies are read back with ipptool.
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "qbase/process.h"
#include "qprint.h"
#include "shell/config.h"
#include "shell/messages.h"
#include "shell/setupkeys.h"
#include "simulation/print/print_dialog.h"
#include "simulation/print/print_job.h"

namespace {

using namespace std::chrono_literals;

void writeText(const std::string &path, const std::string &text) { std::ofstream(path) << text; }

std::string readText(const std::string &path) {
    std::ifstream in(path);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

int freePort() {
    const int s = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t n = sizeof a;
    int port = 0;
    if (bind(s, reinterpret_cast<sockaddr *>(&a), sizeof a) == 0 && getsockname(s, reinterpret_cast<sockaddr *>(&a), &n) == 0)
        port = ntohs(a.sin_port);
    close(s);
    return port;
}

bool haveProgram(const char *path) { return access(path, X_OK) == 0; }

// The test's own cupsd; stopped by its pid at the end.
struct Cupsd {
    std::string dir, server;
    pid_t pid = -1;
    int port = 0;
    explicit Cupsd(const std::string &root) : dir(root) {
        port = freePort();
        server = "127.0.0.1:" + std::to_string(port);
        for (const char *d : {"/spool", "/spool/tmp", "/cache", "/state", "/log", "/ppd"}) mkdir((dir + d).c_str(), 0700);
        writeText(dir + "/cupsd.conf", "Listen " + server +
                                           "\nBrowsing Off\nLogLevel warn\nDefaultAuthType None\n"
                                           "<Location />\n  Order allow,deny\n  Allow all\n</Location>\n"
                                           "<Location /admin>\n  Order allow,deny\n  Allow all\n</Location>\n"
                                           "<Policy default>\n  JobPrivateAccess all\n  JobPrivateValues none\n"
                                           "  <Limit All>\n    Order deny,allow\n  </Limit>\n"
                                           "</Policy>\n");
        writeText(dir + "/cups-files.conf",
                  "FileDevice Yes\nServerRoot " + dir + "\nRequestRoot " + dir + "/spool\nTempDir " + dir +
                      "/spool/tmp\nCacheDir " + dir + "/cache\nStateDir " + dir + "/state\nErrorLog " + dir +
                      "/log/error_log\nAccessLog " + dir + "/log/access_log\nPageLog " + dir +
                      "/log/page_log\n");
        // The queue list stays in the private folder, not the system's.
        writeText(dir + "/cupsd.conf", readText(dir + "/cupsd.conf") + "Printcap " + dir + "/printcap\n");
        pid = qbase::spawnProgram({"/usr/sbin/cupsd", "-f", "-c", dir + "/cupsd.conf", "-s", dir + "/cups-files.conf"});
    }
    ~Cupsd() {
        if (pid > 0) {
            kill(pid, SIGTERM);
            qbase::waitProgram(pid);
        }
    }
    // The scheduler listens.
    bool ready() const {
        for (int i = 0; i < 100; ++i) {
            const int s = socket(AF_INET, SOCK_STREAM, 0);
            sockaddr_in a{};
            a.sin_family = AF_INET;
            a.sin_port = htons(uint16_t(port));
            a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
            const bool up = connect(s, reinterpret_cast<sockaddr *>(&a), sizeof a) == 0;
            close(s);
            if (up) return true;
            std::this_thread::sleep_for(100ms);
        }
        return false;
    }
};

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
    ASSERT_TRUE(haveProgram("/usr/sbin/cupsd")) << "cupsd is missing: install the Debian package cups-daemon";
    ASSERT_TRUE(haveProgram("/usr/bin/lpr")) << "lpr is missing: install the Debian package cups-bsd";
    ASSERT_TRUE(haveProgram("/usr/bin/ipptool")) << "ipptool is missing: install the Debian package cups-ipp-utils";
    char root[] = "/tmp/qcups-XXXXXX";
    ASSERT_NE(mkdtemp(root), nullptr);
    const std::string dir = root;
    {
        Cupsd cupsd(dir);
        ASSERT_TRUE(cupsd.ready()) << readText(dir + "/log/error_log");
        // The device writes as the scheduler's user: a folder it may write in.
        chmod(dir.c_str(), 0711);
        mkdir((dir + "/out").c_str(), 0777);
        chmod((dir + "/out").c_str(), 0777);
        const std::string device = dir + "/out/office.out";
        qbase::Redirect io;
        io.stdoutPath = dir + "/lpadmin";
        io.stderrPath = "-";
        ASSERT_TRUE(qbase::runProgram({"lpadmin", "-h", cupsd.server, "-p", "office", "-E", "-v", "file://" + device,
                                       "-m", "raw"},
                                      io)
                        .ok())
            << readText(dir + "/lpadmin");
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
        static std::string error;
        printJobUi.showError = [](const char *t) { error = t; };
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

        // The completed job as the queue keeps it.
        const std::string request = dir + "/get-jobs.test";
        writeText(request, "{\n OPERATION Get-Jobs\n GROUP operation-attributes-tag\n"
                           " ATTR charset attributes-charset utf-8\n"
                           " ATTR naturalLanguage attributes-natural-language en\n"
                           " ATTR uri printer-uri $uri\n ATTR keyword which-jobs completed\n"
                           " ATTR keyword requested-attributes job-name,copies\n"
                           " STATUS successful-ok\n DISPLAY job-name\n DISPLAY copies\n}\n");
        std::string jobs;
        for (int i = 0; i < 100 && jobs.find("Quillmark") == std::string::npos; ++i) {
            qbase::Redirect out;
            out.stdoutPath = dir + "/jobs";
            qbase::runProgram({"ipptool", "-c", "ipp://" + cupsd.server + "/printers/office", request}, out);
            jobs = readText(dir + "/jobs");
            if (jobs.find("Quillmark") == std::string::npos) std::this_thread::sleep_for(100ms);
        }
        EXPECT_NE(jobs.find("Quillmark: satin 5,2"), std::string::npos) << jobs << readText(dir + "/log/error_log");
        unsetenv("CUPS_SERVER");
    }
    qbase::runProgram({"rm", "-rf", dir});
}

}  // namespace
