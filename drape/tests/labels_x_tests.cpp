// Labels drawn with real fonts (Xft on the fixture's server) and burnt into
// the drape: the size rule, two lines, exact colours, and the drape given
// back when a label moves or empties or the regions under it are drawn anew.
#include <gtest/gtest.h>

#include "qtest.h"
#include "qxvfb.h"

#include "drape/labels.h"
#include "drape/labels_x.h"
#include "drape/mantel.h"
#include "drape_engine/drape_files.h"
#include "drape_engine/drape_labels.h"
#include "drape_engine/drape_render.h"
#include "drape_engine/drape_view.h"
#include "drape_engine/qdrape.h"

#include <X11/Xlib.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

namespace {

// The model and the image shown are 240 x 120 with 3 bytes a pixel, so a copy is 86400 bytes; the
// region test's x of 120 is half this width.
constexpr int kW = 240, kH = 120;

// A copy, not the pointer: the shown image is redrawn in place, and a test compares the state
// before with the state after.
std::vector<unsigned char> show()
{
    const unsigned char *s = getShowImageData();
    return std::vector<unsigned char>(s, s + kW * kH * 3);
}

// Sets every label at once. Texts missing from the list become empty and go in as nullptr, so
// nothing stays from an earlier call and setLabels({}) clears them all.
void setLabels(std::vector<std::string> texts)
{
    texts.resize(kLabelCount);
    for (int i = 0; i < kLabelCount; i++) setLabelString(i, texts[i].empty() ? nullptr : texts[i].c_str());
}

// Labels, colours and the loaded model are global to the program and outlive a test, so SetUp puts
// them all back and then keeps the picture without labels to compare with.
class Labels : public testing::Test {
protected:
    static void SetUpTestSuite()
    {
        // XOpenDisplay(nullptr) takes its server from DISPLAY, so the fixture's display has to be
        // chosen first.
        ASSERT_TRUE(qtest::useFixtureDisplay());
        drapeDisplay.display = XOpenDisplay(nullptr);
        ASSERT_TRUE(drapeDisplay.display);
        adlibInitLoader();
        libInitColors();
        texturesInitNoGUI();
        initRegionDataNoGUI();
    }
    void SetUp() override
    {
        // A model of distinct channels everywhere.
        std::string ppm = "P6\n" + std::to_string(kW) + " " + std::to_string(kH) + "\n255\n";
        // Red is x (0 to 239) and green 2y + 1 (odd, 1 to 239), so no two pixels of the model are
        // alike and none is pure black or white. A box given back one pixel off would show.
        for (int y = 0; y < kH; y++)
            for (int x = 0; x < kW; x++) ppm += {char(x), char(2 * y + 1), char((x * 7 + y * 3) % 256)};
        std::string path = dir.file("model.ppm");
        ASSERT_TRUE(qtest::writeFile(path, ppm));
        ASSERT_EQ(doLoad(path.c_str(), kLoadModel), 0);
        // Takes off what the previous test left. The result is not checked, since it depends on
        // whether there was a label to remove.
        setLabels({});
        drawLabels();
        setLabelFontHei(40);
        for (int i = 0; i < kLabelCount; i++) setLabelPos(i, 0, 0);
        int white[3] = {255, 255, 255}, black[3] = {0, 0, 0};
        std::copy(white, white + 3, getLabelTextCol());
        std::copy(black, black + 3, getLabelBackgroundCol());
        drape = show();
    }
    qtest::TempDir dir;
    std::vector<unsigned char> drape;  // without labels
};

TEST_F(Labels, NoTextWritesNothing)
{
    setLabels({"", "", "", "", "", ""});
    EXPECT_FALSE(drawLabels());
    EXPECT_TRUE(getLabelBlends().empty());
    EXPECT_EQ(show(), drape);
}

TEST_F(Labels, BoxHoldsOnlyTheTwoColoursAndTheDrapeElsewhere)
{
    // The two colours differ in every channel, so swapped colours or a smoothed edge between them
    // count as "other" below.
    int text[3] = {200, 30, 90}, back[3] = {10, 250, 40};
    std::copy(text, text + 3, getLabelTextCol());
    std::copy(back, back + 3, getLabelBackgroundCol());
    setLabelPos(0, 13, 21);
    setLabels({"Hg 12"});
    ASSERT_TRUE(drawLabels());
    ASSERT_EQ(getLabelBlends().size(), 1u);
    const LabelBlend &b = getLabelBlends()[0];
    EXPECT_EQ(b.x, 13);
    EXPECT_EQ(b.y, 21);
    // The width at the full 40 pixels: this holds only while the text fits the 227 pixels right of
    // x = 13.
    EXPECT_EQ(b.width, labelTextWidth("Hg 12", 40));
    std::vector<unsigned char> s = show();
    int texts = 0, backs = 0, other = 0, outside = 0;
    for (int y = 0; y < kH; y++)
        for (int x = 0; x < kW; x++) {
            const unsigned char *p = &s[(y * kW + x) * 3];
            bool in = x >= b.x && x < b.x + b.width && y >= b.y && y < b.y + b.height;
            if (!in) outside += std::memcmp(p, &drape[(y * kW + x) * 3], 3) != 0;
            else if (p[0] == 200 && p[1] == 30 && p[2] == 90) texts++;
            else if (p[0] == 10 && p[1] == 250 && p[2] == 40) backs++;
            else other++;
        }
    EXPECT_EQ(outside, 0);
    EXPECT_EQ(other, 0);
    EXPECT_GT(texts, 40);
    EXPECT_GT(backs, texts);
}

TEST_F(Labels, TooLongIsDrawnSmallerButNeverBelowAFifthAndCutAtTheBorder)
{
    LabelLine full;
    ASSERT_TRUE(renderLabelLine("Wide", 40, kW, &full));
    std::free(full.bits);
    // "WWW...": a little too wide at 40 pixels; far too wide at any size.
    std::string some(std::max(1, kW / std::max(1, labelTextWidth("W", 40))) + 1, 'W');
    // Even at one pixel a letter, 400 of them pass the 240 of the image, so this label must end at
    // the smallest size.
    std::string many(400, 'W');
    setLabels({some, many});
    setLabelPos(1, 0, 60);
    ASSERT_TRUE(drawLabels());
    ASSERT_EQ(getLabelBlends().size(), 2u);
    const LabelBlend &a = getLabelBlends()[0], &b = getLabelBlends()[1];
    // If a W were 30 wide at 40, there would be 240 / 30 + 1 = 9 of them, 270 in all; 17
    // twentieths (size 34, about 230) would be the first to fit.
    int steps = labelScaleSteps(40, 0, kW, [&](int px) { return labelTextWidth(some.c_str(), px); });
    EXPECT_LT(steps, 20);
    EXPECT_GT(steps, 4);
    EXPECT_LE(a.width, kW);
    EXPECT_LT(a.height, full.height);
    // The long one at a fifth (8 pixels), cut at the image's border.
    LabelLine fifth;
    // 40 * 4 / 20 = 8. One letter is enough, as only the height is compared.
    ASSERT_TRUE(renderLabelLine("W", 8, kW, &fifth));
    std::free(fifth.bits);
    EXPECT_EQ(b.height, fifth.height);
    EXPECT_EQ(b.width, kW);
}

TEST_F(Labels, LineEndGivesTwoLinesAtOneSize)
{
    setLabelPos(2, 5, 7);
    setLabels({"", "", "one$Ntwo"});
    ASSERT_TRUE(drawLabels());
    // One blend for each line drawn, not for each label: label 2 fills entries 0 and 1.
    ASSERT_EQ(getLabelBlends().size(), 2u);
    const LabelBlend &a = getLabelBlends()[0], &b = getLabelBlends()[1];
    EXPECT_EQ(a.height, b.height);
    EXPECT_EQ(b.x, 5);
    EXPECT_EQ(b.y, 7 + a.height);
    EXPECT_EQ(a.width, labelTextWidth("one", 40));
    EXPECT_EQ(b.width, labelTextWidth("two", 40));
}

TEST_F(Labels, MovingAndEmptyingGiveTheDrapeBack)
{
    setLabels({"Label $X"});
    setLabelPos(0, 10, 10);
    ASSERT_TRUE(drawLabels());
    std::vector<unsigned char> at10 = show();
    EXPECT_NE(at10, drape);
    // Text, place, size and colours are as at the last call, so the second call reports no
    // drawing.
    EXPECT_FALSE(drawLabels()) << "nothing changed: nothing drawn";
    setLabelPos(0, 100, 50);
    ASSERT_TRUE(drawLabels());
    const LabelBlend b = getLabelBlends()[0];
    std::vector<unsigned char> s = show();
    int bad = 0;
    for (int y = 0; y < kH; y++)
        for (int x = 0; x < kW; x++)
            if (!(x >= b.x && x < b.x + b.width && y >= b.y && y < b.y + b.height))
                bad += std::memcmp(&s[(y * kW + x) * 3], &drape[(y * kW + x) * 3], 3) != 0;
    EXPECT_EQ(bad, 0) << "the old box holds the drape again";
    setLabels({});
    // True although no text is left: taking the old box off changes the image too.
    ASSERT_TRUE(drawLabels());
    EXPECT_EQ(show(), drape);
    EXPECT_TRUE(getLabelBlends().empty());
}

TEST_F(Labels, RegionsDrawnAnewUnderALabelKeepIt)
{
    // A colour region over the left half.
    DrapeRegion *g = newDrapeRegion();
    // A rectangle from x = 0 to 120 over the full height. The label starts at x = 100, so a box
    // wider than 20 pixels lies partly on the region and partly on the bare drape.
    const int pts[] = {0, 0, 120, 0, 120, kH, 0, kH};
    g->pointCount = 4;
    std::copy(pts, pts + 8, g->points);
    // The fifth point repeats the first and closes the outline; pointCount stays 4.
    g->points[8] = 0, g->points[9] = 0;
    g->rendered = 1;
    g->maps[0].colour.screenR = 9, g->maps[0].colour.screenG = 99, g->maps[0].colour.screenB = 199;
    ASSERT_TRUE(makeVectorBitmap(g, 1.0, nullptr));
    getRegionPointer()[0] = g;
    setPLastRegion(1);
    setCurMap(0);
    renderRegions(0, 1);
    // The baseline here is the drape with the region coloured, as the fixture's own copy has no
    // region.
    std::vector<unsigned char> regionDrape = show();
    setLabels({"Over"});
    setLabelPos(0, 100, 30);
    ASSERT_TRUE(drawLabels());
    std::vector<unsigned char> labelled = show();
    // Three ways of drawing the region again, by range, by rectangle and as a whole; after each
    // the label must still be on top, without a call to drawLabels.
    renderRegions(0, 1);
    EXPECT_EQ(show(), labelled);
    renderColorRegion(0, 0, 120, 0, kH);
    EXPECT_EQ(show(), labelled);
    renderDrape();
    EXPECT_EQ(show(), labelled);
    setLabels({});
    drawLabels();
    // Had a redraw taken the label's pixels for drape, they would remain here once the label is
    // gone.
    EXPECT_EQ(show(), regionDrape);
    // Regions are global as well; without this the next test would start with this one still set.
    initAgainRegionDataNoGUI();
}

}  // namespace
