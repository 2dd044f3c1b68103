// The texture panel, the real-size measure, the shade curve and the display
// colours, headless: the measure's values for each unit, the measure
// commands' effect on texture scales, the grab of the line's ends, the
// panel's cells, swapping and deleting textures, the calibration mark's
// companion file, the curve's grab and drag rules and screen geometry, and
// the colour buttons' text rule and colour table.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include <sys/stat.h>
#include <unistd.h>

#include "drape/configuration.h"
#include "drape/shade_curve.h"
#include "drape/textures.h"
#include "drape/textures_x.h"
#include "drape/undo.h"
#include "drape/view.h"
#include "drape_engine/drape_files.h"
#include "drape_engine/drape_render.h"
#include "drape_engine/qdrape.h"

namespace {

// Loads a 2 x 1 texture file at the current texture position; doLoad's
// result, -1 when the file could not be written.
int loadSmallTexture()
{
    char path[] = "/tmp/mantel_texture_XXXXXX";
    const int fd = mkstemp(path);
    if (fd < 0) return -1;
    const std::string ppm = "P6\n2 1\n255\n\x10\x20\x30\x40\x50\x60";
    const bool written = write(fd, ppm.data(), ppm.size()) == static_cast<ssize_t>(ppm.size());
    close(fd);
    const int loaded = written ? doLoad(path, kLoadTexture) : -1;
    unlink(path);
    return loaded;
}

// ---- the measure ----

TEST(Measure, ValuesForEachUnitAndWhatLeavesThemAlone)
{
    // A line of 500 model pixels (a 300, 400 right triangle).
    const MeasureRecord line{10, 20, 310, 420, 100.0, 100.0, kUnitCentimetre, 1, 0};
    const struct {
        int unit;
        double typed;
        int computed;
        double scale;  // model pixels per centimetre
    } cases[] = {
        {kUnitMillimetre, 50, 1, 100.0},  // 5 cm
        {kUnitCentimetre, 5, 1, 100.0},
        {kUnitCentimetre, 2, 1, 250.0},
        {kUnitMetre, 0.5, 1, 10.0},
        {kUnitInch, 2, 1, 500.0 / 5.08},
        {kUnitCentimetre, 0, 0, 100.0},   // nothing typed
        {kUnitCentimetre, -3, 0, 100.0},
        {7, 5, 0, 100.0},                 // no such unit
    };
    for (const auto &c : cases) {
        MeasureRecord m = line;
        m.unit = c.unit;
        m.scale = 100.0;
        calcValues(&m, c.typed);
        EXPECT_EQ(m.computed, c.computed) << c.unit << " " << c.typed;
        EXPECT_NEAR(m.scale, c.scale, 1e-9) << c.unit << " " << c.typed;
        EXPECT_DOUBLE_EQ(m.length, c.computed ? 500.0 : 100.0);
        EXPECT_EQ(m.x1 * 1000 + m.y1, 10 * 1000 + 20);  // the line stays
    }
    // An incomplete line, and one whose ends coincide, compute nothing.
    MeasureRecord half = line;
    half.complete = 0;
    half.computed = 1;
    calcValues(&half, 5);
    EXPECT_EQ(half.computed, 0);
    EXPECT_DOUBLE_EQ(half.scale, 100.0);
    MeasureRecord point{40, 40, 40, 40, 100.0, 100.0, kUnitCentimetre, 1, 0};
    calcValues(&point, 5);
    EXPECT_EQ(point.computed, 0);
}

TEST(Measure, ResetClearsTheRecordAndTheTypedLength)
{
    MeasureRecord *m = getMsize();
    *m = MeasureRecord{1, 2, 3, 4, 5.0, 6.0, kUnitInch, 1, 1};
    setInputLen(42);
    measureEditor().waiting = true;
    resetMeasureEditor();
    EXPECT_EQ(m->x1 + m->y1 + m->x2 + m->y2 + m->complete + m->computed, 0);
    EXPECT_DOUBLE_EQ(m->length, 100.0);
    EXPECT_DOUBLE_EQ(m->scale, 100.0);
    EXPECT_EQ(m->unit, kUnitCentimetre);
    EXPECT_DOUBLE_EQ(getInputLen(), 0.0);
    EXPECT_FALSE(measureEditor().waiting);
}

TEST(Measure, AnEndIsGrabbedWithinEightPixelsTheFirstTestedFirst)
{
    const MeasureRecord line{100, 100, 200, 100, 100.0, 100.0, kUnitCentimetre, 1, 0};
    const struct {
        int x, y, end;
    } cases[] = {
        {100, 100, 1}, {108, 100, 1}, {109, 100, 0},  // 64 is in, 81 out
        {106, 105, 1}, {104, 107, 0},                 // 61 in, 65 out
        {192, 100, 2}, {200, 92, 2},  {200, 91, 0},  {150, 100, 0},
    };
    for (const auto &c : cases) EXPECT_EQ(measureEndNear(line, c.x, c.y), c.end) << c.x << "," << c.y;
    // Both ends within reach: the first wins.
    const MeasureRecord shortLine{100, 100, 104, 100, 100.0, 100.0, kUnitCentimetre, 1, 0};
    EXPECT_EQ(measureEndNear(shortLine, 103, 100), 1);
    // No line, no grab.
    MeasureRecord none = line;
    none.complete = 0;
    EXPECT_EQ(measureEndNear(none, 100, 100), 0);
}

TEST(Measure, PressesDrawTheLineAndDragAnEnd)
{
    resetMeasureEditor();
    MeasureRecord *m = getMsize();
    m->computed = 1;
    EXPECT_EQ(measurePress(m, 10, 10), kMeasureFirstEnd);
    EXPECT_EQ(m->computed, 0);
    EXPECT_TRUE(measureMotion(m, 50, 60));  // the rubber line follows
    EXPECT_EQ(m->complete, 0);
    EXPECT_EQ(measurePress(m, 70, 80), kMeasureSecondEnd);
    EXPECT_EQ(m->complete, 1);
    EXPECT_FALSE(measureRelease(m));        // nothing grabbed
    // The second end grabbed 5 pixels off and dragged.
    EXPECT_EQ(measurePress(m, 74, 83), kMeasureGrabbed);
    EXPECT_EQ(measureEditor().grabbed, 2);
    EXPECT_TRUE(measureMotion(m, 90, 95));
    EXPECT_EQ(m->x2 * 1000 + m->y2, 90 * 1000 + 95);
    EXPECT_EQ(m->x1 * 1000 + m->y1, 10 * 1000 + 10);
    EXPECT_TRUE(measureRelease(m));
    // A press away from both ends starts a new line.
    EXPECT_EQ(measurePress(m, 300, 300), kMeasureFirstEnd);
    EXPECT_EQ(m->complete, 0);
    EXPECT_EQ(m->x1 * 1000 + m->y1, 300 * 1000 + 300);
    resetMeasureEditor();
}

// ---- textures ----

DrapeTexture *newTexture(int width, int height, int dpiX)
{
    auto *t = static_cast<DrapeTexture *>(std::calloc(1, sizeof(DrapeTexture)));
    t->width = width, t->height = height, t->resolutionX = t->resolutionY = dpiX;
    t->pixels = static_cast<unsigned char *>(std::calloc(static_cast<size_t>(width) * height, 3));
    t->icon.fileName = strdup("texture.png");
    t->bufferCount = 2;
    t->buffers = static_cast<DrapeImageBuffer *>(std::calloc(2, sizeof(DrapeImageBuffer)));
    for (int i = 0; i < 2; i++) t->buffers[i].pixels = static_cast<unsigned char *>(std::malloc(16));
    return t;
}

class Textures : public ::testing::Test {
protected:
    void SetUp() override
    {
        clearTextures();
        initAgainRegionDataNoGUI();
        initUndoStacks();
        clearUndoStacks();
        resetMeasureEditor();
        setCurMap(0);
        initModeStack();
    }
    void TearDown() override
    {
        clearUndoStacks();
        initAgainRegionDataNoGUI();
        clearTextures();
    }
    // n textures at positions 0 .. n - 1; the current position after them.
    std::vector<DrapeTexture *> addTextures(int n, int dpiX = 0)
    {
        std::vector<DrapeTexture *> out;
        for (int i = 0; i < n; i++) {
            DrapeTexture *t = newTexture(4 + i, 3, dpiX);
            t->position = i;
            getTextures()[i] = t;
            out.push_back(t);
        }
        setLastTexturePos(n - 1);
        setCurTexturePos(n);
        return out;
    }
    int addRegion()
    {
        int i = getPLastRegion();
        EXPECT_EQ(initNextRegion(1), i);
        setDrawingRegion(false);
        setPLastRegion(i + 1);
        return i;
    }
    RegionMap &map(int region, int m) { return getRegionPointer()[region]->maps[m]; }
    void useTexture(int region, int m, DrapeTexture *t)
    {
        map(region, m).texture = t;
        map(region, m).mode = kMapTexture;
    }
};

TEST_F(Textures, CancelLeavesScalesAndApplyGivesTheRealSize)
{
    // A 254 dpi texture (100 texels a centimetre) on region 0, map 0.
    std::vector<DrapeTexture *> t = addTextures(1, 254000);
    int r = addRegion();
    useTexture(r, 0, t[0]);
    useTexture(r, 4, t[0]);
    map(r, 0).sizeFactor = 0.75;
    map(r, 4).sizeFactor = 1.5;
    ASSERT_EQ(getMode(), NoModel);
    // A line of 200 model pixels typed as 2 cm: 100 model pixels a
    // centimetre.
    auto drawLine = [] {
        setSizeCB(nullptr, const_cast<char *>("0"), nullptr);
        EXPECT_EQ(getMode(), Measure);
        *getMsize() = MeasureRecord{30, 40, 230, 40, 100.0, 100.0, kUnitCentimetre, 1, 0};
        setSpinEntryInt(3, 2);
    };
    drawLine();
    setSizeCB(nullptr, const_cast<char *>("2"), nullptr);
    EXPECT_EQ(getMode(), NoModel);  // popped
    EXPECT_EQ(map(r, 0).sizeFactor, 0.75);
    EXPECT_EQ(map(r, 4).sizeFactor, 1.5);
    EXPECT_EQ(getMsize()->computed, 0);

    drawLine();
    setSizeCB(nullptr, const_cast<char *>("1"), nullptr);
    EXPECT_EQ(getMode(), NoModel);
    EXPECT_EQ(getMsize()->computed, 1);
    EXPECT_DOUBLE_EQ(getMsize()->scale, 100.0);
    EXPECT_DOUBLE_EQ(map(r, 0).sizeFactor, 1.0);
    EXPECT_DOUBLE_EQ(map(r, 4).sizeFactor, 1.0);
    // One texel per model pixel.
    for (int x = 0; x < 12; x++) {
        int64_t tu = -1, tv = -1;
        ASSERT_TRUE(translatePoint(r, 0, x, 7, &tu, &tv));
        EXPECT_EQ(tu, x);
        EXPECT_EQ(tv, 7);
    }
    // The same line typed as 1 cm: a texel covers two model pixels.
    drawLine();
    setSpinEntryInt(3, 1);
    setSizeCB(nullptr, const_cast<char *>("1"), nullptr);
    EXPECT_DOUBLE_EQ(map(r, 0).sizeFactor, 0.5);
}

TEST_F(Textures, PanelCellsUnderAPressAndExposedCells)
{
    const struct {
        int last, y, cell;
    } presses[] = {
        {-1, 0, -1},     {-1, 500, -1},                   // empty list: nothing
        {2, 0, 0},       {2, 124, 0},      {2, 125, 1},   // cell borders
        {2, 3 * 125, 3}, {2, 10000, 3},                   // the empty slot after the list
        {199, 199 * 125 + 3, 199},                        // the 200th texture
        {199, 200 * 125 + 60, 200},  {199, 99999, 200},
    };
    for (const auto &p : presses) EXPECT_EQ(textureCellAt(p.y, p.last), p.cell) << p.last << " " << p.y;

    EXPECT_EQ(texturePanelHeight(-1), 125);
    EXPECT_EQ(texturePanelHeight(0), 250);
    EXPECT_EQ(texturePanelHeight(3), 625);
    const struct {
        int y, height, last;
        bool any;
        int first, lastCell;
    } exposes[] = {
        {0, 250, 5, true, 0, 2},  {124, 2, 5, true, 0, 1},  {130, 100, 5, true, 1, 1},
        {0, 2000, 5, true, 0, 5}, {750, 100, 5, false, 0, 0}, {0, 250, -1, false, 0, 0},
    };
    for (const auto &e : exposes) {
        int first = -1, lastCell = -1;
        EXPECT_EQ(texturePanelCells(e.y, e.height, e.last, &first, &lastCell), e.any) << e.y;
        if (e.any) {
            EXPECT_EQ(first, e.first) << e.y;
            EXPECT_EQ(lastCell, e.lastCell) << e.y;
        }
    }
    DrapeTexture t{};
    EXPECT_EQ(textureCellStyle(&t), kCellStylePlain);
    t.repeatX = 1, t.repeatY = 2;
    EXPECT_EQ(textureCellStyle(&t), kCellStyleRepeated);
    t.repeatX = 2, t.repeatY = 0;
    EXPECT_EQ(textureCellStyle(&t), kCellStyleRepeated);
}

TEST_F(Textures, PanelPressesPickAndSwap)
{
    clearTexturePick();
    texturePanelPress(1, 10);  // an empty list: nothing
    EXPECT_FALSE(texturePicked());
    EXPECT_EQ(getCurTexturePos(), 0);

    std::vector<DrapeTexture *> t = addTextures(3);
    texturePanelPress(1, 125 + 30);
    EXPECT_TRUE(texturePicked());
    EXPECT_EQ(getCurTexturePos(), 1);
    // The middle button swaps the current texture with the one pressed.
    texturePanelPress(2, 2 * 125 + 5);
    EXPECT_EQ(getTextures()[1], t[2]);
    EXPECT_EQ(getTextures()[2], t[1]);
    EXPECT_EQ(getCurTexturePos(), 1);
    // On the empty slot: nothing to swap with; button 1 makes it current.
    texturePanelPress(2, 3 * 125 + 5);
    EXPECT_EQ(getTextures()[1], t[2]);
    clearTexturePick();
    texturePanelPress(1, 9999);
    EXPECT_EQ(getCurTexturePos(), 3);
    EXPECT_TRUE(texturePicked());
    clearTexturePick();
}

TEST_F(Textures, SwappingExchangesAndRenumbers)
{
    std::vector<DrapeTexture *> t = addTextures(3);
    ASSERT_TRUE(swapTextures(0, 2));
    EXPECT_EQ(getTextures()[0], t[2]);
    EXPECT_EQ(getTextures()[2], t[0]);
    EXPECT_EQ(t[2]->position, 0);
    EXPECT_EQ(t[0]->position, 2);
    EXPECT_EQ(t[1]->position, 1);
    EXPECT_FALSE(swapTextures(1, 1));
    EXPECT_FALSE(swapTextures(1, 3));   // the empty slot
    EXPECT_FALSE(swapTextures(-1, 0));
    EXPECT_EQ(getTextures()[1], t[1]);
}

TEST_F(Textures, DeletingTurnsItsMapsIntoColourMapsAndClosesTheList)
{
    std::vector<DrapeTexture *> t = addTextures(3);
    int a = addRegion(), b = addRegion(), c = addRegion();
    useTexture(a, 0, t[1]);
    useTexture(b, 0, t[1]);
    useTexture(b, 5, t[1]);
    useTexture(c, 1, t[2]);
    map(c, 0).mode = kMapHole;  // a hole without a texture
    // Both rings hold the texture: an undo of region a, then its redo.
    takeSnapshot(a, kSnapRegion);
    takeSnapshot(b, kSnapRegion);
    ASSERT_TRUE(undoRegionEdit());
    ASSERT_EQ(redoDepth(), 1);

    // The empty slot after the list deletes nothing.
    setCurTexturePos(3);
    std::vector<int> rerender;
    EXPECT_FALSE(deleteCurrentTexture(&rerender));
    EXPECT_EQ(getLastTexturePos(), 2);
    EXPECT_EQ(map(c, 0).mode, kMapHole);
    EXPECT_EQ(map(a, 0).texture, t[1]);

    setCurTexturePos(1);
    ASSERT_TRUE(deleteCurrentTexture(&rerender));
    EXPECT_EQ(rerender, (std::vector<int>{a, b}));  // their current map changed
    for (auto [r, m] : {std::pair{a, 0}, {b, 0}, {b, 5}}) {
        EXPECT_EQ(map(r, m).mode, kMapColour) << r << " " << m;
        EXPECT_EQ(map(r, m).texture, nullptr) << r << " " << m;
    }
    EXPECT_EQ(map(c, 0).mode, kMapHole);
    EXPECT_EQ(map(c, 1).texture, t[2]);
    EXPECT_EQ(getLastTexturePos(), 1);
    EXPECT_EQ(getTextures()[0], t[0]);
    EXPECT_EQ(getTextures()[1], t[2]);
    EXPECT_EQ(t[2]->position, 1);
    // Its record, cleared, sits behind the list: no texture to the panel.
    ASSERT_EQ(getTextures()[2], t[1]);
    EXPECT_EQ(t[1]->position, 2);
    EXPECT_EQ(t[1]->width, 0);
    EXPECT_EQ(t[1]->pixels, nullptr);
    EXPECT_EQ(t[1]->icon.fileName, nullptr);
    EXPECT_FALSE(validTexturePosition(2));
    // Neither ring gives the texture back.
    ASSERT_TRUE(redoRegionEdit());
    EXPECT_EQ(map(b, 0).texture, nullptr);
    ASSERT_TRUE(undoRegionEdit());
    ASSERT_TRUE(undoRegionEdit());
    EXPECT_EQ(map(a, 0).texture, nullptr);
    EXPECT_EQ(map(b, 0).texture, nullptr);
    EXPECT_EQ(map(b, 5).texture, nullptr);

    // The last texture, current at the end of the list: the position stays
    // at the new empty slot.
    setCurTexturePos(1);
    ASSERT_TRUE(deleteCurrentTexture(nullptr));
    EXPECT_EQ(getLastTexturePos(), 0);
    EXPECT_EQ(getCurTexturePos(), 1);
    EXPECT_EQ(map(c, 1).mode, kMapColour);
    EXPECT_EQ(getTextures()[1], t[2]);
    EXPECT_EQ(getTextures()[2], t[1]);

    // A texture loaded into the slot of a cleared record takes its place:
    // the engine frees the record, no map takes the new texture.
    int loaded = loadSmallTexture();
    ASSERT_EQ(loaded, 0);
    EXPECT_EQ(getLastTexturePos(), 1);
    ASSERT_TRUE(validTexturePosition(1));
    EXPECT_EQ(getTextures()[1]->width, 2);
    EXPECT_STRNE(getTextures()[1]->icon.fileName, "");
    for (int r : {a, b, c})
        for (int m = 0; m < kMapsPerRegion; m++) EXPECT_EQ(map(r, m).texture, nullptr) << r << " " << m;
    EXPECT_FALSE(validTexturePosition(2));
}

// A texture file loaded over the texture at the current position: the
// maps that showed the old record show the new one, and so do the undo
// rings' copies once they are told, so that an undo, or a later delete
// that looks at their textures, never meets the freed record.
TEST_F(Textures, ATextureLoadedOverAnotherReplacesItInTheUndoRings)
{
    std::vector<DrapeTexture *> t = addTextures(2);
    int a = addRegion();
    useTexture(a, 0, t[0]);
    useTexture(a, 3, t[0]);
    takeSnapshot(a, kSnapRegion);
    map(a, 0).mode = kMapHole;  // the edit the snapshot was taken for
    setCurTexturePos(0);
    const void *old = t[0];
    int loaded = loadSmallTexture();
    ASSERT_EQ(loaded, 0);
    DrapeTexture *now = getTextures()[0];
    ASSERT_NE(static_cast<const void *>(now), old);
    EXPECT_EQ(now->width, 2);
    EXPECT_EQ(map(a, 3).texture, now);
    replaceSnapshotTexture(old, now);
    ASSERT_TRUE(undoRegionEdit());
    EXPECT_EQ(map(a, 0).mode, kMapTexture);
    EXPECT_EQ(map(a, 0).texture, now);
    EXPECT_EQ(map(a, 3).texture, now);
    // Deleting it reads the rings' textures: none is the freed one.
    setCurTexturePos(0);
    ASSERT_TRUE(deleteCurrentTexture(nullptr));
    ASSERT_TRUE(redoRegionEdit());
    EXPECT_EQ(map(a, 0).texture, nullptr);
    EXPECT_EQ(map(a, 3).texture, nullptr);
    EXPECT_EQ(getTextures()[0], t[1]);
}

// The mark's companion is named after the profile file of the printer
// chosen now: the queue's profile when its file is there, else "screen".
TEST(CalibrationMark, CompanionNamedAfterThePrintersProfile)
{
    char made[] = "/tmp/mantel_common_XXXXXX";
    ASSERT_NE(mkdtemp(made), nullptr);
    const std::string common = made, profile = common + "/profile/fine";
    ASSERT_EQ(mkdir((common + "/profile").c_str(), 0700), 0);
    const std::string keepCommon = drapeCommonFolder(), keepDefault = getFileTexturesDefault();
    const DrapeSettings keep = drapeSettings();
    setDrapeCommonFolder(common);
    setFileTexturesDefault("/d/textures/default.png");
    drapeSettings().printerName = "fine";
    drapeSettings().printerType = "JPEG";
    char ref[] = "00", name[] = "silk.png";
    DrapeTexture t{};
    t.relativeRef = ref;
    t.icon.fileName = name;
    EXPECT_EQ(textureCalibrationCompanionNow(&t), "/d/textures/.silk.png.screen");
    FILE *f = fopen(profile.c_str(), "w");
    ASSERT_NE(f, nullptr);
    fclose(f);
    EXPECT_EQ(textureCalibrationCompanionNow(&t), "/d/textures/.silk.png.fine");
    unlink(profile.c_str());
    rmdir((common + "/profile").c_str());
    rmdir(common.c_str());
    drapeSettings() = keep;
    setDrapeCommonFolder(keepCommon);
    setFileTexturesDefault(keepDefault.c_str());
}

TEST(CalibrationMark, CompanionNameForEachLevelCount)
{
    const std::string folder = "/home/anna/designs/textures";
    const std::string profile = "/usr/share/velmor/profiles/inkjet-fine-720.icc";
    const struct {
        const char *ref, *want;
    } cases[] = {
        {"00", "/home/anna/designs/.silk.png.inkjet-fine-720.icc"},
        {"00/textures/silk", "/home/anna/designs/textures/silk/.silk.png.inkjet-fine-720.icc"},
        {"01/old", "/home/anna/old/.silk.png.inkjet-fine-720.icc"},
        {"02", "/home/.silk.png.inkjet-fine-720.icc"},
        {"", ""},
        {"7", ""},
    };
    for (const auto &c : cases)
        EXPECT_EQ(textureCalibrationCompanion(c.ref, "silk.png", folder, profile), c.want) << c.ref;
    EXPECT_EQ(textureCalibrationCompanion("00", "silk.png", folder, "screen"), "/home/anna/designs/.silk.png.screen");
    EXPECT_EQ(textureCalibrationCompanion("00", nullptr, folder, profile), "");
}

// ---- the shade curve ----

TEST(ShadeCurve, AHandleIsGrabbedBelowASquaredDistanceOf17)
{
    // Handle 1 at (60, 80): screen (30, 87); handle 2 at (200, 220): (100, 17).
    const int32_t curve[8] = {0, 80, 60, 80, 200, 220, 255, 220};
    const struct {
        int x, y, handle;
    } cases[] = {
        {30, 87, 1},  {34, 88, -1},  // 4 right, 1 below: 17
        {33, 89, 1},                 // 3 right, 2 below: 13
        {34, 87, 1},                 // exactly 4 right: 16
        {26, 87, 1},  {30, 91, 1},  {30, 92, -1},
        {100, 17, 2}, {104, 18, -1}, {97, 15, 2}, {60, 60, -1},
    };
    for (const auto &c : cases) EXPECT_EQ(curveHandleAt(curve, c.x, c.y), c.handle) << c.x << "," << c.y;
    // Handles on top of each other: handle 1 first.
    const int32_t same[8] = {0, 100, 100, 100, 101, 101, 255, 101};
    EXPECT_EQ(curveHandleAt(same, 50, 77), 1);
}

// Handles on the edge of the curve's range are drawn whole inside the
// editor, and a press on the square as drawn takes them.
TEST(ShadeCurve, HandlesAtTheCornersAreDrawnInsideAndTaken)
{
    // Handle 1 at (0, 0): screen (0, 127); handle 2 at (255, 255): (127, 0).
    const int32_t curve[8] = {0, 0, 0, 0, 255, 255, 255, 255};
    const struct {
        int x, y, handle;
    } cases[] = {
        {4, 123, 1}, {3, 124, 1}, {6, 121, 1}, {0, 127, 1},  // on the square drawn at 0..8 x 119..127
        {123, 4, 2}, {124, 3, 2}, {121, 6, 2}, {127, 0, 2},  // on the square drawn at 119..127 x 0..8
        {10, 117, -1}, {117, 10, -1}, {64, 64, -1},
    };
    for (const auto &c : cases) EXPECT_EQ(curveHandleAt(curve, c.x, c.y), c.handle) << c.x << "," << c.y;
    const int half = kCurveHandleSize / 2;
    for (int screen : {0, 3, 4, 60, 123, 124, 127}) {
        int corner = curveHandleDrawn(screen) - half;
        EXPECT_GE(corner, 0) << screen;
        EXPECT_LE(corner + kCurveHandleSize, kCurveAreaSize) << screen;
    }
    EXPECT_EQ(curveHandleDrawn(60), 60);
}

TEST(ShadeCurve, DragRulesKeepTheHandlesInOrder)
{
    const int32_t start[8] = {0, 80, 60, 80, 200, 220, 255, 220};
    const struct {
        int handle;
        double px, py;
        bool moved;
        int32_t want[8];
    } cases[] = {
        // Handle 1 to x = 100, y = 50: point 0 follows to height 50.
        {1, 50, 102.5, true, {0, 50, 100, 50, 200, 220, 255, 220}},
        // Right of handle 2, or above it: stays.
        {1, 110, 102.5, false, {0, 80, 60, 80, 200, 220, 255, 220}},
        {1, 50, 10, false, {0, 80, 60, 80, 200, 220, 255, 220}},
        // Handle 2 up and right: point 3 follows.
        {2, 115, 7.5, true, {0, 80, 60, 80, 230, 240, 255, 240}},
        // Left of handle 1 or below it: stays.
        {2, 20, 7.5, false, {0, 80, 60, 80, 200, 220, 255, 220}},
        {2, 115, 100, false, {0, 80, 60, 80, 200, 220, 255, 220}},
        // Outside 0..255: ignored.
        {1, -0.5, 102.5, false, {0, 80, 60, 80, 200, 220, 255, 220}},
        {2, 128, 7.5, false, {0, 80, 60, 80, 200, 220, 255, 220}},
        {1, 20, 128, false, {0, 80, 60, 80, 200, 220, 255, 220}},
        // Nothing grabbed.
        {-1, 50, 102.5, false, {0, 80, 60, 80, 200, 220, 255, 220}},
    };
    for (const auto &c : cases) {
        int32_t curve[8];
        std::memcpy(curve, start, sizeof curve);
        EXPECT_EQ(dragCurveHandle(curve, c.handle, c.px, c.py), c.moved) << c.handle << " " << c.px << "," << c.py;
        for (int i = 0; i < 8; i++) EXPECT_EQ(curve[i], c.want[i]) << c.handle << " " << c.px << " [" << i << "]";
    }
}

TEST(ShadeCurve, ScreenGeometryOfSegmentsAndHandles)
{
    const int32_t curve[8] = {0, 81, 61, 81, 201, 221, 255, 221};
    int s[3][4];
    curveSegments(curve, s);
    const int want[3][4] = {{0, 87, 30, 87}, {30, 87, 100, 17}, {100, 17, 127, 17}};
    for (int i = 0; i < 3; i++)
        for (int k = 0; k < 4; k++) EXPECT_EQ(s[i][k], want[i][k]) << i << " " << k;
    // Squares of 9 x 9 centred on the handles.
    EXPECT_EQ(curveHandleCorner(61), 26);
    EXPECT_EQ(curveHandleCorner(255 - 81), 83);
    EXPECT_EQ(curveHandleCorner(201), 96);
    EXPECT_EQ(curveHandleCorner(255 - 221), 13);
}

// ---- display colours ----

TEST(DisplayColours, TextColourFollowsTheLuminance)
{
    const struct {
        int r, g, b, luminance;
        bool white;
    } cases[] = {
        {129, 129, 129, 128, true},  {130, 130, 130, 129, false}, {0, 0, 0, 0, true},
        {255, 255, 255, 254, false}, {255, 0, 0, 76, true},        {0, 255, 0, 127, true},
        {0, 255, 40, 135, false},    {0, 0, 255, 51, true},        {222, 111, 33, 128, true},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(colourLuminance(c.r, c.g, c.b), c.luminance) << c.r << " " << c.g << " " << c.b;
        EXPECT_EQ(whiteTextOn(c.r, c.g, c.b), c.white) << c.r << " " << c.g << " " << c.b;
    }
    EXPECT_EQ(colourLuminance(600, 600, 600), 255);  // limited
    EXPECT_EQ(colourLuminance(-50, 0, 0), 0);
}

TEST(DisplayColours, EveryNumberReachesItsColour)
{
    libInitColors();
    int custom[3] = {1, 2, 3};
    const struct {
        int n;
        int *colour;
        int followUp;
    } cases[] = {
        {1, getRegionCol(), 0},        {2, getRegionCol(), 1},          {3, getGridCol(), 0},
        {4, getGridCol(), 1},          {5, getHVectorCol(), 0},         {6, getHVectorCol(), 1},
        {7, getVVectorCol(), 0},       {8, getVVectorCol(), 1},         {9, getSelectedCol(), 0},
        {10, getSelectedCol(), 1},     {11, custom, 0},                 {12, custom, 2},
        {13, getTransparentBackgroundCol(), 0}, {14, getTransparentBackgroundCol(), 3},
        {15, getLabelTextCol(), 0},    {16, getLabelTextCol(), 1},      {17, getLabelBackgroundCol(), 0},
        {18, getLabelBackgroundCol(), 1}, {0, nullptr, 0},              {19, nullptr, 0},
        {20, nullptr, 0},              {-2, nullptr, 0},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(displayColourOf(c.n, custom), c.colour) << c.n;
        EXPECT_EQ(displayColourFollowUp(c.n), c.followUp) << c.n;
    }
    // The defaults the buttons start with.
    EXPECT_EQ(getRegionCol()[0] * 65536 + getRegionCol()[1] * 256 + getRegionCol()[2], 0xFF0000);
    EXPECT_EQ(getTransparentBackgroundCol()[0] * 65536 + getTransparentBackgroundCol()[1] * 256 +
                  getTransparentBackgroundCol()[2],
              0xDE6F21);
}

}  // namespace
