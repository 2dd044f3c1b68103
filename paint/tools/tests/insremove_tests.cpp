// The insert and remove pixels tool and its dialog on real documents with
// the undo manager: the dialog's rules, the straight operation for every
// type and source (undone back to the picture), the drag gestures, the
// search of a cut along a colour and the operations along a drawn cut.
#include "structure_fixture.h"

#include "brushlist.h"
#include "insremovedlg.h"
#include "insremoveops.h"
#include "insremovetool.h"

#include <qbase/random.h>

#include <QtTest/QTest>
#include <QtWidgets/QButtonGroup>
#include <QtWidgets/QCheckBox>
#include <QtWidgets/QGroupBox>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QRadioButton>
#include <QtWidgets/QSpinBox>

#include <tuple>

namespace {

// Registered during static initialisation, ahead of the tests, and owned by GoogleTest from then
// on.
const auto *const insremoveEnv = ::testing::AddGlobalTestEnvironment(new tooltest::Environment);

using structtest::indexedFrom;
using structtest::rgbFrom;
using Rows = std::vector<std::string>;
using Signal = std::tuple<bool, int, int, bool>;

// Stands in for the window's services so that a refusal can be counted: the tests expect 1 beep
// where an operation is refused aloud and 0 where it works or is silently ignored.
struct BeepServices : tooltest::Services {
    void beep() override { ++beeps; }
    int beeps = 0;
};

// The values equal the dialog's operationType(), as the dialog test checks. They are not the ids
// of the button group, where removing columns is 0 and inserting columns is 1. Hor stands for
// columns and Vert for rows, as the expected pictures show.
enum { IC = 0, IR = 1, RC = 2, RR = 3 };

// A document with the tool, its dialog and the undo manager wired together. A test either fills in
// the dialog through run(), or picks a type with choose(), makes the tool current with
// ctrl.setTool() and sends mouse events through click() and press(). What the tool reports by
// putUndo goes both to the undo manager and into signals_, so the record and its undoing can be
// checked side by side.
struct InsRem : structtest::Doc {
    explicit InsRem(const PictolImage &img, double z = 1.0)
        : Doc(img, z), dialog(nullptr, "InsertRemovePixelsDialog"), tool(1, &helper, doc.get(), &dialog, nullptr)
    {
        // The services are registered by address and live in this object, so the destructor has to
        // withdraw them before the member dies.
        setWindowServices(&services);
        // Qt calls slots in the order they were connected, so the undo manager has taken a step
        // before it is noted in signals_.
        QObject::connect(&tool, &InsertRemovePixelsTool::putUndo, &undo, &PictolUnRedo::putInsRemData);
        QObject::connect(&tool, &InsertRemovePixelsTool::putUndo,
                         [this](bool c, int p, int n, bool i) { signals_.emplace_back(c, p, n, i); });
        // fillSource is not part of the dialog and keeps what an earlier test chose, so the plain
        // colour is picked explicitly for this one.
        dialog.colorButton->click();
        // The layer is announced by hand here, which gives the dialog its limits: a layer of 6
        // columns makes the position's maximum 6.
        tool.layerChangedSlot(layer());
    }
    ~InsRem()
    {
        // Closing quietly sends no closeSig. The brush list is shared by the tests, so the custom
        // brush is switched off for the next one; a test that wants it must switch it on after
        // building its InsRem.
        dialog.closeQuietly();
        PictolBrushList::instance()->setCustomBrushOn(false);
        setWindowServices(nullptr);
    }
    QRadioButton *typeButton(int type) const
    {
        // The order has to follow the enum above, as the type is used as the index. There is no
        // range check, so the type must be 0 to 3.
        QRadioButton *const b[] = {dialog.rbInsertHor, dialog.rbInsertVert, dialog.rbRemoveHor, dialog.rbRemoveVert};
        return b[type];
    }
    // Clicks one button of the before and after pair every time, so a case never inherits the side
    // from an earlier call.
    void choose(int type, bool after = false)
    {
        typeButton(type)->click();
        (after ? dialog.rbAfter : dialog.rbBefore)->click();
    }
    // The dialog filled in and OK clicked.
    void run(int type, int position, int count, bool after = false)
    {
        // The type comes first because it decides the maximum of sbPos, and setValue() cuts the
        // value to that. With 6 columns and 4 rows, a column position 6 typed while a row type is
        // still chosen would become 4.
        choose(type, after);
        dialog.sbPos->setValue(position);
        dialog.sbNumPix->setValue(count);
        dialog.btnOK->click();
    }
    // The coordinates are those of the view, not of the layer: at zoom 2 a caller has to double
    // the pixel it means.
    void click(QEvent::Type t, int x, int y, Qt::MouseButton b = Qt::LeftButton) { tooltest::sendMouse(ctrl, t, x, y, b); }
    // A click without a drag: press and release at the same point. On a drawn cut a left one adds
    // a point and a right one ends the cut.
    void press(int x, int y, Qt::MouseButton b = Qt::LeftButton)
    {
        click(QEvent::MouseButtonPress, x, y, b);
        click(QEvent::MouseButtonRelease, x, y, b);
    }

    BeepServices services;
    // The tool is given this dialog's address, so the dialog is declared first and destroyed last
    // of the two.
    InsertRemovePixelsDialog dialog;
    InsertRemovePixelsTool tool;
    std::vector<Signal> signals_;
};

// Pixel (x, y) is (x + y) % 6, so a column or row that is lost, doubled or misplaced shows in the
// text. The digits 7 and 8 do not occur, which makes the inserted foreground, 7, and background,
// 8, stand out.
const Rows kLayer = {"012345", "123450", "234501", "345012"};

// --- the dialog ---

TEST(InsertRemovePixelsDialog, FormTextsRangesAndNumbering)
{
    InsertRemovePixelsDialog d(nullptr, "InsertRemovePixelsDialog");
    EXPECT_EQ(d.objectName(), "InsertRemovePixelsDialog");
    EXPECT_EQ(d.windowTitle(), messageText(680));
    EXPECT_FALSE(d.isModal());
    // The children are looked up by object name, so renaming a widget fails here even when its
    // member pointer still works.
    for (const char *name :
         {"vboxLayout", "bgType", "gridLayout", "rbRemoveHor", "rbInsertHor", "rbRemoveVert", "rbInsertVert", "gbPos",
          "vboxLayout1", "hboxLayout", "cbUseVectors", "cbFindPath", "buttonGroup6", "hboxLayout1", "colorButton",
          "areaButton", "lineButton", "hboxLayout2", "lbPos", "sbPos", "buttonGroup5", "hboxLayout3", "rbBefore",
          "rbAfter", "gbNum", "hboxLayout4", "lbNumPix", "sbNumPix", "hboxLayout5", "btnOK", "btnClose"})
        EXPECT_NE(d.findChild<QObject *>(name), nullptr) << name;
    EXPECT_EQ(d.bgType->id(d.rbRemoveHor), 0);
    EXPECT_EQ(d.bgType->id(d.rbInsertHor), 1);
    EXPECT_EQ(d.bgType->id(d.rbRemoveVert), 2);
    EXPECT_EQ(d.bgType->id(d.rbInsertVert), 3);
    EXPECT_TRUE(d.rbInsertHor->isChecked());
    EXPECT_TRUE(d.rbBefore->isChecked());
    EXPECT_TRUE(d.colorButton->isChecked());
    EXPECT_EQ(d.bgTypeBox->title(), messageText(678));
    EXPECT_EQ(d.cbUseVectors->toolTip(), messageText(763));
    EXPECT_EQ(d.cbFindPath->toolTip(), messageText(836));
    EXPECT_EQ(d.colorButton->toolTip(), messageText(738));
    for (const auto &[w, n] : std::vector<std::pair<QAbstractButton *, int>>{
             {d.colorButton, 178}, {d.areaButton, 761}, {d.lineButton, 760}, {d.rbBefore, 681}, {d.rbAfter, 682},
             {d.btnOK, 3}, {d.btnClose, 86}}) {
        EXPECT_EQ(w->text(), messageText(n)) << n;
        EXPECT_FALSE(w->text().isEmpty()) << n;
    }
    EXPECT_FALSE(d.rbInsertHor->icon().isNull());
    EXPECT_FALSE(d.cbFindPath->icon().isNull());
    // both counts accept 1 .. 65520
    for (QSpinBox *s : {d.sbPos, d.sbNumPix}) {
        s->setValue(65521);
        EXPECT_EQ(s->value(), 65520);
        s->setValue(0);
        EXPECT_EQ(s->value(), 1);
    }
}

TEST(InsertRemovePixelsDialog, TypesSourcesAndIrregularModes)
{
    InsertRemovePixelsDialog d(nullptr, "InsertRemovePixelsDialog");
    // 30 is the width, the limit of the column types, and 20 the height, the limit of the row
    // types; the two differ so that a mix-up shows.
    d.setLimits(30, 20);
    QSignalSpy dup(&d, &InsertRemovePixelsDialog::duplicateChanged), sel(&d, &InsertRemovePixelsDialog::selTypeChange);
    struct Case {
        QRadioButton *button;
        int type, maximum;
        bool sources, findPath;
    } const cases[] = {
        {d.rbRemoveHor, 2, 30, false, true}, {d.rbInsertVert, 1, 20, true, false},
        {d.rbRemoveVert, 3, 20, false, false}, {d.rbInsertHor, 0, 30, true, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.type);
        // A column case starts with the search off. A row case instead starts on a column type,
        // where the search can be switched on, so that clicking the row type has something to
        // uncheck.
        if (c.findPath) d.cbFindPath->setChecked(false);
        if (!c.findPath) {
            // a row type unchecks and disables the search
            d.rbInsertHor->click();
            d.cbFindPath->setChecked(true);
        }
        c.button->click();
        EXPECT_EQ(d.operationType(), c.type);
        EXPECT_EQ(d.sbPos->maximum(), c.maximum);
        EXPECT_EQ(d.cbFindPath->isEnabled(), c.findPath);
        if (!c.findPath) {
            EXPECT_FALSE(d.cbFindPath->isChecked());
        }
        // Only the insertions need pixels from somewhere, so the three source buttons are enabled
        // for the two insert types and disabled for the two removals.
        for (QAbstractButton *s : {static_cast<QAbstractButton *>(d.colorButton),
                                   static_cast<QAbstractButton *>(d.areaButton),
                                   static_cast<QAbstractButton *>(d.lineButton)})
            EXPECT_EQ(s->isEnabled(), c.sources);
    }
    // the two irregular modes exclude each other
    d.cbUseVectors->setChecked(true);
    EXPECT_FALSE(d.cbFindPath->isEnabled());
    EXPECT_TRUE(d.isIrregular());
    d.cbUseVectors->setChecked(false);
    EXPECT_TRUE(d.cbFindPath->isEnabled());
    d.cbFindPath->setChecked(true);
    EXPECT_FALSE(d.cbUseVectors->isEnabled());
    EXPECT_TRUE(d.findPathChecked());
    d.cbFindPath->setChecked(false);
    EXPECT_TRUE(d.cbUseVectors->isEnabled());
    // The spy was set before the loop, so this total also covers the type changes and every toggle
    // of cbFindPath. It equals the two toggles of cbUseVectors.
    EXPECT_EQ(sel.count(), 2);
    // the sources
    d.areaButton->click();
    EXPECT_EQ(fillSource, 0);
    d.lineButton->click();
    EXPECT_EQ(fillSource, 1);
    EXPECT_FALSE(d.areaButton->isChecked());
    d.colorButton->click();
    EXPECT_EQ(fillSource, 2);
    // ASSERT, because the entries are indexed below. The signal carries true for the area and the
    // line, which copy pixels of the picture, and false for the colour.
    ASSERT_EQ(dup.count(), 3);
    EXPECT_EQ(dup[0][0].toBool(), true);
    EXPECT_EQ(dup[1][0].toBool(), true);
    EXPECT_EQ(dup[2][0].toBool(), false);
    // before and after
    d.rbAfter->click();
    EXPECT_TRUE(d.afterChecked());
    EXPECT_FALSE(d.beforeChecked());
    // positions: column types take a + 1, row types b
    d.setPosition(4, 9);
    // The last case of the loop left inserting columns chosen, so the first argument counts: 4 + 1
    // = 5.
    EXPECT_EQ(d.position(), 5);
    d.rbRemoveVert->click();
    d.setPosition(4, 9);
    EXPECT_EQ(d.position(), 9);
    d.setCount(70000);
    EXPECT_EQ(d.count(), 65520);
}

// The search is on offer only when two conditions hold together: a column type is chosen and the
// drawn path is off. The steps change one condition at a time and check that this alone does not
// enable the box.
TEST(InsertRemovePixelsDialog, IrregularModesStayExclusiveAcrossTypes)
{
    InsertRemovePixelsDialog d(nullptr, "InsertRemovePixelsDialog");
    d.setLimits(30, 20);
    // a drawn path kept on while the type changes to columns: the search
    // along a colour stays off
    d.rbInsertVert->click();
    d.cbUseVectors->setChecked(true);
    d.rbRemoveHor->click();
    EXPECT_FALSE(d.cbFindPath->isEnabled());
    // leaving the drawn path on a row type does not offer the search
    d.rbInsertVert->click();
    d.cbUseVectors->setChecked(false);
    EXPECT_FALSE(d.cbFindPath->isEnabled());
    EXPECT_FALSE(d.cbFindPath->isChecked());
    // on a column type it does
    d.rbInsertHor->click();
    EXPECT_TRUE(d.cbFindPath->isEnabled());
}

TEST(InsertRemovePixelsDialog, CloseTellsTheWindowUnlessTheToolClosesIt)
{
    InsertRemovePixelsDialog d(nullptr, "InsertRemovePixelsDialog");
    QSignalSpy closed(&d, &InsertRemovePixelsDialog::closeSig);
    d.show();
    d.btnClose->click();
    EXPECT_FALSE(d.isVisible());
    EXPECT_EQ(closed.count(), 1);
    d.show();
    d.closeQuietly();
    // The dialog is hidden but the count stays at 1, while Escape below counts as closing by the
    // user and raises it to 2.
    EXPECT_FALSE(d.isVisible());
    EXPECT_EQ(closed.count(), 1);
    d.show();
    QTest::keyClick(&d, Qt::Key_Escape);
    EXPECT_FALSE(d.isVisible());
    EXPECT_EQ(closed.count(), 2);
}

// The position's maximum follows the current layer: its width for column
// types, its height for row types.
TEST(InsertRemovePixelsTool, PositionLimitFollowsTheLayer)
{
    InsRem f(indexedFrom(kLayer));
    EXPECT_EQ(f.dialog.sbPos->maximum(), 6);
    f.dialog.rbInsertVert->click();
    EXPECT_EQ(f.dialog.sbPos->maximum(), 4);
    PictolImage big = indexedFrom({"0123456789", "0123456789", "0123456789", "0123456789", "0123456789"});
    // The new layer is 10 x 5 and becomes the current one. Its limits must reach the dialog
    // without a call of layerChangedSlot() by hand: first its height 5, as a row type is chosen,
    // then its width 10.
    f.doc->addLayer(&big, nullptr, 2, 1);
    EXPECT_EQ(f.dialog.sbPos->maximum(), 5);
    f.dialog.rbRemoveHor->click();
    EXPECT_EQ(f.dialog.sbPos->maximum(), 10);
    // Back on the first layer the type is still a column type, so the limit is its width, 6.
    f.doc->selectLayer(0);
    EXPECT_EQ(f.dialog.sbPos->maximum(), 6);
}

// --- the straight operation ---

TEST(InsertRemovePixelsTool, StraightOperationForEveryTypeAndItsUndo)
{
    struct Case {
        const char *what;
        // The dialog counts columns from 1 at the left and rows from 1 at the bottom. In a layer
        // of 4 rows, position p is row 4 - p from the top: position 1 is row 3, and a row inserted
        // before it goes below it, at index 4.
        int type, position, count;
        // For rows, before means the side towards the bottom and after the side towards the top.
        bool after;
        Rows expect;
        // Each record holds columns or rows, the first index from 0 at the left or top, the count,
        // and inserted or removed. A removal that wraps round gives two: three columns from
        // position 5 are indices 4, 5 and 0, so {true, 4, 2, false} is followed by {true, 0, 1,
        // false}.
        std::vector<Signal> records;
    } const cases[] = {
        {"insert columns before the first", IC, 1, 2, false,
         {"77012345", "77123450", "77234501", "77345012"}, {{true, 0, 2, true}}},
        {"insert a column after the last", IC, 6, 1, true,
         {"0123457", "1234507", "2345017", "3450127"}, {{true, 6, 1, true}}},
        {"a position past the last is the last", IC, 9, 1, false,
         {"0123475", "1234570", "2345071", "3450172"}, {{true, 5, 1, true}}},
        {"insert a row before the bottom one", IR, 1, 1, false,
         {"012345", "123450", "234501", "345012", "777777"}, {{false, 4, 1, true}}},
        {"insert two rows after the top one", IR, 4, 2, true,
         {"777777", "777777", "012345", "123450", "234501", "345012"}, {{false, 0, 2, true}}},
        {"remove two columns ending at the second", RC, 2, 2, false,
         {"2345", "3450", "4501", "5012"}, {{true, 0, 2, false}}},
        {"remove more columns than lie before the third", RC, 3, 5, false,
         {"345", "450", "501", "012"}, {{true, 0, 3, false}}},
        {"removal past the right edge goes on at the left", RC, 5, 3, true,
         {"123", "234", "345", "450"}, {{true, 4, 2, false}, {true, 0, 1, false}}},
        {"remove the second row", RR, 4, 1, false,
         {"012345", "234501", "345012"}, {{false, 1, 1, false}}},
        {"remove the rows above the second from the bottom", RR, 2, 3, true,
         {"345012"}, {{false, 0, 3, false}}},
        {"removal past the bottom goes on at the top", RR, 2, 2, false,
         {"123450", "234501"}, {{false, 3, 1, false}, {false, 0, 1, false}}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        // Each case gets its own document and undo manager, so the sizes checked below count that
        // case alone.
        InsRem f(indexedFrom(kLayer));
        QSignalSpy changed(f.doc.get(), &PictolDoc::layerChanged);
        f.run(c.type, c.position, c.count, c.after);
        EXPECT_EQ(f.rows(), c.expect);
        EXPECT_EQ(f.signals_, c.records);
        EXPECT_EQ(changed.count(), 2) << "the main layer made current, then its change";
        EXPECT_EQ(f.services.beeps, 0);
        // Every record is an undo step of its own, so a removal that wraps needs two steps to undo
        // and two to redo. The loops rely on this count, hence ASSERT.
        ASSERT_EQ(f.undo.undoStack().size(), c.records.size());
        for (size_t i = 0; i < c.records.size(); ++i) f.undo.undoStep();
        EXPECT_EQ(f.rows(), kLayer) << "undone";
        for (size_t i = 0; i < c.records.size(); ++i) f.undo.redoStep();
        EXPECT_EQ(f.rows(), c.expect) << "redone";
    }
}

// A removal that would leave no column or row is refused with a beep.
TEST(InsertRemovePixelsTool, RefusedOperationsBeepAndRecordNothing)
{
    struct Case {
        const char *what;
        int type, position, count;
        bool after, brush;
    } const cases[] = {
        {"every column", RC, 1, 6, true, false},
        {"more columns than the layer has", RC, 3, 40, true, false},
        {"every row", RR, 4, 4, false, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        // Declared before f and so destroyed after it, because f's destructor still speaks to the
        // brush list.
        tooltest::BrushEnv brushes;
        InsRem f(indexedFrom(kLayer));
        PictolBrushList::instance()->setCustomBrushOn(c.brush);
        f.run(c.type, c.position, c.count, c.after);
        EXPECT_EQ(f.rows(), kLayer);
        EXPECT_TRUE(f.signals_.empty());
        EXPECT_TRUE(f.undo.undoStack().empty());
        EXPECT_EQ(f.services.beeps, 1);
    }
    // an insertion past 65520 columns or rows
    for (int type : {IC, IR}) {
        SCOPED_TRACE(type);
        // 65519 + 2 = 65521 is one more than the largest size allowed. The other dimension is kept
        // at 1 so that the picture stays small.
        const Rows wide = type == IC ? Rows{std::string(65519, '1')} : Rows(65519, "1");
        InsRem f(indexedFrom(wide));
        f.run(type, 1, 2, false);
        EXPECT_EQ(f.layer()->image().width(), type == IC ? 65519 : 1);
        EXPECT_EQ(f.layer()->image().height(), type == IC ? 1 : 65519);
        EXPECT_TRUE(f.signals_.empty());
        EXPECT_TRUE(f.undo.undoStack().empty());
        EXPECT_EQ(f.services.beeps, 1);
    }
}

// The brush source with no brush pixels to give inserts the plain
// foreground, straight and along a drawn cut, without a beep.
TEST(InsertRemovePixelsTool, BrushSourceWithoutABrushInsertsTheForeground)
{
    struct Case {
        const char *what;
        int type;
        bool drawn;
        Rows expect;
    } const cases[] = {
        {"columns", IC, false, {"07712345", "17723450", "27734501", "37745012"}},
        {"rows", IR, false, {"012345", "123450", "234501", "777777", "345012"}},
        {"a drawn cut", IC, true, {"01772345", "12773450", "23774501", "34775012"}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        tooltest::BrushEnv brushes;
        InsRem f(indexedFrom(kLayer));
        // Switched on although no brush was added to the list, which is the situation under test.
        PictolBrushList::instance()->setCustomBrushOn(true);
        if (c.drawn) {
            f.choose(c.type);
            f.dialog.cbUseVectors->setChecked(true);
            // Only the count is typed: with a drawn cut the place comes from the clicks. They lie
            // in column 1, and the new columns follow it, so 012345 becomes 01 77 2345.
            f.dialog.sbNumPix->setValue(2);
            f.ctrl.setTool(&f.tool);
            f.press(1, 1);
            f.press(1, 2);
            // The right button ends the cut and carries out the insertion; the place of this click
            // is not a point of the cut.
            f.press(0, 0, Qt::RightButton);
        } else {
            f.run(c.type, 2, c.type == IC ? 2 : 1, false);
        }
        EXPECT_EQ(f.rows(), c.expect);
        EXPECT_EQ(f.services.beeps, 0);
        EXPECT_FALSE(f.undo.undoStack().empty());
    }
}

TEST(InsertRemovePixelsTool, AreaAndLineSources)
{
    struct Case {
        const char *what;
        // A pointer to member, because each case builds its own dialog and the button has to be
        // found in that one.
        QRadioButton *InsertRemovePixelsDialog::*source;
        int type, position, count;
        bool after;
        // Inserting two columns before position 2 puts them at index 1. The area copies what
        // starts there, columns 1 and 2, so 012345 becomes 0 12 12345. With eight columns only 1
        // to 5 exist, and three zeros are put in front of them: 0 00012345 12345.
        Rows expect;
        Signal record;
    } const cases[] = {
        {"the line repeats the column at the position", &InsertRemovePixelsDialog::lineButton, IC, 3, 2, false,
         {"01222345", "12333450", "23444501", "34555012"}, {true, 2, 2, true}},
        {"the line at the end repeats the last column", &InsertRemovePixelsDialog::lineButton, IC, 6, 2, true,
         {"01234555", "12345000", "23450111", "34501222"}, {true, 6, 2, true}},
        {"the line repeats the row above", &InsertRemovePixelsDialog::lineButton, IR, 2, 2, false,
         {"012345", "123450", "234501", "234501", "234501", "345012"}, {false, 3, 2, true}},
        {"the area beside the position", &InsertRemovePixelsDialog::areaButton, IC, 2, 2, false,
         {"01212345", "12323450", "23434501", "34545012"}, {true, 1, 2, true}},
        {"an area wider than the layer: all the columns typed, those left of the layer 0",
         &InsertRemovePixelsDialog::areaButton, IC, 2, 8, false,
         {"00001234512345", "10012345023450", "20023450134501", "30034501245012"}, {true, 1, 8, true}},
        {"the rows above the position", &InsertRemovePixelsDialog::areaButton, IR, 1, 2, false,
         {"012345", "123450", "234501", "345012", "234501", "345012"}, {false, 4, 2, true}},
        {"more rows than the layer has: all the rows typed, those past the layer 0",
         &InsertRemovePixelsDialog::areaButton, IR, 4, 6, true,
         {"012345", "123450", "234501", "345012", "000000", "000000", "012345", "123450", "234501", "345012"},
         {false, 0, 6, true}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        InsRem f(indexedFrom(kLayer));
        (f.dialog.*c.source)->click();
        // run() clicks the type and the side but no source, so the source picked above stays in
        // force.
        f.run(c.type, c.position, c.count, c.after);
        EXPECT_EQ(f.rows(), c.expect);
        EXPECT_EQ(f.signals_, std::vector<Signal>{c.record});
        f.undo.undoStep();
        EXPECT_EQ(f.rows(), kLayer) << "undone";
    }
}

// The brush source: the brush tiled over the new columns or rows, the
// foreground where its mask is clear; positioned, it starts at the
// position's column less the brush offset.
TEST(InsertRemovePixelsTool, BrushSource)
{
    tooltest::BrushEnv brushes;
    PictolBrushList *list = brushes.list();
    // A 2 x 2 mask with the lowest bit at the left: 0x3 sets both pixels of the upper row and 0x1
    // the left one of the lower row. The brush is thus 1 2 over 3 and a clear place, which appears
    // as the foreground 7 in the expected rows.
    const QImage mask = [] {
        QImage m = newMaskImage(2, 2);
        m.scanLine(0)[0] = 0x3;
        m.scanLine(1)[0] = 0x1;
        return m;
    }();
    Layer source(rgbFrom({"12", "34"}), 0, 0, &mask, Layer::kRegion);
    list->addBrushFromLayer(&source);
    list->loadIcons(0, false, false);
    // Without a usable brush the insertion falls back to the plain foreground, as the test above
    // shows, and the cases below would fail for the wrong reason.
    ASSERT_TRUE(list->brushAvailable());
    struct Case {
        const char *what;
        bool positioned;
        // The columns go in at index 2. Unpositioned, the tiling starts at brush column 0 and
        // gives 1 2 1; positioned with offset 1, it starts at column 2 - 1 = 1 and gives 2 1 2.
        int offsetX;
        int type, position, count;
        Rows expect;
    } const cases[] = {
        {"from the brush's corner", false, 0, IC, 3, 3,
         {"011212345", "123733450", "231214501", "343735012"}},
        {"positioned at column 2 less 1", true, 1, IC, 3, 3,
         {"012122345", "127373450", "232124501", "347375012"}},
        {"rows", false, 0, IR, 2, 2,
         {"012345", "123450", "234501", "121212", "373737", "345012"}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        InsRem f(rgbFrom(kLayer));
        // Needed in every round, as the destructor of the previous InsRem switched the custom
        // brush off.
        list->setCustomBrushOn(true);
        list->setAbsoluteOffset(c.positioned);
        list->setOffsetX(c.offsetX);
        list->setOffsetY(0);
        f.run(c.type, c.position, c.count);
        EXPECT_EQ(f.rows(), c.expect);
        EXPECT_TRUE(f.recorded().empty()) << "a true-colour layer takes the colours as they are";
        f.undo.undoStep();
        EXPECT_EQ(f.rows(), kLayer);
    }
    // The list is used again below, so the positioned mode and its offset are cleared to make the
    // tiling start at the brush's corner.
    list->setAbsoluteOffset(false);
    list->setOffsetX(0);
    // on an indexed layer the brush's colours join the palette first, as an
    // undo step of its own (the pen panel has the brush checked against the
    // layer's palette)
    InsRem f(indexedFrom(kLayer));
    list->setCustomBrushOn(true);
    list->checkMergeNeeded(f.layer()->image().colorTableCount(), f.layer()->image().colorTable());
    QSignalSpy table(&f.tool, &InsertRemovePixelsTool::colorTableChanged);
    f.run(IC, 1, 2);
    EXPECT_EQ(f.rows(), (Rows{"12012345", "37123450", "12234501", "37345012"}));
    // The straight insertion reaches the undo manager through putUndo and does not appear in
    // recorded(), so the palette change is the sole entry here.
    EXPECT_EQ(f.recorded(), std::vector<int>{kChangeColorTable});
    EXPECT_EQ(table.count(), 1);
}

// On a layer in repeat the position counts over the repeat area: the
// second repeat's columns are the image's again.
TEST(InsertRemovePixelsTool, TiledMainLayer)
{
    InsRem f(indexedFrom(kLayer));
    // Two repeats across and one down, so the six columns count as twelve and the position's
    // maximum becomes 12.
    f.tile(2, 1, 0, 0);
    f.tool.layerChangedSlot(f.layer());
    f.ctrl.setTool(&f.tool);
    EXPECT_TRUE(f.layer()->showRepeatGrid()) << "the repeat is shown while the tool is current";
    EXPECT_TRUE(f.dialog.isVisible());
    EXPECT_EQ(f.dialog.sbPos->maximum(), 12);
    // Position 9 is index 8, which is column 8 % 6 = 2 of the image. The one new column goes in
    // there, 01 7 2345, and shows in both repeats, so the width becomes 2 * 7 = 14.
    f.run(IC, 9, 1);
    EXPECT_EQ(f.rows(), (Rows{"0172345", "1273450", "2374501", "3475012"}));
    EXPECT_EQ(f.signals_, (std::vector<Signal>{{true, 2, 1, true}}));
    EXPECT_EQ(f.layer()->rect().width(), 14);
    f.ctrl.leave();
    EXPECT_FALSE(f.dialog.isVisible());
}

// --- gestures ---

TEST(InsertRemovePixelsTool, DragsSetTheCountAndPosition)
{
    struct Case {
        const char *what;
        int type;
        Qt::MouseButton button;
        // Given in layer pixels and doubled when sent, because the view is at zoom 2. The
        // difference along the type's direction is the count: from column 3 to 5 makes 2. A
        // removal spares the starting column: from 1 to 4 takes out 2, 3 and 4, and 012345 becomes
        // 015.
        int x0, y0, x1, y1;
        Rows expect;
    } const cases[] = {
        {"a left drag from column 3 to 5 inserts 2 of the foreground", IC, Qt::LeftButton, 3, 1, 5, 2,
         {"01277345", "12377450", "23477501", "34577012"}},
        {"leftwards it inserts at the smaller column", IC, Qt::LeftButton, 5, 1, 3, 2,
         {"01277345", "12377450", "23477501", "34577012"}},
        {"the right button inserts the background", IC, Qt::RightButton, 1, 0, 2, 0,
         {"0812345", "1823450", "2834501", "3845012"}},
        {"a right drag removes the columns passed over", RC, Qt::RightButton, 1, 3, 4, 3,
         {"015", "120", "231", "342"}},
        {"rows dragged downwards", IR, Qt::LeftButton, 2, 1, 2, 2,
         {"012345", "123450", "234501", "777777", "345012"}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        InsRem f(indexedFrom(kLayer), 2.0);
        f.choose(c.type);
        f.ctrl.setTool(&f.tool);
        f.click(QEvent::MouseButtonPress, 2 * c.x0, 2 * c.y0, c.button);
        f.click(QEvent::MouseMove, 2 * c.x1, 2 * c.y1);
        EXPECT_EQ(f.dialog.count(), insrem::isColumnType(c.type) ? std::abs(c.x1 - c.x0) : std::abs(c.y1 - c.y0));
        // The move has already updated the count in the dialog, but the drag is still open; the
        // result is read after the release.
        EXPECT_TRUE(f.tool.isPressed());
        f.click(QEvent::MouseButtonRelease, 2 * c.x1, 2 * c.y1, c.button);
        EXPECT_EQ(f.rows(), c.expect);
    }
    // the middle button only sets the position
    InsRem f(indexedFrom(kLayer));
    f.ctrl.setTool(&f.tool);
    f.click(QEvent::MouseButtonPress, 4, 2, Qt::MiddleButton);
    f.click(QEvent::MouseButtonRelease, 4, 2, Qt::MiddleButton);
    EXPECT_EQ(f.dialog.position(), 6);  // column 4, counted from 1, plus one
    EXPECT_EQ(f.rows(), kLayer);
    f.dialog.rbRemoveVert->click();
    f.click(QEvent::MouseButtonPress, 4, 1, Qt::MiddleButton);
    f.click(QEvent::MouseButtonRelease, 4, 1, Qt::MiddleButton);
    // Rows are counted from the bottom, so row 1 of four is position 4 - 1 = 3.
    EXPECT_EQ(f.dialog.position(), 3);
    EXPECT_TRUE(f.signals_.empty());
}

// --- the cut along a colour ---

// 30 x 24: a band of index 1, eight columns wide, whose left edge wanders
// between columns 8 and 12; stripes of 2 and 3 elsewhere.
Rows bandPicture(int bandWidth)
{
    Rows rows;
    for (int y = 0; y < 24; ++y) {
        // The edge runs 12, 11, 10, 9, 8, 9, 10, 11 and starts again. With 24 rows that is three
        // full periods, so the last row, at 11, is also one column away from the first, at 12, and
        // a cut can close on itself.
        const int left = 8 + std::abs(y % 8 - 4);
        std::string r;
        for (int x = 0; x < 30; ++x) r += x >= left && x < left + bandWidth ? '1' : (x % 2 ? '3' : '2');
        rows.push_back(r);
    }
    return rows;
}

TEST(ColourPath, StaysInTheColourAndCloses)
{
    const PictolImage img = indexedFrom(bandPicture(8));
    // The search uses random numbers, so the rules are tested on several seeds and not on one
    // lucky path.
    for (unsigned seed : {1u, 7u, 42u, 1234u}) {
        SCOPED_TRACE(seed);
        qbase::seedRandom(seed);
        std::vector<int> X;
        // In row 5 the band covers columns 9 to 16, so the search starts inside the colour, at
        // column 12.
        ASSERT_TRUE(insrem::findColourPath(img, 12, 5, 1, false, &X));
        ASSERT_EQ(X.size(), 24u);
        for (int y = 0; y < 24; ++y) {
            // the place the step found, centred: in the colour in its own
            // row or in the next one, a step from the row before
            EXPECT_TRUE(img.pixelIndex(X[size_t(y)], y) == 1 || img.pixelIndex(X[size_t(y)], (y + 1) % 24) == 1) << y;
            // (y + 23) % 24 is the row before, and row 23 for row 0, so the join between bottom
            // and top is held to the same limit.
            EXPECT_LE(std::abs(X[size_t(y)] - X[size_t((y + 23) % 24)]), 8) << y;
        }
    }
    // the same seed, the same cut
    std::vector<int> a, b;
    // The generator is shared, so it has to be seeded again before each search for the two to be
    // comparable.
    qbase::seedRandom(5);
    insrem::findColourPath(img, 12, 5, 1, false, &a);
    qbase::seedRandom(5);
    insrem::findColourPath(img, 12, 5, 1, false, &b);
    EXPECT_EQ(a, b);
}

// An inserted cut lies at most N columns before the right edge, as a
// removed one does.
TEST(ColourPath, CutsNearTheRightEdgeAreMovedLeft)
{
    const PictolImage img = indexedFrom({"012345", "123450"});
    // With 6 columns and N = 2 a cut can lie at 4 at most, so both 6 and 5 become 4: 0123 77 45
    // when inserting, and 0123 when removing.
    const PictolImage in = insrem::cutColumns(img, {6, 5}, 2, true, 7);
    EXPECT_EQ(structtest::rowsOf(in), (Rows{"01237745", "12347750"}));
    const PictolImage out = insrem::cutColumns(img, {6, 5}, 2, false, 7);
    EXPECT_EQ(structtest::rowsOf(out), (Rows{"0123", "1234"}));
}

TEST(ColourPath, GivesUpOnOtherInput)
{
    const PictolImage img = indexedFrom(bandPicture(5));
    std::vector<int> X;
    qbase::seedRandom(3);
    EXPECT_FALSE(insrem::findColourPath(img, 10, 4, 4, true, &X)) << "a removal wider than the colour";
    EXPECT_TRUE(X.empty());
    EXPECT_FALSE(insrem::findColourPath(rgbFrom(bandPicture(8)), 12, 5, 1, false, &X)) << "true colour";
    // Columns run from 0 to 29, so 30 is the first one outside.
    EXPECT_FALSE(insrem::findColourPath(img, 30, 5, 1, false, &X)) << "outside";
    // a colour that ends after three rows
    Rows rows = bandPicture(8);
    // The band is painted over from row 3 down. The start in row 0 is still in the colour, but no
    // cut can reach the bottom, so the search must report failure.
    for (int y = 3; y < 24; ++y) std::replace(rows[size_t(y)].begin(), rows[size_t(y)].end(), '1', '2');
    EXPECT_FALSE(insrem::findColourPath(indexedFrom(rows), 12, 0, 1, false, &X));
}

// Each row of `after` is the row of `before` with n columns of `fill`
// inserted (or removed) at one column; that column, or -1.
int cutOf(const std::string &before, const std::string &after, int n, char fill, bool insert)
{
    // The leftmost fitting column is returned, though others may fit: one 7 put into 07 gives 077
    // at column 1 and at column 2, and the answer is 1. For a plain answer the row should not hold
    // the fill colour beside the cut.
    for (int cut = 0; cut <= int(before.size()); ++cut) {
        // substr() throws when it starts past the end, so the removal's end is cut to the row's
        // length; near the right edge fewer than n characters go.
        const std::string made = insert ? before.substr(0, size_t(cut)) + std::string(size_t(n), fill) +
                                              before.substr(size_t(cut))
                                        : before.substr(0, size_t(cut)) + before.substr(std::min(before.size(), size_t(cut + n)));
        if (made == after) return cut;
    }
    return -1;
}

TEST(InsertRemovePixelsTool, CutAlongAColour)
{
    for (bool insert : {true, false}) {
        SCOPED_TRACE(insert ? "insert" : "remove");
        const Rows picture = bandPicture(8);
        InsRem f(indexedFrom(picture));
        f.choose(insert ? IC : RC);
        f.dialog.cbFindPath->setChecked(true);
        f.dialog.sbNumPix->setValue(insert ? 2 : 4);
        f.ctrl.setTool(&f.tool);
        // Seeded right before the click that starts the search, so that the path found is the same
        // in every run.
        qbase::seedRandom(11);
        // One click is enough here: the search finds the whole cut from this point, and no right
        // click has to end it.
        f.press(12, 5);
        const Rows out = f.rows();
        ASSERT_EQ(out.size(), 24u);
        for (int y = 0; y < 24; ++y) {
            const std::string &row = picture[size_t(y)];
            // Taking four pixels from anywhere inside the run of eight leaves the same row, so for
            // a removal this is the first column of the run and not necessarily the place of the
            // cut.
            const int cut = cutOf(row, out[size_t(y)], insert ? 2 : 4, '7', insert);
            ASSERT_GE(cut, 0) << y;
            if (insert) {
                EXPECT_EQ(row[size_t(cut)], '1') << y;
            } else {
                // the band removed lies inside the colour
                EXPECT_EQ(row.substr(size_t(cut), 4), "1111") << y;
            }
        }
        // A cut that follows a path is recorded as one change of the whole image, and not by
        // putUndo as a straight one is.
        EXPECT_EQ(f.recorded(), std::vector<int>{kChangeImage});
        EXPECT_TRUE(f.tool.pathPoints().isEmpty());
        f.undo.undoStep();
        EXPECT_EQ(f.rows(), picture);
    }
}

TEST(InsertRemovePixelsTool, CutAlongAColourDoesNothingWhereItCannot)
{
    struct Case {
        const char *what;
        bool trueColour;
        // True colour and a click outside the layer are ignored silently. Only the removal that
        // finds no room in the colour is answered with a beep.
        int bandWidth, x, count, beeps;
    } const cases[] = {
        {"true colour", true, 8, 12, 2, 0},
        {"outside the layer", false, 8, 31, 2, 0},
        {"a colour too narrow for the removal", false, 5, 10, 4, 1},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        const Rows picture = bandPicture(c.bandWidth);
        InsRem f(c.trueColour ? rgbFrom(picture) : indexedFrom(picture));
        f.choose(RC);
        f.dialog.cbFindPath->setChecked(true);
        f.dialog.sbNumPix->setValue(c.count);
        f.ctrl.setTool(&f.tool);
        f.press(c.x, 4);
        EXPECT_EQ(f.rows(), picture);
        EXPECT_TRUE(f.recorded().empty());
        EXPECT_EQ(f.services.beeps, c.beeps);
    }
}

// On a layer in repeat the search starts only from a press in the start
// tile.
TEST(InsertRemovePixelsTool, CutAlongAColourOnlyFromTheStartTile)
{
    const Rows picture = bandPicture(8);
    // Column 42 is 30 + 12, the same image pixel as 12 but in the second repeat, so the tile alone
    // decides the outcome.
    for (int x : {42, 12}) {
        SCOPED_TRACE(x);
        InsRem f(indexedFrom(picture));
        f.tile(2, 1, 0, 0);
        f.tool.layerChangedSlot(f.layer());
        f.choose(IC);
        f.dialog.cbFindPath->setChecked(true);
        f.dialog.sbNumPix->setValue(2);
        f.ctrl.setTool(&f.tool);
        ASSERT_NE(f.layer()->tileAt(42, 5), f.layer()->tileAt(12, 5));
        qbase::seedRandom(11);
        f.press(x, 5);
        // The picture has to be unchanged for 42 and changed for 12; the single comparison covers
        // both.
        EXPECT_EQ(f.rows() == picture, x == 42);
        EXPECT_EQ(f.services.beeps, 0);
    }
}

// --- a drawn cut ---

const Rows kWide = {"01234567", "12345670", "23456701", "34567012", "45670123", "56701234"};

TEST(InsertRemovePixelsTool, InsertAlongADrawnCut)
{
    // no pixel of the foreground (7), so that each row's cut is plain
    const Rows picture = {"01234568", "12345680", "23456801", "34568012", "45680123", "56801234"};
    InsRem f(indexedFrom(picture));
    f.dialog.cbUseVectors->setChecked(true);
    f.dialog.sbNumPix->setValue(2);
    f.ctrl.setTool(&f.tool);
    f.press(3, 1);
    f.press(4, 3);
    f.press(3, 4);
    ASSERT_TRUE(f.tool.isPathOpen());
    // Three clicks give four points: the cut is led from the first click straight up to row 0, so
    // that it starts at the layer's edge.
    EXPECT_EQ(f.tool.pathPoints(), (QPolygon{QPoint(3, 0), QPoint(3, 1), QPoint(4, 3), QPoint(3, 4)}));
    // Column 6 leaves no trace in the result: below the last point the cut goes straight down in
    // column 3.
    f.press(6, 5, Qt::RightButton);
    const Rows out = f.rows();
    ASSERT_EQ(out.size(), 6u);
    // inside the cut in place, the foreground, then the rest moved by 2
    const int expected[] = {3, 3, -1, 4, 3, 3};
    for (int y = 0; y < 6; ++y) {
        // The new pixels follow the cut's own pixel, so a cut in column 3 is an insertion at 4.
        // Row 2 lies between the points (3, 1) and (4, 3), where either column is a fair rounding,
        // so 4 and 5 are both accepted.
        const int cut = cutOf(picture[size_t(y)], out[size_t(y)], 2, '7', true);
        if (expected[y] >= 0)
            EXPECT_EQ(cut, expected[y] + 1) << y;
        else
            EXPECT_TRUE(cut == 4 || cut == 5) << y << " " << out[size_t(y)];
    }
    EXPECT_EQ(f.recorded(), std::vector<int>{kChangeImage});
    EXPECT_FALSE(f.tool.isPathOpen());
    EXPECT_TRUE(f.tool.pathPoints().isEmpty());
    f.undo.undoStep();
    EXPECT_EQ(f.rows(), picture);
}

TEST(InsertRemovePixelsTool, DrawnCutsAndTheirBands)
{
    struct Case {
        const char *what;
        int type, count;
        QRadioButton *InsertRemovePixelsDialog::*source;
        std::vector<QPoint> clicks;
        // A removal takes the cut's column and those left of it: two at a cut in column 4 are 3
        // and 4, so 01234567 becomes 012567. An insertion goes in after the cut: at column 2 the
        // line source gives 012 22 34567 and the area source, which copies columns 3 and 4, gives
        // 012 34 34567.
        Rows expect;
        int beeps;
    } const cases[] = {
        {"removal with the cut near the left edge moves only to column 0", RC, 3, nullptr,
         {{1, 1}, {1, 4}}, {"23456", "34567", "45670", "56701", "67012", "70123"}, 0},
        {"removal of two beside a straight cut", RC, 2, nullptr,
         {{4, 1}, {4, 4}}, {"012567", "123670", "234701", "345012", "456123", "567234"}, 0},
        {"the line source repeats the cut's pixel", IC, 2, &InsertRemovePixelsDialog::lineButton,
         {{2, 1}, {2, 4}}, {"0122234567", "1233345670", "2344456701", "3455567012", "4566670123", "5677701234"}, 0},
        {"the area source copies what lies beyond the cut", IC, 2, &InsertRemovePixelsDialog::areaButton,
         {{2, 1}, {2, 4}}, {"0123434567", "1234545670", "2345656701", "3456767012", "4567070123", "5670101234"}, 0},
        {"a cut at the right edge with the area: beyond the layer the foreground", IC, 2,
         &InsertRemovePixelsDialog::areaButton, {{7, 1}, {7, 4}},
         {"0123456777", "1234567077", "2345670177", "3456701277", "4567012377", "5670123477"}, 0},
        {"rows with the line source repeat the row at the cut", IR, 1, &InsertRemovePixelsDialog::lineButton,
         {{1, 2}, {6, 2}}, {"01234567", "12345670", "23456701", "23456701", "34567012", "45670123", "56701234"}, 0},
        {"removing every column is refused", RC, 8, nullptr, {{4, 1}, {4, 4}}, kWide, 1},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        InsRem f(indexedFrom(kWide));
        // A case without a source keeps the plain colour that the constructor of InsRem chose.
        if (c.source) (f.dialog.*c.source)->click();
        f.choose(c.type);
        f.dialog.cbUseVectors->setChecked(true);
        f.dialog.sbNumPix->setValue(c.count);
        f.ctrl.setTool(&f.tool);
        for (const QPoint &p : c.clicks) f.press(p.x(), p.y());
        f.press(0, 0, Qt::RightButton);
        EXPECT_EQ(f.rows(), c.expect);
        EXPECT_EQ(f.services.beeps, c.beeps);
    }
}

// A cut across the rows from the left half ends one past the last column.
// The area source of a drawn cut copies the layer's backup image.
TEST(InsertRemovePixelsTool, DrawnCutTakesItsAreaFromTheBackup)
{
    InsRem f(indexedFrom(kWide));
    // The digit 9 does not occur in the image itself, so the 99 in each expected row can come from
    // the backup alone.
    f.layer()->backup() = indexedFrom({"99999999", "99999999", "99999999", "99999999", "99999999", "99999999"});
    f.dialog.areaButton->click();
    f.choose(IC);
    f.dialog.cbUseVectors->setChecked(true);
    f.dialog.sbNumPix->setValue(2);
    f.ctrl.setTool(&f.tool);
    f.press(2, 1);
    f.press(2, 4);
    f.press(0, 0, Qt::RightButton);
    EXPECT_EQ(f.rows(), (Rows{"0129934567", "1239945670", "2349956701", "3459967012", "4569970123", "5679901234"}));
}

TEST(InsertRemovePixelsTool, DrawnCutAcrossEndsPastTheLastColumn)
{
    InsRem f(indexedFrom(kWide));
    f.choose(IR);
    f.dialog.cbUseVectors->setChecked(true);
    f.ctrl.setTool(&f.tool);
    f.press(2, 2);
    f.press(5, 3);
    QPoint s, e;
    f.tool.pathEnds(&s, &e);
    EXPECT_EQ(s, QPoint(0, 2));
    // The layer has columns 0 to 7, so the far end is 8. Each end keeps the row of the click next
    // to it, 2 at the left and 3 at the right.
    EXPECT_EQ(e, QPoint(8, 3));
    f.tool.closePath();
    EXPECT_EQ(f.tool.pathPoints().last(), QPoint(8, 3));
}

// Unchecking the drawn-cut box drops the path.
TEST(InsertRemovePixelsTool, LeavingTheDrawnModeDropsThePath)
{
    InsRem f(indexedFrom(kWide));
    f.dialog.cbUseVectors->setChecked(true);
    f.ctrl.setTool(&f.tool);
    f.press(3, 1);
    f.click(QEvent::MouseMove, 5, 4);
    EXPECT_EQ(f.tool.endPoint(), QPoint(5, 4)) << "the rubber segment follows the pointer";
    // The two points are the one at the upper edge and the click itself; the moving end is held
    // apart from them until it is clicked.
    EXPECT_EQ(f.tool.pathPoints().size(), 2);
    f.dialog.cbUseVectors->setChecked(false);
    EXPECT_TRUE(f.tool.pathPoints().isEmpty());
    EXPECT_FALSE(f.tool.isPathOpen());
    EXPECT_EQ(f.rows(), kWide);
}

}  // namespace
