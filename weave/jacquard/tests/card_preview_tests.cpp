// The card preview: zoom steps, band rendering at three depths, grid, grey
// levels, rulers, the Verdol holes and the pointer readouts.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "card_fixture.h"
#include "jacquard/card_preview.h"

using namespace cardtest;

TEST(CardPreviewZoom, StepsAndLimits) {
    struct Case {
        int from, in, out;
    };
    const Case cases[] = {{-2, 1, -3}, {1, 2, -2}, {30, 30, 29}, {-30, -29, -30}, {4, 5, 3}};
    for (const Case &c : cases) {
        EXPECT_EQ(cardZoomIn(c.from), c.in) << c.from;
        EXPECT_EQ(cardZoomOut(c.from), c.out) << c.from;
    }
    cardPreview = CardPreviewState();
    EXPECT_TRUE(changeCardZoom(0, 40));
    EXPECT_EQ(cardPreview.zoom, 16);
    EXPECT_EQ(cardPreview.previousZoom, 4);
    EXPECT_FALSE(changeCardZoom(0, 16));
    EXPECT_FLOAT_EQ(previewScale(-4), 0.25f);
    EXPECT_FLOAT_EQ(previewScale(0), 1.0f);
    EXPECT_FLOAT_EQ(previewScale(7), 7.0f);
    EXPECT_FLOAT_EQ(previewScale(100), 16.0f);
}

namespace {
// A 4-hook card of 3 rows with one weft byte: row r lifts hook r; weft bit 1 lifted on row 0.
void smallCard(int weftBytes) {
    resetCardState();
    loomLayout.hooks = 4;
    loomLayout.weftBytes = weftBytes;
    setWeave({"1000", "0100", "0010"});
    setLayout(loomLayout.hookLayout, "4B");
    setLayout(loomLayout.weftLayout, "8Y");
    ASSERT_EQ(buildLoomCard(), 1);
}

uint32_t pixelAt(const std::vector<uint8_t> &buf, int stride, int bpp, int x, int y) {
    const uint8_t *p = buf.data() + size_t(y) * size_t(stride) + size_t(x) * size_t(bpp);
    if (bpp == 2) {
        const unsigned v = unsigned(p[0]) | unsigned(p[1]) << 8;
        return ((v >> 11) & 31) << 19 | ((v >> 5) & 63) << 10 | (v & 31) << 3;
    }
    return uint32_t(p[2]) << 16 | uint32_t(p[1]) << 8 | p[0];
}
}  // namespace

TEST(CardPreviewRender, BitsAtEveryDepth) {
    for (int bpp : {2, 3, 4}) {
        smallCard(0);
        cardPreview = CardPreviewState();
        cardPreview.zoom = 3;  // no grid
        const int w = cardExtentWidth(), h = cardExtentHeight();
        ASSERT_EQ(w, 12);
        ASSERT_EQ(h, 9);
        std::vector<uint8_t> buf(size_t(w * h * bpp), 0x55);
        renderCardBand(buf.data(), w * bpp, bpp, 0, 0, w, h);
        // Card row 0 is at the bottom: its lifted hook 0 is black there.
        for (int r = 0; r < 3; ++r)
            for (int b = 0; b < 4; ++b) {
                const uint32_t want = r == b ? 0x000000 : 0xffffff;
                const uint32_t got = pixelAt(buf, w * bpp, bpp, b * 3 + 1, h - 1 - r * 3 - 1);
                EXPECT_EQ(got & 0xf8f8f8, want & 0xf8f8f8) << bpp << " row " << r << " bit " << b;
            }
    }
}

TEST(CardPreviewRender, WeftControlBitsAndColours) {
    smallCard(1);
    cardPreview = CardPreviewState();
    cardPreview.zoom = 1;
    const int w = cardExtentWidth(), h = cardExtentHeight();
    ASSERT_EQ(w, 16);
    std::vector<uint8_t> buf(size_t(w * h * 4), 0);
    renderCardBand(buf.data(), w * 4, 4, 0, 0, w, h);
    EXPECT_EQ(pixelAt(buf, w * 4, 4, 8, h - 1), 0x0000ffu);   // lifted weft bit (Y): blue
    EXPECT_EQ(pixelAt(buf, w * 4, 4, 5, h - 1), 0xffff00u);   // unused byte bits 4..7 of the hooks: yellow
    EXPECT_EQ(pixelAt(buf, w * 4, 4, 1, h - 1), 0xffffffu);   // unlifted hook: white
    // Weft colours replace the unlifted colours.
    cardPreview.weftColours = 1;
    cardRowWeftColour = [](int row) { return row == 0 ? 0x123456u : 0x654321u; };
    renderCardBand(buf.data(), w * 4, 4, 0, 0, w, h);
    EXPECT_EQ(pixelAt(buf, w * 4, 4, 1, h - 1), 0x123456u);
    EXPECT_EQ(pixelAt(buf, w * 4, 4, 0, h - 1), 0x000000u);
    cardRowWeftColour = nullptr;
}

TEST(CardPreviewRender, GridAtZoomFourAndGreyWhenZoomedOut) {
    resetCardState();
    loomLayout.hooks = 16;
    std::vector<std::string> weave(16, std::string(16, '0'));
    setWeave(weave);
    setLayout(loomLayout.hookLayout, "16B");
    ASSERT_EQ(buildLoomCard(), 1);
    cardPreview = CardPreviewState();
    cardPreview.zoom = 4;
    cardPreview.rowGrid = 1;
    const int w = cardExtentWidth(), h = cardExtentHeight();
    std::vector<uint8_t> buf(size_t(w * h * 3), 0);
    renderCardBand(buf.data(), w * 3, 3, 0, 0, w, h);
    const int stride = w * 3;
    // The last pixel column of each bit is grey, and after bit 8 the first of bit 9 too.
    EXPECT_EQ(pixelAt(buf, stride, 3, 3, 1), 0x808080u);
    EXPECT_EQ(pixelAt(buf, stride, 3, 1, 1), 0xffffffu);
    EXPECT_EQ(pixelAt(buf, stride, 3, 32, 1), 0x808080u);
    EXPECT_EQ(pixelAt(buf, stride, 3, 4, 1), 0xffffffu);
    // Rows alike with the row grid on.
    EXPECT_EQ(pixelAt(buf, stride, 3, 1, h - 5), 0x808080u);
    // Zoom 3: no grid.
    cardPreview.zoom = 3;
    std::vector<uint8_t> small(size_t(48 * 48 * 3), 0);
    renderCardBand(small.data(), 48 * 3, 3, 0, 0, 48, 48);
    for (int x = 0; x < 48; ++x) EXPECT_EQ(pixelAt(small, 48 * 3, 3, x, 1), 0xffffffu) << x;
    EXPECT_TRUE(hookRulerMarks().empty());
    // Zoom -4: each pixel is the grey of 16 bits; lift a quarter of one square.
    cardPreview.zoom = 4;
    cardPreview.zoom = -4;
    setWeave({"1100000000000000", "1100000000000000", "0000000000000000", "0000000000000000"});
    ASSERT_EQ(buildLoomCard(), 1);
    ASSERT_EQ(cardExtentWidth(), 4);
    std::vector<uint8_t> grey(size_t(4 * 1 * 4), 0);
    renderCardBand(grey.data(), 16, 4, 0, 0, 4, 1);
    EXPECT_EQ(pixelAt(grey, 16, 4, 0, 0), 0xbfbfbfu);  // 255 x 12 / 16
    EXPECT_EQ(pixelAt(grey, 16, 4, 1, 0), 0xffffffu);
}

TEST(CardPreviewRender, RulerNumbers) {
    smallCard(1);
    cardPreview = CardPreviewState();
    cardPreview.hookGridStep = 4;
    cardPreview.rowGridStep = 1;
    const auto hooks = hookRulerMarks();
    ASSERT_EQ(hooks.size(), 4u);
    EXPECT_EQ(hooks[0].text, " 4 ");
    EXPECT_EQ(hooks[0].position, 16);
    EXPECT_EQ(hooks[1].text, " 4 ");  // weft bits numbered again from 1 after the hooks
    EXPECT_EQ(hooks[2].text, " 8 ");
    const auto rows = rowRulerMarks();
    ASSERT_EQ(rows.size(), 3u);
    EXPECT_EQ(rows[0].text, " 1 ");
    EXPECT_EQ(rows[0].position, cardExtentHeight() - 4);
}

TEST(Verdol, HolePositionsAndReadout) {
    struct Case {
        int k, x, y;
    };
    // Window height 200, no offset.
    const Case cases[] = {{0, 43, 143}, {7, 43, 178}, {8, 48, 146}, {448, 43 + 56 * 5 + 10, 143}, {449, 333, 148}};
    for (const Case &c : cases) {
        int x = 0, y = 0;
        verdolHolePosition(c.k, 200, 0, &x, &y);
        EXPECT_EQ(x, c.x) << c.k;
        EXPECT_EQ(y, c.y) << c.k;
    }
    resetCardState();
    loomLayout.hooks = 100;
    setLayout(loomLayout.hookLayout, "100B");
    displayPunchInfo();
    EXPECT_EQ(verdolHoleCount, 448);
    EXPECT_EQ(verdolRange(448), (56 + 2) * 5 + 30);
    // The hole numbers under the pointer: the first hole of each block of 448.
    const struct {
        int px, n;
    } holes[] = {{43, 1}, {43 + 56 * 5 + 10, 449}, {43 + 112 * 5 + 20, 897}};
    for (const auto &h : holes) EXPECT_EQ(verdolHoleAt(h.px, 200 - 18 - 35 - 1, 200, 0), h.n) << h.px;
}

// The readout's hook types follow the hook count: fewer hooks, a smaller
// map without the types of the hooks that are gone.
TEST(CardReadout, PunchInfoRemakesTheTypeMapForAnotherHookCount) {
    resetCardState();
    loomLayout.hooks = 1344;
    setLayout(loomLayout.hookLayout, "1344B");
    displayPunchInfo();
    ASSERT_EQ(loomCard.hookTypes.size(), 1354u);
    EXPECT_EQ(loomCard.hookTypes[1343], 1);
    loomLayout.hooks = 40;
    setLayout(loomLayout.hookLayout, "40Y");
    displayPunchInfo();
    EXPECT_EQ(loomCard.hookTypes.size(), 110u);
    EXPECT_EQ(loomCard.hookTypes[0], 24);
    EXPECT_EQ(loomCard.hookTypes[40], 0);
    EXPECT_EQ(punchInfoHooks, 40);
}

TEST(CardReadout, TitleTexts) {
    smallCard(1);
    cardPreview = CardPreviewState();
    cardPreview.zoom = 4;
    buildHookTypeMap(1);
    buildHookTypeMap(0);
    const int h = cardExtentHeight();
    EXPECT_EQ(cardPointerText(1, h - 1), "Weft (16x3): Row     1,     1 Jacquard weave");
    EXPECT_EQ(cardPointerText(2, h - 2), "");  // same cell: no rewrite
    EXPECT_EQ(cardPointerText(4 * 9, h - 1), "Weft (16x3): Row     1,     6 Always lifted");
    EXPECT_EQ(cardPointerText(4 * 9, -50), "Weft (16x3)");
    loomLayout.weftBytesFirst = 1;
    cardPreview.lastCellColumn = -2;
    EXPECT_EQ(cardPointerText(1, h - 1), "Weft (16x3): Row     1,     1 Always lifted");
}

TEST(CardPreviewRender, GreyLevelsMatchTheBitsAtOddSquares) {
    // A narrow card (every pixel near the row's end) and a wide one, drawn
    // whole and from a scrolled-in pixel column.
    struct Case {
        int hooks, picks, offsetX, x;
        std::vector<int> zooms;
    };
    const Case cases[] = {{37, 23, 0, 0, {-3, -5, -7}},
                          {301, 67, 0, 0, {-2, -3, -7, -8, -16, -30}},
                          {301, 67, 3, 2, {-2, -5, -8, -9}}};
    for (const Case &c : cases) {
        resetCardState();
        loomLayout.hooks = c.hooks;
        std::vector<std::string> rows;
        uint32_t x = 7;
        for (int r = 0; r < c.picks; ++r) {
            std::string row;
            for (int k = 0; k < c.hooks; ++k) row += char('0' + ((x = x * 1103515245u + 12345u) >> 16 & 1));
            rows.push_back(row);
        }
        setWeave(rows);
        setLayout(loomLayout.hookLayout, std::to_string(c.hooks) + "B");
        ASSERT_EQ(buildLoomCard(), 1);
        for (int zoom : c.zooms) {
            cardPreview = CardPreviewState();
            cardPreview.zoom = zoom;
            cardPreview.offsetX = c.offsetX;
            const int s = -zoom, w = cardExtentWidth() - c.offsetX - c.x, h = cardExtentHeight();
            std::vector<uint8_t> buf(size_t(w * h * 4), 0);
            renderCardBand(buf.data(), w * 4, 4, c.x, 0, w, h);
            for (int py = 0; py < h; ++py)
                for (int px = 0; px < w; ++px) {
                    const int col = c.offsetX + c.x + px;
                    int lifted = 0;
                    for (int a = 0; a < s; ++a)
                        for (int b = 0; b < s; ++b)
                            lifted += loomCard.bit(std::min((h - 1 - py) * s + a, loomCard.rows - 1),
                                                   std::min(col * s + b, loomCard.rowBits - 1));
                    const uint32_t g = uint32_t(255 * (s * s - lifted) / (s * s));
                    ASSERT_EQ(pixelAt(buf, w * 4, 4, px, py), (g << 16) | (g << 8) | g)
                        << c.hooks << " hooks, zoom " << zoom << ", pixel " << px << " " << py;
                }
        }
    }
}
