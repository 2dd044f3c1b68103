// Repeat finding (the four searches, then the command in the window), the
// colour commands with the colour lists, and the command state of the menus.
#include "app_test_support.h"

#include "canvasview.h"
#include "drawtoolbar.h"
#include "layer.h"
#include "pictoldoc.h"
#include "qbase/random.h"
#include "repeatfind.h"
#include "tools.h"
#include "toolsctrl.h"

#include <QtGui/QAction>
#include <QtGui/QImage>
#include <QtWidgets/QMenu>

#include <random>

namespace {

// A true-colour PictolImage from a QImage.
PictolImage fromQImage(const QImage &q)
{
    PictolImage img;
    // Depth 24 makes this a true-colour image, so pixels are set by red, green and blue with no
    // colour table. The alpha of the QImage is not carried over.
    img.create(q.width(), q.height(), 24);
    for (int y = 0; y < q.height(); ++y)
        for (int x = 0; x < q.width(); ++x) {
            const QRgb c = q.pixel(x, y);
            img.setRgbPixel(x, y, qRed(c), qGreen(c), qBlue(c));
        }
    return img;
}

// A random motif w x h (seeded), strong colours.
QImage motif(int w, int h, unsigned seed)
{
    // The generator gives the same sequence for the same seed, so a size and a seed are enough to
    // name a motif and get it again on the next run. A channel takes one of eight steps from 0 to
    // 224, which keeps different colours at least 32 apart in some channel.
    std::mt19937 gen(seed);
    QImage q(w, h, QImage::Format_RGB32);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) q.setPixel(x, y, qRgb(int(gen() % 8) * 32, int(gen() % 8) * 32, int(gen() % 8) * 32));
    return q;
}

// Lays nx by ny whole copies of m side by side by taking coordinates modulo its size. With a 12 x
// 9 motif, pixel (13, 10) is motif pixel (1, 1). The copies are never cut, so the size of m is a
// true period of the result.
QImage tiled(const QImage &m, int nx, int ny)
{
    QImage q(m.width() * nx, m.height() * ny, QImage::Format_RGB32);
    for (int y = 0; y < q.height(); ++y)
        for (int x = 0; x < q.width(); ++x) q.setPixel(x, y, m.pixel(x % m.width(), y % m.height()));
    return q;
}

// An indexed image from a function giving indices of a 3-entry table.
PictolImage indexed(int w, int h, const std::function<int(int, int)> &f)
{
    // f must return 0, 1 or 2, because the table set below has just three entries. Tests elsewhere
    // rely on this count: index 3 is the first one beyond the table.
    PictolImage img;
    img.create(w, h, 8);
    const QRgb table[] = {qRgb(200, 30, 10), qRgb(20, 180, 40), qRgb(10, 40, 220)};
    img.setColorTable(table, 3);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) img.setPixelIndex(x, y, f(x, y));
    return img;
}

// The four periods in pixels. A search that finds nothing smaller reports the full extent it was
// given, so 9 for a 9 pixel wide image means no repeat.
struct Found {
    int exactX, exactY, approxX, approxY;
};
// Runs the horizontal search before the vertical one of the same kind, because the period found in
// x is passed on as the width for the search in y. Swapping the two would hand an unset value to
// the vertical search.
Found search(const PictolImage &img)
{
    const int w = img.width(), h = img.height();
    Found f;
    f.exactX = repeatfind::findExactRepeatX(img, w, h);
    f.exactY = repeatfind::findExactRepeatY(img, f.exactX, h);
    f.approxX = repeatfind::findRepeatX(img, w, h);
    f.approxY = repeatfind::findRepeatY(img, f.approxX, h);
    return f;
}

TEST(RepeatFind, Searches)
{
    // Seeded once for the whole table, so whatever the searches draw is the same on each run. The
    // cases share that one sequence, so adding or moving a case can change the draws of those
    // after it.
    qbase::seedRandom(7);
    struct Case {
        const char *name;
        PictolImage image;
        Found expected;
    };
    // a row of width 20 of distinct colours in which period 19 (or 18) is
    // the only exact one
    auto row20 = [](int period) {
        // Copies the start of the row to its end. For period 19 only pixel 19 is overwritten, with
        // pixel 0; for period 18 pixels 18 and 19 take the values of 0 and 1. The rest of the row
        // keeps its seeded colours.
        QImage q = motif(20, 1, 99);
        for (int x = 0; x + period < 20; ++x) q.setPixel(x + period, 0, q.pixel(x, 0));
        return fromQImage(q);
    };
    // One block of 12 x 11 indices, stored row by row. The indexed case reads it modulo 12 and 11
    // over 24 x 22 pixels, which gives two copies each way.
    std::mt19937 gen(17);
    std::vector<int> cells(12 * 11);
    for (int &c : cells) c = int(gen() % 3);
    // Expected values are exact x, exact y, approximate x, approximate y. In the 12x1 case a third
    // of the width is 4, so period 3 is out of reach and its multiple 6 is found. In the stripes
    // all columns are alike: the exact search gives 1, the approximate one starts at 16 / 3 = 5
    // and takes it at once. Vertically it starts at 12 / 3 = 4, which is already a multiple of the
    // stripe period 2.
    const std::vector<Case> cases = {
        // below 10 pixels the approximate search gives up; the exact one finds 3 x 3
        {"9x9", indexed(9, 9, [](int x, int y) { return (x + y) % 3; }),
         {3, 3, 9, 9}},
        // the approximate search looks from a third of the width on
        {"12x1", indexed(12, 1, [](int x, int) { return x % 3; }), {3, 1, 6, 1}},
        {"stripes", indexed(16, 12, [](int, int y) { return y % 2; }), {1, 2, 5, 4}},
        {"2x2 motif", fromQImage(tiled(motif(20, 16, 1), 2, 2)), {20, 16, 20, 16}},
        {"2x2 indexed", indexed(24, 22, [&](int x, int y) { return cells[size_t(y % 11 * 12 + x % 12)]; }),
         {12, 11, 12, 11}},
        {"best 19 rejected", row20(19), {19, 1, 20, 1}},
        {"best 18 accepted", row20(18), {18, 1, 18, 1}},
        // periods 10 and 20 both score 0: the smaller wins
        {"ties", fromQImage(tiled(motif(10, 1, 5), 3, 1)), {10, 1, 10, 1}},
    };
    // The case name goes into each message, since the line number of a failure is the same for the
    // whole table.
    for (const Case &c : cases) {
        const Found f = search(c.image);
        EXPECT_EQ(f.exactX, c.expected.exactX) << c.name;
        EXPECT_EQ(f.exactY, c.expected.exactY) << c.name;
        EXPECT_EQ(f.approxX, c.expected.approxX) << c.name;
        EXPECT_EQ(f.approxY, c.expected.approxY) << c.name;
    }
}

TEST(RepeatFind, SeededSearchRepeats)
{
    const QImage noisy = motif(60, 40, 3);
    const PictolImage img = fromQImage(noisy);
    int first = 0, second = 0, it1 = 0, it2 = 0;
    qbase::seedRandom(1234);
    first = repeatfind::findRepeatX(img, 60, 40, &it1);
    // Seeding again restarts the random sequence. Without this the second search would go on from
    // where the first one left the generator, and equal results would prove nothing.
    qbase::seedRandom(1234);
    second = repeatfind::findRepeatX(img, 60, 40, &it2);
    EXPECT_EQ(first, second);
    EXPECT_EQ(it1, 40);  // every row, well within the budget
    EXPECT_EQ(it2, 40);
}

TEST(RepeatFind, ImageMagickTiles)
{
    // This test needs the ImageMagick command convert, which builds the tiled pictures
    // independently of the tiled() helper above. The files live in the temporary directory.
    qtest::TempDir tmp;
    const QImage m = motif(23, 17, 11);
    ASSERT_TRUE(m.save(QString::fromStdString(tmp.file("motif.png"))));
    ASSERT_EQ(qtest::run({"convert", "-size", "69x34", "tile:" + tmp.file("motif.png"), tmp.file("tiled.png")}), 0);
    // 69 x 34 is three motifs across and two down. PNG is lossless, so the pixels come back
    // unchanged and the exact search can be used on them.
    const PictolImage exact = fromQImage(QImage(QString::fromStdString(tmp.file("tiled.png"))));
    // A picture that cannot be loaded gives a null QImage of width 0, so this stops the test
    // before the searches run on an empty image.
    ASSERT_EQ(exact.width(), 69);
    EXPECT_EQ(repeatfind::findExactRepeatX(exact, 69, 34), 23);
    EXPECT_EQ(repeatfind::findExactRepeatY(exact, 23, 34), 17);
    // two copies each way, recompressed as JPEG: only the approximate
    // search still sees the motif
    ASSERT_EQ(qtest::run({"convert", "-size", "46x34", "tile:" + tmp.file("motif.png"), "-quality", "90",
                          tmp.file("tiled.jpg")}),
              0);
    const PictolImage jpeg = fromQImage(QImage(QString::fromStdString(tmp.file("tiled.jpg"))));
    ASSERT_EQ(jpeg.width(), 46);
    // 46 is the full width, the answer for no exact repeat: JPEG compression has made the two
    // copies differ slightly.
    EXPECT_EQ(repeatfind::findExactRepeatX(jpeg, 46, 34), 46);
    qbase::seedRandom(5);
    const int rx = repeatfind::findRepeatX(jpeg, 46, 34);
    EXPECT_EQ(rx, 23);
    EXPECT_EQ(repeatfind::findRepeatY(jpeg, rx, 34), 17);
}

// --- the window ---

struct Doc : apptest::Window {
    explicit Doc(const PictolImage &img)
    {
        // Sets up a one-layer document as if a picture had just been opened. The layer has to be
        // appended before the signals are emitted, because layerChanged passes on mainLayer(). The
        // main layer is made current last, when the window has heard of the new document.
        PictolDoc *d = app->document();
        d->appendLayer(new Layer(img, Layer::kMain));
        emit d->newDocSig();
        emit d->layerChanged(d->mainLayer());
        d->setCurrentIndex(0);
    }
    PictolDoc *doc() const { return app->document(); }
};

TEST(RepeatCommand, FloatingSelectionOverTheMotif)
{
    apptest::settingsWith({});
    Doc w(fromQImage(tiled(motif(12, 9, 2), 3, 2)));
    // a floating layer current: the main layer is searched all the same
    w.doc()->addEmptyLayer(2, 2, 5, 5, Layer::kRegion, Layer::kShapeRect, false);
    ASSERT_EQ(w.doc()->layerCount(), 2);
    // Collects the type of each undo entry. The connection is made after the floating layer has
    // been added, so entries from the setup are not counted.
    std::vector<int> undo;
    QObject::connect(w.doc(), &PictolDoc::putUndoStackSig, [&](Layer *l, LayerChangeType t) {
        EXPECT_EQ(l, w.doc()->mainLayer());
        undo.push_back(int(t));
    });
    w.app->actionFor("setRepeatMode(bool)")->setChecked(true);
    // Cleared after repeat mode has been switched on, so that the count below covers just the call
    // that switches it off.
    w.trace.clear();
    // Gives the shape of the override cursor, or -1 when none is set. Comparing it before and
    // after the command shows that a cursor set during the search has been taken off again.
    auto shape = [] { return QApplication::overrideCursor() ? int(QApplication::overrideCursor()->shape()) : -1; };
    const int cursor = shape();
    w.app->slotFindExactRepeat();
    EXPECT_EQ(w.count("PictolApp::setRepeatMode"), 1);  // switched off once
    EXPECT_FALSE(w.app->actionFor("setRepeatMode(bool)")->isChecked());
    EXPECT_EQ(undo, std::vector<int>{0});
    // The main layer, the floating one and a new layer with the found motif. The new one is
    // current and covers the first copy, 12 x 9 at the origin.
    ASSERT_EQ(w.doc()->layerCount(), 3);
    EXPECT_EQ(w.doc()->currentLayer()->rect(), QRect(0, 0, 12, 9));
    EXPECT_EQ(w.app->beeps(), 0);
    EXPECT_EQ(shape(), cursor);  // restored
}

TEST(RepeatCommand, NoRepeatOrTwentyLayersBeep)
{
    apptest::settingsWith({});
    {
        // A single random motif has no smaller period in it, so the command has nothing to cut
        // out: it beeps and adds no layer.
        Doc w(fromQImage(motif(30, 20, 4)));
        w.app->slotFindExactRepeat();
        EXPECT_EQ(w.app->beeps(), 1);
        EXPECT_EQ(w.doc()->layerCount(), 1);
    }
    Doc w(fromQImage(tiled(motif(12, 9, 2), 2, 2)));
    // Fills the document to its limit, so a command that would add a layer has to refuse. The undo
    // counter is connected afterwards and sees none of these additions.
    while (w.doc()->layerCount() < PictolDoc::kMaxLayers)
        w.doc()->addEmptyLayer(0, 0, 2, 2, Layer::kRegion, Layer::kShapeRect, false);
    int records = 0;
    QObject::connect(w.doc(), &PictolDoc::putUndoStackSig, [&](Layer *, LayerChangeType) { ++records; });
    for (int id : {119, 8, 4}) {
        // Goes back to the main layer before each command, so that all three start from the same
        // current layer.
        w.doc()->selectLayer(0);
        w.app->menuActivated(id);
    }
    // crop on a true-colour layer returns silently; the two searches beep
    EXPECT_EQ(w.app->beeps(), 2);
    // A refused command must leave no undo entry behind, as there is no change to take back.
    EXPECT_EQ(records, 0);
    EXPECT_EQ(w.doc()->layerCount(), PictolDoc::kMaxLayers);
}

// --- colour commands ---

TEST(ColourLists, PerColumnAndPerRow)
{
    apptest::settingsWith({});
    // columns of 1, 3 and 2 colours
    const PictolImage img = indexed(3, 3, [](int x, int y) { return x == 0 ? 0 : x == 1 ? y : (y == 1 ? 1 : 0); });
    {
        // Top to bottom the columns are 0,0,0 then 0,1,2 then 0,1,0. The new layer has one column
        // of distinct colours for each of them and is as high as the longest list, here 3.
        Doc w(img);
        w.app->slotColorCountHorizontal();
        ASSERT_EQ(w.doc()->layerCount(), 2);
        Layer *l = w.doc()->currentLayer();
        EXPECT_EQ(l->rect().size(), QSize(3, 3));
        const PictolImage &o = l->image();
        // The three colours plus one transparent entry, index 3, which fills the places below the
        // shorter lists. Column 2 has two colours, so it reads 0, 1, 3.
        ASSERT_EQ(o.colorTableCount(), 4);
        EXPECT_TRUE(l->transparentColors()[3]);
        const int expected[3][3] = {{0, 3, 3}, {0, 1, 2}, {0, 1, 3}};  // [column][row]
        for (int x = 0; x < 3; ++x)
            for (int y = 0; y < 3; ++y) EXPECT_EQ(o.pixelIndex(x, y), expected[x][y]) << x << "," << y;
        // The backup image must hold the filler as well, not just the visible image.
        EXPECT_EQ(l->backup().pixelIndex(0, 1), 3);
    }
    {
        Doc w(img);
        // The same by rows. Left to right they are 0,0,0 then 0,1,1 then 0,2,0, so the longest
        // list has two colours and the layer becomes 2 wide and 3 high.
        w.app->slotColorCountVertical();
        Layer *l = w.doc()->currentLayer();
        // rows: {0,1,0}, {0,1,1}, {0,2,0}: two colours each
        ASSERT_EQ(l->rect().size(), QSize(2, 3));
        EXPECT_EQ(l->image().pixelIndex(0, 2), 0);
        EXPECT_EQ(l->image().pixelIndex(1, 2), 2);
    }
    {
        // one colour: height 1, no filler
        Doc w(indexed(5, 4, [](int, int) { return 2; }));
        w.app->slotColorCountHorizontal();
        ASSERT_EQ(w.doc()->layerCount(), 2);
        EXPECT_EQ(w.doc()->currentLayer()->rect().size(), QSize(5, 1));
        for (int x = 0; x < 5; ++x) EXPECT_EQ(w.doc()->currentLayer()->image().pixelIndex(x, 0), 2);
    }
}

// A true-colour image has no indices to list, and a full table of 256 leaves no free 8-bit index
// for the transparent filler. In both cases the command adds no layer.
TEST(ColourLists, NothingOnTrueColourOr256Colours)
{
    apptest::settingsWith({});
    PictolImage full;
    full.create(16, 16, 8);
    QRgb table[256];
    for (int i = 0; i < 256; ++i) table[i] = qRgb(i, 255 - i, i / 2);
    full.setColorTable(table, 256);
    // Uses each index once, 16 to a row, so all 256 entries really occur in the image.
    for (int i = 0; i < 256; ++i) full.setPixelIndex(i % 16, i / 16, i);
    for (const PictolImage &img : {full, fromQImage(motif(8, 8, 1))}) {
        Doc w(img);
        // The extra layer and the repeat mode are there to be undone: the command selects layer 0
        // and leaves repeat mode even when it then makes no list.
        w.doc()->addEmptyLayer(1, 1, 2, 2, Layer::kRegion, Layer::kShapeRect, false);
        w.app->actionFor("setRepeatMode(bool)")->setChecked(true);
        w.app->slotColorCountHorizontal();
        EXPECT_EQ(w.doc()->layerCount(), 2);
        EXPECT_EQ(w.doc()->currentIndex(), 0);  // layer 0 selected
        EXPECT_FALSE(w.app->actionFor("setRepeatMode(bool)")->isChecked());
    }
}

TEST(ColourCommands, ModesReachTheDocument)
{
    apptest::settingsWith({});
    // each inversion against the colour it gives entry 0 (200, 30, 10)
    struct Case {
        const char *slot;
        QRgb expected;
    };
    // Inverting takes a channel from 255, so 200, 30, 10 becomes 55, 225, 245. The three-way swaps
    // name the source of each new channel: GBR takes red from green, green from blue and blue from
    // red, giving 30, 10, 200.
    const std::vector<Case> cases = {
        {"slotColorInvertAll()", qRgb(55, 225, 245)},  {"slotColorInvertRed()", qRgb(55, 30, 10)},
        {"slotColorInvertGreen()", qRgb(200, 225, 10)}, {"slotColorInvertBlue()", qRgb(200, 30, 245)},
        {"slotColorSwapRG()", qRgb(30, 200, 10)},      {"slotColorSwapRB()", qRgb(10, 30, 200)},
        {"slotColorSwapGB()", qRgb(200, 10, 30)},      {"slotColorSwapRGB_GBR()", qRgb(30, 10, 200)},
        {"slotColorSwapRGB_BRG()", qRgb(10, 200, 30)},
    };
    for (const Case &c : cases) {
        // A fresh window for each command, so that one colour change does not build on the last.
        Doc w(indexed(4, 4, [](int x, int) { return x % 3; }));
        // Triggering a disabled QAction does nothing, so the action is enabled first. Going
        // through the action also tests its connection to the slot, which a direct call would
        // skip.
        w.app->actionFor(c.slot)->setEnabled(true);
        w.app->actionFor(c.slot)->trigger();
        EXPECT_EQ(w.doc()->mainLayer()->image().color(0), c.expected) << c.slot;
    }
    // protected flags of the used entries inverted, then cleared
    Doc w(indexed(4, 4, [](int x, int) { return x % 3; }));
    // The pixels use indices 0 to 2. Entry 2 therefore becomes protected, while entry 3 is unused
    // and keeps its cleared flag.
    w.app->slotColorInvertProtected();
    EXPECT_TRUE(w.doc()->mainLayer()->protectedColors()[2]);
    EXPECT_FALSE(w.doc()->mainLayer()->protectedColors()[3]);
    w.app->slotColorClearProtected();
    EXPECT_FALSE(w.doc()->mainLayer()->protectedColors()[2]);
    // 24->8 on an indexed layer still records its undo entry
    int records = 0;
    QObject::connect(w.doc(), &PictolDoc::putUndoStackSig, [&](Layer *, LayerChangeType t) { records += t == 2; });
    w.app->slotColorTrueToCmap();
    EXPECT_EQ(records, 1);
    // insertColor with no dialog open only moves the focus
    w.trace.clear();
    w.app->insertColor(qRgb(1, 2, 3), 2);
    EXPECT_TRUE(w.trace.empty());
}

// --- command state ---

bool enabled(PictolApp *app, const char *slot) { return app->actionFor(slot)->isEnabled(); }
// One id can belong to several actions, and the first stands for them here. front() needs at least
// one, so the id must exist in the menus.
bool itemEnabled(PictolApp *app, int id) { return app->itemActions(id).front()->isEnabled(); }
// Finds the menu that holds the item and asks for the state of that menu's own entry in its
// parent. An item that sits in no QMenu counts as disabled.
bool submenuOfItemEnabled(PictolApp *app, int id)
{
    for (QObject *o : app->itemActions(id).front()->associatedObjects())
        if (auto *m = qobject_cast<QMenu *>(o)) return m->menuAction()->isEnabled();
    return false;
}

TEST(CommandState, TrueColourAndIndexed)
{
    apptest::settingsWith({});
    Doc w(fromQImage(motif(8, 8, 1)));
    for (const char *menu : {"colors", "image", "tools", "filters", "view", "edit"})
        EXPECT_TRUE(w.app->menuNamed(menu)->menuAction()->isEnabled()) << menu;
    EXPECT_FALSE(enabled(w.app.get(), "slotEditUndo()"));
    EXPECT_FALSE(enabled(w.app.get(), "slotEditRedo()"));
    const std::vector<const char *> indexedOnly = {
        "showColorRemapDialog()", "slotColorCountHorizontal()", "slotColorCountVertical()", "slotColorCmapToTrue()",
        "slotToolsContour()", "slotImageToVectorSVG()", "slotImageToVectorPDF()", "selectByColorSlot()",
        "selectByProtectedColorSlot()"};
    const std::vector<int> items = {2, 9, 3, 153, 20, 21, 22};
    const std::vector<int> submenusOf = {20, 180, 66, 10, 12};
    // Checks the whole set for one kind of main layer. It runs before and after the conversion to
    // indexed, so every command listed has to change state between the two calls.
    auto check = [&](bool indexed) {
        for (const char *s : indexedOnly) EXPECT_EQ(enabled(w.app.get(), s), indexed) << s;
        for (int id : items) EXPECT_EQ(itemEnabled(w.app.get(), id), indexed) << id;
        for (int id : submenusOf) EXPECT_EQ(submenuOfItemEnabled(w.app.get(), id), indexed) << id;
        for (const char *name : {"colors/@67", "colors/@90", "colors/@89", "tools/@850", "filters/@42"})
            EXPECT_EQ(w.app->menuNamed(name)->menuAction()->isEnabled(), indexed) << name;
        EXPECT_EQ(enabled(w.app.get(), "slotColorTrueToCmap()"), !indexed);
        // Ctrl+W answered by exactly one enabled action
        int ctrlW = 0;
        // Both conversions may carry the same shortcut, and Qt treats a key shared by two enabled
        // actions as ambiguous. The sum counts the actions that are enabled and have Ctrl+W.
        for (const char *s : {"slotColorTrueToCmap()", "slotColorCmapToTrue()"})
            ctrlW += enabled(w.app.get(), s) && w.app->actionFor(s)->shortcut() == QKeySequence(Qt::CTRL | Qt::Key_W);
        EXPECT_EQ(ctrlW, 1);
    };
    check(false);
    w.app->slotColorTrueToCmap();
    // Stops here if the conversion did not take place, since all checks of the indexed state would
    // then fail for that one reason.
    ASSERT_EQ(w.doc()->mainLayer()->image().type(), 1);
    check(true);
}

TEST(CommandState, RepeatViewFollowsTheMainLayer)
{
    apptest::settingsWith({});
    Doc w(indexed(8, 8, [](int x, int) { return x % 3; }));
    w.trace.clear();
    w.doc()->setMainLayerRepeat(2, 2, 0, 0, false);
    w.doc()->setMainLayerTiled(true);
    EXPECT_TRUE(w.app->actionFor("setRepeatMode(bool)")->isChecked());
    w.doc()->setMainLayerTiled(false);
    EXPECT_FALSE(w.app->actionFor("setRepeatMode(bool)")->isChecked());
    // The check mark follows the document without the slot being run. A call here would mean that
    // the window answers a change of the document by sending a command back to it.
    EXPECT_EQ(w.count("PictolApp::setRepeatMode"), 0);
}

TEST(CommandState, LayerOpProtectionAndRevert)
{
    apptest::settingsWith({});
    Doc w(indexed(8, 8, [](int x, int) { return x % 3; }));
    // layerOp switches its actions only when multiLayer changes
    w.doc()->addEmptyLayer(1, 1, 3, 3, Layer::kRegion, Layer::kShapeRect, false);
    EXPECT_TRUE(enabled(w.app.get(), "slotEditCut()"));
    EXPECT_TRUE(enabled(w.app.get(), "slotToolsFlatten()"));
    EXPECT_TRUE(enabled(w.app.get(), "slotEditDuplicate()"));
    // Switched off by hand as a marker: if adding a third layer set the actions again, Cut would
    // come back on.
    w.app->actionFor("slotEditCut()")->setEnabled(false);
    w.doc()->addEmptyLayer(1, 1, 2, 2, Layer::kRegion, Layer::kShapeRect, false);
    EXPECT_FALSE(enabled(w.app.get(), "slotEditCut()"));  // no change of multiLayer
    // Deletes from the top down, so that index 1 still means the same layer after the first call.
    // With one layer left multiLayer changes back, and Flatten, which was on above, goes off; Copy
    // still makes sense for a single layer and stays on.
    w.doc()->deleteLayer(2);
    w.doc()->deleteLayer(1);
    EXPECT_FALSE(enabled(w.app.get(), "slotEditCut()"));
    EXPECT_FALSE(enabled(w.app.get(), "slotEditDelete()"));
    EXPECT_FALSE(enabled(w.app.get(), "slotToolsFlatten()"));
    EXPECT_TRUE(enabled(w.app.get(), "slotEditCopy()"));
    // protection on and off: the tool comes back, Paste stays off
    ToolBase *before = w.app->toolAt(11);
    w.app->toolBar()->setCurrentTool(before, true);
    // Protection puts another tool in place of the current one. The pointers are compared, so
    // after protection ends the very same tool object has to be current again.
    w.doc()->setProtectLayer(true);
    EXPECT_NE(w.app->toolController()->currentTool(), before);
    EXPECT_FALSE(enabled(w.app.get(), "showColNumDlg()"));
    EXPECT_FALSE(itemEnabled(w.app.get(), 14));
    EXPECT_FALSE(enabled(w.app.get(), "slotEditPaste()"));
    w.doc()->setProtectLayer(false);
    EXPECT_EQ(w.app->toolController()->currentTool(), before);
    EXPECT_TRUE(enabled(w.app.get(), "showColNumDlg()"));
    EXPECT_TRUE(itemEnabled(w.app.get(), 14));
    EXPECT_TRUE(enabled(w.app.get(), "showColorRemapDialog()"));
    EXPECT_FALSE(enabled(w.app.get(), "slotEditPaste()"));
    EXPECT_FALSE(enabled(w.app.get(), "slotEditUndo()"));
    // Revert only with a file name
    w.app->documentChanged(true);
    EXPECT_FALSE(enabled(w.app.get(), "revertToSaved()"));
    // The path is just a name here and no such file is needed. Revert needs both a name and a
    // changed document: changed without a name is off, changed with a name is on, unchanged with a
    // name is off.
    w.doc()->mainLayer()->setFilePath("/somewhere/p.png");
    w.app->documentChanged(true);
    EXPECT_TRUE(enabled(w.app.get(), "revertToSaved()"));
    w.app->documentChanged(false);
    EXPECT_FALSE(enabled(w.app.get(), "revertToSaved()"));
    // a null layer only prints its line
    testing::internal::CaptureStderr();
    w.app->layerChangedSlot(nullptr);
    // Fetching the text also ends the capture of stderr, so later output goes to the console
    // again.
    EXPECT_NE(testing::internal::GetCapturedStderr().find("Layer is null: Pictol"), std::string::npos);
}

}  // namespace
