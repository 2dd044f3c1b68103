// The text tool's font panel with the system's DejaVu fonts (fontconfig):
// its form, the lines and the rectangle of the sample text, the font at
// size 0, the size kept across a style change, the alignment buttons and
// the background choice. The option-panel handle. The ranges, initial
// states and button numbers of the grid, contour, cleanup, stitch and spray
// forms; every form's size, object names and holder; the contour form's
// direction numbers and the free transform dialog; and the cleanup panel's coupling of its two sizes.
#include "dialogs_fixture.h"

#include "cleanuptool.h"
#include "contourdlg.h"
#include "freetransformtool.h"
#include "insremovedlg_ui.h"
#include "gridpropdlg.h"
#include "iconpath.h"
#include "stitchtool.h"
#include "textfontselect.h"
#include "toolbase.h"
#include "toolhelpers.h"
#include "toolpanels.h"

#include <QtCore/QSettings>
#include <QtGui/QFontDatabase>
#include <QtGui/QFontMetrics>
#include <QtTest/QSignalSpy>
#include <QtTest/QTest>
#include <QtWidgets/QButtonGroup>
#include <QtWidgets/QCheckBox>
#include <QtWidgets/QComboBox>
#include <QtWidgets/QGridLayout>
#include <QtWidgets/QGroupBox>
#include <QtWidgets/QLabel>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QListWidget>
#include <QtWidgets/QPlainTextEdit>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QRadioButton>
#include <QtWidgets/QSpinBox>
#include <QtWidgets/QToolButton>

#include <type_traits>
#include <vector>

using namespace dlgtest;

::testing::Environment *const kEnv = ::testing::AddGlobalTestEnvironment(new Environment);

namespace {

// The panel with the family `name` highlighted.
bool chooseFamily(TextFontSelect &t, const QString &name)
{
    // The whole entry has to match. A family the system lacks gives false, so callers can stop
    // with a message instead of testing some other font.
    const QList<QListWidgetItem *> found = t.familyList->findItems(name, Qt::MatchExactly);
    if (found.isEmpty()) return false;
    // A change of row makes the list emit currentRowChanged, which runs the panel's chain from
    // family to sample text before this call returns. Choosing the family that is already current
    // changes no row and runs nothing.
    t.familyList->setCurrentItem(found.first());
    return true;
}

// Gives -1 for a text the list does not hold. Handed to setCurrentRow, that would leave no row
// current, so a test that needs a row has to check the result or clamp it.
int rowOf(QListWidget *list, const QString &text)
{
    const QList<QListWidgetItem *> found = list->findItems(text, Qt::MatchExactly);
    return found.isEmpty() ? -1 : list->row(found.first());
}

}  // namespace

// Looks at the panel as its constructor leaves it, before showPanel has run: the families and
// scripts are filled and a family is current, but the styles wait for the first showing.
TEST(TextFontSelect, Form)
{
    TextFontSelect t(nullptr, "fontDlg");
    EXPECT_EQ(t.objectName(), "fontDlg");
    EXPECT_EQ(t.windowTitle(), messageText(170));
    EXPECT_EQ(t.size(), QSize(500, 360));
    EXPECT_FALSE(t.isModal());
    // findChild goes by object name, so a renamed child comes back as null even though the widget
    // still exists.
    for (const char *name : {"family accelerator", "font family I", "font family II", "style accelerator",
                             "font style I", "font style II", "size accelerator", "font size I", "font size II",
                             "font effects", "strikeout on/off", "underline on/off", "bgColorBox", "encoding label",
                             "font encoding", "sample text", "r/w sample text", "insert", "cancel/close"})
        EXPECT_NE(t.findChild<QWidget *>(name), nullptr) << name;
    auto *grid = qobject_cast<QGridLayout *>(t.layout());
    ASSERT_NE(grid, nullptr);
    // The three list columns share the spare width as 38:24:10, and row 7 is the one holding the
    // sample text.
    EXPECT_EQ(grid->columnStretch(0), 38);
    EXPECT_EQ(grid->columnStretch(2), 24);
    EXPECT_EQ(grid->columnStretch(4), 10);
    EXPECT_EQ(grid->rowStretch(7), 20);
    EXPECT_EQ(t.familyAccel->buddy(), t.familyEdit);
    EXPECT_EQ(t.insertButton->text(), messageText(639));
    EXPECT_EQ(t.closeButton->text(), messageText(104));
    // A modal panel labels the same button with message 5 instead of 104. The temporary panel
    // lives until the end of the statement, long enough for its button to be read.
    EXPECT_EQ(TextFontSelect(nullptr, "modal", true).closeButton->text(), messageText(5));
    EXPECT_EQ(t.sampleEdit->toPlainText(), messageText(637));
    // Without this, the comparison above could pass with two empty strings.
    EXPECT_FALSE(messageText(637).isEmpty());
    EXPECT_TRUE(t.transparentBackground);
    EXPECT_EQ(t.familyIndex, 0);
    EXPECT_EQ(t.familyList->currentRow(), 0);
    EXPECT_EQ(t.alignment(), 0);
    EXPECT_TRUE(t.alignButtons[0]->isChecked());
    for (QToolButton *b : t.alignButtons) EXPECT_FALSE(b->icon().isNull());
    EXPECT_EQ(t.familyList->count(), QFontDatabase::families().size());
    // The constructor fills this combo after it has made the first family current. The chain needs
    // a script entry to go on to the styles, which is why the scripts are here and the style list
    // is still empty.
    EXPECT_GT(t.scriptCombo->count(), 0);
    EXPECT_EQ(t.styleList->count(), 0) << "styles come with the first showing";
    // No size has been chosen yet, so selectedFont falls back to 12 points.
    EXPECT_EQ(t.selectedFont().pointSize(), 12);
    EXPECT_EQ(t.selectedFont().family(), QFontDatabase::families().value(0));
}

// Every panel starts at 500 x 360, also in a run after one that resized it.
TEST(TextFontSelect, StartsAtItsOwnSizeEveryRun)
{
    {
        TextFontSelect t(nullptr, "fontDlg");
        t.show();
        // Any size other than 500 x 360 will do: if it were kept, the second panel would open with
        // it.
        t.resize(640, 430);
        t.hide();
    }
    // Writes out pending settings, so a size stored by the first panel would be there for the
    // second one to find.
    QSettings().sync();
    TextFontSelect t(nullptr, "fontDlg");
    EXPECT_EQ(t.size(), QSize(500, 360));
    t.show();
    t.hide();
    // Checked after the second panel has been shown and hidden as well, so neither run may have
    // left the key behind.
    EXPECT_FALSE(QSettings().contains(QStringLiteral("textPanel/size")));
}

// The first showing takes the list's first family, its style of the kept
// name or else its first style, and the smallest listed size; a typed size
// is the font's size and leaves the size list as it was.
TEST(TextFontSelect, FirstShowingAndTypedSize)
{
    TextFontSelect t(nullptr, "fontDlg");
    // With no size chosen before, the wanted size counts as 0 and the first listed size already
    // satisfies it, hence row 0 in the size list below.
    t.showPanel();
    ASSERT_GT(t.styleList->count(), 0);
    ASSERT_GT(t.sizeList->count(), 0);
    EXPECT_EQ(t.familyEdit->text(), QFontDatabase::families().value(0));
    EXPECT_EQ(t.styleList->currentRow(), 0);
    EXPECT_EQ(t.sizeList->currentRow(), 0);
    EXPECT_EQ(t.selectedFont().pointSize(), t.sizeList->item(0)->text().toInt());
    // Taken before the family changes, because the change refills the style list and deletes the
    // item this text comes from.
    const QString kept = t.styleList->currentItem()->text();
    ASSERT_TRUE(chooseFamily(t, "DejaVu Sans")) << "fonts-dejavu-core";
    // rowOf gives -1 when DejaVu Sans has no style of the kept name; the clamp to 0 mirrors the
    // panel's fall back to the first style.
    EXPECT_EQ(t.styleList->currentRow(), std::max(rowOf(t.styleList, kept), 0)) << "the kept style, else the first";
    t.sizeList->setCurrentRow(rowOf(t.sizeList, "14"));
    // The row of size 14 is the reference: typing 18 and then 19 must change the font but leave
    // this row current.
    const int row = t.sizeList->currentRow();
    // setValue emits textChanged just as typing does, so this goes through the panel's sizeChanged
    // and not through the size list.
    t.sizeEdit->setValue(18);
    EXPECT_EQ(t.sizeList->currentRow(), row);
    EXPECT_EQ(t.selectedFont().pointSize(), 18);
    t.sizeEdit->setValue(19);  // not listed
    EXPECT_EQ(t.sizeList->currentRow(), row);
    EXPECT_EQ(t.selectedFont().pointSize(), 19);
}

TEST(TextFontSelect, LinesAndRectangle)
{
    TextFontSelect t(nullptr, "fontDlg");
    t.showPanel();
    ASSERT_TRUE(chooseFamily(t, "DejaVu Sans")) << "fonts-dejavu-core";
    // The rectangle depends on family, style and size together, so all three are fixed before
    // anything is measured.
    t.styleList->setCurrentRow(rowOf(t.styleList, "Book"));
    t.sizeList->setCurrentRow(rowOf(t.sizeList, "14"));
    ASSERT_EQ(t.selectedFont().pointSize(), 14);
    // The empty middle line must vanish from the result instead of adding height to the rectangle.
    t.sampleEdit->setPlainText("Warp\n\nweft line");
    EXPECT_EQ(t.textLines(), QStringList({" Warp ", " weft line "}));
    QList<QSize> sizes;
    const QRect r = t.textRect(&sizes);
    const QFontMetrics fm(t.selectedFont());
    // Worked out here independently of the panel: each line is measured with its added spaces,
    // then widened by 2 and heightened by the font's descent.
    const QSize a = fm.size(0, " Warp ") + QSize(2, fm.descent()), b = fm.size(0, " weft line ") + QSize(2, fm.descent());
    EXPECT_EQ(sizes, QList<QSize>({a, b}));
    // Lines are stacked, so the width is that of the widest line and the height is the sum of
    // both.
    EXPECT_EQ(r, QRect(0, 0, std::max(a.width(), b.width()), a.height() + b.height()));
    // Nothing asks for the title explicitly: setPlainText fired textChanged, which rewrote it with
    // the measured width and height.
    EXPECT_EQ(t.sampleBox->title(), QStringLiteral("%1(%2:%3 x %4)")
                                        .arg(messageText(166), messageText(167))
                                        .arg(r.width())
                                        .arg(r.height()));
    // Line breaks alone leave no lines at all, so the list is empty and the rectangle is 0 x 0.
    // The title has to follow down to zero too.
    t.sampleEdit->setPlainText("\n\n");
    EXPECT_TRUE(t.textLines().isEmpty());
    EXPECT_TRUE(t.textRect(nullptr).isEmpty());
    EXPECT_TRUE(t.sampleBox->title().endsWith(":0 x 0)")) << t.sampleBox->title().toStdString();
}

TEST(TextFontSelect, SizesAcrossStyles)
{
    TextFontSelect t(nullptr, "fontDlg");
    t.showPanel();
    ASSERT_TRUE(chooseFamily(t, "DejaVu Sans"));
    EXPECT_EQ(t.familyEdit->text(), "DejaVu Sans");
    // Both rows are looked up once and stay valid below, since the family and with it the style
    // list do not change until the end of the test.
    const int bold = rowOf(t.styleList, "Bold"), book = rowOf(t.styleList, "Book");
    ASSERT_GE(bold, 0);
    ASSERT_GE(book, 0);
    t.styleList->setCurrentRow(book);
    ASSERT_GT(t.sizeList->count(), 2);
    // A scalable family accepts typed sizes beyond the listed ones, which the last case in the
    // table relies on.
    EXPECT_EQ(t.sizeEdit->maximum(), 400) << "scalable";
    const int last = t.sizeList->item(t.sizeList->count() - 1)->text().toInt();
    // A style change moves a typed size to the first listed one that is not smaller: 13 becomes
    // 14. Above the end of the list the last size is taken, so last + 1 becomes last.
    const struct {
        int typed, expected;
    } cases[] = {{12, 12}, {13, 14}, {last, last}, {last + 1, last}};
    for (const auto &c : cases) {
        // Has to come before the typed size. Going back to the first style also snaps the size to
        // the list, which would otherwise turn a typed 13 into 14 too early.
        t.styleList->setCurrentRow(book);
        t.sizeEdit->setValue(c.typed);
        // The typed value stands as it is until the style changes, listed or not.
        EXPECT_EQ(t.selectedFont().pointSize(), c.typed);
        t.styleList->setCurrentRow(bold);
        EXPECT_EQ(t.styleEdit->text(), "Bold");
        // The spin box and the font are checked separately because the panel sets the box with its
        // signals blocked and keeps the chosen size in a member of its own.
        EXPECT_EQ(t.sizeEdit->value(), c.expected) << c.typed;
        EXPECT_EQ(t.selectedFont().pointSize(), c.expected) << c.typed;
        EXPECT_TRUE(t.selectedFont().bold());
    }
    // effects
    t.strikeout->click();
    // The effect must reach both the font handed out and the sample field that shows it.
    EXPECT_TRUE(t.selectedFont().strikeOut());
    EXPECT_TRUE(t.sampleEdit->font().strikeOut());
    // a family chosen again keeps the style where it has it
    ASSERT_TRUE(chooseFamily(t, "DejaVu Serif"));
    // The style name is read before the list is refilled and searched for in the new family's
    // styles, so Bold survives the change from Sans to Serif.
    EXPECT_EQ(t.styleEdit->text(), "Bold");
    EXPECT_EQ(t.familyIndex, t.familyList->currentRow());
}

TEST(TextFontSelect, AlignmentBackgroundAndClose)
{
    TextFontSelect t(nullptr, "fontDlg");
    // The spies are attached before the first click, so the counts below cover the whole test.
    QSignalSpy insert(&t, &TextFontSelect::insertBtnClicked), closed(&t, &TextFontSelect::closeSig);
    // Starts with button 1 because button 0 is checked from the beginning, and ends with button 0
    // to show that it can be checked again.
    const struct {
        int button, value;
    } cases[] = {{1, TextFontSelect::kAlignRight},
                 {2, TextFontSelect::kAlignCentre},
                 {3, TextFontSelect::kAlignFill},
                 {0, TextFontSelect::kAlignLeft}};
    int n = 0;
    for (const auto &c : cases) {
        // A full click is a press and a release: the press sets the alignment and asks for the
        // insertion, the release leaves the button checked.
        QTest::mouseClick(t.alignButtons[c.button], Qt::LeftButton);
        EXPECT_EQ(t.alignment(), c.value);
        EXPECT_EQ(insert.count(), ++n) << "inserts at once";
        // The buttons are in no exclusive group, so the panel itself must see to it that just the
        // clicked one stays checked.
        for (int i = 0; i < 4; ++i) EXPECT_EQ(t.alignButtons[i]->isChecked(), i == c.button) << c.button;
    }
    // Pins the number itself, as the loop above compares against the named constants and would not
    // notice a changed value.
    EXPECT_EQ(TextFontSelect::kAlignCentre, 132);
    // Button 1 switches transparency off and button 0 switches it on again; the ids are what the
    // panel's handler goes by.
    t.bgColorGroup->button(1)->click();
    EXPECT_FALSE(t.transparentBackground);
    EXPECT_FALSE(t.backgroundChoice());
    t.bgColorGroup->button(0)->click();
    EXPECT_TRUE(t.transparentBackground);
    t.insertButton->click();
    // The four alignment clicks have already been counted in n, so the insert button brings the
    // total to 5.
    EXPECT_EQ(insert.count(), n + 1);
    t.show();
    t.close();
    // Closing the window and clicking the close button are two separate ways to the same signal,
    // so the count goes from 1 to 2.
    EXPECT_EQ(closed.count(), 1);
    t.closeButton->click();
    EXPECT_EQ(closed.count(), 2);
}

TEST(PropObject, Handle)
{
    // A handle without a panel must accept all four calls below and stay silent.
    PropObject none(nullptr);
    EXPECT_FALSE(none.hasPanel);
    EXPECT_TRUE(none.panelWanted);
    QSignalSpy noneShown(&none, &PropObject::shown), noneHidden(&none, &PropObject::hidden);
    none.showPanel();
    none.hidePanel();
    none.setPanelVisible(true);
    none.setPanelVisible(false);
    EXPECT_EQ(noneShown.count() + noneHidden.count(), 0) << "no panel, no signal";

    QWidget panel;
    PropObject h(&panel);
    EXPECT_TRUE(h.hasPanel);
    QSignalSpy shown(&h, &PropObject::shown), hidden(&h, &PropObject::hidden);
    // Does two things at once: it records that the panel is not wanted and announces the hiding,
    // although the panel was never shown.
    h.setPanelVisible(false);
    EXPECT_FALSE(h.panelWanted);
    EXPECT_EQ(hidden.count(), 1);
    // While the panel is not wanted, showPanel neither shows it nor emits shown.
    h.showPanel();
    EXPECT_TRUE(panel.isHidden());
    EXPECT_EQ(shown.count(), 0);
    h.hidePanel();
    h.hidePanel();
    // One from setPanelVisible(false) and two from hidePanel, the second of them on a panel that
    // was already hidden.
    EXPECT_EQ(hidden.count(), 3) << "every hide is announced";
    // Wanting the panel again also shows it straight away, with no further showPanel call.
    h.setPanelVisible(true);
    EXPECT_FALSE(panel.isHidden());
    EXPECT_EQ(shown.count(), 1);
}

TEST(ToolForms, RangesStatesAndNumbers)
{
    GridPropDlg grid(nullptr, "gridProperties");
    ContourDialogUI contour(nullptr);
    // The bare form and not CleanupProp, which couples its two boxes: there a draw size of 300
    // would end up as 299 and the upper limit could not be checked.
    CleanupPropDialogUI cleanup(nullptr);
    StitchPropWid stitch(nullptr, "stitchProp");
    SprayPropWid spray(nullptr, "Spray prop.");
    // Each row gives a form, the object name of a spin box, its lowest and highest value and the
    // value it starts with.
    const struct {
        QWidget *form;
        const char *name;
        int lo, hi, start;
    } spins[] = {{&grid, "sbWid", 4, 30, 4},          {&grid, "sbHei", 4, 30, 4},
                 {&contour, "sbThickX", 1, 999, 1},   {&contour, "sbThickY", 1, 999, 1},
                 {&contour, "sbAngle", 0, 270, 0},    {&cleanup, "sbDraw", 1, 300, 1},
                 {&cleanup, "sbAverage", 1, 300, 1}, {&stitch, "sbLen", 2, 1000, 5},
                 {&spray, "sbNumPoints", 1, 999, 1},  {&spray, "sbRadius", 1, 999, 1}};
    for (const auto &s : spins) {
        auto *box = s.form->findChild<QSpinBox *>(s.name);
        // Stops the test here, since the next lines dereference the box.
        ASSERT_NE(box, nullptr) << s.name;
        EXPECT_EQ(box->minimum(), s.lo) << s.name;
        EXPECT_EQ(box->maximum(), s.hi) << s.name;
        // Must be read before the limits are tried, because those steps overwrite the starting
        // value.
        EXPECT_EQ(box->value(), s.start) << s.name;
        // One step outside either end has to be pulled back to the limit: for the grid width, 3
        // gives 4 and 31 gives 30.
        box->setValue(s.lo - 1);
        EXPECT_EQ(box->value(), s.lo) << s.name;
        box->setValue(s.hi + 1);
        EXPECT_EQ(box->value(), s.hi) << s.name;
    }
    EXPECT_EQ(grid.windowTitle(), messageText(608));
    EXPECT_EQ(contour.size(), QSize(342, 299));
    for (int i = 0; i < 12; ++i) {
        auto *b = qobject_cast<QPushButton *>(contour.bgDirectionGroup->button(i));
        ASSERT_NE(b, nullptr);
        // Equal minimum and maximum sizes keep a button at 30 x 30 whatever the layout offers it.
        EXPECT_EQ(b->minimumSize(), QSize(30, 30));
        EXPECT_EQ(b->maximumSize(), QSize(30, 30));
    }
    // The ids tell the colours apart in the group, so they must stay with their buttons even if
    // the layout changes.
    EXPECT_EQ(grid.bgColor->id(grid.rbBlack), 0);
    EXPECT_EQ(grid.bgColor->id(grid.rbWhite), 1);
    EXPECT_EQ(grid.bgColor->id(grid.rbGrey), 2);
    EXPECT_TRUE(grid.rbBlack->isChecked());
    const struct {
        QWidget *form;
        const char *name;
        bool on;
    } checks[] = {{&contour, "cbInto", false},        {&contour, "cbShade", false},
                  {&contour, "cbAll", true},          {&contour, "cbRepeat", true},
                  {&contour, "cbGradient", false},    {&contour, "cbBidirectional", false},
                  {&cleanup, "cbBorder", false},      {&cleanup, "cbSmooth", false},
                  {&stitch, "cbWholeImage", false},   {&stitch, "cbStitchLine", false},
                  {&spray, "cbFromCenter", true}};
    for (const auto &c : checks) {
        auto *box = c.form->findChild<QCheckBox *>(c.name);
        ASSERT_NE(box, nullptr) << c.name;
        EXPECT_EQ(box->isChecked(), c.on) << c.name;
    }
    // the stitch type is the selected button's number
    const char *types[] = {"rbLeft", "rbRight", "rbLeftRight", "rbLeftRight2",
                           "rbUp",   "rbDown",  "rbUpDown",    "rbUpDown2"};
    // Type 0 is the starting choice, which is also why the loop below runs downwards: its first
    // click, on type 7, really changes the selection.
    EXPECT_TRUE(stitch.rbLeft->isChecked());
    for (int i = 7; i >= 0; --i) {
        stitch.findChild<QRadioButton *>(types[i])->click();
        EXPECT_EQ(stitch.direction(), i) << types[i];
    }
    // the spray values read through the panel
    spray.sbNumPoints->setValue(17);
    // The limit checks above left both boxes at 999, so 17 and 45 can be read back only if the
    // panel follows its widgets.
    spray.sbRadius->setValue(45);
    spray.cbFromCenter->setChecked(false);
    EXPECT_EQ(spray.numPoints(), 17);
    EXPECT_EQ(spray.radius(), 45);
    EXPECT_FALSE(spray.fromCenter());
    EXPECT_EQ(spray.lbNumPoints->text(), messageText(183));
    EXPECT_EQ(spray.cbFromCenter->text(), messageText(781));
}

// Every form is a class ending in "UI" over the widget holder of the same
// name, made at its own size, with its widgets under their object names;
// the contour form numbers its direction buttons in their fixed order
// whatever their place in the grid.
static_assert(std::is_base_of_v<Ui::GridPropDialogUI, GridPropDialogUI>);
static_assert(std::is_base_of_v<Ui::ContourDialogUI, ContourDialogUI>);
static_assert(std::is_base_of_v<Ui::InsertRemovePixelsDialogUI, InsertRemovePixelsDialogUI>);
static_assert(std::is_base_of_v<Ui::CleanupPropDialogUI, CleanupPropDialogUI>);
static_assert(std::is_base_of_v<Ui::SprayPropWidgetUI, SprayPropWidgetUI>);
static_assert(std::is_base_of_v<Ui::StitchPropWidgetUI, StitchPropWidgetUI>);
static_assert(std::is_base_of_v<Ui::EnterTextDialogUI, EnterTextDialogUI>);
static_assert(std::is_base_of_v<Ui::FreeTransformDialogUI, FreeTransformDialogUI>);

// Checks the bare forms first, then the dialogs built on them, where texts, icons and behaviour
// are added.
TEST(ToolForms, SizesNamesAndDirectionNumbers)
{
    GridPropDialogUI grid;
    ContourDialogUI contour;
    InsertRemovePixelsDialogUI insRemove;
    CleanupPropDialogUI cleanup;
    SprayPropWidgetUI spray;
    StitchPropWidgetUI stitch;
    EnterTextDialogUI enterText;
    FreeTransformDialogUI freeTransform;
    // A row lists what a form must offer: its class name as object name, its initial size and the
    // names of its children.
    const struct {
        QWidget *form;
        const char *className;
        QSize size;
        std::vector<const char *> children;
    } forms[] = {
        {&grid, "GridPropDialogUI", {294, 192}, {"gbGridSize", "lbWidth", "sbWid", "lbHeight", "sbHei", "bgColor",
                                                 "rbBlack", "rbWhite", "rbGrey", "btnClose"}},
        {&contour, "ContourDialogUI", {342, 299}, {"lbType", "cbType", "gbColors", "lbCol1", "colAround", "lbCol2",
                                                   "colWith", "cbInto", "cbAll", "bgDirection", "gbThick", "lbSizeX",
                                                   "sbThickX", "cbRepeat", "lbSizeY", "sbThickY", "cbShade", "cbLines",
                                                   "cbGradient", "lbAngle", "sbAngle", "cbBidirectional", "btnOK",
                                                   "btnClose"}},
        {&insRemove, "InsertRemovePixelsDialogUI", {220, 316},
         {"bgType", "rbRemoveHor", "rbInsertHor", "rbRemoveVert", "rbInsertVert", "gbPos", "cbUseVectors",
          "cbFindPath", "buttonGroup6", "colorButton", "areaButton", "lineButton", "lbPos", "sbPos", "buttonGroup5",
          "rbBefore", "rbAfter", "gbNum", "lbNumPix", "sbNumPix", "btnOK", "btnClose"}},
        {&cleanup, "CleanupPropDialogUI", {151, 119}, {"lbDraw", "sbDraw", "lbAverage", "sbAverage", "cbBorder",
                                                       "cbSmooth"}},
        {&spray, "SprayPropWidgetUI", {203, 58}, {"lbNumPoints", "sbNumPoints", "lbRad", "sbRadius", "cbFromCenter"}},
        {&stitch, "StitchPropWidgetUI", {163, 192}, {"bgType", "rbLeft", "rbRight", "rbLeftRight", "rbLeftRight2",
                                                     "rbUp", "rbDown", "rbUpDown", "rbUpDown2", "lbLen", "sbLen",
                                                     "cbStitchLine", "cbWholeImage"}},
        {&enterText, "EnterTextDialogUI", {295, 119}, {"lbInfo", "lbText", "leText", "btnOK", "btnCancel"}},
        {&freeTransform, "FreeTransformDialogUI", {226, 57}, {"btnOk", "btnClose"}},
    };
    for (const auto &f : forms) {
        EXPECT_EQ(f.form->objectName(), f.className);
        EXPECT_EQ(f.form->size(), f.size) << f.className;
        for (const char *name : f.children) EXPECT_NE(f.form->findChild<QWidget *>(name), nullptr) << f.className << " " << name;
    }
    // a form's own texts are none: the classes derived from it set them
    EXPECT_TRUE(contour.btnOK->text().isEmpty());
    // Label texts belong to the derived classes, so a bare form must not bring any of its own.
    EXPECT_TRUE(stitch.lbLen->text().isEmpty());
    EXPECT_TRUE(enterText.btnOK->isDefault());
    // The position in this array is the button's number, so the order must not be changed to match
    // the screen.
    const char *directions[12] = {"btnRightUp", "btnRight", "btnRightDown", "btnUp",    "btnLeft",  "btnLeftDown",
                                  "btnDown",    "btnLeftUp", "btnClear",    "btnAll",   "btnCross", "btnDiag"};
    QSignalSpy clicked(contour.bgDirectionGroup, &QButtonGroup::idClicked);
    for (int i = 0; i < 12; ++i) {
        // Searched from the direction box and not from the form, which also proves that the
        // buttons sit inside it.
        auto *b = contour.bgDirection->findChild<QPushButton *>(directions[i]);
        ASSERT_NE(b, nullptr) << directions[i];
        EXPECT_EQ(contour.bgDirectionGroup->id(b), i) << directions[i];
        QTest::mouseClick(b, Qt::LeftButton);
        // Fatal on purpose: the next line reads the last recorded signal, and an empty spy has
        // none.
        ASSERT_EQ(clicked.count(), i + 1);
        EXPECT_EQ(clicked.last().at(0).toInt(), i) << directions[i];
    }
    // the grid places follow the picture, not the numbering
    auto *dirGrid = qobject_cast<QGridLayout *>(contour.bgDirection->layout());
    ASSERT_NE(dirGrid, nullptr);
    // The top left cell holds button number 7 and the centre cell number 8, so a number cannot be
    // worked out from row and column.
    EXPECT_EQ(dirGrid->itemAtPosition(0, 0)->widget(), contour.btnLeftUp);
    EXPECT_EQ(dirGrid->itemAtPosition(1, 1)->widget(), contour.btnClear);
    EXPECT_EQ(dirGrid->itemAtPosition(2, 3)->widget(), contour.btnDiag);
    // the direction bits by number, and every direction selected at start
    DialogContour dialog(nullptr, "ContouR Dialog", nullptr, nullptr);
    // In the same order as the directions array, so one index fits button, icon and bit.
    const char *icons12[12] = {"rightUp", "right", "rightDown",  "up",          "left",        "leftDown",
                               "down",    "leftUp", "edit-clear", "arrow-all-8", "arrow-cross", "arrow-diag"};
    // The four straight directions use the low half of the byte (left 1, right 2, up 4, down 8)
    // and the four diagonals the high half. The bits do not follow the button numbers.
    const int bits[8] = {0x40, 0x02, 0x80, 0x04, 0x01, 0x20, 0x08, 0x10};
    for (int i = 0; i < 8; ++i) EXPECT_EQ(DialogContour::directionBit(i), bits[i]) << directions[i];
    // The button for all directions is a command, not a direction, and so has no bit of its own.
    EXPECT_EQ(DialogContour::directionBit(DialogContour::kAll), 0);
    EXPECT_EQ(dialog.directionMask(), 0xff);
    // the direction pictures are shown at their own size, not the style's
    for (int i = 0; i < 12; ++i) {
        const QPixmap picture(iconFilePath(icons12[i]));
        // A picture that failed to load would have an empty size and make the comparison below
        // meaningless.
        ASSERT_FALSE(picture.isNull()) << icons12[i];
        EXPECT_EQ(dialog.bgDirectionGroup->button(i)->iconSize(), picture.size()) << directions[i];
    }
    QTest::mouseClick(dialog.btnUp, Qt::LeftButton);
    // One click takes a single direction out: 0xff without 0x04 leaves 0xfb.
    EXPECT_EQ(dialog.directionMask(), 0xff & ~0x04);
    QTest::mouseClick(dialog.btnCross, Qt::LeftButton);
    // The cross replaces the mask instead of adding to it: the diagonals go, and up, just switched
    // off, is back, which gives 0x0f.
    EXPECT_EQ(dialog.directionMask(), 0x0f);
    // the insert/remove spin boxes take 1 .. 65520 and the free transform
    // dialog has its title
    for (QSpinBox *s : {insRemove.sbPos, insRemove.sbNumPix}) {
        // Both ends are tried from outside, 70000 and 0, as setValue pulls a value into the range
        // without any error.
        s->setValue(70000);
        EXPECT_EQ(s->value(), 65520);
        s->setValue(0);
        EXPECT_EQ(s->value(), 1);
    }
    FreeTransformDialog freeDialog(nullptr, "freeTransformDlg");
    EXPECT_EQ(freeDialog.windowTitle(), messageText(736));
    EXPECT_EQ(freeDialog.btnOk->text(), messageText(3));
    EXPECT_EQ(freeDialog.btnClose->text(), messageText(86));
    QSignalSpy ok(&freeDialog, &FreeTransformDialog::okClicked), closed(&freeDialog, &FreeTransformDialog::closeSig);
    freeDialog.btnOk->click();
    freeDialog.btnClose->click();
    // Each button must raise its own signal once and not the other's as well.
    EXPECT_EQ(ok.count(), 1);
    EXPECT_EQ(closed.count(), 1);
}

TEST(ToolForms, CleanupKeepsAveragingAboveDraw)
{
    // The averaging size must stay at least one above the draw size, and the box that was not
    // touched gives way: draw 12 pushes 10 up to 13, average 4 pulls 5 down to 3. Draw 9 leaves 10
    // alone. At the top there is no room above 300, so a draw size of 300 itself drops to 299.
    const struct {
        int draw, average;  // before
        bool setDraw;
        int value;
        int drawAfter, averageAfter;
    } cases[] = {
        {5, 10, true, 12, 12, 13},  {5, 10, true, 9, 9, 10},   {5, 10, true, 10, 10, 11},
        {5, 10, false, 4, 3, 4},    {5, 10, false, 6, 5, 6},   {5, 10, false, 5, 4, 5},
        {5, 10, true, 300, 299, 300},
    };
    for (const auto &c : cases) {
        // A new panel for each case, so every row starts from 5 and 10 and not from the result of
        // the row before.
        CleanupProp p(nullptr, "cleanupProp");
        // The expected results hold for these starting values only, so a different start ends the
        // test at once.
        ASSERT_EQ(p.sbDraw->value(), c.draw);
        ASSERT_EQ(p.sbAverage->value(), c.average);
        (c.setDraw ? p.sbDraw : p.sbAverage)->setValue(c.value);
        EXPECT_EQ(p.sbDraw->value(), c.drawAfter) << c.value;
        EXPECT_EQ(p.sbAverage->value(), c.averageAfter) << c.value;
    }
}
