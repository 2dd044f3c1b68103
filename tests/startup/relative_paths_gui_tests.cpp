// Files named on a command line are the user's, taken from the folder he
// started in, although every program and driver changes to its own folder at
// start-up: each is started from a folder of its own with relative names
// ("name", "./name", "../folder/name").
#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <sys/stat.h>
#include <unistd.h>

#include "qtest.h"
#include "qxvfb.h"

using namespace std::chrono_literals;

namespace {

std::string bin(const std::string &program) { return qtest::runDir() + "/bin/" + program; }

// A small two-colour picture as a 24-bit BMP (what the tracer reads).
std::vector<uint8_t> bmpPicture(int w, int h) {
    const int row = (w * 3 + 3) & ~3;
    const uint32_t size = 54 + uint32_t(row * h);
    std::vector<uint8_t> b(size, 0);
    auto put = [&](size_t at, uint32_t v, int n) {
        for (int i = 0; i < n; ++i) b[at + size_t(i)] = uint8_t(v >> (8 * i));
    };
    b[0] = 'B';
    b[1] = 'M';
    put(2, size, 4);
    put(10, 54, 4);
    put(14, 40, 4);
    put(18, uint32_t(w), 4);
    put(22, uint32_t(h), 4);
    put(26, 1, 2);
    put(28, 24, 2);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const uint8_t v = x < w / 2 ? 0 : 255;
            for (int c = 0; c < 3; ++c) b[54 + size_t(y * row + x * 3 + c)] = v;
        }
    return b;
}

// The user's folders: work/ with a model picture, a weave, a printcap file, a
// folder of fabrics and one of images; he starts in work/sub.
class RelativeNames : public ::testing::Test {
protected:
    void SetUp() override {
        const std::string png = qtest::sourceDir() + "/tests/data/pngsuite/png/basn2c08.png";
        const std::string wif = qtest::sourceDir() + "/tests/data/wif/basic_wif/liftplan with defaults.wif";
        for (const char *d : {"sub", "fabrics", "fabrics/inner", "images"})
            ASSERT_EQ(mkdir(work.file(d).c_str(), 0700), 0) << d;
        ASSERT_TRUE(qtest::writeFile(work.file("model.png"), qtest::readFile(png)));
        ASSERT_TRUE(qtest::writeFile(work.file("images/model.png"), qtest::readFile(png)));
        ASSERT_TRUE(qtest::writeFile(work.file("sub/cloth.wif"), qtest::readFile(wif)));
        ASSERT_TRUE(qtest::writeFile(work.file("sub/picture.bmp"), bmpPicture(8, 8)));
        ASSERT_TRUE(qtest::writeFile(work.file("printcap"), "office|Office laser:\\\n  :sh:\n"));
        ASSERT_TRUE(qtest::writeFile(work.file("looms"), "# LOOM NETWORK CONFIGURATION\n"
                                                         "\"shelf\" \"/tmp\" \"\" \"\" \"\" \"\" \"note\" 0\n"));
    }
    qtest::TempDir work;
};

// The drivers of the run tree, each with its files named from work/sub.
TEST_F(RelativeNames, EveryDriverTakesItsFilesFromTheFolderItWasStartedIn) {
    struct Case {
        std::vector<std::string> argv;  // the driver first
        std::string printed;            // a part of its standard output
        std::string written;            // a file it writes, in work/sub ("" none)
    };
    const Case cases[] = {
        {{"qsim", "printcap", "../printcap"}, "office\n", ""},
        {{"qfabric", "browse", "../fabrics"}, "folder inner ", ""},
        {{"qfabric", "wif", "./cloth.wif", "--save", "1:1", "out.wif"}, "", "out.wif"},
        {{"qfabric", "--loom-list", "../looms", "--write-loom-list", "looms.copy"}, "loom 0 shelf|", "looms.copy"},
        {{"qiconio", "scan", "../images"}, "image model.png ", ""},
        {{"qload", "--ppm", "../model.png"}, "P6", ""},
        {{"pictolsh", "clipboard-store", "../images/model.png"}, "", ""},
        {{"autotrace", "--output-format", "svg", "--output-file", "traced.svg", "picture.bmp"}, "", "traced.svg"},
    };
    for (const Case &c : cases) {
        qtest::Program p;
        std::vector<std::string> argv{"env", "-C", work.file("sub"), bin(c.argv[0])};
        argv.insert(argv.end(), c.argv.begin() + 1, c.argv.end());
        p.start(argv);
        const std::string what = ::testing::PrintToString(c.argv);
        ASSERT_EQ(p.wait(60000), 0) << what << "\n" << p.out() << p.err();
        EXPECT_NE(p.out().find(c.printed), std::string::npos) << what << "\n" << p.out() << p.err();
        if (!c.written.empty()) {
            struct stat st;
            EXPECT_EQ(stat(work.file("sub/" + c.written).c_str(), &st), 0) << what << "\n" << p.err();
            unlink(work.file("sub/" + c.written).c_str());
        }
    }
}

// A FIFO named where a driver expects a file: each ends at once with a
// message that names it instead of waiting for a writer (the time limit of
// the wait stands for one that would never come).
TEST_F(RelativeNames, EveryDriverRefusesAFifoAtOnce) {
    ASSERT_EQ(mkfifo(work.file("sub/pipe").c_str(), 0600), 0);
    struct Case {
        std::vector<std::string> argv;  // the driver first
        int status;
        std::string message;  // a part of what it prints
    };
    const Case cases[] = {
        {{"qload", "pipe"}, 1, "pipe: no loader reads this file"},
        {{"qload", "--ppm", "pipe"}, 1, "pipe: no loader reads this file"},
        {{"qfabric", "wif", "pipe"}, 2, "cannot open"},
        {{"qfabric", "fabric", "./pipe"}, 2, "cannot open"},
        {{"qsim", "render", "pipe", "-o", "out.ppm"}, 1, "pipe: the file cannot be loaded"},
        {{"qsim", "floats", "--weave", "pipe"}, 1, "pipe: no loader reads this file"},
        {{"mantel", "pipe"}, 1, "Can't read Mantelora file"},
        {{"mantel", "-m", "pipe", "../model.png"}, 1, "Can't read model image file"},
        {{"pictolsh", "clipboard-store", "pipe"}, 2, "pictolsh: cannot read pipe"},
    };
    for (const Case &c : cases) {
        qtest::Program p;
        std::vector<std::string> argv{"env", "-C", work.file("sub"), bin(c.argv[0])};
        argv.insert(argv.end(), c.argv.begin() + 1, c.argv.end());
        p.start(argv);
        const std::string what = ::testing::PrintToString(c.argv);
        EXPECT_EQ(p.wait(20000), c.status) << what << "\n" << p.out() << p.err();
        EXPECT_NE((p.out() + p.err()).find(c.message), std::string::npos) << what << "\n" << p.out() << p.err();
        struct stat st;
        EXPECT_NE(stat(work.file("sub/out.ppm").c_str(), &st), 0) << what << " wrote a picture";
        unlink(work.file("sub/out.ppm").c_str());
    }
}

// The window, or "" when the program ended or the time is up.
std::string windowNamed(qtest::Program &p, const std::string &pattern, std::chrono::milliseconds limit) {
    const auto end = std::chrono::steady_clock::now() + limit;
    while (std::chrono::steady_clock::now() < end && p.running()) {
        std::string out;
        qtest::run({"xdotool", "search", "--onlyvisible", "--name", pattern}, &out);
        std::istringstream in(out);
        std::string id;
        if (std::getline(in, id) && !id.empty()) return id;
        std::this_thread::sleep_for(100ms);
    }
    return {};
}

// The three programs open the file named from the folder they were started
// in: its name shows in the main window's title.
TEST_F(RelativeNames, EveryProgramOpensTheFileNamedFromTheFolderItWasStartedIn) {
    qtest::XvfbServer server({"-screen", "0", "1280x1024x24"});
    ASSERT_TRUE(server.ok());
    setenv("DISPLAY", server.display().c_str(), 1);
    struct Case {
        std::string start;  // below work/
        std::vector<std::string> argv;
        std::string title;  // the main window's name with the file opened
    };
    const Case cases[] = {
        {"", {"mantel", "model.png"}, "^Mantelora.*: model\\.png "},
        {"", {"mantel", "./model.png"}, "^Mantelora.*: model\\.png "},
        {"sub", {"mantel", "../model.png"}, "^Mantelora.*: model\\.png "},
        {"sub", {"quillo", "./cloth.wif", "-nosplash"}, "^Quillmark: cloth\\.wif "},
        {"sub", {"pictol", "../images/model.png"}, "^Pictolume.*: model\\.png "},
    };
    for (const Case &c : cases) {
        qtest::Program p;
        std::vector<std::string> argv{"env", "-C", c.start.empty() ? work.path() : work.file(c.start), bin(c.argv[0])};
        argv.insert(argv.end(), c.argv.begin() + 1, c.argv.end());
        p.start(argv);
        const std::string what = ::testing::PrintToString(c.argv);
        EXPECT_FALSE(windowNamed(p, c.title, 40s).empty()) << what << " showed no window named " << c.title << "\n"
                                                        << p.out() << p.err();
        EXPECT_TRUE(p.running()) << what << "\n" << p.out() << p.err();
    }
}

}  // namespace
