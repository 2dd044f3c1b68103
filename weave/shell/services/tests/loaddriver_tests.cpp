// The image load driver on real files: the PNG suite against qload --ppm,
// bands from time-outs, the loader order, failures and their messages, and
// the end call-back's one call per started load.
#include <gtest/gtest.h>

#include "qtest.h"
#include "qload.h"
#include "shell/loaddriver.h"
#include "shell/messages.h"

#include <cstring>
#include <sys/stat.h>
#include <unistd.h>
#include <string>
#include <vector>

namespace {

// A call-back set that keeps the image and counts what happened.
struct Sink {
    int type = -1, width = 0, height = 0, bottomUp = 0;
    unsigned char palette[768] = {};
    std::vector<unsigned char> pixels;
    int bytesPerRow = 0;
    int rowsPerBand = 0;     // 0: the whole image as one band
    int startResult = 0;
    int rowsCalls = 0, endCalls = 0, endStatus = -1, nextRow = 0;
    bool rowsInOrder = true;
};
Sink sink;

int bytesFor(int type, int width) {
    switch (type) {
    case LOADER_BILEVEL: return (width + 7) / 8;
    case LOADER_INDEXED: return width;
    case LOADER_RGB: return width * 3;
    case LOADER_RGBA: return width * 4;
    }
    return 0;
}

int sinkStart(int type, int width, int height, int, int, int, int, int bottomUp, unsigned char *palette,
              unsigned char **buffer, int *bytesPerRow, int *rowsPerBand, int *advance) {
    sink.type = type;
    sink.width = width;
    sink.height = height;
    sink.bottomUp = bottomUp;
    memcpy(sink.palette, palette, 768);
    if (sink.startResult) return sink.startResult;
    sink.bytesPerRow = bytesFor(type, width);
    sink.pixels.assign(size_t(sink.bytesPerRow) * height, 0);
    *buffer = sink.pixels.data();
    *bytesPerRow = sink.bytesPerRow;
    *rowsPerBand = sink.rowsPerBand ? sink.rowsPerBand : height;
    *advance = 1;
    return 0;
}
int sinkRows(unsigned char *, int rows, int, int firstRow) {
    sink.rowsCalls++;
    if (firstRow != sink.nextRow) sink.rowsInOrder = false;
    sink.nextRow = firstRow + rows;
    return 0;
}
int sinkEnd(int status) {
    sink.endCalls++;
    sink.endStatus = status;
    return 0;
}

std::vector<std::string> shown;
int scheduled = 0;
void recordError(const char *text) { shown.push_back(text); }
void recordSchedule(int) { scheduled++; }
int droppedLoadDriver = 0;
void recordDropLoadDriver() { droppedLoadDriver++; }

// The image as qload --ppm writes it.
std::vector<uint8_t> asNetpbm(const Sink &s) {
    char head[160];
    if (s.type == LOADER_BILEVEL)
        snprintf(head, sizeof head, "P4\n%d %d\n", s.width, s.height);
    else if (s.type == LOADER_RGBA)
        snprintf(head, sizeof head, "P7\nWIDTH %d\nHEIGHT %d\nDEPTH 4\nMAXVAL 255\nTUPLTYPE RGB_ALPHA\nENDHDR\n", s.width,
                 s.height);
    else
        snprintf(head, sizeof head, "P6\n%d %d\n255\n", s.width, s.height);
    std::vector<uint8_t> out(head, head + strlen(head));
    if (s.type == LOADER_INDEXED) {
        for (unsigned char v : s.pixels) out.insert(out.end(), s.palette + 3 * v, s.palette + 3 * v + 3);
    } else {
        out.insert(out.end(), s.pixels.begin(), s.pixels.end());
    }
    return out;
}

class LoadDriver : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        bindLoaderTable();
        readMessageFile((qtest::sourceDir() + "/common").c_str(), "eng.txt");
    }
    void SetUp() override {
        sink = Sink();
        shown.clear();
        scheduled = 0;
        droppedLoadDriver = 0;
        setLoadDriverHooks({recordError, nullptr, nullptr, nullptr, nullptr, nullptr});
    }
    std::string png(const std::string &name) { return qtest::testdataDir() + "/pngsuite/png/" + name; }
};

TEST_F(LoadDriver, LoaderCountIsSeventy) { EXPECT_EQ(loaderCount, 70); }

TEST_F(LoadDriver, PngSuiteGivesTheSamePixelsAsQload) {
    int compared = 0;
    for (const std::string &path : qtest::listFiles(qtest::testdataDir() + "/pngsuite/png", ".png")) {
        std::string name = path.substr(path.rfind('/') + 1);
        if (name[0] == 'x') continue;  // the corrupt files
        SCOPED_TRACE(name);
        sink = Sink();
        unsigned char index = 255;
        ASSERT_EQ(loadImageWithCallbacks(path.c_str(), sinkStart, sinkRows, sinkEnd, LOADER_RGB, &index), 0);
        EXPECT_FALSE(loadBusy);
        EXPECT_EQ(sink.endCalls, 1);
        EXPECT_EQ(sink.endStatus, 0);
        EXPECT_EQ(sink.rowsCalls, 1);
        EXPECT_EQ(sink.bottomUp, 0);
        std::string expected;
        ASSERT_EQ(qtest::run({qtest::runDir() + "/bin/qload", "--ppm", "--type", "2", path}, &expected), 0);
        std::vector<uint8_t> got = asNetpbm(sink);
        EXPECT_TRUE(got == std::vector<uint8_t>(expected.begin(), expected.end()));
        compared++;
    }
    EXPECT_GE(compared, 150);
    EXPECT_TRUE(shown.empty());
}

TEST_F(LoadDriver, BandsFromTimeOutsArriveInOrderAndEndOnce) {
    setLoadDriverHooks({recordError, recordSchedule, nullptr, nullptr, nullptr, recordDropLoadDriver});
    sink.rowsPerBand = 7;
    unsigned char index = 255;
    ASSERT_EQ(loadImageWithCallbacks(png("basn2c08.png").c_str(), sinkStart, sinkRows, sinkEnd, LOADER_RGB, &index),
              0);
    EXPECT_TRUE(loadBusy);
    EXPECT_EQ(sink.rowsCalls, 1);
    // Another load or a probe while bands are pending is refused.
    unsigned char other = 255;
    EXPECT_EQ(loadImageWithCallbacks(png("basn0g08.png").c_str(), sinkStart, sinkRows, sinkEnd, 2, &other), 4);
    int w = 0, h = 0, t = 0, fp = 0;
    EXPECT_STREQ(probeImageFile(png("basn0g08.png").c_str(), &w, &h, &t, &other, &fp), "");
    while (loadBusy) deliverNextBand();
    EXPECT_EQ(sink.rowsCalls, (32 + 6) / 7);
    EXPECT_TRUE(sink.rowsInOrder);
    EXPECT_EQ(sink.endCalls, 1);
    EXPECT_EQ(sink.endStatus, 0);
    EXPECT_EQ(scheduled, sink.rowsCalls - 1);
}

// A load whose caller allowed it may be stopped between two bands: no band
// follows, the end call-back gets the cancelled status once and nothing is
// said. Only the next load is allowed; any other load refuses the stop.
TEST_F(LoadDriver, AnAllowedLoadStopsBetweenBandsAndEndsOnceSayingNothing) {
    setLoadDriverHooks({recordError, recordSchedule, nullptr, nullptr, nullptr, recordDropLoadDriver});
    sink.rowsPerBand = 7;
    unsigned char index = 255;
    EXPECT_FALSE(cancelLoad());
    allowLoadCancel();
    ASSERT_EQ(loadImageWithCallbacks(png("basn2c08.png").c_str(), sinkStart, sinkRows, sinkEnd, LOADER_RGB, &index),
              0);
    EXPECT_TRUE(loadCancellable());
    deliverNextBand();
    EXPECT_EQ(sink.rowsCalls, 2);
    EXPECT_TRUE(cancelLoad());
    while (loadBusy) deliverNextBand();
    EXPECT_EQ(sink.rowsCalls, 2);
    EXPECT_EQ(sink.endCalls, 1);
    EXPECT_EQ(sink.endStatus, kLoadCancelled);
    EXPECT_EQ(lastLoadStatus(), kLoadCancelled);
    EXPECT_FALSE(loadCancellable());
    EXPECT_TRUE(shown.empty());
    // The next load was not allowed: it cannot be stopped and reads whole.
    sink = Sink();
    sink.rowsPerBand = 7;
    index = 255;
    ASSERT_EQ(loadImageWithCallbacks(png("basn2c08.png").c_str(), sinkStart, sinkRows, sinkEnd, LOADER_RGB, &index),
              0);
    EXPECT_FALSE(loadCancellable());
    EXPECT_FALSE(cancelLoad());
    while (loadBusy) deliverNextBand();
    EXPECT_EQ(sink.rowsCalls, (32 + 6) / 7);
    EXPECT_EQ(sink.endStatus, 0);
    // A stop asked for after the last band changes nothing.
    sink = Sink();
    index = 255;
    allowLoadCancel();
    ASSERT_EQ(loadImageWithCallbacks(png("basn2c08.png").c_str(), sinkStart, sinkRows, sinkEnd, LOADER_RGB, &index),
              0);
    EXPECT_FALSE(loadBusy);
    EXPECT_FALSE(cancelLoad());
    EXPECT_EQ(sink.endStatus, 0);
    EXPECT_TRUE(shown.empty());
}

// A load that was not allowed to be cancelled still ends at once when its
// caller must free what it fills: its band time-out is droppedLoadDriver, the end
// call-back gets the cancelled status once, nothing is said and a late
// time-out delivers nothing.
TEST_F(LoadDriver, AStoppedLoadEndsAtOnceAndItsLateBandDoesNothing) {
    setLoadDriverHooks({recordError, recordSchedule, nullptr, nullptr, nullptr, recordDropLoadDriver});
    EXPECT_FALSE(stopLoadNow());
    EXPECT_EQ(droppedLoadDriver, 0);
    sink.rowsPerBand = 7;
    unsigned char index = 255;
    ASSERT_EQ(loadImageWithCallbacks(png("basn2c08.png").c_str(), sinkStart, sinkRows, sinkEnd, LOADER_RGB, &index),
              0);
    ASSERT_TRUE(loadBusy);
    EXPECT_FALSE(loadCancellable());
    EXPECT_TRUE(stopLoadNow());
    EXPECT_FALSE(loadBusy);
    EXPECT_EQ(droppedLoadDriver, 1);
    EXPECT_EQ(sink.endCalls, 1);
    EXPECT_EQ(sink.endStatus, kLoadCancelled);
    deliverNextBand();
    EXPECT_EQ(sink.rowsCalls, 1);
    EXPECT_EQ(sink.endCalls, 1);
    EXPECT_TRUE(shown.empty());
}

TEST_F(LoadDriver, ProbeReportsTheFormatAndTheLoader) {
    int w = 0, h = 0, t = 0, fp = 0;
    unsigned char index = 0;
    std::string info = probeImageFile(png("basn2c08.png").c_str(), &w, &h, &t, &index, &fp);
    EXPECT_FALSE(info.empty());
    EXPECT_EQ(w, 32);
    EXPECT_EQ(h, 32);
    EXPECT_EQ(index, returnLoaderFunctions(0, png("basn2c08.png").c_str()));
    // A directory, a path ending in "/" and a missing file give nothing.
    EXPECT_STREQ(probeImageFile(qtest::testdataDir().c_str(), &w, &h, &t, &index, &fp), "");
    EXPECT_STREQ(probeImageFile((qtest::testdataDir() + "/").c_str(), &w, &h, &t, &index, &fp), "");
    EXPECT_STREQ(probeImageFile("/nonexistent/file.png", &w, &h, &t, &index, &fp), "");
    // A FIFO (named as a picture) is not handed to the loaders, which would
    // wait on it: the alarm ends a test that hangs.
    qtest::TempDir dir;
    const std::string fifo = dir.file("pipe.pcx");
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    alarm(20);
    EXPECT_STREQ(probeImageFile(fifo.c_str(), &w, &h, &t, &index, &fp), "");
    alarm(0);
}

TEST_F(LoadDriver, ProbeOfAOneCharacterPathTriesEveryLoader) {
    qtest::TempDir dir;
    ASSERT_EQ(chdir(dir.path().c_str()), 0);
    ASSERT_TRUE(qtest::writeFile("z", std::string("plain words, no image at all\n")));
    int w = 0, h = 0, t = 0, fp = 0;
    unsigned char index = 7;
    EXPECT_STREQ(probeImageFile("z", &w, &h, &t, &index, &fp), "");
    EXPECT_EQ(index, 255);
    // A PNG under a one-character name is found by trying from loader 1 on.
    std::vector<uint8_t> data = qtest::readFile(png("basn0g08.png"));
    ASSERT_TRUE(qtest::writeFile("p", data));
    EXPECT_FALSE(std::string(probeImageFile("p", &w, &h, &t, &index, &fp)).empty());
    EXPECT_EQ(index, returnLoaderFunctions(0, png("basn0g08.png").c_str()));
    ASSERT_EQ(chdir("/"), 0);
}

TEST_F(LoadDriver, ShortAndMissingFilesStopBeforeAnyLoader) {
    qtest::TempDir dir;
    ASSERT_TRUE(qtest::writeFile(dir.file("seven.png"), std::string("\x89PNG\r\n\x1a")));
    unsigned char index = 255;
    EXPECT_EQ(loadImageWithCallbacks(dir.file("seven.png").c_str(), sinkStart, sinkRows, sinkEnd, 2, &index), 8);
    EXPECT_EQ(loadImageWithCallbacks(dir.file("none.png").c_str(), sinkStart, sinkRows, sinkEnd, 2, &index), 8);
    EXPECT_EQ(index, 255);
    EXPECT_EQ(sink.endCalls, 0);
    EXPECT_FALSE(loadBusy);
    ASSERT_EQ(shown.size(), 2u);
    EXPECT_EQ(shown[0], "");  // status 8 has no text
}

TEST_F(LoadDriver, CorruptFileEndsWithTheLastLoadersMessage) {
    for (const char *name : {"xcrn0g04.png", "xd0n2c08.png", "xs1n0g01.png", "xhdn0g08.png"}) {
        SCOPED_TRACE(name);
        shown.clear();
        sink = Sink();
        unsigned char index = 255;
        int w, h, t, fp;
        probeImageFile(png(name).c_str(), &w, &h, &t, &index, &fp);
        unsigned char start = index;
        // The detected loader refused it in probe mode and no other read it:
        // the byte keeps the detected index.
        EXPECT_EQ(index, (unsigned char)returnLoaderFunctions(0, png(name).c_str()));
        int status = loadImageWithCallbacks(png(name).c_str(), sinkStart, sinkRows, sinkEnd, 2, &index);
        if (status == 0) continue;  // a loader read it after all (then it ended normally)
        EXPECT_FALSE(loadBusy);
        EXPECT_EQ(sink.endCalls, 0);
        // The status is that of the last loader tried (index 69 unless one stopped the search).
        returnLoaderFunctions(loaderCount - 1, png(name).c_str());
        int t2 = 2, w2, h2, dx, dy, mx, my, fp2;
        unsigned char pal[768];
        char info[512];
        char bu;
        int last = getTryLoad()(png(name).c_str(), &t2, &w2, &h2, &dx, &dy, &mx, &my, pal, info, &bu, &fp2, 1);
        if (last == 0 && getEndLoad()) getEndLoad()();
        if (status != LOADER_STOP) {
            EXPECT_EQ(status, last);
        }
        ASSERT_EQ(shown.size(), 1u);
        EXPECT_EQ(shown[0], loadStatusMessage(status) ? message(loadStatusMessage(status)) : "");
        EXPECT_EQ(index, start);
    }
}

TEST_F(LoadDriver, AFailedStartEndsTheLoaderCallsEndOnceAndShowsOnce) {
    sink.startResult = 2;
    unsigned char index = 255;
    EXPECT_EQ(loadImageWithCallbacks(png("basn2c08.png").c_str(), sinkStart, sinkRows, sinkEnd, 2, &index), 2);
    EXPECT_FALSE(loadBusy);
    EXPECT_EQ(sink.rowsCalls, 0);
    EXPECT_EQ(sink.endCalls, 1);
    EXPECT_EQ(sink.endStatus, 2);
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown[0], message(41));
    // The loader was ended: the next load works.
    sink = Sink();
    EXPECT_EQ(loadImageWithCallbacks(png("basn2c08.png").c_str(), sinkStart, sinkRows, sinkEnd, 2, &index), 0);
    EXPECT_EQ(sink.endCalls, 1);
}

TEST_F(LoadDriver, AFailingBandEndsTheLoadOnceAndShowsOnce) {
    // The header is whole, the pixel data cut short: tryLoad succeeds, the
    // rows fail. (A fresh name: the library's header cache keys on path and size.)
    qtest::TempDir dir;
    std::vector<uint8_t> data = qtest::readFile(png("basn2c08.png"));
    data.resize(data.size() / 2);
    ASSERT_TRUE(qtest::writeFile(dir.file("half-basn2c08.png"), data));
    unsigned char index = 255;
    int status = loadImageWithCallbacks(dir.file("half-basn2c08.png").c_str(), sinkStart, sinkRows, sinkEnd, 2, &index);
    EXPECT_EQ(status, 0);  // started; the failure comes with the rows
    EXPECT_FALSE(loadBusy);
    EXPECT_EQ(sink.endCalls, 1);
    EXPECT_GT(sink.endStatus, 1);
    EXPECT_EQ(sink.rowsCalls, 0);
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown[0], message(loadStatusMessage(sink.endStatus)));
    EXPECT_EQ(lastLoadStatus(), sink.endStatus);
}

TEST_F(LoadDriver, ARememberedIndexAboveTheRightOneSkipsTheLoadersBelow) {
    unsigned char pngIndex = (unsigned char)returnLoaderFunctions(0, png("basn2c08.png").c_str());
    unsigned char index = pngIndex + 1;
    int status = loadImageWithCallbacks(png("basn2c08.png").c_str(), sinkStart, sinkRows, sinkEnd, 2, &index);
    EXPECT_NE(status, 0);
    EXPECT_EQ(sink.endCalls, 0);
    EXPECT_EQ(index, pngIndex + 1);
    // The remembered byte of a probe leads straight to the loader.
    index = pngIndex;
    EXPECT_EQ(loadImageWithCallbacks(png("basn2c08.png").c_str(), sinkStart, sinkRows, sinkEnd, 2, &index), 0);
    EXPECT_EQ(index, pngIndex);
}

TEST_F(LoadDriver, StatusTable) {
    const int expected[][2] = {{0, 0},   {1, 140}, {2, 41},   {3, 161},  {4, 137},  {5, 221}, {6, 290},
                               {7, 291}, {8, 0},   {9, 0},    {10, 11},  {11, 293}, {12, 292}, {13, 0}};
    for (auto &e : expected) EXPECT_EQ(loadStatusMessage(e[0]), e[1]) << e[0];
}

}  // namespace
