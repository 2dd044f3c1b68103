// The colour chooser: its tables, the field's and the bar's mappings, the
// colour flow (one report per user action, none for a colour set from
// outside), the custom colours and their settings, drops, compact mode.
#include "colordialog.h"
#include "dialogs_fixture.h"

#include <QtCore/QMimeData>
#include <QtGui/QDropEvent>
#include <QtTest/QSignalSpy>
#include <QtTest/QTest>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QPushButton>

namespace {

// Takes the position from the well's own geometry, so the mouse tests keep hitting the intended
// cell if cell sizes or margins change. The argument order is row first, then column.
QPoint cellCentre(const QWellArray *w, int row, int col)
{
    return w->cellGeometry(row, col).center();
}

// Sends press and release to the same point, which makes a complete click whichever of the two
// events the well reacts to.
void clickCell(QWellArray *w, int row, int col)
{
    QTest::mousePress(w, Qt::LeftButton, Qt::NoModifier, cellCentre(w, row, col));
    QTest::mouseRelease(w, Qt::LeftButton, Qt::NoModifier, cellCentre(w, row, col));
}

}  // namespace

TEST(VelmColorDialog, BasicColoursAndTheirCells)
{
    const QRgb *b = velmBasicColors();
    EXPECT_EQ(b[0], qRgb(0, 0, 0));
    EXPECT_EQ(b[1], qRgb(0, 0, 127));
    EXPECT_EQ(b[2], qRgb(0, 0, 255));
    // Blue runs fastest in these first entries, 0, 127, 255; entry 3 starts again at blue 0 with
    // the next red step.
    EXPECT_EQ(b[3], qRgb(85, 0, 0));
    EXPECT_EQ(b[47], qRgb(255, 255, 255));
    VelmColorDialog dlg(nullptr, "colour", false);
    EXPECT_EQ(dlg.windowTitle(), messageText(610));
    EXPECT_FALSE(dlg.windowFlags() & Qt::WindowCloseButtonHint);
    EXPECT_FALSE(dlg.isSizeGripEnabled());
    QColorWell *well = dlg.privatePart()->standard;
    ASSERT_NE(well, nullptr);
    // The wells number their cells down the columns. With six rows here, entry = row + 6 * column,
    // so (1, 0) is entry 1 and (0, 1) is entry 6.
    EXPECT_EQ(well->valueAt(1, 0), b[1]);
    EXPECT_EQ(well->valueAt(0, 1), b[6]);
    for (const char *name : {"qt_basiccolors_lbl", "qt_custcolors_lbl", "qt_def_custcolors_lbl", "qt_colorpicker",
                             "qt_luminance_picker", "qt_colorshower", "qt_ok_btn", "qt_cancel_btn", "qt_add_btn",
                             "qt_hue_edit", "qt_red_edit", "qt_colorshow_lbl"})
        EXPECT_NE(dlg.findChild<QWidget *>(name), nullptr) << name;
    // Looked up as a push button although the name ends in lbl; findChild gives null when the type
    // does not match.
    EXPECT_FALSE(dlg.findChild<QPushButton *>("qt_def_custcolors_lbl")->isEnabled());
}

TEST(VelmColorDialog, FieldAndBarMappings)
{
    VelmColorDialog dlg(nullptr, "colour", false);
    QColorPicker *cp = dlg.privatePart()->cp;
    // Showing the dialog activates its layout; before that the contents rectangle checked next
    // need not have its final size.
    dlg.show();
    ASSERT_EQ(cp->contentsRect().size(), QSize(220, 200));
    // Hue runs from right to left, 0 at x = 219 and 360 at x = 0, and saturation falls from 255 in
    // the top row to 0 in the bottom row.
    EXPECT_EQ(cp->huePt(QPoint(219, 0)), 0);
    EXPECT_EQ(cp->huePt(QPoint(0, 0)), 360);
    EXPECT_EQ(cp->satPt(QPoint(0, 0)), 255);
    EXPECT_EQ(cp->satPt(QPoint(0, 199)), 0);
    QSignalSpy newCol(cp, &QColorPicker::newCol);
    // The top left corner is hue 360, one past the largest hue QColor accepts, so this press
    // exercises the clamp to 359.
    QTest::mousePress(cp, Qt::LeftButton, Qt::NoModifier, cp->contentsRect().topLeft());
    ASSERT_EQ(newCol.count(), 1);
    EXPECT_EQ(newCol[0][0].toInt(), 359) << "hue 360 is clamped";
    EXPECT_EQ(cp->field().size(), QSize(220, 200));
    // the field at value 200
    const QImage field = cp->field().toImage();
    // The right end of the top row is hue 0 at full saturation. The mask drops the alpha byte,
    // which depends on the image format and not on the colour.
    EXPECT_EQ(field.pixel(219, 0) & 0xffffff, QColor::fromHsv(0, 255, 200).rgb() & 0xffffff);

    QColorLuminancePicker bar(nullptr);
    // At height 200 the values 255 to 0 are spread over y = 4 to 195. The two mappings are checked
    // as inverses at both ends.
    bar.resize(20, 200);
    EXPECT_EQ(bar.y2val(4), 255);
    EXPECT_EQ(bar.y2val(195), 0);
    EXPECT_EQ(bar.val2y(255), 4);
    EXPECT_EQ(bar.val2y(0), 195);
}

TEST(VelmColorDialog, OneReportPerUserActionNoneFromOutside)
{
    // No custom colours (kept by the program and in the settings) that an
    // earlier test chose: selectColor finds a colour among them too.
    QSettings().remove("/Qt/customColors");
    for (int i = 0; i < 16; ++i) velmCustomColors()[i] = qRgb(255, 255, 255);
    VelmColorDialog dlg(nullptr, "colour", false);
    dlg.show();
    QSignalSpy chg(&dlg, &VelmColorDialog::colorChg);
    // Stands for a colour arriving from outside: the dialog takes it over without emitting
    // colorChg, which would otherwise echo back to the sender.
    dlg.colorChgSlot(qRgb(12, 34, 56));
    EXPECT_EQ(chg.count(), 0);
    EXPECT_EQ(dlg.color().rgb(), qRgb(12, 34, 56));
    clickCell(dlg.privatePart()->standard, 3, 0);  // entry 3
    ASSERT_EQ(chg.count(), 1);
    EXPECT_EQ(chg[0][0].value<QRgb>(), qRgb(85, 0, 0));
    // a typed value: one report
    auto *red = dlg.findChild<QLineEdit *>("qt_red_edit");
    // Changing the text is enough, no Return is needed. Green and blue are still 0 from the
    // clicked entry (85, 0, 0), so the report is (200, 0, 0).
    red->setText("200");
    ASSERT_EQ(chg.count(), 2);
    EXPECT_EQ(chg[1][0].value<QRgb>(), qRgb(200, 0, 0));
    // a step on the bar: one report
    QColorLuminancePicker *bar = dlg.privatePart()->lp;
    // The middle of the bar stands for a value near 127, away from the current 200, so the press
    // is a real change.
    QTest::mousePress(bar, Qt::LeftButton, Qt::NoModifier, QPoint(5, bar->height() / 2));
    EXPECT_EQ(chg.count(), 3);
    // selectColor finds a basic colour and reports it
    EXPECT_TRUE(dlg.selectColor(QColor(0, 0, 255)));
    EXPECT_EQ(chg.count(), 4);
    // (1, 2, 3) is in neither table, as the custom entries were all set to white above.
    EXPECT_FALSE(dlg.selectColor(QColor(1, 2, 3)));
    // the validator clamps
    QColIntValidator v(0, 255, nullptr);
    QString s = "300";
    int pos = 3;
    // validate may rewrite the string it is given, hence a named variable that is set afresh
    // before the second case.
    v.validate(s, pos);
    EXPECT_EQ(s, "255");
    s = "-4";  // refused outright: left as it is
    pos = 2;
    EXPECT_EQ(v.validate(s, pos), QValidator::Invalid);
    EXPECT_EQ(s, "-4");
}

TEST(VelmColorDialog, CustomColoursAddWrapAndPersist)
{
    {
        QSettings s;
        s.clear();
        s.setValue("/Qt/customColors/3", qlonglong(qRgb(1, 2, 3)));
        s.setValue("/Qt/customColors/4", "not a number");
    }
    QRgb *custom = velmCustomColors();
    // A recognisable colour: if the text stored under key 4 were converted to 0, this entry would
    // be overwritten and the check below would show it.
    custom[4] = qRgb(44, 44, 44);
    {
        VelmColorDialog dlg(nullptr, "colour", false);
        EXPECT_EQ(custom[3], qRgb(1, 2, 3)) << "read at construction";
        EXPECT_EQ(custom[4], qRgb(44, 44, 44)) << "a non-numeric value leaves the entry";
        QColorWell *well = dlg.privatePart()->custom;
        // The custom well has two rows, so the entry is row + 2 * column: 1 + 2 * 2 = 5. The click
        // also makes that entry the next one to be filled.
        clickCell(well, 1, 2);  // entry 5
        EXPECT_EQ(dlg.privatePart()->nextCust, 5);
        dlg.colorChgSlot(qRgb(70, 80, 90));
        QSignalSpy chg(&dlg, &VelmColorDialog::colorChg);
        auto *add = dlg.findChild<QPushButton *>("qt_add_btn");
        // Each click stores the current colour and moves on one slot, so four clicks from slot 5
        // fill entries 5 to 8 and leave slot 9 next.
        for (int i = 0; i < 4; ++i) add->click();
        EXPECT_EQ(chg.count(), 0);
        for (int i = 5; i <= 8; ++i) EXPECT_EQ(custom[i], qRgb(70, 80, 90)) << i;
        // Seven more clicks fill entries 9 to 15; the slot after 15 wraps round to 0.
        for (int i = 0; i < 7; ++i) add->click();
        EXPECT_EQ(dlg.privatePart()->nextCust, 0) << "after entry 15 the next slot is 0";
        // a colour dropped on the custom well lands in the entry under the drop
        QMimeData mime;
        mime.setColorData(QColor(5, 6, 7));
        const QPoint at = cellCentre(well, 0, 7);
        // The events go straight to the widget in the order Qt delivers a drag: enter, move, drop.
        // They refer to the mime data by pointer, so it has to outlive them.
        QDragEnterEvent enter(at, Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(well, &enter);
        QDragMoveEvent move(at, Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(well, &move);
        EXPECT_EQ(well->currentColumn(), 7) << "the cell under a dragged colour becomes current";
        QDropEvent drop(QPointF(at), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(well, &drop);
        // The drop was on row 0, column 7, which is entry 0 + 2 * 7 = 14.
        EXPECT_EQ(custom[14], qRgb(5, 6, 7));
        // Written behind the dialog's back just before it is destroyed, so finding it in the
        // settings proves that the destructor saves the table.
        custom[15] = qRgb(15, 15, 15);
    }
    QSettings s;
    EXPECT_EQ(QRgb(s.value("/Qt/customColors/15").toLongLong()), qRgb(15, 15, 15)) << "written at destruction";
    EXPECT_EQ(QRgb(s.value("/Qt/customColors/14").toLongLong()), qRgb(5, 6, 7));
    // Spoils the entry in memory; the value seen after the next construction can then come from
    // the settings alone.
    custom[15] = qRgb(255, 255, 255);
    VelmColorDialog again(nullptr, "colour", false);
    EXPECT_EQ(custom[15], qRgb(15, 15, 15)) << "read back by the next construction";
}

TEST(VelmColorDialog, CompactOnASmallScreen)
{
    VelmColorDialog::setAssumedScreenSize(QSize(400, 300));
    VelmColorDialog dlg(nullptr, "colour", false);
    // The assumed size is static and the dialog uses it while it is being built, so it is
    // withdrawn at once to keep it from reaching later tests.
    VelmColorDialog::setAssumedScreenSize(QSize());
    EXPECT_EQ(dlg.privatePart()->standard, nullptr);
    EXPECT_EQ(dlg.privatePart()->custom, nullptr);
    EXPECT_EQ(dlg.findChild<QPushButton *>("qt_add_btn"), nullptr);
    dlg.show();
    EXPECT_EQ(dlg.privatePart()->cp->contentsRect().size(), QSize(150, 100));
    // Black is a basic colour, but in compact mode there is no well to find it in, so the answer
    // is false.
    EXPECT_FALSE(dlg.selectColor(QColor(0, 0, 0)));
}
