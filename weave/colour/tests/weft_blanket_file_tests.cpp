// A fabric that is a weft blanket, written and read back: the entries with
// their versions, maps, flags and texts and the blanket's settings come back,
// and the fabric read is still the blanket.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "colour/colour_tables.h"
#include "colour/patterns.h"
#include "colour/weft_blanket_build.h"
#include "fabric/current_file.h"
#include "fabric/fabric_file.h"
#include "fabric/fabric_writer.h"
#include "fabric/weft_blanket.h"
#include "shell/module_calls.h"
#include "weave_editor/weave_change.h"
#include "weave_editor/weave_state.h"

TEST(WeftBlanketFile, SavedAndReadBackStaysTheBlanket) {
    initTextTagLengths();
    static ColorEntry table[kThreadColorSlots] = {};
    ThreadColorTable = table;
    for (int i = 0; i < kBlanketFabrics; ++i) freeFabricSnapshot(&blanketEntry(i), 1);
    initWeftBlanket();
    weftBlanket.fabrics = 2;
    weftBlanket.yarns = 5;
    weftBlanket.separation = "3b";
    weftBlanket.titles = 1;
    weftBlanket.titlePosition = 1;
    weftBlanket.doubleWeftColours = 1, weftBlanket.quarterTurn = 0;
    for (int i = 0; i < 2; ++i) {
        FabricSnapshot &e = blanketEntry(i);
        allocMatrix(&e.weave.matrix, 4 + 2 * i, 4);
        for (int y = 0; y < 4; ++y) setMatrixBit(&e.weave.matrix, y, y, 1);
        e.patterns[0].text = "2A 2B";
        e.patterns[0].sequence = {0, 0, 1, 1};
        e.patterns[1].text = "1a 1b";
        e.patterns[1].sequence = {0, 1};
        e.path = "/designs/entry" + std::to_string(i) + ".fab";
        e.fileName = "entry" + std::to_string(i) + ".fab";
        e.warpDensity = 300, e.weftDensity = 250;
        e.warpColourCount = 2, e.weftColourCount = 2;
        e.wefts = 20 + i;
        e.versions = 2 + i;
        e.mirrorX = i;
        e.invert = 1 - i;
        e.continueFlag = 1;
        e.customText = "T $N1";
        e.customTextFlag = 1;
        e.weftLayout[1][0] = uint8_t(3 + i);
        e.weftLayout[1][1] = 4;
    }
    BlanketProduct p;
    ASSERT_TRUE(assembleWeftBlanket(&p));
    weaveState.ends = p.ends;
    weaveState.picks = p.picks;
    weaveState.weave = std::move(p.weave);
    ASSERT_EQ(isBlanketCurrent(), 1);
    const int ends = p.ends, picks = p.picks;

    char *text = nullptr;
    size_t size = 0;
    FILE *out = open_memstream(&text, &size);
    ASSERT_TRUE(writeFabricFile(out));
    std::fclose(out);
    const std::string written(text, size);
    std::free(text);

    // Forget the blanket and the weave, then read the file.
    for (int i = 0; i < kBlanketFabrics; ++i) freeFabricSnapshot(&blanketEntry(i), 1);
    resetWeftBlanket();
    weftBlanket.doubleWeftColours = 0, weftBlanket.quarterTurn = 1;  // each read back, not kept
    weaveState.ends = weaveState.picks = 2;
    currentFile.stream = fmemopen(const_cast<char *>(written.data()), written.size(), "rb");
    currentFile.fileName = "/d/blanket.fab";
    EXPECT_EQ(readFabricFile(), 1);
    std::fclose(currentFile.stream);
    currentFile.stream = nullptr;

    EXPECT_EQ(weftBlanket.fabrics, 2);
    EXPECT_EQ(weftBlanket.yarns, 5);
    EXPECT_EQ(weftBlanket.separation, "3b");
    EXPECT_EQ(weftBlanket.titles, 1);
    EXPECT_EQ(weftBlanket.titlePosition, 1);
    EXPECT_EQ(weftBlanket.doubleWeftColours, 1);
    EXPECT_EQ(weftBlanket.quarterTurn, 0);
    for (int i = 0; i < 2; ++i) {
        const FabricSnapshot &e = blanketEntry(i);
        EXPECT_EQ(e.wefts, 20 + i) << i;
        EXPECT_EQ(e.versions, 2 + i) << i;
        EXPECT_EQ(e.mirrorX, i) << i;
        EXPECT_EQ(e.invert, 1 - i) << i;
        EXPECT_EQ(e.continueFlag, 1) << i;
        EXPECT_EQ(e.customText, "T $N1") << i;
        EXPECT_EQ(e.weftLayout[1][0], 3 + i) << i;
        EXPECT_EQ(e.weftLayout[1][1], 4) << i;
        EXPECT_EQ(e.weave.matrix.width, 4 + 2 * i) << i;
    }
    EXPECT_EQ(weaveState.ends, ends);
    EXPECT_EQ(weaveState.picks, picks);
    EXPECT_EQ(isBlanketCurrent(), 1) << blanketSizes.ends << " " << blanketSizes.picks;
    currentFile.fileName.clear();
}

// A blanket fabric read back is the blanket by the size its entries give:
// an edit that changes that size builds it anew, and it stays the blanket.
TEST(WeftBlanketFile, ReadBlanketIsRebuiltByAnEditThatResizesIt) {
    initTextTagLengths();
    static ColorEntry table[kThreadColorSlots] = {};
    ThreadColorTable = table;
    for (int i = 0; i < kBlanketFabrics; ++i) freeFabricSnapshot(&blanketEntry(i), 1);
    resetWeftBlanket();
    initWeftBlanket();
    weftBlanket.fabrics = 1;
    weftBlanket.separation = "2b";
    FabricSnapshot &e = blanketEntry(0);
    allocMatrix(&e.weave.matrix, 4, 4);
    for (int y = 0; y < 4; ++y) setMatrixBit(&e.weave.matrix, y, y, 1);
    e.patterns[0].text = "2A 2B";
    e.patterns[0].sequence = {0, 0, 1, 1};
    e.patterns[1].text = "1a 1b";
    e.patterns[1].sequence = {0, 1};
    e.path = "/designs/entry.fab";
    e.fileName = "entry.fab";
    e.warpDensity = 300, e.weftDensity = 250;
    e.warpColourCount = 2, e.weftColourCount = 2;
    e.wefts = 10;
    ASSERT_TRUE(buildWeftBlanket());
    ASSERT_EQ(weaveState.picks, 12);

    char *text = nullptr;
    size_t size = 0;
    FILE *out = open_memstream(&text, &size);
    ASSERT_TRUE(writeFabricFile(out));
    std::fclose(out);
    const std::string written(text, size);
    std::free(text);
    for (int i = 0; i < kBlanketFabrics; ++i) freeFabricSnapshot(&blanketEntry(i), 1);
    resetWeftBlanket();
    EXPECT_EQ(isBlanketCurrent(), 0);
    currentFile.stream = fmemopen(const_cast<char *>(written.data()), written.size(), "rb");
    currentFile.fileName = "/d/blanket.fab";
    EXPECT_EQ(readFabricFile(), 1);
    std::fclose(currentFile.stream);
    currentFile.stream = nullptr;
    currentFile.fileName.clear();
    ASSERT_EQ(weaveState.picks, 12);

    // Typed into the wefts field, then the version count: the window shows
    // the new size, then rebuilds.
    blanketEntry(0).wefts = 15;
    computeBlanketSize();
    rebuildBlanketIfCurrent();
    EXPECT_EQ(weaveState.picks, 17);
    EXPECT_EQ(isBlanketCurrent(), 1);
    blanketEntry(0).versions = 2;
    computeBlanketSize();
    rebuildBlanketIfCurrent();
    EXPECT_EQ(weaveState.picks, 34);
    EXPECT_EQ(isBlanketCurrent(), 1);
    resetWeftBlanket();
}

// An entry taken from the current fabric has its pattern types unset and is
// written so ("#WB_PATTERN=0 -1"); what an earlier fabric of the entry had of
// its own (densities, colours) does not stay with it.
TEST(WeftBlanketFile, EntryTakenFromTheCurrentFabricKeepsNoTypeOfItsOwn) {
    initTextTagLengths();
    static ColorEntry table[kThreadColorSlots] = {};
    ThreadColorTable = table;
    resetWeftBlanket();
    initWeftBlanket();
    weftBlanket.fabrics = 1;
    allocMatrix(&weaveState.weave, 4, 4);
    weaveState.ends = weaveState.picks = 4;
    for (int y = 0; y < 4; ++y) setMatrixBit(&weaveState.weave, y, y, 1);
    ASSERT_TRUE(setPatternFromText(0, "2A 2B"));
    ASSERT_TRUE(setPatternFromText(1, "1a 3b"));
    FabricSnapshot &e = blanketEntry(0);
    // What the entry held before: types, densities and colours of its own.
    e.patterns[0].type = 0;
    e.patterns[0].text = "4C";
    e.patterns[1].type = 2;
    e.warpDensity = 300, e.weftDensity = 250;
    e.warpColourCount = 1, e.weftColourCount = 1;
    snapshotCurrentFabric(&e);
    EXPECT_EQ(e.patterns[0].type, -1);
    EXPECT_EQ(e.patterns[1].type, -1);
    EXPECT_EQ(e.patterns[0].text, "2A 2B");

    char *text = nullptr;
    size_t size = 0;
    FILE *out = open_memstream(&text, &size);
    ASSERT_TRUE(writeFabricFile(out));
    std::fclose(out);
    const std::string written(text, size);
    std::free(text);
    EXPECT_NE(written.find("\n#WB_PATTERN=0 -1\n2A 2B\n"), std::string::npos) << written;
    EXPECT_NE(written.find("\n#WB_PATTERN=1 -1\n1a 3b\n"), std::string::npos) << written;
    EXPECT_EQ(written.find("\n#WB_DENSITY="), std::string::npos) << written;
    resetWeftBlanket();
}

// An entry with no densities and no colour counts of its own (as the window's
// clear action leaves it, then typed into) keeps its thread sequences through
// a save and a read: it is still complete and saves again the same.
TEST(WeftBlanketFile, EntryWithoutDensitiesKeepsItsThreadSequences) {
    initTextTagLengths();
    static ColorEntry table[kThreadColorSlots] = {};
    ThreadColorTable = table;
    for (int i = 0; i < kBlanketFabrics; ++i) freeFabricSnapshot(&blanketEntry(i), 1);
    resetWeftBlanket();
    initWeftBlanket();
    weftBlanket.fabrics = 1;
    FabricSnapshot &e = blanketEntry(0);
    emptyBlanketEntry(&e, 1);
    resetBlanketEntryValues(0);
    allocMatrix(&e.weave.matrix, 4, 4);
    for (int y = 0; y < 4; ++y) setMatrixBit(&e.weave.matrix, y, y, 1);
    e.patterns[0].text = "2A 2B";
    e.patterns[0].sequence = {0, 0, 1, 1};
    e.patterns[1].text = "1a 3b";
    e.patterns[1].sequence = {0, 1, 1, 1};
    ASSERT_TRUE(isBlanketEntryComplete(0));

    auto save = [] {
        char *text = nullptr;
        size_t size = 0;
        FILE *out = open_memstream(&text, &size);
        EXPECT_TRUE(writeFabricFile(out));
        std::fclose(out);
        std::string written(text, size);
        std::free(text);
        return written;
    };
    const std::string written = save();
    ASSERT_EQ(written.find("\n#WB_DENSITY="), std::string::npos) << written;
    ASSERT_EQ(written.find("\n#WB_FILENAME="), std::string::npos) << written;

    for (int i = 0; i < kBlanketFabrics; ++i) freeFabricSnapshot(&blanketEntry(i), 1);
    resetWeftBlanket();
    currentFile.stream = fmemopen(const_cast<char *>(written.data()), written.size(), "rb");
    currentFile.fileName = "/d/blanket.fab";
    EXPECT_EQ(readFabricFile(), 1);
    std::fclose(currentFile.stream);
    currentFile.stream = nullptr;
    currentFile.fileName.clear();

    const FabricSnapshot &r = blanketEntry(0);
    EXPECT_EQ(r.patterns[0].text, "2A 2B");
    EXPECT_EQ(r.patterns[1].text, "1a 3b");
    EXPECT_EQ(r.patterns[0].sequence, (std::vector<uint8_t>{0, 0, 1, 1}));
    EXPECT_EQ(r.patterns[1].sequence, (std::vector<uint8_t>{0, 1, 1, 1}));
    EXPECT_TRUE(isBlanketEntryComplete(0));
    // Nothing of its own was added: the entry saves again as it was saved.
    EXPECT_EQ(r.warpColourCount, 0);
    EXPECT_EQ(r.weftColourCount, 0);
    EXPECT_EQ(r.warpDensity, 0);
    EXPECT_EQ(r.weftDensity, 0);
    EXPECT_EQ(save(), written);
    resetWeftBlanket();
}
