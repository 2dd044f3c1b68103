#include <gtest/gtest.h>

#include <regex>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <csignal>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

#include "drape/configuration.h"
#include "drape/help.h"
#include "qtest.h"

namespace {

std::string readFile(const std::string &path)
{
    std::ifstream in(path);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

bool waitForFile(const std::string &path)
{
    for (int i = 0; i < 400; i++) {
        if (access(path.c_str(), F_OK) == 0) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(25));
    }
    return false;
}

}  // namespace

// The browser and the viewer are a script that records its arguments and
// then waits for a go-ahead, so the call can only return if it did not wait.
// Both go to the maker's address: the setup's web address (here a hostile
// one) is the page footer's only.
TEST(DrapeHelpPrograms, AddressAndPathArriveAsOneArgumentWithoutWaiting)
{
    char tmpl[] = "/tmp/mantel_help_XXXXXX";
    ASSERT_NE(nullptr, mkdtemp(tmpl));
    std::string dir = tmpl;
    std::string script = dir + "/viewer";
    std::ofstream(script) << "#!/bin/sh\nout=\"$1\"; shift\nprintf '%s\\n' \"$#\" \"$@\" > \"$out.tmp\"\n"
                             "mv \"$out.tmp\" \"$out\"\nwhile [ ! -e \"$out.go\" ] && [ -e \"$out\" ]; do sleep 0.05; done\n";
    chmod(script.c_str(), 0755);

    setDrapeDefaults();
    DrapeSettings &s = drapeSettings();
    const std::string hostile = "http://mill.example/it's $(touch " + dir + "/pwned) %n";
    s.webAddress = hostile;
    s.language = "eng.txt";
    s.browserCommand = script + " " + dir + "/browser";
    s.pdfViewerCommand = script + " " + dir + "/pdf";

    struct Case {
        int n;
        std::string record, argument;
    } cases[] = {{0, dir + "/browser", kDrapeMakerWebAddress},
                 {1, dir + "/pdf", std::string(kDrapeMakerWebAddress) + "pdf/mantel-EN.pdf"}};
    for (const Case &c : cases) {
        pid_t pid = startDrapeHelpProgram(c.n);
        ASSERT_GT(pid, 0);
        ASSERT_TRUE(waitForFile(c.record));
        std::ofstream(c.record + ".go") << "";  // the call had returned while the child still ran
        EXPECT_EQ("1\n" + c.argument + "\n", readFile(c.record));
        for (int i = 0; i < 400 && kill(pid, 0) == 0; i++)  // ended and reaped
            std::this_thread::sleep_for(std::chrono::milliseconds(25));
    }
    EXPECT_NE(0, access((dir + "/pwned").c_str(), F_OK));
    EXPECT_EQ(-1, startDrapeHelpProgram(3));

    s.browserCommand = dir + "/no such program";
    pid_t failing = startDrapeHelpProgram(0);  // the shell starts; its failure changes nothing here
    EXPECT_GT(failing, 0);
    for (int i = 0; i < 400 && kill(failing, 0) == 0; i++) std::this_thread::sleep_for(std::chrono::milliseconds(25));
    std::string cmd = "rm -rf '" + dir + "'";
    EXPECT_EQ(0, std::system(cmd.c_str()));
}

TEST(DrapeHelpPrograms, AboutTextFormat)
{
    char tmpl[] = "/tmp/mantel_about_XXXXXX";
    ASSERT_NE(nullptr, mkdtemp(tmpl));
    std::string dir = tmpl;
    std::ofstream(dir + "/weave.eng.txt") << "#3\nAll rights reserved\n#656\nyes\n#657\nno\n#\n";
    std::ofstream(dir + "/drape.eng.txt") << "#1000\nMantel\n#1001\nDrape module\n#\n";
    setDrapeCommonFolder(dir);
    ASSERT_TRUE(readDrapeMessageFile("eng.txt", false));
    ASSERT_TRUE(readDrapeMessageFile("eng.txt", true));
    setDrapeCommonFolder("../common");
    buildDrapeTitleString();
    drapeSettings().owner = "Tessitura Rossi";
    // The whole text, line by line: title, bit count and product; the build
    // date and time as the compiler gives them; the two shared-memory answers;
    // message 1001, message 3 and the owner.
    const std::regex format("Mantel 3\\.1a 32bits Linux X11 Motif\n"
                            "(Jan|Feb|Mar|Apr|May|Jun|Jul|Aug|Sep|Oct|Nov|Dec) [ 123][0-9] [0-9]{4} "
                            "[0-2][0-9]:[0-5][0-9]:[0-6][0-9]"
                            "   MIT-SHM: (yes|no)   Pixmaps: (yes|no)\n"
                            "Drape module\nAll rights reserved\nTessitura Rossi");
    const struct {
        bool shm, pixmaps;
        const char *shmText, *pixmapText;
    } cases[] = {{true, true, "yes", "yes"}, {true, false, "yes", "no"}, {false, true, "no", "yes"}, {false, false, "no", "no"}};
    for (const auto &c : cases) {
        std::string about = drapeAboutText(c.shm, c.pixmaps);
        std::smatch m;
        ASSERT_TRUE(std::regex_match(about, m, format)) << about;
        EXPECT_EQ(m[2].str(), c.shmText) << about;
        EXPECT_EQ(m[3].str(), c.pixmapText) << about;
    }
    // An owner name holding printf directives and a long one arrive as they are.
    std::string owner = "%s %n 100% " + std::string(3000, 'x');
    drapeSettings().owner = owner;
    std::string about = drapeAboutText(false, false);
    EXPECT_EQ(about.substr(about.size() - owner.size()), owner);
    std::string cmd = "rm -rf '" + dir + "'";
    EXPECT_EQ(0, std::system(cmd.c_str()));
}

// The help document ships: from the program's folder Help > PDF opens
// "../pdf/mantel-EN.pdf", which a PDF reader reads as the drape program's
// help.
TEST(DrapeHelpPrograms, TheEnglishHelpDocumentShipsWithTheProgram)
{
    char cwd[4096];
    ASSERT_NE(nullptr, getcwd(cwd, sizeof cwd));
    ASSERT_EQ(0, chdir((qtest::runDir() + "/bin").c_str()));
    setDrapeDefaults();
    drapeSettings().language = "eng.txt";
    const std::string document = drapeHelpDocument();
    std::string text;
    const int read = qtest::run({"pdftotext", document, "-"}, &text);
    ASSERT_EQ(0, chdir(cwd));
    EXPECT_EQ("../pdf/mantel-EN.pdf", document);
    EXPECT_EQ(0, read);
    EXPECT_NE(std::string::npos, text.find("Mantelora - the drape program")) << text.substr(0, 200);
    EXPECT_NE(std::string::npos, text.find("Regions > New flood region")) << text.substr(0, 200);
}
