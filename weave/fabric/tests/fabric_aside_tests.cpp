// The fabric set aside around prints, the report's simulation image with a
// recording renderer, and the compressed copy for support, in the process.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "colour/colour_tables.h"
#include "colour/variants.h"
#include "colour/yarns.h"
#include "fabric/fabric_writer.h"
#include "fabric/fabric_aside.h"
#include "fabric/fabric_state.h"
#include "fabric/load_dispatch.h"
#include "fabric/save_files.h"
#include "fabric/support_copy.h"
#include "fabric_common/text_tags.h"
#include "fabric/yarn_file.h"
#include "qbase/tempdir.h"
#include "qtest.h"
#include "shell/messages.h"
#include "shell/setupkeys.h"
#include "simulation/render/renderer.h"
#include "simulation/view/view_state.h"
#include "weave_editor/weave_state.h"

extern uint8_t fabricModified;
void setFabricModified(int flag);

namespace {

std::vector<std::string> events;
bool patternsFail = false;

// A 4 x 4 fabric whose first row is `row` (the others alternate).
std::string fabricText(char row) {
    std::string t = "# Fabric\n#\n#\n100 120\n#\n#Y_DEF=A\n#Y_NAME=Wool\n#Y_END\n# osnova\n0\n#\n-1\n4A\n#\n1\n4a\n";
    t += "#BINDING\n#DIM=4 4\n#BATMAP=\n";
    t += std::string{row, char(0x50), char(0xa0), char(0x50)};
    return t + "#END\n";
}

char firstRow() {
    int v = 0;
    for (int x = 0; x < 4; ++x) v |= getMatrixBit(&weaveState.weave, x, 0) ? 0x80 >> x : 0;
    return char(v);
}

std::vector<std::string> privateFiles() {
    std::string out;
    qtest::run({"ls", "-A", qbase::privateTempDir()}, &out);
    std::vector<std::string> names;
    for (size_t at = 0, nl; at < out.size(); at = nl + 1) {
        nl = out.find('\n', at);
        if (nl == std::string::npos) nl = out.size();
        if (nl > at) names.push_back(out.substr(at, nl - at));
    }
    return names;
}

class FabricAsideTest : public ::testing::Test {
protected:
    qtest::TempDir dir;
    static void SetUpTestSuite() {
        setSetupDefaults("/data/", 1);
        readMessageFile((qtest::sourceDir() + "/common").c_str(), "eng.txt");
        initTextTagLengths();
        initWeaveDraftState();
        static ColorEntry table[kThreadColorSlots] = {};
        ThreadColorTable = table;
        for (auto &y : yarnTable) resetYarnRecord(&y);
        rebuildVariantTable();
    }
    void SetUp() override {
        events.clear();
        patternsFail = false;
        multiVariantMode = 0;
        saveDispatchHooks = SaveDispatchHooks();
        saveDispatchHooks.showError = [](const char *t) { events.push_back(std::string("error ") + t); };
        saveDispatchHooks.bell = [] { events.push_back("bell"); };
        saveDispatchHooks.applyPatternsFailed = [] { return patternsFail; };
    }
    // The fabric of `path` loaded, its name remembered, not modified.
    std::string loaded(const std::string &name, char row) {
        const std::string path = dir.file(name);
        qtest::writeFile(path, fabricText(row));
        EXPECT_EQ(loadFileByType(path.c_str(), 0), 1);
        EXPECT_EQ(firstRow(), row);
        return path;
    }
    static std::string fabricPath() { return setupPath(SK_PATH_FABRIC) ? setupPath(SK_PATH_FABRIC) : ""; }
};

TEST_F(FabricAsideTest, PrintsGiveTheFabricBack) {
    // Unchanged: reloaded from its own file, nothing written.
    const std::string own = loaded("own.qlf", char(0xa0));
    const std::string other = dir.file("other.qlf");
    qtest::writeFile(other, fabricText(char(0xf0)));
    EXPECT_EQ(keepFabricAside(1), 1);
    EXPECT_TRUE(privateFiles().empty());
    ASSERT_EQ(loadFileByType(other.c_str(), 0), 1);
    EXPECT_EQ(keepFabricAside(0), 1);
    EXPECT_EQ(firstRow(), char(0xa0));
    EXPECT_EQ(fabricPath(), own);
    EXPECT_EQ(fabricModified, 0);

    // Changed: saved into the private folder, reloaded from there, the copy
    // gone, the name and the modified mark given back.
    setMatrixBit(&weaveState.weave, 3, 0, 1);
    setFabricModified(1);
    EXPECT_EQ(keepFabricAside(1), 1);
    const std::vector<std::string> kept = privateFiles();
    ASSERT_EQ(kept.size(), 1u);
    EXPECT_EQ(fabricModified, 0);
    ASSERT_EQ(loadFileByType(other.c_str(), 0), 1);
    EXPECT_EQ(firstRow(), char(0xf0));
    EXPECT_EQ(keepFabricAside(0), 1);
    EXPECT_EQ(firstRow(), char(0xb0));
    EXPECT_TRUE(privateFiles().empty());
    EXPECT_EQ(fabricPath(), own);
    EXPECT_EQ(fabricModified, 1);
    EXPECT_TRUE(events.empty()) << events.front();

    // Colourways on the page: only the colourway comes back; no file is
    // written or read.
    multiVariantMode = 1;
    setFabricModified(1);
    EXPECT_EQ(keepFabricAside(1), 1);
    EXPECT_TRUE(privateFiles().empty());
    EXPECT_EQ(keepFabricAside(0), 1);
    EXPECT_EQ(firstRow(), char(0xb0));
    EXPECT_EQ(fabricModified, 1);
    // Every print job ends with (0): without a (1) nothing happens.
    EXPECT_EQ(keepFabricAside(0), 0);
    multiVariantMode = 0;
    EXPECT_EQ(keepFabricAside(0), 0);
    EXPECT_EQ(fabricPath(), own);

    // A save that fails: (1) says so, the fabric keeps name, changes and
    // mark, and (0) changes nothing.
    patternsFail = true;
    EXPECT_EQ(keepFabricAside(1), 0);
    EXPECT_EQ(fabricModified, 1);
    EXPECT_EQ(fabricPath(), own);
    EXPECT_TRUE(privateFiles().empty());
    EXPECT_EQ(keepFabricAside(0), 0);
    EXPECT_EQ(firstRow(), char(0xb0));
    EXPECT_EQ(fabricModified, 1);
}

// ---- the report's simulation image ------------------------------------------

struct Call {
    int width, rows, xr, yr, bpr, quality, zoom, border;
};
std::vector<Call> calls;
int acceptedFrom = 1;  // the smallest multiple the renderer takes

int recordingRender(uint8_t *d, int bpr, int bpp, int, int, int w, int rows, int, int xr, int yr, int, int, int) {
    calls.push_back({w, rows, xr, yr, bpr, SimulationQuality, viewZoomThousandths, viewThreadOffset});
    EXPECT_EQ(bpp, 3);
    for (int y = 0; y < rows; ++y)
        for (int x = 0; x < w; ++x) {
            uint8_t *p = d + int64_t(y) * bpr + 3 * x;
            p[0] = uint8_t(x * 7 + y), p[1] = uint8_t(y * 13), p[2] = uint8_t((x * y) % 256);
        }
    return 0;
}

TEST(ReportSimulation, RendersAtTheMultipleTheRendererTakes) {
    reportRenderHooks.render = recordingRender;
    reportRenderHooks.accepts = [](int xr, int) { return xr >= acceptedFrom * 1000; };
    SimulationQuality = 2;
    // The view zoomed to 250 % and showing 3 threads around the repeat.
    viewZoomThousandths = 2500;
    viewThreadOffset = 3;
    const int w = 5, h = 4, bpr = 20;
    struct Case {
        const char *name;
        int acceptedFrom;
        bool memory;
        Call expected;
    } const cases[] = {
        {"plain", 1, true, {5, 4, 1000, 1000, 20, 6, 1000, 0}},
        {"three times", 3, true, {15, 12, 3000, 3000, 45, 4, 1000, 0}},
        {"none takes it", 11, true, {50, 40, 10000, 10000, 150, 0, 1000, 0}},
        {"no memory", 3, false, {5, 4, 1000, 1000, 20, 6, 1000, 0}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        calls.clear();
        acceptedFrom = c.acceptedFrom;
        void *(*noMemory)(size_t) = [](size_t) -> void * { return nullptr; };
        reportRenderHooks.allocate = c.memory ? nullptr : noMemory;
        std::vector<uint8_t> out(size_t(bpr * h), 0xee);
        renderReportSimulation(out.data(), bpr, w, h, 1000);
        ASSERT_EQ(calls.size(), 1u);
        const Call &k = calls[0];
        EXPECT_EQ(std::vector<int>({k.width, k.rows, k.xr, k.yr, k.bpr, k.quality, k.zoom, k.border}),
                  std::vector<int>({c.expected.width, c.expected.rows, c.expected.xr, c.expected.yr,
                                    c.expected.bpr, c.expected.quality, c.expected.zoom, c.expected.border}));
        EXPECT_EQ(SimulationQuality, 2);
        EXPECT_EQ(viewZoomThousandths, 2500);
        EXPECT_EQ(viewThreadOffset, 3);
        // Each pixel is the average of its n x n block.
        const int n = k.width / w;
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) {
                int sum[3] = {};
                for (int dy = 0; dy < n; ++dy)
                    for (int dx = 0; dx < n; ++dx) {
                        const int X = x * n + dx, Y = y * n + dy;
                        sum[0] += uint8_t(X * 7 + Y), sum[1] += uint8_t(Y * 13), sum[2] += (X * Y) % 256;
                    }
                for (int ch = 0; ch < 3; ++ch)
                    EXPECT_EQ(out[size_t(y * bpr + 3 * x + ch)], sum[ch] / (n * n)) << x << " " << y << " " << ch;
            }
        // Bytes past the pixels of a row stay as they were.
        EXPECT_EQ(out[size_t(3 * w)], 0xee);
    }
    reportRenderHooks = ReportRenderHooks();
    viewZoomThousandths = 1000;
    viewThreadOffset = 0;
}

// A fabric saved with all 40 section rows loads whole again: its rows, and
// the yarns and weave that follow them in the file.
TEST_F(FabricAsideTest, EveryWarpSectionRowSavedAndLoaded) {
    const std::string fabric = loaded("rows.qlf", char(0x90));
    fabricProperties.numberOfWarpSections = 40;
    for (int i = 0; i < kWarpSections; ++i) fabricProperties.warpSections[i] = {300 + i, 0, 1, 0};
    ASSERT_EQ(writeFileByType(fabric, 0), 1);
    fabricProperties = FabricProperties();
    setMatrixBit(&weaveState.weave, 0, 0, 0);
    ASSERT_EQ(loadFileByType(fabric.c_str(), 0), 1);
    EXPECT_EQ(firstRow(), char(0x90));
    EXPECT_EQ(fabricProperties.numberOfWarpSections, 40);
    for (int i = 0; i < kWarpSections; ++i) EXPECT_EQ(fabricProperties.warpSections[i].p, 300 + i) << i;
    EXPECT_STREQ(yarnTable[0].name, "Wool");
}

// ---- the copy for support ----------------------------------------------------

TEST_F(FabricAsideTest, SupportCopyOnTheDesktop) {
    setenv("HOME", dir.path().c_str(), 1);
    // A name that a shell would take apart.
    const std::string name = "a\"b $(touch x) `touch y`.qlf";
    const std::string fabric = loaded(name, char(0xa0));
    setMatrixBit(&weaveState.weave, 3, 0, 1);
    setFabricModified(1);
    // Without a Desktop folder: the error names the destination.
    EXPECT_EQ(copyFabricForSupport(), 0);
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0], "error The file cannot be written\n" + dir.path() + "/Desktop/" + name + ": " +
                             std::strerror(ENOENT));
    // The fabric was saved first all the same.
    EXPECT_EQ(fabricModified, 0);
    events.clear();
    ASSERT_EQ(mkdir((dir.path() + "/Desktop").c_str(), 0755), 0);
    EXPECT_EQ(copyFabricForSupport(), 1);
    EXPECT_TRUE(events.empty());
    std::string out, listing;
    qtest::run({"ls", "-A", dir.path() + "/Desktop"}, &listing);
    EXPECT_EQ(listing, name + ".gz\n");
    // gzip reads back the file just saved.
    ASSERT_EQ(qtest::run({"gzip", "-dc", dir.path() + "/Desktop/" + name + ".gz"}, &out), 0);
    EXPECT_EQ(out, qtest::readText(fabric));
    EXPECT_FALSE(qtest::readText(fabric).empty());
    EXPECT_NE(access(dir.file("x").c_str(), F_OK), 0);
    EXPECT_NE(access(dir.file("y").c_str(), F_OK), 0);
    // A source that cannot be read writes nothing.
    EXPECT_FALSE(writeCompressedCopy(dir.file("none"), dir.path() + "/Desktop/none"));
    qtest::run({"ls", "-A", dir.path() + "/Desktop"}, &listing);
    EXPECT_EQ(listing, name + ".gz\n");
    // A compress command of the user's own runs on the copy.
    if (qtest::haveTool("bzip2")) {
        setSetupStr(SK_GZIP_COMMAND, "bzip2 -f");
        EXPECT_EQ(copyFabricForSupport(), 1);
        qtest::run({"ls", "-A", dir.path() + "/Desktop"}, &listing);
        EXPECT_EQ(listing, name + ".bz2\n" + name + ".gz\n");
        ASSERT_EQ(qtest::run({"bzip2", "-dc", dir.path() + "/Desktop/" + name + ".bz2"}, &out), 0);
        EXPECT_EQ(out, qtest::readText(fabric));
        setSetupStr(SK_GZIP_COMMAND, "/usr/bin/gzip");
    }
}

}  // namespace
