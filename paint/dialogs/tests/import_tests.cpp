// The import dialogs and the PostScript page loader on the offscreen
// platform: the coupling of the SVG dialog's link and of the page dialog's
// pixel size, resolution, unit and centimetres; the page list, Select all
// and the refusal of an empty selection; the loader against the interpreter
// itself and against fake interpreters that fail, hang or record their
// arguments; and real files of the machine as the file loader uses them.
#include "iconpath.h"
#include "importdialogs.h"
#include "pagepicture.h"
#include "psloader.h"
#include "settings.h"
#include "tools_fixture.h"

#include <poppler-qt6.h>

#include <QtCore/QDir>
#include <QtCore/QDirIterator>
#include <QtCore/QElapsedTimer>
#include <QtCore/QTimer>
#include <QtGui/QPainter>
#include <QtGui/QPixmap>
#include <QtSvg/QSvgRenderer>
#include <QtTest/QTest>
#include <QtWidgets/QApplication>
#include <QtWidgets/QComboBox>
#include <QtWidgets/QDoubleSpinBox>
#include <QtWidgets/QLabel>
#include <QtWidgets/QListWidget>
#include <QtWidgets/QMessageBox>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QSpinBox>

#include <gtest/gtest.h>

#include <cstdlib>
#include <sstream>

namespace {

// Registers at static initialisation, so the environment's SetUp() runs before the first test;
// nothing here makes a QApplication, which a widget needs before it can be built. GoogleTest takes
// ownership of the object, so it must not be deleted here. The constant exists for the sake of its
// initialiser and is not read.
const auto *const env = ::testing::AddGlobalTestEnvironment(new tooltest::Environment);

// Types a value into a spin box as a user does: select all, the digits.
void type(QAbstractSpinBox *box, const QString &text)
{
    box->setFocus();
    // Without the selection the digits would go into the old number instead of replacing it. The
    // keys arrive one by one, so with Qt's default keyboard tracking "800" sets 8, 80 and 800 in
    // turn, and the coupling runs for each of them.
    box->selectAll();
    QTest::keyClicks(box, text);
}

// ---- SVG dialog ---------------------------------------------------------------

struct Svg {
    ImportSVGDialog d;
    // Bound to the form inside d, so d has to stay declared before f: members are initialised in
    // the order of their declaration.
    Ui::ImportSVGDialog &f = *d.form();
    Svg(int w, int h)
    {
        // The fields get the drawing's natural size, and setPreview() below gets the same two
        // numbers. For 400 x 300 ratio() is then 300 / 400 = 0.75, height over width.
        d.setPixelWidth(w);
        d.setPixelHeight(h);
        QPixmap preview(200, 200);
        // A new QPixmap has undefined content until it is filled.
        preview.fill(Qt::transparent);
        d.setPreview(preview, w, h);
        d.setFileName(QStringLiteral("drawing.svg"));
    }
    // Both sizes as one pair, so that a failed comparison reports width and height together.
    std::pair<int, int> size() const { return {d.pixelWidth(), d.pixelHeight()}; }
};

TEST(ImportSVGDialog, FormNamesRangesAndTexts)
{
    Svg s(400, 300);
    EXPECT_EQ(s.d.objectName(), QStringLiteral("ImportSVGDialog"));
    EXPECT_EQ(s.d.maximumSize(), QSize(1000, 500));
    EXPECT_EQ(s.d.windowTitle(), messageText(831));
    for (const char *name : {"importFilename", "labelImage", "spinBoxWidth", "spinBoxHeight", "pushButtonUnlink",
                             "pushButtonOK", "pushButtonCancel", "label", "label_2", "label_3", "label_5"})
        EXPECT_NE(s.d.findChild<QWidget *>(QString::fromLatin1(name)), nullptr) << name;
    EXPECT_EQ(s.f.spinBoxWidth->maximum(), 23000);
    EXPECT_EQ(s.f.spinBoxHeight->minimum(), 0);
    EXPECT_EQ(s.f.label->text(), messageText(23));
    EXPECT_EQ(s.f.label_3->text(), messageText(183));
    // Keeps the comparison above from passing on two empty strings, as it could if the catalogue
    // had no such message.
    EXPECT_FALSE(messageText(183).isEmpty());
    EXPECT_TRUE(s.f.pushButtonUnlink->isCheckable());
    EXPECT_FALSE(s.f.pushButtonUnlink->isChecked());
    EXPECT_TRUE(s.f.pushButtonOK->isDefault());
    EXPECT_EQ(s.f.importFilename->text(), QStringLiteral("drawing.svg"));
    // 300 / 400 is exact in single precision. The later tests build on this starting value.
    EXPECT_FLOAT_EQ(s.d.ratio(), 0.75f);
    // the two icons exist in the run tree (no "missing icon")
    for (const char *icon : {"link", "link_break", "pdf"})
        EXPECT_TRUE(QFileInfo::exists(iconFilePath(icon))) << icon;
}

TEST(ImportSVGDialog, TheLinkKeepsTheDrawingsProportion)
{
    {  // linked: 800 wide gives 600 high; 150 high then gives 200 wide
        // 800 x 0.75 = 600, then 150 / 0.75 = 200. The digits on the way must not change the
        // ratio: a height of 1 gives a width of 1, and a ratio taken anew from 1 x 1 would end at
        // 150 x 150.
        Svg s(400, 300);
        type(s.f.spinBoxWidth, QStringLiteral("800"));
        EXPECT_EQ(s.size(), std::make_pair(800, 600));
        type(s.f.spinBoxHeight, QStringLiteral("150"));
        EXPECT_EQ(s.size(), std::make_pair(200, 150));
    }
    {  // unlinked, the height stays; linked again, 300 / 1000 is the ratio
        Svg s(400, 300);
        s.f.pushButtonUnlink->click();
        type(s.f.spinBoxWidth, QStringLiteral("1000"));
        EXPECT_EQ(s.size(), std::make_pair(1000, 300));
        // Linking again takes the ratio from the sizes shown at that moment, 300 / 1000 = 0.3, not
        // from the drawing. 500 x 0.3 then gives 150.
        s.f.pushButtonUnlink->click();
        EXPECT_FLOAT_EQ(s.d.ratio(), 0.3f);
        type(s.f.spinBoxWidth, QStringLiteral("500"));
        EXPECT_EQ(s.size(), std::make_pair(500, 150));
    }
    {  // a linked edit, unlinked and linked again, keeps 0.75
        Svg s(400, 300);
        type(s.f.spinBoxWidth, QStringLiteral("800"));
        // Two clicks without an edit between them: the ratio taken anew from 800 x 600 is again
        // 0.75, and 99 / 0.75 = 132.
        s.f.pushButtonUnlink->click();
        s.f.pushButtonUnlink->click();
        EXPECT_FLOAT_EQ(s.d.ratio(), 0.75f);
        type(s.f.spinBoxHeight, QStringLiteral("99"));
        EXPECT_EQ(s.size(), std::make_pair(132, 99));
    }
    {  // 0 drives the other field; 23000 is the top
        Svg s(400, 300);
        // setValue() makes one change without the digits on the way. A size of 0 x 0 must not
        // spoil the ratio, because the next step still relies on 0.75.
        s.f.spinBoxWidth->setValue(0);
        EXPECT_EQ(s.size(), std::make_pair(0, 0));
        // The spin box cuts 23001 down to its maximum, so the height is 23000 x 0.75 = 17250 and
        // not the product of the number passed in.
        s.f.spinBoxWidth->setValue(23001);
        EXPECT_EQ(s.size(), std::make_pair(23000, 17250));
        // the product is taken in single precision and truncated: 7 x 0.75
        s.f.spinBoxWidth->setValue(7);
        EXPECT_EQ(s.d.pixelHeight(), 5);
    }
    {  // a drawing without width: no ratio, no undefined conversion
        // A height over a width of 0 is no finite number, and converting an infinite float to int
        // is undefined in C++. The expected results are therefore the ends of the range: 23000 for
        // the height, 0 for the width.
        Svg s(0, 300);
        s.f.spinBoxWidth->setValue(50);
        EXPECT_EQ(s.d.pixelHeight(), 23000);
        s.f.spinBoxHeight->setValue(10);
        EXPECT_EQ(s.d.pixelWidth(), 0);
    }
}

TEST(ImportSVGDialog, OkAndCancelEndTheDialog)
{
    for (bool ok : {true, false}) {
        Svg s(400, 300);
        // exec() blocks, so the user's actions are queued beforehand and run once its event loop
        // turns. With the dialog as context object the call is dropped if the dialog is gone.
        QTimer::singleShot(0, &s.d, [&] {
            type(s.f.spinBoxWidth, QStringLiteral("640"));
            (ok ? s.f.pushButtonOK : s.f.pushButtonCancel)->click();
        });
        EXPECT_EQ(s.d.exec(), ok ? QDialog::Accepted : QDialog::Rejected);
        // The typed 640 and its 640 x 0.75 = 480 can be read after Cancel as well, so a caller has
        // to go by the result of exec(), not by the sizes.
        EXPECT_EQ(s.size(), std::make_pair(640, 480));
    }
}

// ---- PDF and PostScript dialogs ---------------------------------------------

// The dialog as the file loader fills it for a first page of w x h points.
template <typename D>
struct Pages {
    D d;
    // Needs d to be built first. The type fits both page dialogs, since ImportPSDialog hands out
    // the same form class.
    Ui::ImportPDFDialog &f = *d.form();
    explicit Pages(int w = 595, int h = 842, int pages = 3)
    {
        d.setXResolution(72.0);
        d.setYResolution(72.0);
        d.setPixelWidth(w);
        d.setPixelHeight(h);
        // Comes after the four setters, so that the proportions are taken from the page's own size
        // and resolution. The centimetres follow as pixels / dpi x 2.54: 595 / 72 x 2.54 = 20.99.
        d.captureRatios();
        d.updateCmLabels();
        d.setFileName(QStringLiteral("paper.pdf"));
        QList<QImage> thumbs;
        // Each page has a colour of its own, (0, 200, 90), (40, 170, 90) and (80, 140, 90) for the
        // default three. With 0 pages the list stays empty, which suits a test that sets its own
        // thumbnails afterwards.
        for (int i = 0; i < pages; ++i) {
            QImage img(60, 80, QImage::Format_RGB32);
            img.fill(qRgb(40 * i, 200 - 30 * i, 90));
            thumbs.append(img);
        }
        d.setThumbnails(thumbs);
    }
    // what the resolution boxes show once the typing is done
    QString x() const { return shownValue(f.doubleSpinBoxXResolution); }
    QString y() const { return shownValue(f.doubleSpinBoxYResolution); }
    // Formats the value instead of reading the box's text, which during typing is still what was
    // typed: "300" is reported as "300.00". The box's own locale supplies the decimal sign.
    static QString shownValue(QDoubleSpinBox *box) { return box->locale().toString(box->value(), 'f', 2); }
    std::string shown() const
    {
        // The single arg() calls fill %1 and %2, and the call with four strings fills %3 to %6 in
        // one pass. One string to compare shows in a failure which of the six values moved.
        return QStringLiteral("%1 x %2 px, %3 x %4 dpi shown, %5 x %6 cm")
            .arg(d.pixelWidth())
            .arg(d.pixelHeight())
            .arg(x(), y(), f.labelWidthCm->text(), f.labelHeightCm->text())
            .toStdString();
    }
};
using Pdf = Pages<ImportPDFDialog>;

TEST(ImportPDFDialog, PixelSizeResolutionAndCentimetres)
{
    {  // A4 at 72 dpi
        Pdf p;
        EXPECT_EQ(p.shown(), "595 x 842 px, 72.00 x 72.00 dpi shown, 20.99 x 29.70 cm");
        // 1000 wide, linked: the height and both resolutions follow
        type(p.f.spinBoxWidth, QStringLiteral("1000"));
        // The page keeps its centimetres, so the resolution has to rise. The height is 1000 x 842
        // / 595 = 1415.1, cut to 1415; the resolutions are 1000 x 72 / 595 = 121.01 and 1415 x 72
        // / 842 = 121.00. They differ because the second one starts from the cut height.
        EXPECT_EQ(p.shown(), "1000 x 1415 px, 121.01 x 121.00 dpi shown, 20.99 x 29.70 cm");
        // The same division written out with the centimetres: width in pixels x 2.54 over the
        // page's width in cm, about 121.0084. The stored value is not rounded to the two decimals
        // on show.
        EXPECT_NEAR(p.d.xResolution(), 1000 * 2.54 / (595 / 72.0 * 2.54), 1e-9);
    }
    {  // 300 dpi: the pixel size follows, the centimetres stay
        Pdf p;
        type(p.f.doubleSpinBoxXResolution, QStringLiteral("300"));
        // 595 x 300 / 72 = 2479.2 and 842 x 300 / 72 = 3508.3, both cut to whole pixels.
        EXPECT_EQ(p.shown(), "2479 x 3508 px, 300.00 x 300.00 dpi shown, 20.99 x 29.70 cm");
    }
    {  // threads per centimetre: 72 dpi shows 28.35, 100 stores 254 dpi
        Pdf p;
        // Changing the unit converts what is shown and leaves the stored dpi alone: 72 / 2.54 =
        // 28.35. If the rounded 28.35 were stored back, the resolution would drift with each
        // change of unit.
        p.f.comboBox->setCurrentIndex(1);
        EXPECT_EQ(p.x(), QStringLiteral("28.35"));
        EXPECT_DOUBLE_EQ(p.d.xResolution(), 72.0);
        type(p.f.doubleSpinBoxXResolution, QStringLiteral("100"));
        EXPECT_NEAR(p.d.xResolution(), 254.0, 1e-9);
        EXPECT_NEAR(p.d.yResolution(), 254.0, 1e-9);
        // 100 per centimetre over 20.99 cm: 595 / 72 x 2.54 x 100 = 2099.03, cut to 2099.
        EXPECT_EQ(p.d.pixelWidth(), 2099);
        p.f.comboBox->setCurrentIndex(0);
        EXPECT_EQ(p.x(), QStringLiteral("254.00"));
    }
    {  // unlinked 300 x 150, linked again: 600 gives 300
        Pdf p;
        p.f.pushButtonUnlink->click();
        type(p.f.doubleSpinBoxXResolution, QStringLiteral("300"));
        type(p.f.doubleSpinBoxYResolution, QStringLiteral("150"));
        // Without the link each resolution moves its own side: 595 x 300 / 72 gives 2479 and 842 x
        // 150 / 72 gives 1754.
        EXPECT_EQ(p.shown(), "2479 x 1754 px, 300.00 x 150.00 dpi shown, 20.99 x 29.70 cm");
        p.f.pushButtonUnlink->click();
        type(p.f.doubleSpinBoxXResolution, QStringLiteral("600"));
        // Linking again took 150 / 300 = 0.5 as the ratio of the resolutions, so 600 across gives
        // 300 down.
        EXPECT_DOUBLE_EQ(p.d.yResolution(), 300.0);
        // and the pixel ratio of that moment: height 1754 / 2479
        type(p.f.spinBoxWidth, QStringLiteral("1000"));
        // The expected value is computed in single precision and truncated, 1000 x 0.7075 giving
        // 707, as an expectation in double could differ by a pixel where the product lies near a
        // whole number.
        EXPECT_EQ(p.d.pixelHeight(), int(1000.0f * (1754.0f / 2479.0f)));
    }
    {  // 9 and below change neither resolution nor size; 10 does
        Pdf p;
        p.f.spinBoxWidth->setValue(5);
        // The width alone changes. This lower bound also matters while typing: the first digit of
        // "1000" is a width of 1, which must not drive the other fields.
        EXPECT_EQ(p.shown(), "5 x 842 px, 72.00 x 72.00 dpi shown, 20.99 x 29.70 cm");
        p.f.spinBoxWidth->setValue(9);
        EXPECT_EQ(p.d.pixelHeight(), 842);
        p.f.spinBoxWidth->setValue(10);
        // 10 x 842 / 595 = 14.15, cut to 14. The resolution falls with it: 10 x 72 / 595 = 1.21.
        EXPECT_EQ(p.d.pixelHeight(), 14);
        EXPECT_EQ(p.x(), QStringLiteral("1.21"));
        // The bound holds for the height too: 9 is below it, so the width stays at 10.
        p.f.spinBoxHeight->setValue(9);
        EXPECT_EQ(p.d.pixelWidth(), 10);
    }
    {  // a page without size gives no undefined conversion
        // No pixels at 72 dpi make a page of 0 cm, and 0 cm at 300 dpi is 0 pixels again.
        Pdf p(0, 0);
        type(p.f.doubleSpinBoxXResolution, QStringLiteral("300"));
        EXPECT_EQ(p.d.pixelWidth(), 0);
    }
}

TEST(ImportPDFDialog, PagesSelectAllAndTheEmptySelection)
{
    Pdf p;
    ASSERT_EQ(p.f.listWidgetPages->count(), 3);
    for (int i = 0; i < 3; ++i) {
        QListWidgetItem *item = p.f.listWidgetPages->item(i);
        // The labels count from 1, whereas selectedPages() counts from 0: "1" on the label is page
        // 0 in the list.
        EXPECT_EQ(item->text(), messageText(832) + QStringLiteral(" %1").arg(i + 1));
        EXPECT_EQ(item->background().color(), QColor(Qt::white));
        // The comparison is exact, so it also rules out items that could be dragged, edited or
        // ticked.
        EXPECT_EQ(item->flags(), Qt::ItemIsSelectable | Qt::ItemIsEnabled);
    }
    // Setting the thumbnails selects the first page, so OK works at once without a choice by the
    // user.
    EXPECT_EQ(p.d.selectedPages(), QList<int>{0});
    EXPECT_EQ(p.f.listWidgetPages->currentRow(), 0);
    EXPECT_EQ(p.f.listWidgetPages->viewMode(), QListView::IconMode);
    EXPECT_EQ(p.f.listWidgetPages->selectionMode(), QAbstractItemView::ExtendedSelection);

    // OK with nothing selected: the box, and the dialog stays open
    p.f.listWidgetPages->clearSelection();
    QString boxText;
    bool boxSeen = false;
    // The click may not return before the message box is closed, so nothing that closes the box
    // can stand behind it in this lambda. That is left to the timer below, which keeps firing
    // while the box is open.
    QTimer::singleShot(0, &p.d, [&] {
        p.f.pushButtonOK->click();  // opens the box
    });
    auto closeBox = [&] {
        // The test has no pointer to the box, so it is looked for among the visible top-level
        // windows. The text is copied before accept(), because the box may not outlive it.
        for (QWidget *w : QApplication::topLevelWidgets())
            if (auto *box = qobject_cast<QMessageBox *>(w); box && box->isVisible()) {
                boxSeen = true;
                boxText = box->text();
                box->accept();
                return;
            }
    };
    QTimer boxTimer;
    QObject::connect(&boxTimer, &QTimer::timeout, closeBox);
    // Repeats every 20 ms, because the moment at which the box appears is not known; a single shot
    // could come too early and leave the box open for good.
    boxTimer.start(20);
    // Runs long after the box should be gone. It checks that the refusal left the dialog open,
    // then selects the pages and presses OK a second time, which is what ends exec() below.
    QTimer::singleShot(400, &p.d, [&] {
        EXPECT_TRUE(p.d.isVisible()) << "the dialog closed on an empty selection";
        p.f.pushButtonSelectAll->click();
        // Select all also moves the current row, to the last of the three pages, counted from 0.
        EXPECT_EQ(p.f.listWidgetPages->currentRow(), 2);
        p.f.pushButtonOK->click();
    });
    EXPECT_EQ(p.d.exec(), QDialog::Accepted);
    boxTimer.stop();
    // Without this check the test could pass although the first OK had shown no box.
    EXPECT_TRUE(boxSeen);
    EXPECT_EQ(boxText, messageText(830));
    EXPECT_EQ(p.d.selectedPages(), (QList<int>{0, 1, 2}));
}

TEST(ImportPSDialog, ThePageDialogUnderItsOwnNameAndSize)
{
    Pdf pdf;
    ImportPSDialog ps;
    EXPECT_EQ(ps.objectName(), QStringLiteral("ImportPSDialog"));
    EXPECT_EQ(ps.size(), QSize(455, 499));
    // Lists the named children as "name:class". Unnamed objects and those with Qt's own "qt_"
    // prefix are left out, as they are not part of the form, and sorting makes the result
    // independent of the order of creation.
    auto names = [](QObject &o) {
        QStringList n;
        for (QObject *c : o.findChildren<QObject *>())
            if (!c->objectName().isEmpty() && !c->objectName().startsWith(QLatin1String("qt_")))
                n << c->objectName() + QLatin1Char(':') + QString::fromLatin1(c->metaObject()->className());
        n.sort();
        return n;
    };
    EXPECT_EQ(names(ps), names(pdf.d));
    // the same coupling, and thumbnails from pixmaps
    ps.setXResolution(72);
    // Size and resolution are both in place before captureRatios(), the same order as in Pages.
    ps.setYResolution(72);
    ps.setPixelWidth(611);
    ps.setPixelHeight(791);
    ps.captureRatios();
    QPixmap a(30, 40), b(30, 40);
    a.fill(Qt::red);
    b.fill(Qt::blue);
    // This dialog takes pointers to pixmaps, the form in which PsLoader::pages() gives its pages,
    // where the PDF dialog takes images.
    ps.setThumbnails({&a, &b});
    EXPECT_EQ(ps.form()->listWidgetPages->count(), 2);
    EXPECT_EQ(ps.selectedPages(), QList<int>{0});
    type(ps.form()->doubleSpinBoxXResolution, QStringLiteral("145"));
    EXPECT_EQ(ps.pixelWidth(), 1230);
    // 791 x 145 / 72 = 1592.99 must give 1592: sizes are truncated, not rounded. The width is 611
    // x 145 / 72 = 1230.5, cut to 1230.
    EXPECT_EQ(ps.pixelHeight(), 1592);
}

// Enter on a focused button runs that button: on Cancel it cancels the
// import; elsewhere (a size field) it runs OK, the default button.
TEST(ImportDialogs, EnterRunsTheFocusedButtonOrOk)
{
    // The pointers are borrowed from the dialogs declared below, which live until the end of the
    // test.
    struct Case {
        const char *what;
        QDialog *dialog;
        QPushButton *ok, *cancel;
        QWidget *field;
    };
    Svg s(400, 300);
    Pdf p;
    ImportPSDialog psd;
    Ui::ImportPDFDialog &psf = *psd.form();
    psd.setXResolution(72.0);
    psd.setYResolution(72.0);
    psd.setPixelWidth(612);
    psd.setPixelHeight(792);
    psd.captureRatios();
    QPixmap page(30, 40);
    page.fill(Qt::green);
    psd.setThumbnails({&page});
    const std::vector<Case> cases = {
        {"svg", &s.d, s.f.pushButtonOK, s.f.pushButtonCancel, s.f.spinBoxWidth},
        {"pdf", &p.d, p.f.pushButtonOK, p.f.pushButtonCancel, p.f.spinBoxWidth},
        {"ps", &psd, psf.pushButtonOK, psf.pushButtonCancel, psf.spinBoxWidth},
    };
    for (const Case &c : cases) {
        EXPECT_TRUE(c.ok->isDefault()) << c.what;
        // A push button in a QDialog is auto-default unless told otherwise, so the false has to be
        // set on purpose.
        EXPECT_FALSE(c.ok->autoDefault()) << c.what;
        // The same dialog is run twice, first ended by Cancel and then by OK, so it also has to
        // work when it is opened again.
        for (bool onCancel : {true, false}) {
            // Capturing by reference is sound here because exec() below runs the lambda within the
            // same pass of the loop.
            QTimer::singleShot(0, c.dialog, [&] {
                QWidget *target = onCancel ? static_cast<QWidget *>(c.cancel) : c.field;
                target->setFocus();
                QTest::keyClick(target, Qt::Key_Return);
            });
            // a dialog still open fails the case without hanging the test
            QTimer stillOpen;
            stillOpen.setSingleShot(true);
            // -1 is neither Accepted nor Rejected, so a dialog ended by this timer cannot satisfy
            // the comparison below, whichever result the case expects.
            QObject::connect(&stillOpen, &QTimer::timeout, c.dialog, [&] { c.dialog->done(-1); });
            stillOpen.start(2000);
            EXPECT_EQ(c.dialog->exec(), onCancel ? QDialog::Rejected : QDialog::Accepted)
                << c.what << (onCancel ? ": Enter on Cancel" : ": Enter in a size field");
            stillOpen.stop();
        }
    }
}

// ---- the PostScript page loader ---------------------------------------------

// A home of the test's own (the loader's ".atemp" goes there) and settings
// naming the interpreter.
class Loader : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Copied into a string at once, because the pointer from getenv() may no longer hold after
        // the setenv() below.
        if (const char *h = getenv("HOME")) savedHome = h;
        setenv("HOME", home.path().c_str(), 1);
        // The default for tests that use the real interpreter. Tests with a fake one call
        // useInterpreter() again, and the latest call counts.
        useInterpreter("/usr/bin/gs");
    }
    void TearDown() override
    {
        setenv("HOME", savedHome.c_str(), 1);
        // The settings are global to the process, so without this the interpreter named by one
        // test would stay in force for the tests after it.
        restoreBuiltInSettings();
    }
    void useInterpreter(const std::string &program)
    {
        const std::string setup = home.file("setup");
        qtest::writeFile(setup, "#GHOSTSCRIPT_COMMAND=" + program + "\n");
        // A failed ASSERT leaves this helper but not the test that called it; the test then runs
        // on with the failure recorded.
        ASSERT_TRUE(readSettings(QString::fromStdString(setup)));
        ASSERT_EQ(getGhostscriptCommand(), QString::fromStdString(program));
    }
    // A fake interpreter: records its arguments, then runs BODY; asked to
    // measure the pages, it tells one page of `measured` ("W H") instead.
    std::string fakeInterpreter(const std::string &body, const std::string &measured = "20 10")
    {
        const std::string path = home.file("fake-gs");
        // The script appends each argument on a line of its own and closes the run with "---", the
        // format calls() reads. It takes the page file pattern from -sOutputFile= into $out. An
        // argument containing "(%%PAGE " marks a measurement: the word after it is echoed back
        // with the measured size, and the script exits before BODY.
        qtest::writeFile(path, "#!/bin/sh\nprintf '%s\\n' \"$@\" >> '" + home.file("calls") +
                                   "'\necho --- >> '" + home.file("calls") + "'\n" +
                                   "for a; do case $a in -sOutputFile=*) out=${a#-sOutputFile=};;\n"
                                   "  *'(%%PAGE '*) id=${a#*(%%PAGE }; id=${id%% *};; esac; done\n"
                                   "if [ -n \"$id\" ]; then echo \"%%PAGE $id " + measured + "\"; exit 0; fi\n" +
                                   body);
        // The loader starts the file as a program, so it needs the execute permission.
        chmod(path.c_str(), 0755);
        return path;
    }
    std::vector<std::string> calls() const
    {
        // Starts with one open run; each "---" closes it and opens the next, so the last one is
        // always empty and is dropped at the end. Each argument is followed by a blank, also the
        // last, which the comparisons with calls() have to allow for.
        std::vector<std::string> runs(1);
        std::istringstream in(qtest::readText(home.file("calls")));
        for (std::string line; std::getline(in, line);)
            if (line == "---")
                runs.emplace_back();
            else
                runs.back() += line + " ";
        runs.pop_back();
        return runs;
    }
    QStringList atemp() const
    {
        // A folder that does not exist gives an empty list as well, so an empty result alone does
        // not prove that the loader made the folder.
        return QDir(QString::fromStdString(home.file(".atemp"))).entryList(QDir::Files | QDir::Hidden);
    }
    // A PostScript file of `pages` pages, a block of its own colour and
    // place on each, made as a PDF first and written back as PostScript.
    std::string threePages(int pages = 3)
    {
        // For pages 0, 1 and 2 the red part is 0.2, 0.5 and 0.8, the blue part 0.9, 0.65 and 0.4,
        // and the block starts at x = 10, 40 and 70, so pages in the wrong order cannot pass as
        // equal. A fourth page would ask for a red of 1.1, above PostScript's range of 0 to 1.
        std::string ps = "%!PS\n";
        for (int i = 0; i < pages; ++i)
            ps += "<< /PageSize [144 108] >> setpagedevice " + std::to_string(0.2 + 0.3 * i) + " 0.6 " +
                  std::to_string(0.9 - 0.25 * i) + " setrgbcolor " + std::to_string(10 + 30 * i) +
                  " 20 40 50 rectfill 0 0 1 setrgbcolor 100 70 20 10 rectfill showpage\n";
        const std::string src = files.file("src.ps"), pdf = files.file("pages.pdf"), out = files.file("pages.ps");
        qtest::writeFile(src, ps);
        // EXPECT and not ASSERT, because a fatal assertion needs a function that returns void.
        EXPECT_EQ(qtest::run({"gs", "-q", "-dSAFER", "-dBATCH", "-dNOPAUSE", "-sDEVICE=pdfwrite",
                              "-sOutputFile=" + pdf, src}),
                  0);
        EXPECT_EQ(qtest::run({"gs", "-q", "-dSAFER", "-dBATCH", "-dNOPAUSE", "-sDEVICE=ps2write",
                              "-sOutputFile=" + out, pdf}),
                  0);
        return out;
    }
    // Two folders, so that inputs and reference pictures do not mix with what the loader leaves in
    // its home. GoogleTest builds a new fixture for each test, so both start empty.
    qtest::TempDir home, files;
    std::string savedHome;
};

TEST_F(Loader, PagesInOrderAsTheInterpreterRendersThem)
{
    if (!qtest::haveTool("gs")) GTEST_SKIP() << "no gs";
    const std::string file = threePages();
    // Establishes that the folder is missing beforehand, without which the check after load()
    // would say nothing about who made it.
    ASSERT_FALSE(QFileInfo::exists(QString::fromStdString(home.file(".atemp"))));
    PsLoader loader;
    ASSERT_TRUE(loader.load(file.c_str(), 72, 72)) << loader.lastError().toStdString();
    EXPECT_TRUE(QFileInfo(QString::fromStdString(home.file(".atemp"))).isDir()) << "the folder is made";
    ASSERT_EQ(loader.pageCount(), 3);
    // 36 characters is the length of a UUID in text form without braces.
    EXPECT_EQ(loader.runId().size(), 36);
    // The page files are only a way station: once load() returns, the pages are in memory and the
    // files are gone.
    EXPECT_TRUE(atemp().isEmpty()) << atemp().join(QLatin1Char(' ')).toStdString();
    // each page as gs -r72x72 -sDEVICE=png16m writes it
    const std::string ref = files.file("ref.%d.png");
    // The reference uses the resolution and device that load() is expected to use, so the pictures
    // can be compared pixel by pixel.
    ASSERT_EQ(qtest::run({"gs", "-q", "-dSAFER", "-dBATCH", "-dNOPAUSE", "-dEPSCrop", "-sDEVICE=png16m", "-r72x72",
                          "-sOutputFile=" + ref, file}),
              0);
    for (int i = 0; i < 3; ++i) {
        // The interpreter numbers its output files from 1, the loader its pages from 0.
        const QImage want(QString::fromStdString(files.file("ref." + std::to_string(i + 1) + ".png")));
        ASSERT_FALSE(want.isNull());
        // Both sides are brought to one format, since QImage's comparison should depend on the
        // colours and not on how each image came to be stored.
        EXPECT_EQ(loader.page(i)->toImage().convertToFormat(QImage::Format_RGB32),
                  want.convertToFormat(QImage::Format_RGB32))
            << "page " << i + 1;
    }
    EXPECT_EQ(loader.page(0)->size(), QSize(144, 108));
    // a second run: another identifier; a file of another run stays
    const QString other = QString::fromStdString(home.file(".atemp/aaaaaaaa-other-run.0001"));
    // Stands for a page file of another process sharing the folder. The loader may delete files
    // under its own run identifier, but this one has to survive.
    ASSERT_TRUE(QFile::copy(QString::fromStdString(files.file("ref.1.png")), other));
    PsLoader again;
    ASSERT_TRUE(again.load(file.c_str(), 144, 144));
    EXPECT_NE(again.runId(), loader.runId());
    // Twice the resolution of the first run, so 144 x 108 becomes 288 x 216.
    EXPECT_EQ(again.page(2)->size(), QSize(288, 216));
    EXPECT_EQ(atemp(), QStringList{QStringLiteral("aaaaaaaa-other-run.0001")});
}

TEST_F(Loader, ArgumentsAndFailuresOfTheInterpreter)
{
    const std::string page = files.file("page.png");
    QImage img(20, 10, QImage::Format_RGB32);
    img.fill(qRgb(200, 30, 90));
    ASSERT_TRUE(img.save(QString::fromStdString(page)));
    // The output name is a printf pattern, so the shell's printf fills in the page number: with
    // "%04d" and 1 the file ends in ".0001". The picture made above is copied there as the
    // rendered page.
    const std::string writesOnePage = "f=$(printf \"$out\" 1)\ncp '" + page + "' \"$f\"\n";
    const std::string file = files.file("drawing.ps");
    qtest::writeFile(file, "%!PS\nshowpage\n");

    // the exact argument list; 150 x 300 after a first run at 72 x 72
    useInterpreter(fakeInterpreter(writesOnePage));
    {
        PsLoader first;
        ASSERT_TRUE(first.load(file.c_str(), 72, 72)) << first.lastError().toStdString();
        PsLoader second;
        ASSERT_TRUE(second.load(file.c_str(), 150, 300)) << second.lastError().toStdString();
        EXPECT_EQ(second.pageCount(), 1);
        const auto runs = calls();
        // The first load measures and renders, the second only renders: the sizes are remembered
        // across loader objects. So runs[0] is the measurement, runs[1] the page at 72 x 72 and
        // runs[2] the one at 150 x 300.
        ASSERT_EQ(runs.size(), 3u) << "one measurement told the page sizes";
        const std::string measure = "-dSAFER -dBATCH -dNOPAUSE -dEPSCrop -sDEVICE=nullpage -r72 -c ";
        // Only the beginning is compared, because the program text that follows -c is the loader's
        // own affair.
        EXPECT_EQ(runs[0].substr(0, measure.size()), measure) << runs[0];
        const std::string head = "-dSAFER -dBATCH -dNOPAUSE -dEPSCrop -sDEVICE=png16m -sOutputFile=" +
                                 home.file(".atemp/") + second.runId().toStdString() + ".%04d -r150x300 -c ";
        EXPECT_EQ(runs[2].substr(0, head.size()), head) << runs[2];
        // The last 5 + file.size() characters: " -f " takes four, and the blank that calls() puts
        // after each argument takes one. The file has to be the final argument, behind -f.
        EXPECT_EQ(runs[2].substr(runs[2].size() - file.size() - 5), " -f " + file + " ") << runs[2];
    }
    // the failures: no page, false, the interpreter gone
    struct Case {
        const char *what;
        std::string program;
        int finishMs;
    };
    const std::vector<Case> cases = {
        {"missing program", home.file("no-such-gs"), 30000},
        {"fails after a page", fakeInterpreter(writesOnePage + "exit 1\n"), 30000},
        {"writes no page", fakeInterpreter("exit 0\n"), 30000},
        {"runs past the limit", fakeInterpreter(writesOnePage + "exec sleep 30\n"), 500},
        {"killed", fakeInterpreter("kill -9 $$\n"), 30000},
    };
    for (const Case &c : cases) {
        useInterpreter(c.program);
        PsLoader loader(nullptr, 30000, c.finishMs);
        EXPECT_FALSE(loader.load(file.c_str(), 72, 72)) << c.what;
        EXPECT_EQ(loader.pageCount(), 0) << c.what;
        EXPECT_FALSE(loader.lastError().isEmpty()) << c.what;
    }
    // a page file that is no picture is skipped and deleted
    useInterpreter(fakeInterpreter(writesOnePage + "echo junk > \"$(printf \"$out\" 2)\"\ncp '" + page +
                                   "' \"$(printf \"$out\" 3)\"\n"));
    PsLoader skips;
    ASSERT_TRUE(skips.load(file.c_str(), 72, 72));
    // Files 1 and 3 are pictures and file 2 is text, so two pages remain. A bad page in the middle
    // does not end the reading of those behind it.
    EXPECT_EQ(skips.pageCount(), 2);
    EXPECT_FALSE(atemp().contains(skips.runId() + QStringLiteral(".0002")));
}

// Pages the file itself asks for beyond the limit: the interpreter ends at
// their request, and a page file beyond it is not decoded.
TEST_F(Loader, PagesTheFileMakesTooLargeEndTheRun)
{
    if (!qtest::haveTool("gs")) GTEST_SKIP() << "no gs";
    {
        const std::string file = files.file("large.ps");
        // At 72 dpi a point is a pixel, so this page would be 70000 pixels wide against a limit of
        // 65520.
        qtest::writeFile(file, "%!PS\n<< /PageSize [70000 10] >> setpagedevice showpage\n");
        PsLoader loader;
        EXPECT_FALSE(loader.load(file.c_str(), 72, 72));
        EXPECT_EQ(loader.pageCount(), 0);
        EXPECT_TRUE(loader.lastError().contains(QLatin1String("larger than 65520 pixels")))
            << loader.lastError().toStdString();
        EXPECT_TRUE(atemp().isEmpty()) << atemp().join(QLatin1Char(' ')).toStdString();
    }
    // A page file of a side beyond the limit is refused from its head.
    const std::string page = files.file("wide.png");
    // One pixel high, so the file breaks the limit on a side while its area stays small.
    ASSERT_EQ(qtest::run({"gs", "-q", "-dSAFER", "-dBATCH", "-dNOPAUSE", "-sDEVICE=png16m", "-r72", "-g70000x1",
                          "-sOutputFile=" + page, "-c", "showpage"}),
              0);
    // The fake measurement reports the default 20 x 10, which passes the check made before
    // rendering. The refusal therefore has to come from the size of the page file itself.
    useInterpreter(fakeInterpreter("cp '" + page + "' \"$(printf \"$out\" 1)\"\n"));
    const std::string file = files.file("any.ps");
    qtest::writeFile(file, "%!PS\nshowpage\n");
    PsLoader loader;
    EXPECT_FALSE(loader.load(file.c_str(), 72, 72));
    EXPECT_TRUE(loader.lastError().startsWith(QLatin1String("page 1 is larger than"))) << loader.lastError().toStdString();
    EXPECT_TRUE(atemp().isEmpty());
}

TEST_F(Loader, PageSizesBeyondTheLimitAreRefusedBeforeTheInterpreterRuns)
{
    // at, below and above the side and the area
    struct Case {
        QSize at72;
        unsigned x, y;
        bool fits;
    };
    // Pixels are points x dpi / 72, so 72 points at 65520 dpi are 65520 pixels. The area may reach
    // 16384 x 16384 = 268435456; one more row adds 16384 pixels and is refused although both sides
    // are far below 65520.
    const Case cases[] = {
        {{612, 792}, 72, 72, true},
        {{72, 72}, 65520, 72, true},         // 65520 on a side
        {{72, 72}, 65521, 72, false},        // one more
        {{72, 1}, 65520, 72, true},          // a strip
        {{16384, 16384}, 72, 72, true},      // 2^28 in all
        {{16384, 16385}, 72, 72, false},     // one row more
        {{612, 792}, 1000000000, 72, false}, // the dialog's top
    };
    for (const Case &c : cases)
        EXPECT_EQ(PsLoader::pagesFit({QSize(10, 10), c.at72}, c.x, c.y), c.fits) << c.x << " " << c.at72.width();

    const std::string page = files.file("page.png");
    QImage img(612, 792, QImage::Format_RGB32);
    img.fill(qRgb(10, 20, 30));
    ASSERT_TRUE(img.save(QString::fromStdString(page)));
    const std::string file = files.file("letter.ps");
    qtest::writeFile(file, "%!PS\nshowpage\n");
    // The measured size and the picture copied as the page agree, 612 x 792, so the load at 72 dpi
    // passes every check.
    useInterpreter(fakeInterpreter("cp '" + page + "' \"$(printf \"$out\" 1)\"\n", "612 792"));
    PsLoader first;
    ASSERT_TRUE(first.load(file.c_str(), 72, 72));
    EXPECT_EQ(calls().size(), 2u) << "measured, then rendered";
    PsLoader huge;
    // 612 x 10000 / 72 = 85000 pixels across. The size is known from the first load, so the
    // refusal costs no run and the count stays at 2.
    EXPECT_FALSE(huge.load(file.c_str(), 10000, 10000));
    EXPECT_EQ(calls().size(), 2u) << "no interpreter for pages of 85000 pixels";
    EXPECT_TRUE(huge.lastError().contains(QLatin1String("65520")));
    // a changed file is measured again, once
    qtest::writeFile(file, "%!PS\n%changed\nshowpage\n");
    PsLoader measured;
    // Each side is within 65520 here, but 51000 x 44000 is about 2.2 thousand million pixels, far
    // over the area limit. The count rises by the new measurement alone.
    EXPECT_FALSE(measured.load(file.c_str(), 6000, 4000));  // 51000 x 44000 pixels
    EXPECT_EQ(calls().size(), 3u);
    // 1224 x 1584 pixels fit. The fresh measurement is used again, so the fourth run is the
    // rendering.
    EXPECT_TRUE(measured.load(file.c_str(), 144, 144));
    EXPECT_EQ(calls().size(), 4u);
    EXPECT_TRUE(atemp().isEmpty());
}

// Files that ask for huge pages: an EPS whose bounding box the page is
// cropped to (which no page-size request of the file goes through), pages of
// mixed sizes. Their thumbnails are rendered small, measured without being
// rendered, and the first page alone when only it is asked for; a page
// beyond the limit is refused before any is rendered.
TEST_F(Loader, ThumbnailsAreRenderedSmallWhateverThePagesSize)
{
    if (!qtest::haveTool("gs")) GTEST_SKIP() << "no gs";
    struct Case {
        const char *name, *text;
        int pages;                 // asked for (0 all)
        QList<QSize> sizes;        // at 72 dpi
        QList<QSize> thumbnails;   // what pageCount() and page(i) give
        const char *error;         // "" none
    };
    // PostScript counts y from the bottom, so the red rectangle, 8000 of 16000 points high, covers
    // the lower half of the page.
    const char *poster = "%!PS-Adobe-3.0 EPSF-3.0\n%%BoundingBox: 0 0 16000 16000\n"
                         "1 0 0 setrgbcolor 0 0 16000 8000 rectfill showpage\n";
    const char *mixed = "%!PS\n<< /PageSize [14400 7200] >> setpagedevice showpage\n"
                        "<< /PageSize [144 108] >> setpagedevice showpage\n";
    // 14400 x 7200 shrinks to 256 x 128, the long side at the limit, while the small page beside
    // it is not blown up to 256 but keeps its 4 to 3 shape. The last case breaks the area limit
    // only: 20000 x 30000 is 600 million pixels, with both sides under 65520.
    const Case cases[] = {
        {"poster.eps", poster, 0, {QSize(16000, 16000)}, {QSize(256, 256)}, ""},
        {"mixed.ps", mixed, 0, {QSize(14400, 7200), QSize(144, 108)}, {QSize(256, 128), QSize(4, 3)}, ""},
        {"first.ps", mixed, 1, {QSize(14400, 7200)}, {QSize(256, 128)}, ""},
        {"beyond.eps", "%!PS-Adobe-3.0 EPSF-3.0\n%%BoundingBox: 0 0 20000 30000\nshowpage\n", 0,
         {QSize(20000, 30000)}, {}, "page 1 is larger than 65520 pixels on a side or 268435456 in all"},
    };
    for (const Case &c : cases) {
        const std::string file = files.file(c.name);
        qtest::writeFile(file, std::string(c.text));
        PsLoader loader;
        QElapsedTimer took;
        took.start();
        // An empty error text means that the call has to succeed; a case with a text has to fail
        // with exactly that text.
        EXPECT_EQ(loader.loadThumbnails(file.c_str(), 256, c.pages), !*c.error) << c.name;
        // A generous bound, there to catch pages being rendered at full size before they are
        // shrunk.
        EXPECT_LT(took.elapsed(), 20000) << c.name;
        EXPECT_EQ(loader.lastError().toStdString(), c.error) << c.name;
        // The measured sizes are available after a refusal too, although no thumbnail is.
        EXPECT_EQ(loader.pageSizes(), c.sizes) << c.name;
        QList<QSize> thumbnails;
        for (const QPixmap *p : loader.pages()) thumbnails.append(p->size());
        EXPECT_EQ(thumbnails, c.thumbnails) << c.name;
        EXPECT_TRUE(atemp().isEmpty()) << c.name;
    }
    // the image browser's picture of the first page
    QSize pageSize;
    // The poster was written by the first case above and is still in the fixture's folder. The
    // picture is scaled to 96, while pageSize reports the page at 72 dpi.
    const QImage picture = firstPagePicture(QString::fromStdString(files.file("poster.eps")), 96, &pageSize);
    EXPECT_EQ(picture.size(), QSize(96, 96));
    EXPECT_EQ(pageSize, QSize(16000, 16000));
    // Rows of a QImage count from the top, so row 80 of 96 lies in the lower half.
    EXPECT_EQ(picture.pixel(48, 80), qRgb(255, 0, 0)) << "the lower half is red";
}

TEST_F(Loader, AFileNamedLikeASwitchIsReadAsAFile)
{
    if (!qtest::haveTool("gs")) GTEST_SKIP() << "no gs";
    const QString saved = QDir::currentPath();
    // The name has to reach the loader without a folder in front, beginning with its dash, so the
    // test works from the folder that holds the file.
    ASSERT_TRUE(QDir::setCurrent(QString::fromStdString(files.path())));
    qtest::writeFile(files.file("-dNOSAFER.ps"), std::string("%!PS\n<< /PageSize [50 40] >> setpagedevice "
                                                             "1 0 0 setrgbcolor 0 0 50 40 rectfill showpage\n"));
    PsLoader loader;
    // The result is kept until the working directory is restored. An ASSERT here would leave the
    // test at once and make the tests after it run in a temporary folder that is gone.
    const bool ok = loader.load("-dNOSAFER.ps", 72, 72);
    QDir::setCurrent(saved);
    ASSERT_TRUE(ok) << loader.lastError().toStdString();
    ASSERT_EQ(loader.pageCount(), 1);
    EXPECT_EQ(loader.page(0)->size(), QSize(50, 40));
    EXPECT_EQ(loader.page(0)->toImage().pixel(25, 20), qRgb(255, 0, 0));
}

// ---- real files, as the file loader uses them ----------------------------------

TEST_F(Loader, AnEpsOfTheMachineAtItsBoundingBox)
{
    if (!qtest::haveTool("gs")) GTEST_SKIP() << "no gs";
    // Uses an installed drawing where there is one and otherwise makes one whose box, 10 20 130
    // 95, does not start at the origin and is 120 x 75 points large.
    std::string eps = "/usr/share/tcltk/tk8.6/images/logo.eps";
    if (!QFileInfo::exists(QString::fromStdString(eps))) {
        eps = files.file("made.eps");
        qtest::writeFile(eps, std::string("%!PS-Adobe-3.0 EPSF-3.0\n%%BoundingBox: 10 20 130 95\n"
                                          "0.2 0.5 0.8 setrgbcolor 10 20 120 75 rectfill showpage\n"));
    }
    // the box gs measures with -dEPSCrop, which the page is cropped to
    std::string box;
    // The bbox device reports on standard error, so a shell is needed to join that to the output
    // captured here.
    qtest::run({"sh", "-c", "gs -q -dSAFER -dBATCH -dNOPAUSE -dEPSCrop -sDEVICE=bbox '" + eps + "' 2>&1"}, &box);
    double x0 = 0, y0 = 0, x1 = 0, y1 = 0;
    const size_t at = box.find("%%HiResBoundingBox:");
    ASSERT_NE(at, std::string::npos) << box;
    // In a scanf format "%%" stands for one per cent sign, so four of them match the two in the
    // text.
    ASSERT_EQ(std::sscanf(box.c_str() + at, "%%%%HiResBoundingBox: %lf %lf %lf %lf", &x0, &y0, &x1, &y1), 4) << box;
    PsLoader loader;
    ASSERT_TRUE(loader.load(eps.c_str(), 72, 72)) << loader.lastError().toStdString();
    ASSERT_EQ(loader.pageCount(), 1);
    // At 72 dpi the size in points is the size in pixels, for the made drawing 130 - 10 = 120 by
    // 95 - 20 = 75. A page not cropped to its box would have the size of the interpreter's default
    // paper.
    EXPECT_EQ(loader.page(0)->size(), QSize(int(x1 - x0), int(y1 - y0))) << box;
    // the PostScript dialog as the loader fills it
    ImportPSDialog d;
    d.setXResolution(72);
    d.setYResolution(72);
    d.setPixelWidth(loader.page(0)->width());
    d.setPixelHeight(loader.page(0)->height());
    d.captureRatios();
    d.updateCmLabels();
    d.setThumbnails(loader.pages());
    // For 120 pixels at 72 dpi this is 120 / 72 x 2.54 = 4.23 cm.
    EXPECT_EQ(d.form()->labelWidthCm->text(), QString::number(int(x1 - x0) / 72.0 * 2.54, 'f', 2));
    EXPECT_FALSE(d.form()->listWidgetPages->item(0)->icon().isNull());
}

TEST(ImportRealFiles, APdfOfTheMachineInThePageDialog)
{
    std::string pdf = "/usr/share/doc/libtasn1-doc/libtasn1.pdf";
    qtest::TempDir tmp;
    if (!QFileInfo::exists(QString::fromStdString(pdf))) {
        if (!qtest::haveTool("gs")) GTEST_SKIP() << "no PDF and no gs";
        pdf = tmp.file("made.pdf");
        qtest::writeFile(tmp.file("made.ps"), std::string("%!PS\n<< /PageSize [612 792] >> setpagedevice showpage "
                                                          "showpage showpage\n"));
        ASSERT_EQ(qtest::run({"gs", "-q", "-dSAFER", "-dBATCH", "-dNOPAUSE", "-sDEVICE=pdfwrite",
                              "-sOutputFile=" + pdf, tmp.file("made.ps")}),
                  0);
    }
    // pdfinfo supplies the page size and count independently of the Poppler binding that the test
    // checks against them.
    if (!qtest::haveTool("pdfinfo")) GTEST_SKIP() << "no pdfinfo";
    std::string info;
    qtest::run({"pdfinfo", pdf}, &info);
    double pw = 0, ph = 0;
    int pages = 0;
    const size_t sizeAt = info.find("Page size:"), pagesAt = info.find("Pages:");
    ASSERT_NE(sizeAt, std::string::npos);
    std::sscanf(info.c_str() + sizeAt, "Page size: %lf x %lf", &pw, &ph);
    std::sscanf(info.c_str() + pagesAt, "Pages: %d", &pages);
    // With a single page, Select all could not be told from the selection the dialog starts with.
    ASSERT_GT(pages, 1);

    std::unique_ptr<Poppler::Document> doc = Poppler::Document::load(QString::fromStdString(pdf));
    ASSERT_TRUE(doc);
    ASSERT_EQ(doc->numPages(), pages);
    const QSizeF points = doc->page(0)->pageSizeF();
    EXPECT_NEAR(points.width(), pw, 0.5);
    EXPECT_NEAR(points.height(), ph, 0.5);
    QList<QImage> thumbs;
    // Limits the rendering time for a long document; the dialog only has to handle the thumbnails
    // it is given.
    const int shown = std::min(pages, 12);
    for (int i = 0; i < shown; ++i) thumbs.append(doc->page(i)->renderToImage(72, 72));

    // Built with 0 made-up pages, so the list below holds the rendered pages alone. The size in
    // points is truncated to int, and the centimetre label has to follow from that whole number:
    // 612 / 72 x 2.54 = 21.59.
    Pdf p(int(points.width()), int(points.height()), 0);
    p.d.setThumbnails(thumbs);
    EXPECT_EQ(p.f.labelWidthCm->text(), QString::number(int(points.width()) / 72.0 * 2.54, 'f', 2));
    EXPECT_EQ(p.d.pixelWidth(), int(pw));
    ASSERT_EQ(p.f.listWidgetPages->count(), shown);
    p.f.pushButtonSelectAll->click();
    QList<int> all;
    for (int i = 0; i < shown; ++i) all.append(i);
    EXPECT_EQ(p.d.selectedPages(), all);
}

TEST(ImportRealFiles, SvgsOfTheMachineAtTheirNaturalSize)
{
    QStringList svgs;
    // Stops at three drawings to keep the search short. Square ones are passed over, because with
    // a ratio of 1 an exchange of width and height would go unnoticed.
    for (QDirIterator it(QStringLiteral("/usr/share/icons"), {QStringLiteral("*.svg")}, QDir::Files,
                         QDirIterator::Subdirectories);
         it.hasNext() && svgs.size() < 3;) {
        const QString f = it.next();
        QSvgRenderer r(f);
        if (r.isValid() && r.defaultSize().width() > 0 && r.defaultSize().width() != r.defaultSize().height())
            svgs << f;
    }
    qtest::TempDir tmp;
    if (svgs.isEmpty()) {
        qtest::writeFile(tmp.file("made.svg"), std::string("<svg xmlns='http://www.w3.org/2000/svg' width='120' "
                                                           "height='45'><rect width='120' height='45' "
                                                           "fill='#c83264'/></svg>"));
        svgs << QString::fromStdString(tmp.file("made.svg"));
    }
    for (const QString &f : svgs) {
        QSvgRenderer r(f);
        const QSize natural = r.defaultSize();
        // A second renderer confirms the natural size where it is installed; without it the rest
        // of the test still runs.
        if (qtest::haveTool("rsvg-convert")) {
            const std::string png = tmp.file("natural.png");
            ASSERT_EQ(qtest::run({"rsvg-convert", "-o", png, f.toStdString()}), 0);
            EXPECT_EQ(QImage(QString::fromStdString(png)).size(), natural) << f.toStdString();
        }
        QPixmap preview(200, 200);
        preview.fill(Qt::transparent);
        QPainter painter(&preview);
        r.render(&painter);
        // Painting has to end before the pixmap is handed on, as Qt does not allow a pixmap to be
        // copied reliably while a painter is active on it.
        painter.end();
        ImportSVGDialog d;
        d.setPixelWidth(natural.width());
        d.setPixelHeight(natural.height());
        d.setPreview(preview, natural.width(), natural.height());
        d.setFileName(QFileInfo(f).fileName());
        type(d.form()->spinBoxWidth, QString::number(natural.width() * 10));
        // Repeats the calculation in single precision with truncation. For the made drawing, 120 x
        // 45, a width of 1200 gives 1200 x 0.375 = 450.
        EXPECT_EQ(d.pixelHeight(), int(float(natural.width() * 10) * (float(natural.height()) / natural.width())))
            << f.toStdString();
        // Truncation loses less than one pixel of height, so at ten times the natural width the
        // proportion is off by less than 0.01 for drawings at least 10 pixels wide.
        EXPECT_NEAR(double(d.pixelHeight()) / d.pixelWidth(), double(natural.height()) / natural.width(), 0.01);
    }
}

}  // namespace
