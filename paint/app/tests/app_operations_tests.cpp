// The numbered operations: the table walked row by row on a recording
// target, then a few ids end to end through the window and the real
// document; repeat-last; the help pages and the interface language.
#include "app_test_support.h"

#include "canvasview.h"
#include "docfile.h"
#include "drawpanels.h"
#include "drawtoolbar.h"
#include "layer.h"
#include "operations.h"
#include "pictoldoc.h"
#include "toolpanels.h"
#include "tools.h"
#include "toolsctrl.h"
#include "unredo.h"

#include <QtCore/QFile>
#include <QtCore/QTimer>
#include <QtGui/QImage>
#include <QtWidgets/QMessageBox>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QSpinBox>

#include <sys/resource.h>

#include <cerrno>
#include <csignal>
#include <cstring>
#include <sstream>
#include <thread>

namespace {

// A target that records every call as one word list.
struct Recorder : ops::Target {
    // The defaults form a state in which the operations of the table pass their checks: an indexed
    // 10 x 10 layer, colour indexes 3 and 7 that lie far enough apart for the gradient, and
    // measure values above the tested minima. A row therefore changes just the field whose limit
    // it probes.
    bool isIndexed = true;
    int w = 10, h = 10;
    int fg = 3, bg = 7;
    // On a true-colour layer these show up in the log as ff0a141e and ffc86432, so they can't be
    // mistaken for the indexes 3 and 7.
    QRgb fgc = qRgb(10, 20, 30), bgc = qRgb(200, 100, 50);
    ops::MeasureValues m{4, 5, 6, true, true, true};
    std::vector<std::string> log;

    bool indexed() const override { return isIndexed; }
    int width() const override { return w; }
    int height() const override { return h; }
    int fgIndex() const override { return fg; }
    int bgIndex() const override { return bg; }
    QRgb fgColor() const override { return fgc; }
    QRgb bgColor() const override { return bgc; }
    ops::MeasureValues measureValues() const override { return m; }
    // Logged although it returns nothing, because its place matters: "M, beep" shows that the
    // measure tool was made current before the values were refused.
    void makeMeasureCurrent() override { log.push_back("M"); }
    void beep() override { log.push_back("beep"); }
    void putUndo() override { log.push_back("U"); }
    // Starts with R and carries no check states, so a row can tell this undo record from the plain
    // U written by putUndo.
    void putLayerFilterData(int type, int f, int b, int x, int y, int t) override
    {
        std::ostringstream s;
        s << "R" << type << " " << f << " " << b << " " << x << " " << y << " " << t;
        log.push_back(s.str());
    }
    // The two colours are printed in hex because either may be an index or a full QRgb; 3 and 7
    // read the same in both bases, which lets kStd serve for indexed rows. The stream goes back to
    // decimal before the three values, and the checks follow as a block of 0 and 1.
    void applyFilter(int type, unsigned f, unsigned b, int v1, int v2, int v3, bool s1, bool s2, bool s3) override
    {
        std::ostringstream s;
        s << "F" << type << " " << std::hex << f << " " << b << std::dec << " " << v1 << " " << v2 << " " << v3 << " "
          << s1 << s2 << s3;
        log.push_back(s.str());
    }
    // The action goes in as its enum number, so the text here and the one built by runOf must keep
    // the same format.
    void run(ops::Action a, int x, int y) override
    {
        log.push_back("run" + std::to_string(int(a)) + " " + std::to_string(x) + " " + std::to_string(y));
    }
};

// Flattens the log into one string, so that a single comparison covers which calls were made,
// their arguments and their order. An empty log gives an empty string.
std::string joined(const std::vector<std::string> &v)
{
    std::string s;
    for (const std::string &x : v) s += (s.empty() ? "" : ", ") + x;
    return s;
}

std::string runOf(ops::Action a, int x, int y = 0)
{
    return "run" + std::to_string(int(a)) + " " + std::to_string(x) + " " + std::to_string(y);
}

// std with fg 3, bg 7, values 4 5 6 and the three checks; std0 without.
constexpr const char *kStd = " 3 7 4 5 6 111";
// The recorder's three checks are true by default, so 000 here proves that the operation passes
// false itself and doesn't take the states from the panel.
constexpr const char *kStd0 = " 3 7 4 5 6 000";

// Feeds ids to ops::runOperation with 77 as the id remembered so far. No row uses 77, so getting
// it back means that the operation left the remembered id alone, and getting the row's own id
// means that it can be repeated.
TEST(Operations, TableWalk)
{
    // One row: the change made to a fresh recorder, the full log expected, and whether the id
    // becomes the one to repeat. Refused operations expect false there, and so do the dialogs, the
    // crop, the gradient and the vectorising.
    struct Case {
        int id;
        std::function<void(Recorder &)> setup;
        std::string expected;
        bool storesLast;
    };
    auto none = [](Recorder &) {};
    auto trueColour = [](Recorder &r) { r.isIndexed = false; };
    // The size rows sit on both sides of a limit of 65520 for the resulting side. Doubling 32760
    // gives exactly 65520 and runs, while 32761 would give 65522 and beeps; ten times 6552 fits
    // and ten times 6553 does not; four times 16380 fits again. For the multiplying ids the factor
    // is passed on as the first argument, from 2 at id 88 to 10 at id 96.
    const std::vector<Case> cases = {
        {1, none, runOf(ops::kGridDialog, 1), false},
        {2, none, runOf(ops::kHistogram, 2), false},
        {3, none, runOf(ops::kGuessWeave, 3), false},
        {4, trueColour, runOf(ops::kCrop, 4), false},
        {5, none, runOf(ops::kGrey, 5), false},
        {8, none, runOf(ops::kFindRepeat, 8), false},
        {119, none, runOf(ops::kFindExactRepeat, 119), false},
        // the gradient: at least one entry between the two colours
        {9, [](Recorder &r) { r.fg = 5; r.bg = 6; }, "beep", false},
        {9, [](Recorder &r) { r.fg = 9; r.bg = 5; }, runOf(ops::kGradient, 5, 9), false},
        // indexed filters: the measure tool after the check
        {10, none, std::string("M, U, F3") + kStd0, true},
        {13, trueColour, "beep", false},
        {14, [](Recorder &r) { r.m.third = 0; }, "M, beep", false},
        {16, none, std::string("M, U, F2") + kStd, true},
        {17, [](Recorder &r) { r.m.x = 0; }, "M, beep", false},
        {17, none, std::string("M, U, F7") + kStd, true},
        {18, [](Recorder &r) { r.m.y = 0; }, "M, beep", false},
        {19, [](Recorder &r) { r.m.y = 0; }, "M, beep", false},
        {19, [](Recorder &r) { r.m.x = 1; r.m.y = 1; }, "M, U, F9 3 7 1 1 6 111", true},
        {20, trueColour, "beep", false},
        {22, none, std::string("M, U, F12") + kStd0, true},
        // the undo manager's filter record instead of U
        {23, none, std::string("M, R13 3 7 4 5 6, F13") + kStd0, true},
        {26, trueColour, std::string("M, R16 3 7 4 5 6, F16") + kStd0, true},
        {27, [](Recorder &r) { r.m.y = 1; }, "M, beep", false},
        {27, [](Recorder &r) { r.m.y = 2; }, "M, U, F24 3 7 4 2 6 000", true},
        {28, [](Recorder &r) { r.m.x = 1; }, "M, beep", false},
        {29, none, std::string("M, U, F26") + kStd0, true},
        {30, [](Recorder &r) { r.m.x = 2; }, "M, U, F27 3 7 2 5 6 000", true},
        // no measure tool, its values all the same
        {31, none, std::string("R20 3 7 4 5 6, F20") + kStd0, true},
        {34, none, std::string("R23 3 7 4 5 6, F23") + kStd0, true},
        {35, none, std::string("M, U, F28") + kStd, true},
        {40, [](Recorder &r) { r.m.third = 0; }, "M, beep", false},
        {41, none, runOf(ops::kRemoveContours, 41), true},
        {42, none, runOf(ops::kThinContours, 42), true},
        {43, none, runOf(ops::kPruneContours, 43), true},
        // the size limit of the enlarging operations
        {45, [](Recorder &r) { r.w = 32760; }, runOf(ops::kRepeat, 45), true},
        {45, [](Recorder &r) { r.w = 32761; }, "beep", false},
        {54, [](Recorder &r) { r.h = 32761; r.w = 40000; }, "beep", false},
        {63, [](Recorder &r) { r.h = 32760; }, runOf(ops::kRepeat, 63), true},
        {64, trueColour, "beep", false},
        {65, none, runOf(ops::kVectorise, 65), false},
        {66, none, std::string("M, U, F36") + kStd0, true},
        {71, trueColour, "beep", false},
        {88, [](Recorder &r) { r.w = 32760; }, runOf(ops::kMultiplyX, 2), true},
        {96, [](Recorder &r) { r.w = 6552; }, runOf(ops::kMultiplyX, 10), true},
        {96, [](Recorder &r) { r.w = 6553; }, "beep", false},
        {105, [](Recorder &r) { r.h = 6553; }, "beep", false},
        {97, [](Recorder &r) { r.h = 32760; }, runOf(ops::kMultiplyY, 2), true},
        {106, [](Recorder &r) { r.w = 32760; r.h = 32761; }, "beep", false},
        {108, [](Recorder &r) { r.w = 16380; r.h = 16380; }, runOf(ops::kScale, 4), true},
        {109, [](Recorder &r) { r.w = 1; }, "beep", false},
        {111, [](Recorder &r) { r.w = 4; r.h = 3; }, "beep", false},
        {111, [](Recorder &r) { r.w = 4; r.h = 4; }, runOf(ops::kShrink, 4), true},
        {112, [](Recorder &r) { r.w = 1; }, "beep", false},
        {113, [](Recorder &r) { r.h = 2; }, runOf(ops::kHalve, 113), true},
        {114, none, std::string("M, U, F34") + kStd0, true},
        {115, [](Recorder &r) { r.m.y = 0; }, "M, beep", false},
        {116, [](Recorder &r) { r.w = 2; }, runOf(ops::kShrinkAxis, 116), true},
        {117, [](Recorder &r) { r.h = 1; }, "beep", false},
        // the foreground as index on an indexed layer, as colour otherwise
        {120, none, std::string("M, U, F50") + kStd, true},
        {131, trueColour, "M, U, F61 ff0a141e 7 4 5 6 111", true},
        {150, trueColour, std::string("M, U, F42") + kStd, true},
        {152, [](Recorder &r) { r.m.third = 0; }, "M, beep", false},
        {153, trueColour, "M, beep", false},
        {153, none, std::string("M, U, F45") + kStd, true},
        // both colours compared as QRgb on true colour; the second check false
        {158, [](Recorder &r) { r.bg = 3; }, "M, beep", false},
        {158, [](Recorder &r) { r.isIndexed = false; r.bgc = r.fgc; }, "M, beep", false},
        {158, [](Recorder &r) { r.isIndexed = false; r.bg = 3; }, "M, U, F46 ff0a141e ffc86432 4 5 6 101", true},
        {159, none, "M, U, F47 3 7 4 5 6 101", true},
        {160, trueColour, "M, U, F70 ff0a141e 7 4 5 6 111", true},
        {171, none, std::string("M, U, F81") + kStd, true},
        {180, trueColour, "beep", false},
        {194, none, std::string("M, U, F104") + kStd, true},
    };
    for (const Case &c : cases) {
        // A new recorder for each row, since setup changes its fields and the log must start
        // empty.
        Recorder r;
        c.setup(r);
        const int last = ops::runOperation(r, c.id, 77);
        // The whole log is compared, so an extra call, such as an undo record before a beep, fails
        // the row too.
        EXPECT_EQ(joined(r.log), c.expected) << "id " << c.id;
        EXPECT_EQ(last, c.storesLast ? c.id : 77) << "id " << c.id;
    }
    // the ids that do nothing
    for (int id : {6, 7, 72, 80, 87, 118, 132, 140, 149, 154, 172, 179}) {
        // Doing nothing includes not beeping, hence the check for an empty log. The list holds 118
        // and 154, which the help functions tested below resolve instead.
        Recorder r;
        EXPECT_EQ(ops::runOperation(r, id, 77), 77) << id;
        EXPECT_TRUE(r.log.empty()) << id;
    }
}

// Checks how a help id and the name of the messages file select a document. The name is matched
// with its case, so "ITA.txt" gets the English manual, and a language without its own edition
// falls back to English as well. That is decided per id: "chi.txt" gives EN for 154 but CHI for
// 155.
TEST(Operations, HelpPagesAndLanguages)
{
    struct Case {
        int id;
        const char *messages;
        const char *document;
    };
    const std::vector<Case> cases = {
        {154, "eng.txt", "../pdf/pictol4-EN.pdf"},   {154, "ita.txt", "../pdf/pictol4-IT.pdf"},
        {154, "tur.txt", "../pdf/pictol4-TR.pdf"},   {154, "chi.txt", "../pdf/pictol4-EN.pdf"},
        {154, "ITA.txt", "../pdf/pictol4-EN.pdf"},   {155, "chi.txt", "../pdf/pictol4-shortcuts-CHI.pdf"},
        {155, "cht.txt", "../pdf/pictol4-shortcuts-CHT.pdf"}, {155, "ita.txt", "../pdf/pictol4-shortcuts-IT.pdf"},
        {155, "Chi.txt", "../pdf/pictol4-shortcuts-EN.pdf"},  {156, "tur.txt", "../pdf/pictol4-tables-TR.pdf"},
        {156, "ger.txt", "../pdf/pictol4-tables-EN.pdf"},
    };
    for (const Case &c : cases)
        EXPECT_EQ(ops::helpDocument(c.id, QString::fromLatin1(c.messages)), QString::fromLatin1(c.document))
            << c.id << " " << c.messages;
    // Ids 118 and 157 have a web address and 154 a local document. The function for the other kind
    // answers with an empty string, which is how a caller can tell them apart.
    EXPECT_TRUE(ops::helpDocument(118, "eng.txt").isEmpty());
    EXPECT_TRUE(ops::helpAddress(118).startsWith("https://"));
    EXPECT_TRUE(ops::helpAddress(157).startsWith("https://"));
    EXPECT_TRUE(ops::helpAddress(154).isEmpty());
    // The fallback drops the leading ".." of the local path and appends the rest to the address of
    // id 157, so the manual keeps its folder and file name on the web.
    EXPECT_EQ(ops::helpFallbackAddress("../pdf/pictol4-EN.pdf"), ops::helpAddress(157) + "/pdf/pictol4-EN.pdf");
    // Compared as text, since the function returns a plain character pointer. Just outside the
    // range, at 199 and 214, that pointer is null and must be tested before use.
    EXPECT_STREQ(ops::languageCode(200), "chi");
    EXPECT_STREQ(ops::languageCode(203), "eng");
    EXPECT_STREQ(ops::languageCode(213), "tur");
    EXPECT_EQ(ops::languageCode(199), nullptr);
    EXPECT_EQ(ops::languageCode(214), nullptr);
}

// --- through the window and the real document ---

// An indexed picture file: w x h, colour of (x, y) from f (index 0 .. 2 of
// red, green, blue).
std::string indexedPicture(const qtest::TempDir &tmp, const char *name, int w, int h,
                           const std::function<int(int, int)> &f)
{
    // The colour table has to be set before the pixels: on an indexed image setPixel takes an
    // index, and Qt rejects one that lies beyond the table. A new QImage holds undefined data, so
    // the loops write every pixel. PNG is lossless, which lets the tests compare exact colours
    // later.
    QImage img(w, h, QImage::Format_Indexed8);
    img.setColorTable({qRgb(200, 30, 10), qRgb(20, 180, 40), qRgb(10, 40, 220)});
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) img.setPixel(x, y, uint(f(x, y)));
    const std::string path = tmp.file(name);
    img.save(QString::fromStdString(path), "PNG");
    return path;
}

// A window with the given file already loaded through the same slot the application uses, so a
// test can start with an operation at once.
struct OpenedForOps : apptest::Window {
    explicit OpenedForOps(const std::string &file)
    {
        QString f = QString::fromStdString(file);
        app->loadDocSlot(f);
    }
    PictolDoc *doc() const { return app->document(); }
    // Looks the image up anew on each call, so that an expression after an operation reads the
    // result and not an image held from before.
    const PictolImage &main() const { return doc()->mainLayer()->image(); }
};

// Before a first repeatable operation the remembered id is -1, and repeating is refused with a
// beep. The tenfold repeat gives up at once: the two calls make two beeps, not eleven.
TEST(OperationsWindow, RepeatLastAfterStartBeeps)
{
    apptest::settingsWith({});
    apptest::Window w;
    w.app->slotFiltersRepeatLast1();
    w.app->slotFiltersRepeatLast10();
    EXPECT_EQ(w.app->beeps(), 2);
    // layer ids without a document: silent; language ids need none
    for (int id : {10, 88, 194, 195, 199, 214, 300}) w.app->menuActivated(id);
    // Still the two beeps from the repeats, so none of the ids in the loop added one, and none of
    // them became the id to repeat.
    EXPECT_EQ(w.app->beeps(), 2);
    EXPECT_EQ(w.app->lastFilter(), -1);
}

// Follows the width through the repeats: 40 becomes 80 by the first call, nine more doublings
// reach 40960, and the tenth would need 81920, above the limit. It is refused with one beep and
// the last good width stays.
TEST(OperationsWindow, MultiplyThenRepeatTenTimes)
{
    apptest::settingsWith({});
    qtest::TempDir tmp;
    // The index steps through 0, 1, 2 along a row, so neighbouring columns differ and a column
    // copied from the wrong place shows.
    OpenedForOps w(indexedPicture(tmp, "p.png", 40, 2, [](int x, int y) { return (x * 7 + y) % 3; }));
    ASSERT_EQ(w.main().width(), 40);
    // Read from the file and not taken from the window, so the reference can't change along with
    // the document.
    QImage before = QImage(QString::fromStdString(tmp.file("p.png")));
    w.app->slotMultiplyX2();
    ASSERT_EQ(w.main().width(), 80);
    EXPECT_EQ(w.app->lastFilter(), 88);
    // every column twice
    for (int y = 0; y < 2; ++y)
        for (int x = 0; x < 80; ++x)
            ASSERT_EQ(w.main().pixel(x, y), before.pixel(x / 2, y)) << x << "," << y;
    w.app->slotFiltersRepeatLast10();
    EXPECT_EQ(w.main().width(), 40960);
    EXPECT_EQ(w.app->beeps(), 1);
}

// Compares with an independent implementation. The -sample option copies source pixels without
// blending, so the two results must agree exactly and no tolerance is needed. The convert program
// has to be found in PATH.
TEST(OperationsWindow, MultiplyMatchesImageMagick)
{
    apptest::settingsWith({});
    qtest::TempDir tmp;
    const std::string file = indexedPicture(tmp, "p.png", 13, 7, [](int x, int y) { return (x * x + y) % 3; });
    OpenedForOps w(file);
    w.app->menuActivated(88);
    ASSERT_EQ(qtest::run({"convert", file, "-sample", "200%x100%", tmp.file("im.png")}), 0);
    const QImage im(QString::fromStdString(tmp.file("im.png")));
    ASSERT_EQ(im.size(), QSize(26, 7));
    for (int y = 0; y < 7; ++y)
        for (int x = 0; x < 26; ++x) ASSERT_EQ(w.main().pixel(x, y), im.pixel(x, y) | 0xff000000u) << x << "," << y;
}

// Uses the widest step that still fits: 9000 becomes 18000, one repeat makes 36000, and then the
// loop ends because 72000 exceeds 65520. One more repeat must beep and leave the width at 36000.
TEST(OperationsWindow, DuplicateRepeatsUntilTheLimit)
{
    apptest::settingsWith({});
    qtest::TempDir tmp;
    OpenedForOps w(indexedPicture(tmp, "p.png", 9000, 1, [](int x, int) { return x % 3; }));
    w.app->slotDuplicateX2();
    EXPECT_EQ(w.app->lastFilter(), 45);
    int width = w.main().width();
    EXPECT_EQ(width, 18000);
    while (2 * width <= 65520) {
        w.app->slotFiltersRepeatLast1();
        ASSERT_EQ(w.main().width(), 2 * width);
        width = w.main().width();
    }
    EXPECT_EQ(w.app->beeps(), 0);
    w.app->slotFiltersRepeatLast1();
    EXPECT_EQ(w.app->beeps(), 1);
    EXPECT_EQ(w.main().width(), width);
}

TEST(OperationsWindow, GeometryEndToEnd)
{
    apptest::settingsWith({});
    qtest::TempDir tmp;
    const std::string file = indexedPicture(tmp, "p.png", 6, 4, [](int x, int y) { return (x + 2 * y) % 3; });
    const QImage src(QString::fromStdString(file));
    // A row without an expected function checks the size alone. The other rows give the source
    // pixel for a target position; for id 44, column 8 comes from column 8 % 6 = 2 of the next
    // copy.
    struct Case {
        int id;
        QSize size;
        std::function<QRgb(int, int)> expected;
    };
    const std::vector<Case> cases = {
        {44, {12, 4}, [&](int x, int y) { return src.pixel(x % 6, y); }},
        {54, {6, 8}, [&](int x, int y) { return src.pixel(x, y % 4); }},
        {106, {12, 8}, nullptr},
        {109, {3, 2}, nullptr},
    };
    for (const Case &c : cases) {
        // Opens the file again for each row, otherwise the sizes would build on one another and
        // the remembered id could come from the row before.
        OpenedForOps w(file);
        w.app->menuActivated(c.id);
        ASSERT_EQ(QSize(w.main().width(), w.main().height()), c.size) << c.id;
        EXPECT_EQ(w.app->lastFilter(), c.id);
        if (!c.expected) continue;
        for (int y = 0; y < c.size.height(); ++y)
            for (int x = 0; x < c.size.width(); ++x)
                ASSERT_EQ(w.main().pixel(x, y), c.expected(x, y)) << c.id << " " << x << "," << y;
    }
}

TEST(OperationsWindow, FilterTakesTheMeasureToolAndRecordsUndo)
{
    apptest::settingsWith({});
    qtest::TempDir tmp;
    OpenedForOps w(indexedPicture(tmp, "p.png", 20, 20, [](int x, int y) { return (x / 5 + y / 5) % 3; }));
    std::vector<int> undo;
    // Collects the type of each undo request as a number, so the test sees both how many were made
    // and of what kind. Connected before the first operation, or its request would be missed.
    QObject::connect(w.doc(), &PictolDoc::putUndoStackSig, [&](Layer *, LayerChangeType t) { undo.push_back(int(t)); });
    w.app->menuActivated(10);
    EXPECT_EQ(undo, std::vector<int>{2});
    EXPECT_EQ(w.app->lastFilter(), 10);
    EXPECT_EQ(w.app->toolController()->currentTool(), w.app->toolAt(2));  // the measure tool
    // 27 with Y 1 beeps, the measure tool stays current, nothing recorded
    w.app->toolBar()->setCurrentTool(w.app->toolAt(7), true);
    // Spin box 1 holds the Y value, and 1 is just below the minimum of 2 that id 27 accepts. The
    // tool was switched away first, so finding the measure tool current afterwards shows that the
    // refused operation selected it.
    w.app->measurePanel()->spinBox(1)->setValue(1);
    // Drops the request from id 10, so that an empty list below speaks for id 27 alone.
    undo.clear();
    w.app->menuActivated(27);
    EXPECT_EQ(w.app->beeps(), 1);
    EXPECT_TRUE(undo.empty());
    EXPECT_EQ(w.app->toolController()->currentTool(), w.app->toolAt(2));
    // A refused operation doesn't replace the id to repeat, so 10 from the earlier success
    // remains.
    EXPECT_EQ(w.app->lastFilter(), 10);
    // 31 leaves the current tool alone
    w.app->toolBar()->setCurrentTool(w.app->toolAt(7), true);
    w.app->menuActivated(31);
    EXPECT_EQ(w.app->toolController()->currentTool(), w.app->toolAt(7));
    EXPECT_EQ(w.app->lastFilter(), 31);
}

TEST(OperationsWindow, CropToContentOfTheMainLayer)
{
    apptest::settingsWith({});
    qtest::TempDir tmp;
    // red background, a green block at (3, 2) .. (7, 5)
    OpenedForOps w(indexedPicture(tmp, "p.png", 12, 9,
                            [](int x, int y) { return x >= 3 && x <= 7 && y >= 2 && y <= 5 ? 1 : 0; }));
    w.app->menuActivated(4);
    ASSERT_EQ(w.doc()->layerCount(), 1);
    // Both edges of the block count: columns 3 to 7 are five and rows 2 to 5 are four. The corner
    // pixel then has to be green, which a crop of the right size at the wrong offset could miss.
    EXPECT_EQ(QSize(w.main().width(), w.main().height()), QSize(5, 4));
    EXPECT_EQ(w.main().pixel(0, 0), qRgb(20, 180, 40));
    // A crop is not stored for repeating, so the value from the start is still there.
    EXPECT_EQ(w.app->lastFilter(), -1);
}

// The language is written into the settings file, or, on a full disk (a
// limit on the file size stands in for it), the box says that nothing was
// saved and why, and the file stays as it was.
TEST(OperationsWindow, LanguageWithoutDocument)
{
    // Runs once with a working disk and once with writes failing, each time in a new folder where
    // the settings file doesn't exist yet.
    for (const bool full : {false, true}) {
        apptest::settingsWith({});
        qtest::TempDir tmp;
        const QString settings = QString::fromStdString(tmp.file("pictol.cfg"));
        // Makes the path in the test's folder the settings file in use, before the window is built
        // and the language is changed.
        readSettings(settings);
        apptest::Window w;
        QString title, text, button;
        // Has to be queued before menuActivated, which blocks in the message box; the timer fires
        // inside the box's own event loop. The texts are copied out before the click, because the
        // box may be gone once it is closed.
        QTimer::singleShot(0, [&] {
            auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget());
            ASSERT_NE(box, nullptr);
            title = box->windowTitle();
            text = box->text();
            ASSERT_EQ(box->buttons().size(), 1);
            button = box->buttons()[0]->text();
            box->buttons()[0]->click();
        });
        struct rlimit was {};
        getrlimit(RLIMIT_FSIZE, &was);
        void (*oldHandler)(int) = SIG_DFL;
        if (full) {
            // By default SIGXFSZ ends the process when a write passes the limit. Ignored, it lets
            // the write fail with EFBIG instead, the error whose text the box is expected to show.
            oldHandler = std::signal(SIGXFSZ, SIG_IGN);
            struct rlimit small = was;
            // Only the soft limit is lowered, to 8 bytes. The hard limit keeps its value, so the
            // process may raise the soft one again without special rights.
            small.rlim_cur = 8;
            setrlimit(RLIMIT_FSIZE, &small);
        }
        w.app->menuActivated(200);
        if (full) {
            // The limit is lifted before the old signal handling returns and before the checks,
            // since it applies to every file the process writes, not just the settings.
            setrlimit(RLIMIT_FSIZE, &was);
            std::signal(SIGXFSZ, oldHandler);
        }
        EXPECT_EQ(button, messageText(3));
        if (full) {
            EXPECT_EQ(title, messageText(9));
            EXPECT_EQ(text, messageText(896).arg(settings, QString::fromLocal8Bit(std::strerror(EFBIG))));
            // The file didn't exist before, so staying as it was means that it is still absent;
            // the listing below also catches a leftover under another name.
            EXPECT_FALSE(QFile::exists(settings)) << "a half-written settings file";
            EXPECT_EQ(qtest::listFiles(tmp.path()), std::vector<std::string>{}) << "a temporary file left behind";
        } else {
            EXPECT_EQ(title, messageText(91));
            EXPECT_EQ(text, messageText(825));
            // Id 200 stands for "chi" in ops::languageCode, and the stored file name is that code
            // with ".txt".
            EXPECT_NE(qtest::readText(settings.toStdString()).find("#MESSAGES_FILE=chi.txt"), std::string::npos);
        }
        // Puts the built-in values back, so that the chosen language and the path in the temporary
        // folder don't reach the next round or another test.
        restoreBuiltInSettings();
    }
}

TEST(OperationsWindow, MissingManualGoesToTheWebAddress)
{
    apptest::settingsWith({});
    qtest::TempDir tmp;
    const std::string record = tmp.file("args.txt");
    const std::string script = tmp.file("reader.sh");
    // The script writes each argument on a line of its own, so the exact comparison at the end
    // also fails if the address is split or a further argument is passed.
    qtest::writeFile(script, "#!/bin/sh\nfor a in \"$@\"; do printf '%s\\n' \"$a\" >> '" + record + "'; done\n");
    // Without the execute permission the script could not be started as the reader.
    QFile::setPermissions(QString::fromStdString(script), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    // the setting names the program, which gets the address as its one argument
    settingsStore().v[SK_ACROBAT_COMMAND].s = QString::fromStdString(script);
    settingsStore().v[SK_MESSAGES_FILE].s = "ita.txt";
    apptest::Window w;
    w.app->menuActivated(154);
    // The reader runs as a separate process, so the test polls for its record, for about two
    // seconds at most. The shell creates the file before printf fills it, hence the short extra
    // wait after it appears.
    for (int i = 0; i < 200 && !QFile::exists(QString::fromStdString(record)); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_EQ(qtest::readText(record), (ops::helpAddress(157) + "/pdf/pictol4-IT.pdf").toStdString() + "\n");
}

}  // namespace

namespace {

// The files below a folder, recursively, but for the process's own private
// folders ("velmor-*", removed at exit).
std::vector<std::string> filesBelow(const std::string &dir)
{
    // Folders are listed too, so a temporary folder left empty would be noticed. The tests compare
    // a listing from before with one from after, line by line and in the order find gives them.
    std::vector<std::string> out;
    std::string listing;
    qtest::run({"find", dir, "-mindepth", "1"}, &listing);
    std::istringstream in(listing);
    for (std::string line; std::getline(in, line);)
        if (line.find("/velmor-") == std::string::npos) out.push_back(line);
    return out;
}

// Replaces PATH for the life of the object. The old value is saved in the initialiser, before the
// body overwrites it, and comes back when the scope ends, even if an ASSERT leaves the test early.
// It must be a named variable, since a temporary would restore PATH at once.
struct PathGuard {
    explicit PathGuard(const std::string &path) : old(qgetenv("PATH")) { qputenv("PATH", QByteArray::fromStdString(path)); }
    ~PathGuard() { qputenv("PATH", old); }
    QByteArray old;
};

// Traces a picture with two separate 10 x 10 blocks, green and blue, on red, once as SVG by id 64
// and once as PDF by id 65. The trace of the window tells which file was handed to the import.
TEST(Vectorise, ThroughTheTracer)
{
    apptest::settingsWith({});
    qtest::TempDir tmp;
    const std::string file = indexedPicture(tmp, "p.png", 30, 20, [](int x, int y) {
        return x >= 3 && x < 13 && y >= 3 && y < 13 ? 1 : x >= 17 && x < 27 && y >= 6 && y < 16 ? 2 : 0;
    });
    const std::string tempFolder = qgetenv("TMPDIR").toStdString();
    for (const char *format : {"svg", "pdf"}) {
        OpenedForOps w(file);
        // Listed after the document is open, so files made by opening it don't count as leftovers
        // of the vectorising.
        const std::vector<std::string> before = filesBelow(tempFolder);
        // The run folder's bin comes first, so a program there wins over one of the same name in
        // the system. The system folders stay in the list because filesBelow still needs find.
        PathGuard path(qtest::runDir() + "/bin:/usr/bin:/bin");
        apptest::ModalAnswer reject;  // the import's dialog, declined
        w.app->menuActivated(std::string(format) == "svg" ? 64 : 65);
        const std::vector<std::string> imported = w.only("PictolApp::importDocSlot");
        ASSERT_EQ(imported.size(), 1u) << format;
        EXPECT_NE(imported[0].find(std::string("/vector.") + format), std::string::npos) << imported[0];
        // Searching backwards from position 0 can match just at the start, so this is a prefix
        // test: the drawing has to lie in the temporary folder.
        EXPECT_EQ(imported[0].rfind("PictolApp::importDocSlot " + tempFolder, 0), 0u) << imported[0];
        // the document as it was, nothing left behind
        EXPECT_FALSE(w.app->undoManager()->isModified());
        EXPECT_EQ(w.main().width(), 30);
        EXPECT_EQ(w.doc()->layerCount(), 1);
        EXPECT_EQ(filesBelow(tempFolder), before);
        EXPECT_EQ(w.app->lastFilter(), -1);
    }
}

TEST(Vectorise, UnsavedWorkIsAskedFor)
{
    apptest::settingsWith({});
    qtest::TempDir tmp;
    const std::string file = indexedPicture(tmp, "p.png", 30, 20, [](int x, int) { return x / 10; });
    OpenedForOps w(file);
    // Id 41 has to change the picture for this test to mean something, so the modified state is
    // asserted before going on.
    w.app->menuActivated(41);  // a change: the document now differs from its file
    ASSERT_TRUE(w.app->undoManager()->isModified());
    const std::vector<std::string> before = filesBelow(qgetenv("TMPDIR").toStdString());
    PathGuard path(qtest::runDir() + "/bin:/usr/bin:/bin");
    bool asked = false;
    // Queued ahead of the call that opens the question. If nothing pressed a button, the modal box
    // would hold the test; the flag proves that the question came up at all.
    QTimer::singleShot(0, [&] {
        auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget());
        ASSERT_NE(box, nullptr);
        asked = true;
        box->buttons()[2]->click();  // cancel
    });
    // Clears what opening the file and id 41 have traced, so an import entry found later can only
    // come from id 64.
    w.trace.clear();
    w.app->menuActivated(64);
    EXPECT_TRUE(asked);
    EXPECT_TRUE(w.only("PictolApp::importDocSlot").empty());
    EXPECT_TRUE(w.app->undoManager()->isModified());
    EXPECT_EQ(filesBelow(qgetenv("TMPDIR").toStdString()), before);
}

// With the tracer out of reach the import is still called once, and its message is the single one
// the user sees. The picture stays unchanged and unmodified, and there is no beep, as that is kept
// for layers of the wrong kind.
TEST(Vectorise, TracerMissing)
{
    apptest::settingsWith({});
    qtest::TempDir tmp;
    OpenedForOps w(indexedPicture(tmp, "p.png", 12, 12, [](int x, int) { return x / 4; }));
    const uint before = w.main().pixel(5, 5);
    // The folder holds just the test picture, so no program can be found through PATH.
    PathGuard path(tmp.path());
    testing::internal::CaptureStdout();
    QStringList told;
    {
        // Keeps the text of message boxes and rejects whatever dialog appears, so an unexpected
        // one can't block the test. The inner scope ends this answering before the checks.
        apptest::ModalAnswer answer([&](QDialog *d) {
            if (auto *box = qobject_cast<QMessageBox *>(d)) told << box->text();
            d->reject();
        });
        w.app->menuActivated(64);
    }
    EXPECT_NE(testing::internal::GetCapturedStdout().find("vectorization not started\n"), std::string::npos);
    // the import of the drawing that did not come says so
    EXPECT_EQ(w.only("PictolApp::importDocSlot").size(), 1u);
    EXPECT_EQ(told.size(), 1) << told.join(" | ").toStdString();
    EXPECT_EQ(w.main().pixel(5, 5), before);
    EXPECT_FALSE(w.app->undoManager()->isModified());
    EXPECT_EQ(w.app->beeps(), 0);
    // a true-colour layer beeps and writes nothing
    w.app->slotColorCmapToTrue();
    // The same operation after the conversion to true colour: it is refused before the tracer is
    // tried, which raises the beep count from 0 to 1.
    w.app->menuActivated(65);
    EXPECT_EQ(w.app->beeps(), 1);
}

}  // namespace
