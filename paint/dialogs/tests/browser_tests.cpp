// The image browser on the offscreen platform: the icon list model over
// folders of images the tests write, the icon grid, the browser dialog with
// its purposes, and the brush library panel.
#include "dialogs_fixture.h"

#include "brushlist.h"
#include "brushlistwidget.h"
#include "iconlist.h"
#include "iconlistview.h"
#include "iconviewdlg.h"
#include "pagepicture.h"
#include "pathparts.h"
#include "screenbuffer.h"
#include "toolhelpers.h"

#include "iconio/qiconio.h"
#include "qload.h"

#include <QtCore/QFile>
#include <QtCore/QTimer>
#include <QtGui/QImage>
#include <QtGui/QPainter>
#include <QtGui/QPdfWriter>
#include <QtTest/QSignalSpy>
#include <QtTest/QTest>
#include <QtWidgets/QCheckBox>
#include <QtWidgets/QComboBox>
#include <QtWidgets/QGroupBox>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QMessageBox>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QScrollBar>
#include <QtWidgets/QSpinBox>

#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <vector>

using namespace dlgtest;

namespace {

::testing::Environment *const kEnv = ::testing::AddGlobalTestEnvironment(new Environment);

// ---- fixture pictures ----

QString makeDir(const QString &path)
{
    // mkpath() also makes missing parent folders, so a test can ask for "inner/deep" in one call.
    QDir().mkpath(path);
    return path;
}

// An indexed PNG of w x h with `colours` palette entries, filled with `fill`.
void indexedPng(const QString &path, int w, int h, int colours, QRgb fill = qRgb(200, 30, 30))
{
    // Colour 0 is the fill colour and covers the picture at first. The other entries differ in
    // their red part: entry 1 is (1, 254, 7). A call with one colour therefore gives a picture of
    // a single colour.
    QImage img(w, h, QImage::Format_Indexed8);
    QVector<QRgb> table;
    table.append(fill);
    for (int i = 1; i < colours; ++i) table.append(qRgb(i, 255 - i, (i * 7) & 255));
    img.setColorTable(table);
    img.fill(0);
    // use every colour once so the file keeps them all
    for (int i = 1; i < colours && i < w * h; ++i) img.setPixel(i % w, i / w, uint(i));
    // ASSERT leaves this helper only. A failed save is recorded, but the calling test runs on.
    ASSERT_TRUE(img.save(path, "PNG")) << path.toStdString();
}

// The first pixel differs from the rest, so the file holds more than one colour. With alpha the
// fill is half transparent, which gives the picture a real alpha channel.
void rgbPng(const QString &path, int w, int h, QRgb fill = qRgb(20, 160, 40), bool alpha = false)
{
    QImage img(w, h, alpha ? QImage::Format_ARGB32 : QImage::Format_RGB32);
    img.fill(alpha ? qRgba(qRed(fill), qGreen(fill), qBlue(fill), 128) : fill);
    img.setPixel(0, 0, alpha ? qRgba(1, 2, 3, 10) : qRgb(1, 2, 3));
    ASSERT_TRUE(img.save(path, "PNG")) << path.toStdString();
}

// A bilevel picture (a PBM: a palette PNG of two entries counts as indexed).
void bilevelPicture(const QString &path, int w, int h)
{
    // Index 0 is white and index 1 black. The loop sets one black pixel per column on a falling
    // diagonal, so both colours occur in the file.
    QImage img(w, h, QImage::Format_Mono);
    img.setColorTable({qRgb(255, 255, 255), qRgb(0, 0, 0)});
    img.fill(0);
    for (int x = 0; x < w; ++x) img.setPixel(x, x % h, 1);
    ASSERT_TRUE(img.save(path, "PBM")) << path.toStdString();
}

// Writes the bytes as given, whatever the suffix says. The tests use it for scripts, SVG text and
// files that merely look like pictures by their name.
void writeText(const QString &path, const QByteArray &bytes)
{
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(bytes);
}

// Returns the names in the order shown, as std::string, so that a failed comparison prints
// readable lists.
std::vector<std::string> names(const IconList &list)
{
    std::vector<std::string> out;
    for (int i = 0; i < list.count(); ++i) out.push_back(list.entry(i)->name().toStdString());
    return out;
}

// A private folder under the test's temporary folder.
struct Folder {
    qtest::TempDir tmp;
    // Ends in a slash, so names can be appended directly. The list gets the same form as its
    // folder.
    QString path() const { return QString::fromStdString(tmp.path()) + "/"; }
    QString operator()(const char *name) const { return path() + name; }
};

// A fixed height for one text line keeps the expected rectangles independent of the fonts
// installed.
int lineHeight() { return 14; }

// Sets or clears each of the ten flags from 0x1 to 0x200, so nothing is left over from an earlier
// test. 167 switches on 0x80, 0x20, 0x4, 0x2 and 0x1 and clears the other five.
void setDisplay(int bits)
{
    for (int mask = 1; mask <= 0x200; mask <<= 1) setBrowseImageDisplayFlag(mask, bits & mask);
}

}  // namespace

// ---- the model ----

TEST(IconListModel, EmptyFolderAndTheGrid)
{
    setDisplay(167);
    Folder empty;
    IconList list(4, 100, 100);
    // An empty folder is still read with success. The checks below fix what the list then reports:
    // no rows or columns, a null entry and an empty path.
    EXPECT_EQ(list.setDirectory(empty.path(), lineHeight(), true, false), 1);
    list.layoutGrid(4, 100, 100);
    EXPECT_EQ(list.count(), 0);
    EXPECT_EQ(list.columns(), 0);
    EXPECT_EQ(list.rows(), 0);
    EXPECT_TRUE(list.restRect().isEmpty());
    EXPECT_EQ(list.entry(0), nullptr);
    EXPECT_EQ(list.filePath(0), QString());

    Folder seven;
    // Seven pictures in four columns leave the second row with three cells filled, which the rest
    // rectangle below depends on.
    for (int i = 0; i < 7; ++i) indexedPng(seven(QString("p%1.png").arg(i).toLatin1().constData()), 10 + i, 10, 4);
    ASSERT_EQ(list.setDirectory(seven.path(), lineHeight(), true, false), 1);
    list.layoutGrid(4, 100, 100);
    EXPECT_EQ(list.count(), 7);
    EXPECT_EQ(list.columns(), 4);
    EXPECT_EQ(list.rows(), 2);
    // name, size and date rows of the default 167 (0x80, 0x20 and not 0x40, 0x10)
    const int text = 2 * lineHeight();
    EXPECT_EQ(list.textHeight(), text);
    // The free cell of the second row: it starts after three columns of 100 and below one row of
    // 100 plus 28 for the text, and it is as high as a row.
    EXPECT_EQ(list.restRect(), QRect(300, 100 + text, 100, 100 + text));
    // Entry 6 lies in column 2 of row 1. Its text band begins where its icon area ends, at 100 +
    // 128 = 228.
    EXPECT_EQ(list.entry(6)->iconRect, QRect(200, 100 + text, 100, 100));
    EXPECT_EQ(list.entry(6)->textRect, QRect(200, 200 + text, 100, text));
    EXPECT_EQ(list.contentsWidth(), 400);
    EXPECT_EQ(list.contentsHeight(), 2 * (100 + text));
    // Column comes first, then row. Cell (2, 1) is index 6, the last picture, and (3, 1) would be
    // index 7.
    EXPECT_TRUE(list.isValidCell(2, 1));
    EXPECT_FALSE(list.isValidCell(3, 1));
    // The first point lies inside entry 6. The second lies in the free cell to its right and hits
    // nothing.
    EXPECT_EQ(list.hitTest(250, 150 + text), 6);
    EXPECT_EQ(list.hitTest(350, 150 + text), -1);
    // a count that fills the rows leaves no rest
    list.layoutGrid(7, 100, 100);
    EXPECT_TRUE(list.restRect().isEmpty());
}

// Checks the texts written under a cell: digit grouping, the description for four kinds of
// picture, the file size and the total over the list.
TEST(IconListModel, EntryTexts)
{
    EXPECT_EQ(IconList::groupDigits(999), "999");
    EXPECT_EQ(IconList::groupDigits(1000), "1.000");
    EXPECT_EQ(IconList::groupDigits(1234567), "1.234.567");
    EXPECT_EQ(IconList::groupDigits(1002003004LL), "1.002.003.004");

    Folder f;
    indexedPng(f("pal.png"), 30, 20, 256);
    rgbPng(f("rgb.png"), 40, 10);
    rgbPng(f("alpha.png"), 8, 8, qRgb(1, 2, 3), true);
    bilevelPicture(f("mono.pbm"), 16, 4);
    IconList list(4, 100, 100);
    // Key 0 sorts by name, which fixes the indices 0 to 3 used below.
    list.setSortKey(0);
    ASSERT_EQ(list.setDirectory(f.path(), lineHeight(), true, false), 1);
    ASSERT_EQ(names(list), (std::vector<std::string>{"alpha.png", "mono.pbm", "pal.png", "rgb.png"}));
    // as the grid does before it writes the texts
    for (int i = 0; i < list.count(); ++i) list.entry(i)->loadIcon();
    const imageInfo *pal = list.entry(2);
    EXPECT_EQ(pal->colorCount(), 256);
    // An indexed picture shows its number of colours. The true-colour one below shows its size
    // alone, with the blank after it, and the others have a word for alpha or for two colours.
    EXPECT_EQ(pal->infoText(false), "30x20 256 " + messageText(610));
    EXPECT_TRUE(pal->infoText(true).startsWith("30x20 ")) << pal->infoText(true).toStdString();
    EXPECT_EQ(list.entry(3)->infoText(false), "40x10 ");
    EXPECT_EQ(list.entry(0)->infoText(false), "8x8 " + messageText(636));
    EXPECT_EQ(list.entry(1)->infoText(false), "16x4 " + messageText(139));
    // The size is written into the record directly, so the expected text does not depend on how
    // large the PNG file turned out.
    pal->record->size = 1234567;
    EXPECT_EQ(pal->sizeText(), "1.234.567 " + messageText(840));
    // the total over all four: the thousands range keeps a trailing blank
    struct Total {
        uint64_t size;
        const char *text;
    } totals[] = {{999, "999 "}, {1000, "1.000  "}, {999999, "999.999  "}, {1000000, "1.000.000 "}};
    for (const Total &t : totals) {
        for (int i = 0; i < list.count(); ++i) list.entry(i)->record->size = 0;
        // One entry carries the whole size and the others are 0, so the total equals the value in
        // the table.
        list.entry(3)->record->size = t.size;
        EXPECT_EQ(list.totalSizeText(), t.text + messageText(840)) << t.size;
    }
    // The date itself depends on when the test runs, so the length of the text is compared and not
    // its content.
    EXPECT_EQ(list.entry(0)->dateText().size(), QString("01.Jan.2026 10:00").size());
}

// Drawings and page documents get their first page as icon, read as the
// import reads them and never through an outside converter; files that
// cannot be read are marked so, with no size.
TEST(IconListModel, PageDocumentsAndUnreadableFiles)
{
    Folder f;
    // The script and its mark lie outside the listed folder, so they do not appear among the
    // entries counted below.
    qtest::TempDir elsewhere;
    const QString mark = QString::fromStdString(elsewhere.file("converter-ran"));
    const QString converter = QString::fromStdString(elsewhere.file("converter"));
    // The script leaves the mark file behind if it is started. The check near the end looks for
    // that file, since a converter that failed silently would otherwise go unnoticed.
    writeText(converter, "#!/bin/sh\ntouch '" + mark.toUtf8() + "'\nexit 1\n");
    QFile(converter).setPermissions(QFileDevice::ReadOwner | QFileDevice::ExeOwner | QFileDevice::WriteOwner);
    // The command is a setting shared by the whole process. It is saved here and put back at the
    // end; a null command is kept as an empty string.
    const std::string savedCommand = llibGetVectorPreviewCommand() ? llibGetVectorPreviewCommand() : "";
    llibSetVectorPreviewCommand(converter.toLocal8Bit().constData());

    writeText(f("round.svg"), "<svg xmlns='http://www.w3.org/2000/svg' width='60' height='30' viewBox='0 0 60 30'>"
                              "<circle cx='30' cy='15' r='12' fill='#000000'/></svg>");
    {
        // The inner block ends the painter and the writer, so the PDF is complete on disk before
        // the folder is read. At 72 dots per inch one drawing unit equals one point of the 200 x
        // 100 page.
        QPdfWriter pdf(f("page.pdf"));
        pdf.setPageSize(QPageSize(QSizeF(200, 100), QPageSize::Point));
        pdf.setPageMargins(QMarginsF(0, 0, 0, 0));
        pdf.setResolution(72);
        QPainter p(&pdf);
        p.fillRect(QRect(20, 20, 60, 60), Qt::black);
    }
    rgbPng(f("whole.png"), 10, 10);
    QFile whole(f("whole.png"));
    ASSERT_TRUE(whole.open(QIODevice::ReadOnly));
    const QByteArray png = whole.readAll();
    // The first half of a proper PNG. It begins like a picture and breaks off, unlike the text
    // file and the empty file beside it.
    writeText(f("cut.png"), png.left(png.size() / 2));
    writeText(f("words.png"), "no picture here, only a few words of text\n");
    writeText(f("empty.png"), "");

    IconList::setPageReader(&firstPagePicture);
    IconList list(4, 100, 100);
    list.setSortKey(0);
    ASSERT_EQ(list.setDirectory(f.path(), lineHeight(), true, false), 1);
    std::map<std::string, imageInfo *> by;
    for (int i = 0; i < list.count(); ++i) {
        list.entry(i)->loadIcon();
        by[list.entry(i)->name().toStdString()] = list.entry(i);
    }
    // The three unreadable files are listed too; a file that cannot be read is marked and not
    // dropped.
    ASSERT_EQ(by.size(), 6u);
    const struct {
        const char *name;
        QSize page;  // the first page at 72 dots per inch
    } pages[] = {{"round.svg", {60, 30}}, {"page.pdf", {200, 100}}};
    for (const auto &c : pages) {
        imageInfo *e = by[c.name];
        const QImage *picture = list.pagePicture(e);
        ASSERT_NE(picture, nullptr) << c.name;
        EXPECT_FALSE(e->unreadable()) << c.name;
        // Both pages are twice as wide as high, so a width of 98 goes with a height of 49, give or
        // take a pixel of rounding.
        EXPECT_EQ(picture->width(), 98) << c.name;
        EXPECT_NEAR(picture->height(), 98 * c.page.height() / c.page.width(), 1) << c.name;
        // The text gives the size of the page in points, not the size of the small picture made
        // from it.
        EXPECT_TRUE(e->infoText(false).startsWith(QStringLiteral("%1x%2").arg(c.page.width()).arg(c.page.height())))
            << c.name << ": " << e->infoText(false).toStdString();
        // some ink on white
        int dark = 0;
        for (int y = 0; y < picture->height(); ++y)
            for (int x = 0; x < picture->width(); ++x) dark += qGray(picture->pixel(x, y)) < 64;
        // A blank white picture would pass the size checks, so enough dark pixels must show that
        // the page was really drawn.
        EXPECT_GT(dark, 100) << c.name;
    }
    for (const char *name : {"cut.png", "words.png", "empty.png"}) {
        EXPECT_TRUE(by[name]->unreadable()) << name;
        EXPECT_EQ(by[name]->infoText(false), messageText(868)) << name;
        EXPECT_EQ(by[name]->infoText(true), messageText(868)) << name;
    }
    // A readable picture in the same folder keeps its normal text, so the marks belong to the
    // single files.
    EXPECT_EQ(by["whole.png"]->infoText(false), "10x10 ");
    EXPECT_FALSE(QFile::exists(mark)) << "the outside converter ran";
    llibSetVectorPreviewCommand(savedCommand.c_str());
}

// Runs the record comparison alone, without a folder or files, on four rows whose equal values
// force the second criterion to decide.
TEST(IconListModel, EverySortKeyWithTiesByName)
{
    // records as the library hands them out: name, size, time, w, h, dpi, stretch, colours, type
    struct R {
        const char *name;
        uint64_t size;
        int time, w, h, dpiX, dpiY, sx, sy, colours, type;
        const char *suffix;
    };
    // The listing order is d, a, c, b on purpose. It differs from the name order, so a tie settled
    // by name can be told from one left as listed.
    const R rows[] = {{"d.png", 300, 5, 10, 40, 72000, 300000, 0, 0, 16, 1, "png"},
                      {"a.TIF", 100, 9, 30, 20, 300000, 72000, 50, 0, 0, 2, "tif"},
                      {"c.gif", 100, 9, 30, 10, 72000, 72000, 0, 0, 0, 1, "gif"},
                      {"b.png", 200, 1, 10, 40, 300000, 300000, 100, 100, 2, 0, "png"}};
    std::vector<BrowseImageRecord> recs(4);
    for (size_t i = 0; i < 4; ++i) {
        BrowseImageRecord &r = recs[i];
        r = BrowseImageRecord{};
        // The record wants a writable pointer, but the names are literals and must not be written
        // to.
        r.name = const_cast<char *>(rows[i].name);
        r.size = rows[i].size;
        r.time = rows[i].time;
        r.width = uint32_t(rows[i].w);
        r.height = uint32_t(rows[i].h);
        r.dpiX = uint32_t(rows[i].dpiX);
        r.dpiY = uint32_t(rows[i].dpiY);
        r.stretchX = uint16_t(rows[i].sx);
        r.stretchY = uint16_t(rows[i].sy);
        // The colour count is one byte wide in the record, so a palette of 256 cannot be told from
        // 0 here.
        r.colours = uint8_t(rows[i].colours);
        r.colourType = uint8_t(rows[i].type);
    }
    // Returns the first letters in sorted order. The sort is stable, so records that compare as
    // equal keep the listing order, which the suffix key relies on. Key 10, for instance, adds
    // both stretches: b has 200, a has 50, c and d have 0 and follow by name, giving "bacd".
    const auto sorted = [&](int key) {
        std::vector<BrowseImageRecord *> v;
        for (auto &r : recs) v.push_back(&r);
        std::stable_sort(v.begin(), v.end(), [key](auto *a, auto *b) { return IconList::compareRecords(a, b, key) < 0; });
        std::string out;
        for (auto *r : v) out += r->name[0];
        return out;
    };
    struct Case {
        int key;
        const char *order;
    } cases[] = {
        {0, "abcd"},   // name
        {1, "cdba"},   // suffix, equal suffixes keep the listing order (d before b)
        {2, "dbac"},   // size, largest first, ties by name
        {3, "acdb"},   // newest first
        {4, "acbd"},   // width
        {5, "bdac"},   // height
        {6, "acbd"},   // width, then height
        {7, "bdac"},   // colours: 2, 16, then every 0 byte (indexed or true colour) by name
        {8, "abcd"},   // dpi X
        {9, "bdac"},   // dpi Y
        {10, "bacd"},  // stretch X + Y
        {12, "abcd"},  // unknown keys: name
    };
    for (const Case &c : cases) EXPECT_EQ(sorted(c.key), c.order) << "key " << c.key;
    // The names were borrowed from literals, so the pointers are taken out before the records go
    // away.
    for (auto &r : recs) r.name = nullptr;
}

// Applies one filter at a time to the same four files and switches it off again before the next,
// so each result shows the effect of a single filter, apart from the depth added to the width.
TEST(IconListModel, SortByColoursAndFilterRows)
{
    Folder f;
    indexedPng(f("idx256.png"), 50, 50, 256);
    rgbPng(f("rgb.png"), 150, 80);
    indexedPng(f("few.png"), 200, 200, 8);
    indexedPng(f("small.png"), 20, 20, 8);
    IconList list(4, 100, 100);
    list.setSortKey(7);
    ASSERT_EQ(list.setDirectory(f.path(), lineHeight(), true, false), 1);
    // Both pictures of 8 colours come first, in name order. The 256-colour one and the true-colour
    // one both have a count byte of 0 and are also ordered by name.
    EXPECT_EQ(names(list), (std::vector<std::string>{"few.png", "small.png", "idx256.png", "rgb.png"}));

    // size > 100 hides 150 x 80; a colours row after it compares only the count
    list.setFilterOn(true);
    // The arguments are the row, what it tests, how it compares and the value. Only few.png, 200 x
    // 200, passes 100 in both directions.
    list.setFilterRow(0, 3, 0, 100);
    EXPECT_EQ(names(list), (std::vector<std::string>{"few.png"}));
    // A kind of 0 switches the row off again.
    list.setFilterRow(0, 0, 0, 0);
    list.setFilterRow(1, 5, 1, 100);
    // The two pictures with 8 colours pass; the 256-colour and the true-colour picture do not,
    // though their count byte is 0.
    EXPECT_EQ(names(list), (std::vector<std::string>{"few.png", "small.png"}));
    list.setFilterRow(1, 0, 0, 0);
    // width row, pixel type, name text with capitals, format
    list.setFilterRow(2, 1, 0, 100);
    // Widths of 200 and 150 pass, 50 and 20 do not.
    EXPECT_EQ(names(list), (std::vector<std::string>{"few.png", "rgb.png"}));
    list.setFilterDepth(3);
    // Added to the width row, the pixel type leaves the true-colour picture. Filters therefore
    // combine, and a picture has to pass both.
    EXPECT_EQ(names(list), (std::vector<std::string>{"rgb.png"}));
    list.setFilterDepth(0);
    list.setFilterRow(2, 0, 0, 0);
    // The capitals still find small.png, so the name filter ignores case, unlike the type-ahead
    // search.
    list.setFilterText("SMA");
    EXPECT_EQ(names(list), (std::vector<std::string>{"small.png"}));
    list.setFilterText(QString());
    // The text filter is cleared first, so entry 0 exists when its format is read. A value one
    // above that format matches none of the four PNG files.
    list.setFilterFormat(1 + list.entry(0)->record->format);
    EXPECT_EQ(list.count(), 0);
    EXPECT_EQ(list.visibleIconCount(), 0);
    // Switching the filter off keeps its settings. Switching it on again before the reload is
    // enough to hide everything once more.
    list.setFilterOn(false);
    EXPECT_EQ(list.count(), 4);
    // the filter survives a reload
    list.setFilterOn(true);
    ASSERT_EQ(list.setDirectory(f.path(), lineHeight(), true, false), 1);
    EXPECT_EQ(list.count(), 0);
}

TEST(IconListModel, TypeAheadAndCurrent)
{
    Folder one;
    indexedPng(one("only.png"), 5, 5, 2);
    IconList list(4, 100, 100);
    list.setSortKey(0);
    ASSERT_EQ(list.setDirectory(one.path(), lineHeight(), true, false), 1);
    // With a single entry the search gives that entry for a letter its name does not begin with.
    EXPECT_EQ(list.findByFirstChar('x'), 0);

    Folder f;
    for (const char *n : {"a.png", "b1.png", "b2.png"}) indexedPng(f(n), 5, 5, 2);
    makeDir(f("bfolder"));
    ASSERT_EQ(list.setDirectory(f.path(), lineHeight(), true, false), 1);
    // Folders stand before files, although "bfolder" would come after "a.png" by name.
    EXPECT_EQ(names(list), (std::vector<std::string>{"bfolder", "a.png", "b1.png", "b2.png"}));
    list.setCurrentIndex(2);
    // The search starts behind the current entry, so from b1.png at 2 it moves on to b2.png at 3.
    EXPECT_EQ(list.findByFirstChar('b'), 3);
    list.setCurrentIndex(3);
    EXPECT_EQ(list.findByFirstChar('b'), 0);  // wraps to the folder
    // The case counts here: no name begins with a capital B, and -1 reports that.
    EXPECT_EQ(list.findByFirstChar('B'), -1);
    // The list has four entries. An index beyond them leaves the last one, 3, as the current
    // entry.
    list.setCurrentIndex(9);
    EXPECT_EQ(list.currentIndex(), 3);
    // kept over a reload when asked
    ASSERT_EQ(list.setDirectory(f.path(), lineHeight(), true, true), 1);
    EXPECT_EQ(list.currentIndex(), 3);
    ASSERT_EQ(list.setDirectory(f.path(), lineHeight(), true, false), 1);
    // Without the last argument set, a reload starts again at the first entry.
    EXPECT_EQ(list.currentIndex(), 0);
    // folders left out
    ASSERT_EQ(list.setDirectory(f.path(), lineHeight(), false, false), 1);
    EXPECT_EQ(list.folderCount(), 0);
    // The third argument decides about folders. Without them the first file moves to index 0.
    EXPECT_EQ(list.count(), 3);
    EXPECT_EQ(list.filePath(0), f("a.png"));
}

// Removes entries from a list that is sorted differently from the folder, partly hidden and headed
// by a folder. An entry taken for its neighbour would delete the wrong file, so the files on disk
// are checked after each step.
TEST(IconListModel, RemovalFreesTheEntrysOwnRecord)
{
    Folder f;
    // sizes set the sort order (largest first), the filter hides the narrow ones
    const std::vector<std::pair<const char *, int>> files = {{"e.png", 10}, {"a.png", 60}, {"d.png", 20},
                                                             {"b.png", 50}, {"c.png", 40}, {"f.png", 70}};
    for (auto &[n, w] : files) rgbPng(f(n), w, 30);
    makeDir(f("sub"));
    IconList list(4, 100, 100);
    // Key 4 puts the widest first, so the files stand as f, a, b, c, d, e and not in the order
    // they were written.
    list.setSortKey(4);
    ASSERT_EQ(list.setDirectory(f.path(), lineHeight(), true, false), 1);
    list.setFilterOn(true);
    // Widths must exceed 15, which hides e.png with its 10. The folder stays visible whatever the
    // filter says.
    list.setFilterRow(0, 1, 0, 15);
    ASSERT_EQ(names(list), (std::vector<std::string>{"sub", "f.png", "a.png", "b.png", "c.png", "d.png"}));
    struct Step {
        int index;
        const char *gone;
        std::vector<std::string> after;
    } steps[] = {
        {3, "b.png", {"sub", "f.png", "a.png", "c.png", "d.png"}},
        {1, "f.png", {"sub", "a.png", "c.png", "d.png"}},
        {3, "d.png", {"sub", "a.png", "c.png"}},
    };
    for (const Step &s : steps) {
        list.setCurrentIndex(s.index);
        // The index counts the cells shown, including the folder at 0, so index 3 in the first
        // step is b.png.
        EXPECT_EQ(list.removeIconAndFile(s.index), 1);
        EXPECT_FALSE(QFile::exists(f(s.gone))) << s.gone;
        EXPECT_EQ(names(list), s.after);
        // every entry still names a file that is there
        for (int i = 1; i < list.count(); ++i) EXPECT_TRUE(QFile::exists(list.filePath(i))) << i;
    }
    // the current last entry removed: the new last one is current
    EXPECT_EQ(list.currentIndex(), 2);
    // the hidden record is still there and comes back without the filter
    list.setFilterOn(false);
    // Three files are gone for good, while e.png was merely hidden and keeps its place in the
    // width order.
    EXPECT_EQ(names(list), (std::vector<std::string>{"sub", "a.png", "c.png", "e.png"}));
    // folders and bad indices are refused
    EXPECT_EQ(list.removeIconAndFile(0), 0);
    // Four entries are left, so 4 is the first index past the end.
    EXPECT_EQ(list.removeIconAndFile(4), 0);
    EXPECT_TRUE(QFile::exists(f("sub")));
    // a file that cannot be removed changes nothing
    QFile::remove(f("a.png"));
    // The file was deleted behind the list's back. The removal reports 0, and the entry stays in
    // the list.
    EXPECT_EQ(list.removeIconAndFile(1), 0);
    EXPECT_EQ(list.count(), 4);
}

// Renaming must not overwrite a file, leave the folder, accept an empty name or count an unchanged
// name as a success. The one case that works comes last, so the refused ones all start from
// old.png.
TEST(IconListModel, RenameWithinTheFolder)
{
    Folder f;
    indexedPng(f("old.png"), 5, 5, 2);
    indexedPng(f("taken.png"), 5, 5, 2);
    IconList list(4, 100, 100);
    list.setSortKey(0);
    ASSERT_EQ(list.setDirectory(f.path(), lineHeight(), true, false), 1);
    ASSERT_EQ(names(list), (std::vector<std::string>{"old.png", "taken.png"}));
    struct Case {
        const char *to;
        int result;
    } cases[] = {{"taken.png", 0}, {"", 0}, {"../out.png", 0}, {"old.png", 0}, {"new.png", 1}};
    for (const Case &c : cases) EXPECT_EQ(list.renameIconAndFile(0, c.to), c.result) << c.to;
    EXPECT_FALSE(QFile::exists(f("old.png")));
    EXPECT_TRUE(QFile::exists(f("new.png")));
    EXPECT_TRUE(QFile::exists(f("taken.png")));
    // Both the entry's name and its path follow the new name without reading the folder again.
    EXPECT_EQ(list.entry(0)->name(), "new.png");
    EXPECT_EQ(list.filePath(0), f("new.png"));
}

TEST(IconListModel, SubFoldersListedAndNamed)
{
    Folder f;
    indexedPng(f("top.png"), 5, 5, 2);
    makeDir(f("inner/deep"));
    indexedPng(f("inner/i.png"), 6, 6, 2);
    indexedPng(f("inner/deep/d.png"), 7, 7, 2);
    IconList list(4, 100, 100);
    // With key 11 the files follow their folders: top.png first, then i.png from inner, then d.png
    // from inner/deep.
    list.setSortKey(11);
    // The choice exists as a stored setting and as a flag of the list, and both are switched on.
    // The setting is put back as soon as the folder is read, so later tests do not list
    // sub-folders.
    setImageBrowseIncludeSubDir(1);
    list.setIncludeSubDirs(true);
    ASSERT_EQ(list.setDirectory(f.path(), lineHeight(), true, false), 1);
    setImageBrowseIncludeSubDir(0);
    // Only the folder directly inside the listed one gets a cell; "deep" shows up through its
    // picture alone.
    EXPECT_EQ(list.folderCount(), 1);
    EXPECT_EQ(names(list), (std::vector<std::string>{"inner", "top.png", "i.png", "d.png"}));
    EXPECT_EQ(list.filePath(0), f("inner"));
    // name() gives the bare file name, so the path has to add the sub-folder the file was found
    // in.
    EXPECT_EQ(list.filePath(2), f("inner/i.png"));
    EXPECT_EQ(list.filePath(3), f("inner/deep/d.png"));
    // the folder's counts: 2 entries, 1 image
    imageInfo *folder = list.entry(0);
    folder->countFolder();
    // The two entries of "inner" are the folder "deep" and i.png, of which one is an image. The
    // picture inside "deep" is not counted.
    EXPECT_EQ(folder->count1, 2);
    EXPECT_EQ(folder->count2, 1);
}

TEST(IconListModel, BrushModeListsUnsuffixedPngs)
{
    Folder f;
    // A real PNG without a suffix. The text file beside it and the name with a leading dot must
    // both stay out of the list.
    indexedPng(f("brushAbC123"), 5, 5, 2);
    writeText(f("notes"), "plain text");
    indexedPng(f(".brushAbC123"), 5, 5, 2);
    IconList list(1, 100, 100);
    ASSERT_EQ(list.setDirectory(f.path(), lineHeight(), false, false), 1);
    // Outside brush mode a file without a suffix is not listed, even though its content is a
    // picture.
    EXPECT_EQ(list.count(), 0);
    list.setBrushMode(true);
    ASSERT_EQ(list.setDirectory(f.path(), lineHeight(), false, false), 1);
    EXPECT_EQ(names(list), (std::vector<std::string>{"brushAbC123"}));
    // A brush cell has one line of text, whereas the display set by the first test gave two.
    EXPECT_EQ(list.textHeight(), lineHeight());
}

// ---- the view ----

namespace {

// A shown grid over a folder of small pictures. The list is declared before the view, so the view,
// which uses it, is destroyed first.
struct ViewFixture {
    Folder f;
    IconList list{4, 100, 100};
    IconListView view{nullptr, "listView"};
    ViewFixture(const std::vector<const char *> &files, int width = 600, int height = 400)
    {
        setDisplay(167);
        for (const char *n : files) indexedPng(f(n), 30, 30, 4);
        list.setSortKey(0);
        // The list gets the line height of the view's own font, so the text bands fit what the
        // view draws.
        list.setDirectory(f.path(), view.fontMetrics().height(), true, false);
        // Scroll bars would take part of the width, and the number of columns depends on that
        // width.
        view.setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        view.setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        view.setIconList(&list);
        // The frame is added on both sides, so the viewport gets exactly the size asked for.
        view.resize(width + 2 * view.frameWidth(), height + 2 * view.frameWidth());
        view.show();
        // EXPECT is used because the ASSERT macros cannot stand in a constructor.
        EXPECT_TRUE(QTest::qWaitForWindowExposed(&view));
        view.relayout(true);
    }
    // Gives a point in viewport coordinates, as mouse events need it. The cell rectangles belong
    // to the whole contents, so the scroll position is taken off. An fx of 0.25 in a band 100 wide
    // means 25 pixels from its left edge.
    QPoint at(int entry, bool text, double fx = 0.5) const
    {
        const imageInfo *e = list.entry(entry);
        const QRect r = text ? e->textRect : e->iconRect;
        return QPoint(r.left() + int(r.width() * fx), r.top() + r.height() / 2) -
               QPoint(view.horizontalScrollBar()->value(), view.verticalScrollBar()->value());
    }
};

}  // namespace

// A page document shows its first page only with the vector-preview bit on;
// without it (the default display, 167) the page reader is not asked and
// the cell is white with the "vector" picture in the middle.
namespace {
int gPagesRead = 0;
// Does the same as firstPagePicture and counts the calls, so a test can see whether a page was
// asked for at all.
QImage countedFirstPage(const QString &path, int maxSide, QSize *pageSize)
{
    ++gPagesRead;
    return firstPagePicture(path, maxSide, pageSize);
}
}  // namespace

TEST(IconListViewGrid, PageDocumentsShowTheirPageOnlyWithVectorPreview)
{
    IconList::setPageReader(&countedFirstPage);
    for (const bool preview : {false, true}) {
        SCOPED_TRACE(preview);
        ViewFixture v({});
        {
            QPdfWriter pdf(v.f("ink.pdf"));
            pdf.setPageSize(QPageSize(QSizeF(100, 100), QPageSize::Point));
            pdf.setPageMargins(QMarginsF(0, 0, 0, 0));
            pdf.setResolution(72);
            QPainter p(&pdf);
            // The page is black from edge to edge, so a rendered page cannot be confused with the
            // white cell expected without the preview.
            p.fillRect(QRect(0, 0, 100, 100), Qt::black);
        }
        gPagesRead = 0;
        // Has to follow the fixture, whose constructor sets the display to 167. The folder is read
        // again afterwards because the PDF was written later.
        setDisplay(preview ? 167 | 0x200 : 167);
        v.list.setDirectory(v.f.path(), v.view.fontMetrics().height(), true, false);
        v.view.relayout(true);
        ASSERT_EQ(v.list.count(), 1);
        const QImage shot = v.view.viewport()->grab().toImage();
        const imageInfo *e = v.list.entry(0);
        if (preview) {
            // Four pixels are left out on each side, so the frame of the cell does not count as
            // page.
            const QRect icon = e->iconRect.adjusted(4, 4, -4, -4);
            int dark = 0;
            for (int y = icon.top(); y <= icon.bottom(); ++y)
                for (int x = icon.left(); x <= icon.right(); ++x) dark += qGray(shot.pixel(x, y)) < 64;
            EXPECT_GT(dark, icon.width() * icon.height() / 2);
            EXPECT_GT(gPagesRead, 0);
            continue;
        }
        EXPECT_EQ(gPagesRead, 0) << "the page was rendered with the vector preview off";
        // the cell as the icon area of a vector file without preview: white,
        // the "vector" picture centred
        const QImage &vector = v.list.vectorPixmap();
        ASSERT_FALSE(vector.isNull());
        // Builds the expected icon area by hand and compares it with the screen pixel by pixel.
        // max() keeps the position at 0 when the picture is larger than the cell.
        QImage want(e->iconRect.size(), QImage::Format_RGB32);
        want.fill(Qt::white);
        {
            QPainter p(&want);
            p.drawImage(std::max(0, e->cellWidth - vector.width()) / 2, std::max(0, e->cellHeight - vector.height()) / 2,
                        vector);
        }
        // inside the frame drawn round the cell
        int wrong = 0, picture = 0;
        for (int y = 3; y < want.height() - 3; ++y)
            for (int x = 3; x < want.width() - 3; ++x) {
                const QRgb got = shot.pixel(e->iconRect.left() + x, e->iconRect.top() + y);
                // The top byte is masked out, since the alpha values of the two pictures may
                // differ without any visible difference.
                wrong += (got & 0xffffff) != (want.pixel(x, y) & 0xffffff);
                picture += (want.pixel(x, y) & 0xffffff) != 0xffffff;
            }
        // If the vector picture left no mark in the expected image, the comparison would hold for
        // an empty white cell as well.
        EXPECT_GT(picture, 50) << "the vector picture is too small to be seen";
        EXPECT_EQ(wrong, 0);
    }
    setDisplay(167);
    // The reader is shared by all lists, so the plain one is put back for the tests that follow.
    IconList::setPageReader(&firstPagePicture);
}

// Shows that the grid lays itself out anew for the width, and that a width smaller than a cell
// still gives one column.
TEST(IconListViewGrid, ColumnsFollowTheWidth)
{
    ViewFixture v({"a.png", "b.png", "c.png", "d.png", "e.png", "f.png"});
    struct Case {
        int width, columns;
    } cases[] = {{600, 4}, {100, 1}, {300, 2}};
    for (const Case &c : cases) {
        v.view.resize(c.width + v.view.frameWidth() * 2, 400);
        QApplication::processEvents();
        // The columns are computed from the visible width, so the resize must have arrived before
        // they are compared.
        ASSERT_EQ(v.view.visibleWidth(), c.width);
        v.view.relayout(true);
        EXPECT_EQ(v.list.columns(), std::min(c.columns, 6)) << c.width;
    }
}

// The suffix is cut for display only if it looks like one: "warp.tar.gz" loses ".gz" and keeps
// ".tar", because one suffix is removed and no more.
TEST(IconListViewGrid, NameWithoutSuffixCutsAtTheLastShortSuffix)
{
    const struct {
        const char *name, *shown;
    } cases[] = {
        {"photo.png", "photo"},        {"ab.c", "ab"},           {"a.png", "a.png"},  // 2 before the dot at least
        {"cloth.abcde", "cloth"},      {"cloth.abcdef", "cloth.abcdef"},             // 1 to 5 after it
        {"noon.", "noon."},            {"photo.png.", "photo"},  {"ab.c.", "ab"},     // a bare end dot: the one before
        {"warp.tar.gz", "warp.tar"},   {"nodot", "nodot"},       {"..", ".."},
    };
    for (const auto &c : cases)
        EXPECT_EQ(iconNameWithoutSuffix(QString::fromLatin1(c.name)).toStdString(), std::string(c.shown)) << c.name;
}

// Five files in four columns, so entry 4 starts the second row. The left and right half of the
// name band behave differently, which is why the points are given as fractions of its width.
TEST(IconListViewGrid, MousePressesAndSignals)
{
    ViewFixture v({"a.png", "b.png", "c.png", "d.png", "e.png"});
    QApplication::processEvents();
    v.view.relayout(true);
    ASSERT_EQ(v.list.columns(), 4);
    QSignalSpy open(&v.view, &IconListView::openImageWithPictolume);
    QSignalSpy rename(&v.view, &IconListView::renameImageSig);
    QSignalSpy selected(&v.view, &IconListView::iconSelected);
    QWidget *vp = v.view.viewport();
    // right of the last column: nothing
    v.list.setCurrentIndex(0);
    // Four columns of 122 end at 488, so x = 508 lies beside them. The press must not change the
    // current entry.
    QTest::mouseClick(vp, Qt::LeftButton, {}, QPoint(4 * 122 + 20, 30));
    EXPECT_EQ(v.list.currentIndex(), 0);
    // right half of a name: current, no rename
    QTest::mouseClick(vp, Qt::LeftButton, {}, v.at(2, true, 0.75));
    EXPECT_EQ(v.list.currentIndex(), 2);
    EXPECT_EQ(rename.count(), 0);
    // left half: rename
    QTest::mouseClick(vp, Qt::LeftButton, {}, v.at(1, true, 0.25));
    // The press does both: it makes the entry current and asks for a rename.
    EXPECT_EQ(v.list.currentIndex(), 1);
    EXPECT_EQ(rename.count(), 1);
    // Control: open in a new program, no rename; so does the middle button
    QTest::mouseClick(vp, Qt::LeftButton, Qt::ControlModifier, v.at(3, true, 0.25));
    // The left half of the name was pressed here too. With Control held the entry becomes current
    // and is opened, and the rename count stays at 1.
    EXPECT_EQ(v.list.currentIndex(), 3);
    EXPECT_EQ(open.count(), 1);
    EXPECT_EQ(rename.count(), 1);
    QTest::mouseClick(vp, Qt::MiddleButton, {}, v.at(4, false));
    EXPECT_EQ(open.count(), 2);
    // a double click opens
    QTest::mouseDClick(vp, Qt::LeftButton, {}, v.at(0, false));
    // A double click has its own signal, separate from the one that opens a new program.
    EXPECT_EQ(selected.count(), 1);
}

TEST(IconListViewGrid, KeysAndTypeAhead)
{
    std::vector<const char *> files;
    // The view fixture takes plain char pointers, so the strings must live somewhere. Two digits
    // with a leading zero make the name order equal the number order.
    static std::vector<std::string> keep;
    for (int i = 0; i < 30; ++i) keep.push_back(QString("n%1.png").arg(i, 2, 10, QChar('0')).toStdString());
    // The pointers are taken after the last push_back, because a growing vector moves its strings
    // and would leave earlier pointers dangling.
    for (auto &s : keep) files.push_back(s.c_str());
    ViewFixture v(files, 520, 300);
    QApplication::processEvents();
    v.view.relayout(true);
    const int cols = v.list.columns();
    ASSERT_GE(cols, 1);
    QSignalSpy changed(&v.view, &IconListView::iconSelectionChanged);
    v.view.setFocus();
    QTest::keyClick(&v.view, Qt::Key_Right);
    EXPECT_EQ(v.list.currentIndex(), 1);
    QTest::keyClick(&v.view, Qt::Key_Down);
    // Down moves by one full row, that is by the number of columns.
    EXPECT_EQ(v.list.currentIndex(), 1 + cols);
    QTest::keyClick(&v.view, Qt::Key_Up);
    QTest::keyClick(&v.view, Qt::Key_Up);
    EXPECT_EQ(v.list.currentIndex(), 1);  // outside: unchanged
    // Right, Down and two times Up make four signals, so the second Up reports as well although
    // the current entry did not move.
    EXPECT_EQ(changed.count(), 4);
    // A page is the number of rows that fit in the view times the columns.
    const int page = v.view.rowsPerPage() * cols;
    // page down until the last page; then it stays
    int guard = 0;
    while (v.list.currentIndex() + page < v.list.count() && guard++ < 50) QTest::keyClick(&v.view, Qt::Key_PageDown);
    const int last = v.list.currentIndex();
    QTest::keyClick(&v.view, Qt::Key_PageDown);
    // A further page would pass the end of the list, so the entry stays where it is and does not
    // jump to the last one.
    EXPECT_EQ(v.list.currentIndex(), last);
    // the current cell was scrolled into view
    const QRect cell = v.list.entry(last)->iconRect;
    // Both checks together say that the cell overlaps the visible part of the contents.
    EXPECT_GE(cell.bottom(), v.view.verticalScrollBar()->value());
    EXPECT_LE(cell.top(), v.view.verticalScrollBar()->value() + v.view.viewport()->height());
    QSignalSpy del(&v.view, &IconListView::deleteImageSig);
    QTest::keyClick(&v.view, Qt::Key_Delete);
    EXPECT_EQ(del.count(), 1);
}

// The moving keys move the current cell and go on to the parent widget
// too; Delete stays in the view (the brush panel's parent would remove the
// layer as well).
TEST(IconListViewGrid, MovingKeysReachTheParentToo)
{
    // Records the keys that reach it. It is declared before the fixture, so the view is destroyed
    // first and has left its parent by then.
    struct Parent : QWidget {
        std::vector<int> keys;
        void keyPressEvent(QKeyEvent *e) override { keys.push_back(e->key()); }
    } parent;
    ViewFixture v({"a.png", "b.png", "c.png", "d.png", "e.png", "f.png"});
    // Giving a widget a new parent hides it, so the view is shown again below and laid out anew.
    v.view.setParent(&parent);
    parent.resize(v.view.size());
    parent.show();
    v.view.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&parent));
    v.view.relayout(true);
    v.view.setFocus();
    v.list.setCurrentIndex(0);
    // The keys come in pairs that cancel out, so the current entry is back at 0 and the single
    // Right afterwards leads to 1.
    const std::vector<int> moving = {Qt::Key_Right, Qt::Key_Left, Qt::Key_Down, Qt::Key_Up, Qt::Key_PageDown,
                                     Qt::Key_PageUp};
    for (int k : moving) QTest::keyClick(&v.view, Qt::Key(k));
    QTest::keyClick(&v.view, Qt::Key_Right);
    EXPECT_EQ(v.list.currentIndex(), 1);
    QTest::keyClick(&v.view, Qt::Key_Delete);
    std::vector<int> expected = moving;
    expected.push_back(Qt::Key_Right);
    // Delete was pressed as well but is absent from the expected keys, and so must not have
    // reached the parent.
    EXPECT_EQ(parent.keys, expected);
}

// A letter that matches moves to the next such entry, and one that does not leaves the current
// entry alone and beeps.
TEST(IconListViewGrid, TypeAheadBeepsForNoMatch)
{
    ViewFixture v({"a.png", "b1.png", "b2.png"});
    v.view.setFocus();
    v.list.setCurrentIndex(1);
    // The counter runs on through the whole program, so the difference is compared and not the
    // number itself.
    const int before = iconBrowserBeeps();
    QTest::keyClick(&v.view, Qt::Key_B);
    EXPECT_EQ(v.list.currentIndex(), 2);
    // keyClicks sends a capital B. The names begin with a small b, so nothing matches and the beep
    // is counted.
    QTest::keyClicks(&v.view, "B");
    EXPECT_EQ(v.list.currentIndex(), 2);
    EXPECT_EQ(iconBrowserBeeps(), before + 1);
    // the letter goes on to the scroll area's handler, which leaves it to
    // the owner
    QKeyEvent again(QEvent::KeyPress, Qt::Key_A, Qt::NoModifier, QStringLiteral("a"));
    // The event is made by hand so that its accepted flag can be read after delivery. The search
    // finds a.png, yet the event is left unaccepted for the owner.
    QApplication::sendEvent(&v.view, &again);
    EXPECT_EQ(v.list.currentIndex(), 0);
    EXPECT_FALSE(again.isAccepted());
}

// The record is filled in by hand, so the lines follow from known numbers and not from what the
// small PNG contains.
TEST(IconListViewGrid, TooltipLines)
{
    ViewFixture v({"print.png"});
    BrowseImageRecord *r = v.list.entry(0)->record;
    r->width = 600;
    r->height = 300;
    // Resolutions are kept in thousandths of a dpi, so 300000 stands for 300.
    r->dpiX = r->dpiY = 300000;
    r->stretchX = 50;
    const QStringList lines = v.view.iconTip(0).split('\n');
    ASSERT_GE(lines.size(), 8) << v.view.iconTip(0).toStdString();
    EXPECT_EQ(lines[0], "print.png");
    EXPECT_TRUE(lines[1].startsWith("600x300 "));
    // 300 dots per inch divided by 2.54 give 118.1, shown as 118.
    EXPECT_EQ(lines[2], "300 dpi, 118 " + messageText(839) + "/cm");
    // 600 pixels at 300 dpi are 2 inches or 5.08 cm, and 300 pixels are 1 inch or 2.54 cm. Both
    // are rounded to one decimal.
    EXPECT_EQ(lines[3], "5.1 x 2.5 cm");
    EXPECT_EQ(lines[4], "2.0 x 1.0 in");
    EXPECT_EQ(lines[5], messageText(853) + " X 50%");
    EXPECT_EQ(lines[6], v.list.entry(0)->sizeText());
    // With different values per axis both are shown, joined by an x; 150 / 2.54 gives the 59.
    r->dpiY = 150000;
    EXPECT_TRUE(v.view.iconTip(0).contains("300x150 dpi, 118x59 " + messageText(839) + "/cm"));
}

// A file that cannot be read is drawn as any picture without an icon: a
// white icon area; a long name is drawn as the text, cut at the band's
// edge, with no ellipsis.
TEST(IconListViewGrid, UnreadableFileAndLongName)
{
    Folder f;
    writeText(f("cut.png"), "not a picture");
    const char *longName = "WWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWW.png";
    indexedPng(f(longName), 30, 30, 4);
    setDisplay(167 | 0x80);
    IconList list(4, 100, 100);
    list.setSortKey(0);
    IconListView view(nullptr, "listView");
    ASSERT_EQ(list.setDirectory(f.path(), view.fontMetrics().height(), true, false), 1);
    view.setIconList(&list);
    view.resize(300, 300);
    view.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&view));
    view.relayout(true);
    int cut = -1, named = -1;
    // Finds both entries by name, so the test does not depend on how the two files are sorted.
    for (int i = 0; i < list.count(); ++i) (list.entry(i)->name() == "cut.png" ? cut : named) = i;
    ASSERT_GE(cut, 0);
    ASSERT_GE(named, 0);
    // The whole contents are painted into a picture of the same size, so the cell rectangles can
    // be used as pixel positions without regard to scrolling.
    QImage shot(list.contentsWidth(), list.contentsHeight(), QImage::Format_RGB32);
    {
        QPainter p(&shot);
        struct Access : IconListView {
            using IconListView::drawContents;
        };
        static_cast<Access &>(view).drawContents(&p, 0, 0, shot.width(), shot.height());
    }
    ASSERT_TRUE(list.entry(cut)->unreadable());
    EXPECT_EQ(QColor(shot.pixel(list.entry(cut)->iconRect.center())), QColor(Qt::white));
    // the name's letters reach the band's right edge in the upper half of
    // the row (an ellipsis has its dots at the baseline only)
    const QRect t = list.entry(named)->textRect;
    // The view's font gives the ascent for the scan below. Only the upper half of the letters is
    // searched, in three columns close to the right edge.
    QFont small = view.font();
    int ink = 0;
    for (int y = t.top(); y < t.top() + QFontMetrics(small).ascent() / 2 && y <= t.bottom(); ++y)
        for (int x = t.right() - 4; x <= t.right() - 2; ++x) ink += qGray(shot.pixel(x, y)) < 128;
    EXPECT_GT(ink, 0);
}

TEST(IconListViewGrid, DrawsIconsInBandsOfTheScreenBuffer)
{
    // three rows of cells (over 250 pixels) in single colours
    Folder f;
    const QRgb colours[6] = {qRgb(250, 0, 0), qRgb(0, 250, 0), qRgb(0, 0, 250),
                             qRgb(250, 250, 0), qRgb(0, 250, 250), qRgb(250, 0, 250)};
    // A palette of one colour makes the whole picture uniform, so the middle of an icon tells
    // which file was drawn there.
    for (int i = 0; i < 6; ++i) indexedPng(f(QString("c%1.png").arg(i).toLatin1().constData()), 40, 40, 1, colours[i]);
    setDisplay(167);
    IconList list(4, 100, 100);
    list.setSortKey(0);
    ASSERT_EQ(list.setDirectory(f.path(), 14, true, false), 1);
    IconListView view(nullptr, "listView");
    view.setIconList(&list);
    // Leaves room for two columns of 122 and some pixels more, so six pictures make three rows.
    view.resize(2 * 122 + 40, 300);
    view.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&view));
    view.relayout(true);
    ASSERT_EQ(list.columns(), 2);
    ASSERT_GT(list.contentsHeight(), 250);
    list.setCurrentIndex(5);
    // Larger than the contents, so the area beside them is painted too and can be checked at the
    // end.
    QImage shot(list.contentsWidth() + 30, list.contentsHeight() + 10, QImage::Format_RGB32);
    // Black is not expected at any of the points checked, so a place the view failed to paint
    // would show.
    shot.fill(Qt::black);
    {
        QPainter p(&shot);
        // the whole contents in one call: two bands
        struct Access : IconListView {
            using IconListView::drawContents;
        };
        static_cast<Access &>(view).drawContents(&p, 0, 0, shot.width(), shot.height());
    }
    for (int i = 0; i < 6; ++i) {
        const QRect icon = list.entry(i)->iconRect;
        EXPECT_EQ(shot.pixel(icon.center()) | 0xff000000, colours[i] | 0xff000000) << i;
    }
    // the current cell's band is yellow, another's white (indexed)
    EXPECT_EQ(QColor(shot.pixel(list.entry(5)->textRect.center() + QPoint(40, 0))), QColor(Qt::yellow));
    // The point is moved 40 pixels to the right of the middle, away from the name, so the
    // background of the band is read and not a letter.
    EXPECT_EQ(QColor(shot.pixel(list.entry(4)->textRect.center() + QPoint(40, 0))), QColor(Qt::white));
    // outside the contents: white
    EXPECT_EQ(QColor(shot.pixel(list.contentsWidth() + 10, 10)), QColor(Qt::white));
}

// ---- the dialog ----

namespace {

// A browser dialog with two folders to visit. The members are built in the order written, so the
// folders and the document exist before the dialog that uses them.
struct DialogFixture {
    Folder home, other;
    PictolDoc doc{nullptr};
    // The dialog shows the filter an earlier test left switched on unless
    // the setting is off before it is made.
    bool filterOff = (setBrowseWithFilter(0), true);
    IconViewDlg dlg{nullptr, "iconViewDialog", &doc};
    DialogFixture()
    {
        setDisplay(167);
        // All four are PNG data whatever their names say. The dialog has to choose its signal by
        // the suffix, and mixed capitals test that case does not matter.
        for (const char *n : {"a.png", "b.PDF", "c.svg", "d.Eps"}) indexedPng(home(n), 20, 20, 4);
        indexedPng(other("x.png"), 20, 20, 4);
    }
    // Makes the named entry current and returns its index. A missing name is recorded as a failure
    // and gives -1, but the test is not stopped.
    int select(const char *name)
    {
        for (int i = 0; i < dlg.iconList()->count(); ++i)
            if (dlg.iconList()->entry(i)->name() == QLatin1String(name)) {
                dlg.iconList()->setCurrentIndex(i);
                return i;
            }
        ADD_FAILURE() << name;
        return -1;
    }
};

}  // namespace

TEST(ImageBrowserDialog, PurposesAndTheirSignals)
{
    DialogFixture d;
    QSignalSpy path(&d.dlg, &IconViewDlg::setImagePathSig);
    d.dlg.startBrowse(d.home.path(), 0);
    EXPECT_TRUE(d.dlg.isVisible());
    ASSERT_EQ(path.count(), 1);
    EXPECT_EQ(path[0][0].toString(), d.home.path());
    // The caption is made of the purpose's title, a word and the number of images, 4 here.
    EXPECT_TRUE(d.dlg.windowTitle().startsWith(messageText(11) + " " + messageText(748) + " 4"))
        << d.dlg.windowTitle().toStdString();
    std::vector<std::string> got;
    // Makes a slot that notes which signal came with which file, so one list shows both the choice
    // and the order. The parameter is a non-const reference, as in the signals themselves.
    const auto record = [&](const char *sig) {
        return [&got, sig](QString &file) { got.push_back(std::string(sig) + " " + lastPathComponent(file).toStdString()); };
    };
    QObject::connect(&d.dlg, &IconViewDlg::loadDocSig, record("doc"));
    QObject::connect(&d.dlg, &IconViewDlg::importDocSig, record("import"));
    QObject::connect(&d.dlg, &IconViewDlg::loadLayerSig, record("layer"));
    QObject::connect(&d.dlg, &IconViewDlg::loadColorPImage, record("palette"));
    QObject::connect(&d.dlg, &IconViewDlg::loadBrushSig, record("brush"));
    QObject::connect(&d.dlg, &IconViewDlg::loadColormapImage, record("map"));
    QObject::connect(&d.dlg, &IconViewDlg::loadColormapDitherImage, record("dither"));
    for (const char *n : {"a.png", "b.PDF", "c.svg", "d.Eps"}) {
        d.select(n);
        d.dlg.iconSelectedSlot();
    }
    // Message numbers by purpose. Entry 0 belongs to the purpose checked above, so the loop starts
    // at 1; purposes 2, 4 and 5 share one title.
    const int titles[6] = {11, 604, 61, 722, 61, 61};
    for (int purpose = 1; purpose <= 5; ++purpose) {
        d.dlg.startBrowse(d.home.path(), purpose);
        EXPECT_TRUE(d.dlg.windowTitle().startsWith(messageText(titles[purpose])));
        d.select("a.png");
        d.dlg.iconSelectedSlot();
    }
    // The exact list also shows that no choice sent a second signal. The same a.png opens as a
    // document for purpose 0 and goes to another receiver for each of the other five.
    EXPECT_EQ(got, (std::vector<std::string>{"doc a.png", "import b.PDF", "import c.svg", "import d.Eps",
                                             "layer a.png", "palette a.png", "brush a.png", "map a.png",
                                             "dither a.png"}));
    d.dlg.hide();
}

// The labels must equal their messages, with no colon or other sign added by the dialog.
TEST(ImageBrowserDialog, LabelsShowTheirMessagesAsTheyStand)
{
    DialogFixture d;
    EXPECT_EQ(d.dlg.lbSort->text(), messageText(658));
    EXPECT_EQ(d.dlg.lbFileName->text(), messageText(81));
    // Two missing messages would compare as equal, so the text must also not be empty.
    EXPECT_FALSE(d.dlg.lbSort->text().isEmpty());
}

TEST(ImageBrowserDialog, AccentedFoldersAreEnteredAndTheirFilesOpened)
{
    DialogFixture d;
    // The names have a blank and letters outside ASCII, one of them outside Latin-1 as well, so a
    // path passed through a narrower encoding would be damaged.
    const QString top = d.home.path() + QString::fromUtf8("Mušter dossier é");
    const QString sub = QString::fromUtf8("Ünter é"), file = QString::fromUtf8("bär.png");
    makeDir(top);
    makeDir(top + "/" + sub);
    indexedPng(top + "/" + sub + "/" + file, 9, 9, 2);
    // Compares whole QStrings, because the fixture's select() reads its argument as Latin-1 and
    // could not find these names.
    const auto select = [&](const QString &name) {
        for (int i = 0; i < d.dlg.iconList()->count(); ++i)
            if (d.dlg.iconList()->entry(i)->name() == name) return d.dlg.iconList()->setCurrentIndex(i), true;
        return false;
    };
    d.dlg.startBrowse(top, 0);
    // The folder was given without a slash at its end, and the dialog adds it.
    EXPECT_EQ(d.dlg.currentPath(), top + "/");
    ASSERT_TRUE(select(sub));
    d.dlg.iconSelectedSlot();
    EXPECT_EQ(d.dlg.currentPath(), top + "/" + sub + "/");
    QString opened;
    QObject::connect(&d.dlg, &IconViewDlg::loadDocSig, [&](QString &f) { opened = f; });
    ASSERT_TRUE(select(file));
    d.dlg.iconSelectedSlot();
    // The signal carries the complete path, not the name shown in the grid, and the file can be
    // found by it.
    EXPECT_EQ(opened, top + "/" + sub + "/" + file);
    EXPECT_TRUE(QFile::exists(opened));
    d.dlg.hide();
}

TEST(ImageBrowserDialog, HomeUpSubFoldersAndCaption)
{
    DialogFixture d;
    makeDir(d.home("sub"));
    indexedPng(d.home("sub/s.png"), 9, 9, 2);
    d.dlg.startBrowse(d.home.path(), 0);
    d.dlg.startBrowse(d.other.path(), 0);
    // Home is the folder of the first call. Browsing elsewhere later changes the current path and
    // leaves home alone.
    EXPECT_EQ(d.dlg.homePath(), d.home.path());
    EXPECT_EQ(d.dlg.currentPath(), d.other.path());
    d.dlg.homeBtnClicked();
    EXPECT_EQ(d.dlg.currentPath(), d.home.path());
    EXPECT_TRUE(d.dlg.btnSubDir->isEnabled());
    // into the sub-folder by its cell, and up again
    d.select("sub");
    d.dlg.iconSelectedSlot();
    EXPECT_EQ(d.dlg.currentPath(), d.home("sub/"));
    // sub-folders included, then the up button switches them off
    d.dlg.homeBtnClicked();
    d.dlg.subDirClicked();
    EXPECT_TRUE(d.dlg.iconList()->includeSubDirs());
    // The four files of the folder and the one in "sub".
    EXPECT_EQ(d.dlg.iconList()->iconCount(), 5);
    EXPECT_FALSE(d.dlg.cbDirectory->isHidden());
    // While sub-folders are included, the up button ends that listing and clears the stored
    // setting as well. The box for sub-folders is hidden again with it.
    d.dlg.dirUpBtnClicked();
    EXPECT_FALSE(d.dlg.iconList()->includeSubDirs());
    EXPECT_EQ(imageBrowseIncludeSubDir(), 0);
    EXPECT_TRUE(d.dlg.cbDirectory->isHidden());
    // the caption counts the shown images of all: 10 images, a filter hiding 3
    Folder ten;
    // The first three pictures are 5 wide and the others 50, so a width filter above 10 hides
    // exactly three.
    for (int i = 0; i < 10; ++i) indexedPng(ten(QString("w%1.png").arg(i).toLatin1().constData()), i < 3 ? 5 : 50, 20, 2);
    d.dlg.startBrowse(ten.path(), 0);
    d.dlg.cbFilter->setChecked(true);
    EXPECT_FALSE(d.dlg.gbFilter->isHidden());
    d.dlg.cbFilter1->setCurrentIndex(1);
    d.dlg.cbComp1->setCurrentIndex(0);
    d.dlg.sbFilter1->setValue(10);
    // The slot is called directly after the boxes are set, so the filter is applied with their
    // final values.
    d.dlg.filter1Changed(0);
    // Shown images first, then the number of all in brackets: 7 of 10. Without the filter the
    // caption ends in the plain number.
    EXPECT_TRUE(d.dlg.windowTitle().endsWith(" 7(10)")) << d.dlg.windowTitle().toStdString();
    EXPECT_TRUE(getBrowseWithFilter());
    d.dlg.cbFilter->setChecked(false);
    EXPECT_TRUE(d.dlg.windowTitle().endsWith(" 10"));
    // an unreadable path typed into the folder box beeps and is put back
    const int beeps = iconBrowserBeeps();
    d.dlg.comboBoxPath->setEditText("/no/such/folder");
    d.dlg.comboPathChanged(0);
    EXPECT_EQ(iconBrowserBeeps(), beeps + 1);
    EXPECT_EQ(d.dlg.comboBoxPath->currentText(), ten.path());
    d.dlg.hide();
}

// Every option in the table is a bit of the stored display setting, and the sort key is stored the
// same way; both must change at once with the control.
TEST(ImageBrowserDialog, DisplayBitsAndSortAreStored)
{
    DialogFixture d;
    d.dlg.startBrowse(d.home.path(), 0);
    EXPECT_TRUE(d.dlg.cbName->isChecked());
    // This box works the other way round: the bit hides the suffix, so the box is checked while
    // the bit is clear.
    EXPECT_TRUE(d.dlg.cbSuffix->isChecked() == !(getBrowseImageDisplay() & 0x2));
    struct Case {
        QCheckBox *box;
        int mask;
        bool inverted;
    } cases[] = {{d.dlg.cbRaport, 0x1, false}, {d.dlg.cbSuffix, 0x2, true},   {d.dlg.cbDate, 0x10, false},
                 {d.dlg.cbSize, 0x20, false},  {d.dlg.cbFileSize, 0x40, false}, {d.dlg.cbName, 0x80, false},
                 {d.dlg.cbVectorPreview, 0x200, false}};
    for (const Case &c : cases) {
        for (bool on : {true, false}) {
            // The box is first set to the opposite value, so the second call is a real change and
            // sends its signal even if the box already stood that way.
            c.box->setChecked(!on);
            c.box->setChecked(on);
            EXPECT_EQ((getBrowseImageDisplay() & c.mask) != 0, on != c.inverted) << c.mask;
        }
    }
    d.dlg.cbName->setChecked(false);
    // Without names there is no suffix to show, so the suffix box can be used only while names are
    // on.
    EXPECT_FALSE(d.dlg.cbSuffix->isEnabled());
    d.dlg.cbName->setChecked(true);
    EXPECT_TRUE(d.dlg.cbSuffix->isEnabled());
    // the file-size row adds the total to the caption
    d.dlg.cbFileSize->setChecked(true);
    EXPECT_TRUE(d.dlg.windowTitle().endsWith(messageText(840) + "]")) << d.dlg.windowTitle().toStdString();
    d.dlg.cbFileSize->setChecked(false);
    d.dlg.sortIcons(2);
    EXPECT_EQ(getBrowseImageSort(), 2);
    EXPECT_EQ(d.dlg.iconList()->sortKey(), 2);
    d.dlg.sortIcons(0);
    EXPECT_EQ(getBrowseImageSort(), 0);
    // The display is shared by the whole process and was changed above, so the default is
    // restored.
    setDisplay(167);
    d.dlg.hide();
}

TEST(ImageBrowserDialog, DeleteRenameAndReturn)
{
    DialogFixture d;
    makeDir(d.home("full"));
    indexedPng(d.home("full/in.png"), 5, 5, 2);
    makeDir(d.home("empty"));
    d.dlg.startBrowse(d.home.path(), 0);
    // answers the next message box or text dialog
    const auto answer = [](std::function<void(QWidget *)> act) {
        // The timer is set before the dialog opens and fires inside the dialog's own event loop,
        // as the call that opens it does not return until it is answered. It waits up to 100 times
        // 10 ms; if no dialog appears, act gets null, which the checks in the callers catch.
        QTimer::singleShot(0, [act] {
            for (int i = 0; i < 100 && !QApplication::activeModalWidget(); ++i) QTest::qWait(10);
            act(QApplication::activeModalWidget());
        });
    };
    QString seen;
    // a folder that still holds files: message 834
    d.select("full");
    answer([&](QWidget *w) {
        auto *box = qobject_cast<QMessageBox *>(w);
        ASSERT_NE(box, nullptr);
        seen = box->text();
        box->accept();
    });
    d.dlg.deleteImage();
    EXPECT_EQ(seen, messageText(834));
    EXPECT_TRUE(QFile::exists(d.home("full")));
    // an empty one goes
    d.select("empty");
    // No answer is prepared here, so an empty folder has to go without a question; a message box
    // would hold the test up.
    d.dlg.deleteImage();
    EXPECT_FALSE(QFile::exists(d.home("empty")));
    // an image: asked, the second button keeps it, the first removes it
    for (int button : {1, 0}) {
        d.select("a.png");
        answer([&, button](QWidget *w) {
            auto *box = qobject_cast<QMessageBox *>(w);
            ASSERT_NE(box, nullptr);
            seen = box->text();
            // The index picks the button: 1 keeps the file, 0 removes it. The keeping round runs
            // first, because afterwards there is nothing left to ask about.
            box->buttons()[button]->click();
        });
        d.dlg.deleteImage();
        EXPECT_EQ(seen, messageText(506) + ": a.png");
        EXPECT_EQ(QFile::exists(d.home("a.png")), button == 1);
    }
    // rename through the text dialog
    d.select("c.svg");
    answer([](QWidget *w) {
        auto *t = qobject_cast<EnterTextDialog *>(w);
        ASSERT_NE(t, nullptr);
        // Writes into the dialog's line and presses its OK, as a user would. The old name must be
        // gone from the disk afterwards and the new one present.
        t->leText->setText("renamed.svg");
        t->btnOK->click();
    });
    d.dlg.renameImage();
    EXPECT_TRUE(QFile::exists(d.home("renamed.svg")));
    EXPECT_FALSE(QFile::exists(d.home("c.svg")));
    // Return in the grid opens once and does not press OK
    int opened = 0;
    QObject::connect(&d.dlg, &IconViewDlg::loadDocSig, [&](QString &) { ++opened; });
    // Both signals are counted, since an SVG file is imported rather than loaded. If Return also
    // pressed the default button, the count would be 2.
    QObject::connect(&d.dlg, &IconViewDlg::importDocSig, [&](QString &) { ++opened; });
    d.select("renamed.svg");
    d.dlg.listView->setFocus();
    QTest::keyClick(d.dlg.listView, Qt::Key_Return);
    EXPECT_EQ(opened, 1);
    EXPECT_TRUE(d.dlg.isVisible());
    d.dlg.hide();
}

// ---- the brush panel ----

TEST(BrushPanel, ReloadsOnlyWhileTheBrowserIsHidden)
{
    PictolDoc doc{nullptr};
    QWidget window;
    IconViewDlg browser(&window, "iconViewDialog", &doc);
    BrushListWidget panel(&window, "brush list widget", &doc);
    PictolBrushList *brushes = PictolBrushList::instance();
    ASSERT_TRUE(brushes->directoryOk());
    // The folder is looked at again every 5 seconds by this timer. The test does not wait for it
    // and triggers the reload itself.
    EXPECT_EQ(panel.reloadTimer()->interval(), 5000);
    EXPECT_TRUE(panel.reloadTimer()->isActive());
    EXPECT_EQ(panel.iconView()->objectName(), "iconViewList2");
    // a brush file appears in the folder
    const QString brush = brushes->directory() + "brushQWErty";
    indexedPng(brush, 12, 12, 3);
    Folder pictures;
    indexedPng(pictures("p.png"), 5, 5, 2);
    // Purpose 3 is the one that sends loadBrushSig. Any visible browser holds the reload back
    // until it is hidden.
    browser.startBrowse(pictures.path(), 3);
    ASSERT_TRUE(browser.isVisible());
    emit brushes->listIsChanged();
    // The list is asked to reload in two ways, by signal and by direct call, and both must leave
    // it empty.
    panel.updateBrushListKeepSelection();
    EXPECT_EQ(brushes->iconList()->count(), 0);
    EXPECT_FALSE(brushes->brushAvailable());
    // the open button does nothing without a brush
    panel.btnOpenWithPaint->click();
    EXPECT_EQ(panel.startedPrograms(), 0);
    // Hiding the browser does not have to reload anything by itself; the next signal brings the
    // new brush in.
    browser.hide();
    emit brushes->listIsChanged();
    EXPECT_EQ(brushes->iconList()->count(), 1);
    EXPECT_TRUE(brushes->brushAvailable());
    EXPECT_EQ(brushes->currentBrushPath(), brush);
    // offsets and the absolute flag reach the brush list
    panel.sbOffX->setValue(7);
    panel.sbOffY->setValue(9);
    panel.cbAbs->setChecked(true);
    EXPECT_EQ(brushes->offsetX(), 7);
    EXPECT_EQ(brushes->offsetY(), 9);
    EXPECT_TRUE(brushes->absoluteOffset());
    panel.cbAbs->setChecked(false);
    // the buttons send their signals
    QSignalSpy load(&panel, &BrushListWidget::loadFileBrush), browse(&panel, &BrushListWidget::browseFileBrush),
        toLayer(&panel, &BrushListWidget::brushToLayerSig), toBrush(&panel, &BrushListWidget::layerToBrushSig);
    panel.btnOpen->click();
    panel.btnBrowse->click();
    panel.btnBL->click();
    panel.btnLB->click();
    // Four buttons were pressed once, and their four signals are counted together.
    EXPECT_EQ(load.count() + browse.count() + toLayer.count() + toBrush.count(), 4);
    // without a current layer the colours are not checked (checking sizes
    // the brush rectangle to the brush)
    EXPECT_EQ(doc.currentLayer(), nullptr);
    // An empty rectangle serves as a tell-tale: a colour check would set it to the size of the
    // brush.
    brushes->setBrushRect(QRect());
    panel.passLayerColors();
    panel.iconView()->setCurrent(0, false);
    EXPECT_TRUE(brushes->brushRect().isEmpty());
    // Now the document has a layer, so the same call does check the colours and the rectangle
    // becomes 12 x 12.
    sixColourDocument(doc);
    panel.passLayerColors();
    EXPECT_EQ(brushes->brushRect(), QRect(0, 0, 12, 12));
    // delete removes the file
    panel.removeBrush();
    EXPECT_FALSE(QFile::exists(brush));
    EXPECT_EQ(brushes->iconList()->count(), 0);
    // The brush list is shared by the whole process, so it is dropped here and the next test
    // begins with a new one.
    PictolBrushList::destroyInstance();
}

// Compares a layer without a colour table with one that has a table, both against the same brush
// of three colours.
TEST(BrushPanel, PassesTheLayersColourTable)
{
    PictolDoc doc{nullptr};
    QWidget window;
    BrushListWidget panel(&window, "brush list widget", &doc);
    PictolBrushList *brushes = PictolBrushList::instance();
    ASSERT_TRUE(brushes->directoryOk());
    const QString brush = brushes->directory() + "brushTABle";
    indexedPng(brush, 12, 12, 3);
    emit brushes->listIsChanged();
    ASSERT_TRUE(brushes->brushAvailable());
    // a true-colour layer has no colour table: nothing to merge, its pixels
    // are not counted
    newDocument(doc, 12, 8, 24, qRgb(10, 20, 30), 0);
    ASSERT_NE(doc.currentLayer(), nullptr);
    ASSERT_EQ(doc.currentLayer()->image().colorTableCount(), 0);
    panel.passLayerColors();
    EXPECT_FALSE(brushes->mergePending());
    // The rectangle shows that the colours were checked. That no merge is pending is therefore a
    // result, and not a check left out.
    EXPECT_EQ(brushes->brushRect(), QRect(0, 0, 12, 12));
    // an indexed layer whose table differs from the brush's needs a merge
    sixColourDocument(doc);
    panel.passLayerColors();
    // The merge is only marked as pending by this call.
    EXPECT_TRUE(brushes->mergePending());
    // Also deletes the brush file from the folder, so it does not turn up in a later test.
    panel.removeBrush();
    PictolBrushList::destroyInstance();
}
