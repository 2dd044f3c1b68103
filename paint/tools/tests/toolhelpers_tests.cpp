// The shared helpers: the validators, the path helpers, the matrix helpers
// and the projective mapping (against a solve of its own), the commit of a
// floating selection with its refusals, the layer move, the common options
// and the text entry dialog.
#include "tools_fixture.h"

#include "toolhelpers.h"
#include "toolpanels.h"

#include <QtCore/QPointer>
#include <QtCore/QTimer>
#include <QtGui/QTransform>
#include <QtTest/QSignalSpy>
#include <QtWidgets/QCheckBox>
#include <QtWidgets/QLabel>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QPushButton>

#include <cmath>

namespace {

// Calls the shared helper functions and small dialogs directly and compares them with tables,
// hand-worked numbers or, for the projective map, an independent solver. The tests that change a
// document listen through a signal log, which is emptied after the setup so that only the helper's
// own signals remain. The refusal cases therefore check for an empty log as well as an unchanged
// layer count. The option boxes are watched with signal spies, and the modal dialog is operated
// from a timer, because the call that opens it blocks.
const auto *const toolhelpersEnv = ::testing::AddGlobalTestEnvironment(new tooltest::Environment);

// Gives the state as a word, so that a failed comparison prints a name and not a number.
const char *stateName(QValidator::State s)
{
    return s == QValidator::Acceptable ? "Acceptable" : s == QValidator::Intermediate ? "Intermediate" : "Invalid";
}

TEST(Validators, IntegerAndDouble)
{
    struct Case {
        const char *text;
        QValidator::State want;
    };
    // A lone minus is unfinished input only where the range reaches below zero, so this validator
    // waits for more and the 0..100 one refuses it.
    PictolIntValidator signedInt(-5, 5, nullptr);
    PictolIntValidator positive(0, 100, nullptr);
    PictolIntValidator fromTen(10, 99, nullptr);
    // The value is judged with its exponent: "1e1" is 10 and just fits, "2e1" is 20 and is
    // refused. A started exponent such as "1e+" already passes, while "e5", with no digits before
    // it, is still unfinished.
    PictolDoubleValidator twoDecimals(0, 10, 2, nullptr);
    struct Table {
        const char *what;
        const QValidator *v;
        std::vector<Case> cases;
    } const tables[] = {
        {"int -5..5", &signedInt,
         {{"", QValidator::Intermediate}, {"  ", QValidator::Intermediate}, {"-", QValidator::Intermediate},
          {"6", QValidator::Invalid}, {"abc", QValidator::Invalid}, {"-5", QValidator::Acceptable},
          {"-6", QValidator::Invalid}, {"5", QValidator::Acceptable}, {" 4 ", QValidator::Acceptable}}},
        {"int 0..100", &positive,
         {{"-", QValidator::Invalid}, {"-1", QValidator::Invalid}, {"0", QValidator::Acceptable},
          {"100", QValidator::Acceptable}, {"101", QValidator::Invalid}}},
        // a value below the bottom is refused, not left unfinished
        {"int 10..99", &fromTen, {{"1", QValidator::Invalid}, {"15", QValidator::Acceptable}}},
        {"double 0..10, 2 decimals", &twoDecimals,
         {{".", QValidator::Intermediate}, {"", QValidator::Intermediate}, {" . ", QValidator::Intermediate},
          {"1.234", QValidator::Invalid}, {"1.23", QValidator::Acceptable}, {"1.", QValidator::Acceptable},
          {"1e", QValidator::Acceptable}, {"1e+", QValidator::Acceptable}, {"2e1", QValidator::Invalid},
          {"1e1", QValidator::Acceptable}, {"e5", QValidator::Intermediate}, {"-1", QValidator::Invalid},
          {"10.01", QValidator::Invalid}, {"10", QValidator::Acceptable}, {"1ee", QValidator::Invalid},
          {"x", QValidator::Invalid}, {"nan", QValidator::Invalid}, {"inf", QValidator::Invalid}}},
    };
    for (const Table &t : tables)
        for (const Case &c : t.cases) {
            // validate takes the text and the position by non-const reference and may change them,
            // so every case starts with fresh ones.
            QString text = QString::fromLatin1(c.text);
            int pos = 0;
            EXPECT_STREQ(stateName(t.v->validate(text, pos)), stateName(c.want)) << t.what << " \"" << c.text << '"';
        }
    // The counterpart to the range from 0: with a negative bottom, "-" and "-." may still grow
    // into a number.
    PictolDoubleValidator negative(-10, 10, 1, nullptr);
    QString minus = "-";
    int pos = 0;
    EXPECT_EQ(negative.validate(minus, pos), QValidator::Intermediate);
    QString point = "-.";
    EXPECT_EQ(negative.validate(point, pos), QValidator::Intermediate);
}

// A trailing slash leaves an empty last component and only the slash is dropped from the parent.
// The parent of "/x" is empty, just like that of a bare name, so a caller can't tell the root from
// no directory at all.
TEST(Paths, LastComponentAndParent)
{
    struct Case {
        const char *path, *last, *parent;
    } const cases[] = {
        {"/home/ann/brushes/brushA1b2c3", "brushA1b2c3", "/home/ann/brushes"},
        {"/home/ann/", "", "/home/ann"},
        {"name.png", "name.png", ""},
        {"", "", ""},
        {"/x", "x", ""},
        // only the last component goes, even when another has its name
        {"/a/b/b", "b", "/a/b"},
        {"b/b/b", "b", "b/b"},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(lastPathComponent(c.path), QString(c.last)) << c.path;
        EXPECT_EQ(parentPath(c.path), QString(c.parent)) << c.path;
    }
}

TEST(Matrices, StepsAppliedAfterTheMatrix)
{
    QTransform m;
    translateBy(m, 3, -2);
    EXPECT_EQ(m.map(QPointF(1, 1)), QPointF(4, -1));
    // The scale acts on the point already moved: (1, 1) goes to (4, -1) and then to (8, -3).
    // QTransform's own translate and scale put the new step first and would give (5, 1).
    scaleBy(m, 2, 3);
    EXPECT_EQ(m.map(QPointF(1, 1)), QPointF(8, -3));
    QTransform r;
    translateBy(r, 3, 0);
    // A quarter turn after the move carries (3, 0) to (0, 3). The cosine of M_PI / 2 is not
    // exactly zero in floating point, hence the tolerance.
    rotateBy(r, M_PI / 2, 1.0);
    const QPointF o = r.map(QPointF(0, 0));
    EXPECT_NEAR(o.x(), 0, 1e-12);
    EXPECT_NEAR(o.y(), 3, 1e-12);
    QTransform a;
    rotateBy(a, M_PI / 2, 2.0);  // x -> (s / k) x: (1, 0) to (0, 0.5); y -> -s k y: (0, 1) to (-2, 0)
    EXPECT_NEAR(a.map(QPointF(1, 0)).y(), 0.5, 1e-12);
    EXPECT_NEAR(a.map(QPointF(0, 1)).x(), -2.0, 1e-12);
    QTransform s(2, 7, 8, 3, 5, 6);
    // Both shear entries are replaced, not added to: the old 7 and 8 vanish. The first value lands
    // in m21, the second in m12, and scale and offset stay.
    setShear(s, 0.25, 0.5);
    EXPECT_EQ(s, QTransform(2, 0.5, 0.25, 3, 5, 6));
}

// The eight unknowns of the map (x, y) -> (u, v), with h8 = 1, solved from
// the four corner pairs by Gaussian elimination.
std::vector<double> solveQuadToRect(const QPoint q[4], const QPointF t[4])
{
    // Eight equations, two for each corner, with the right-hand side in the ninth column.
    double a[8][9] = {};
    for (int i = 0; i < 4; ++i) {
        const double x = q[i].x(), y = q[i].y(), u = t[i].x(), v = t[i].y();
        // Comes from u = (h0 x + h1 y + h2) / (h6 x + h7 y + 1), multiplied by the denominator and
        // with the unknowns gathered on the left. The next row does the same for v.
        double r1[9] = {x, y, 1, 0, 0, 0, -u * x, -u * y, u};
        double r2[9] = {0, 0, 0, x, y, 1, -v * x, -v * y, v};
        std::copy(r1, r1 + 9, a[2 * i]);
        std::copy(r2, r2 + 9, a[2 * i + 1]);
    }
    for (int c = 0; c < 8; ++c) {
        // The row with the largest entry becomes the pivot row. This is more than a matter of
        // precision: every second row begins with three zeros, so without the swap the elimination
        // could divide by zero.
        int best = c;
        for (int r = c + 1; r < 8; ++r)
            if (std::fabs(a[r][c]) > std::fabs(a[best][c])) best = r;
        std::swap(a[c], a[best]);
        // Clears the column above the pivot as well as below it, so no back substitution is needed
        // at the end.
        for (int r = 0; r < 8; ++r) {
            if (r == c) continue;
            // The factor is taken before the loop, because the loop's first step overwrites
            // a[r][c].
            const double f = a[r][c] / a[c][c];
            for (int k = c; k < 9; ++k) a[r][k] -= f * a[c][k];
        }
    }
    std::vector<double> h(8);
    // Only the diagonal is left by now, so one division gives each unknown.
    for (int i = 0; i < 8; ++i) h[size_t(i)] = a[i][8] / a[i][i];
    return h;
}

// The return codes differ: squareToQuad gives 0 for the plain square, quadToRect gives 1 for
// success, and both give -1 when no map exists.
TEST(Projective, SquareToQuadAndQuadToRect)
{
    const QPoint unit[4] = {{0, 0}, {1, 0}, {1, 1}, {0, 1}};
    ProjMatrix m;
    EXPECT_EQ(squareToQuad(unit, m), 0);
    const double identity[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};
    for (int i = 0; i < 9; ++i) EXPECT_EQ(m[i], identity[i]) << i;
    // Four points on one line enclose no area, so no invertible map belongs to them.
    const QPoint line[4] = {{0, 0}, {1, 1}, {2, 2}, {3, 3}};
    EXPECT_EQ(squareToQuad(line, m), -1);
    const QPoint quad[4] = {{10, 12}, {95, 5}, {110, 88}, {3, 70}};
    ProjMatrix work, out;
    EXPECT_EQ(quadToRect(20, 30, 220, 130, quad, work, out), 1);
    // Left and right are both 20: a target without width is refused like a degenerate quad.
    EXPECT_EQ(quadToRect(20, 30, 20, 130, quad, work, out), -1);
    EXPECT_EQ(quadToRect(20, 30, 220, 130, line, work, out), -1);
    // Repeated because the refused calls were given the same two matrices; the checks below need
    // the contents of a successful run.
    ASSERT_EQ(quadToRect(20, 30, 220, 130, quad, work, out), 1);
    // The corners are in the same order as in quad, clockwise on the screen from the top left. The
    // pairing decides which corner goes where, so both lists must keep it.
    const QPointF target[4] = {{20, 30}, {220, 30}, {220, 130}, {20, 130}};
    const std::vector<double> h = solveQuadToRect(quad, target);
    // Two corners of the quad and three points inside it.
    for (const QPoint p : {QPoint(10, 12), QPoint(110, 88), QPoint(50, 40), QPoint(80, 60), QPoint(7, 65)}) {
        const double v[3] = {double(p.x()), double(p.y()), 1.0};
        double r[3];
        mapVector(v, out, r);
        const double w = h[6] * p.x() + h[7] * p.y() + 1;
        // A projective matrix is only fixed up to a factor, so the entries of out and h can't be
        // compared directly. Dividing by the third component removes the factor.
        EXPECT_NEAR(r[0] / r[2], (h[0] * p.x() + h[1] * p.y() + h[2]) / w, 1e-6) << p.x() << "," << p.y();
        EXPECT_NEAR(r[1] / r[2], (h[3] * p.x() + h[4] * p.y() + h[5]) / w, 1e-6) << p.x() << "," << p.y();
    }
    int x, y;
    // The results are whole numbers, so one unit of tolerance leaves the rounding open. The third
    // corner has to land on the target's bottom right, (220, 130).
    mapPoint(110, 88, &x, &y, out);
    EXPECT_NEAR(x, 220, 1);
    EXPECT_NEAR(y, 130, 1);
    // the adjoint of the inverse-up-to-a-factor: a * adj(a) = det * I
    ProjMatrix adj;
    // Uses the work matrix left by the last quadToRect. The adjoint needs no division, and its
    // return value serves as the determinant in the check below.
    const double det = adjoint(work, adj);
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j) {
            double s = 0;
            for (int k = 0; k < 3; ++k) s += work[3 * i + k] * adj[3 * k + j];
            // The tolerance grows with the determinant, since the rounding errors do too; the
            // small constant keeps it above zero.
            EXPECT_NEAR(s, i == j ? det : 0.0, 1e-9 * std::fabs(det) + 1e-12);
        }
}

// A document 20 x 10 with a floating 4 x 3 layer at (5, 2), current.
struct Floating {
    // The log needs the finished document, so f has to be declared before log: members are built
    // in the order of their declaration.
    Floating() : f(tooltest::rgbBlank(20, 10, qRgb(200, 10, 40))), log(f.doc.get())
    {
        PictolImage img = tooltest::rgbBlank(4, 3, qRgb(5, 150, 220));
        f.doc->addLayer(&img, nullptr, 5, 2);
        // Drops what adding the layer announced.
        log.take();
    }
    tooltest::DocFixture f;
    doctest::SignalLog log;
};

// Each refusal works on a document of its own, so that no state is carried over. A null document,
// an ordinary layer, a running transform and a protected layer must all leave everything as it is,
// without a single signal.
TEST(CommitSelection, RefusalsAndMerge)
{
    tooltest::ServicesScope scope;
    commitSelection(nullptr);
    {
        tooltest::DocFixture plain(tooltest::rgbBlank(20, 10, qRgb(1, 2, 3)));
        doctest::SignalLog log(plain.doc.get());
        commitSelection(plain.doc.get());  // an ordinary layer
        EXPECT_TRUE(log.take().isEmpty());
    }
    {
        Floating t;
        t.f.doc->beginTransform(QPolygon(QRect(5, 2, 4, 3)));
        ASSERT_TRUE(t.f.doc->transformInProgress());
        // Starting the transform may send signals of its own; they must not count against the
        // refusal.
        t.log.take();
        commitSelection(t.f.doc.get());  // during a transform
        EXPECT_TRUE(t.log.take().isEmpty());
        EXPECT_EQ(t.f.doc->layerCount(), 2);
    }
    {
        Floating t;
        t.f.doc->setProtectLayer(true);
        t.log.take();
        commitSelection(t.f.doc.get());  // protected
        EXPECT_TRUE(t.log.take().isEmpty());
        EXPECT_EQ(t.f.doc->layerCount(), 2);
    }
    Floating t;
    scope.services.mergeMode = 0;
    commitSelection(t.f.doc.get());
    // The floating layer has been merged into the main layer and no longer exists.
    EXPECT_EQ(t.f.doc->layerCount(), 1);
    const QStringList lines = t.log.take();
    EXPECT_TRUE(lines.contains("putUndo L1 13")) << lines.join(" | ").toStdString();
    // The refreshed area is the layer's rectangle grown by 2 on every side: (5, 2) becomes (3, 0),
    // and 4 x 3 becomes 8 x 7.
    EXPECT_EQ(lines.last(), "refreshSig 3 0 8 7");
    EXPECT_EQ(t.f.doc->mainLayer()->image().pixel(5, 2) & 0xffffff, qRgb(5, 150, 220) & 0xffffff);
    // The floating layer covered columns 5 to 8, so column 9 is the first one beside it and must
    // keep the background.
    EXPECT_EQ(t.f.doc->mainLayer()->image().pixel(9, 2) & 0xffffff, qRgb(200, 10, 40) & 0xffffff);
}

TEST(MoveCurrentLayer, RefreshesOldAndNewWithTheBorder)
{
    Floating t;
    // The offset is subtracted, not added: x = 5 - (-3) = 8 and y = 2 - 1 = 1. The signal has to
    // name the old place too, or the picture there would stay stale.
    moveCurrentLayerTo(t.f.doc.get(), -3, 1, 2);
    EXPECT_EQ(t.f.doc->currentLayer()->rect(), QRect(8, 1, 4, 3));
    const QStringList lines = t.log.take();
    EXPECT_TRUE(lines.contains("refreshLayerSig 5 2 4 3 > 8 1 4 3 mode 2")) << lines.join(" | ").toStdString();
    // Without a document the call must simply return.
    moveCurrentLayerTo(nullptr, 1, 1, 0);
}

TEST(CommonProp, BoxesAndSignals)
{
    QWidget parent;
    CommonProp *first = CommonProp::create(&parent, "commonProp");
    // A QPointer turns null once its object is destroyed. As no event loop runs between the two
    // calls, create has to delete the old panel at once and not later.
    QPointer<CommonProp> old(first);
    CommonProp *c = CommonProp::create(&parent, "commonProp");
    EXPECT_TRUE(old.isNull());  // the earlier instance is gone
    EXPECT_EQ(CommonProp::instance(), c);
    EXPECT_EQ(c->objectName(), "commonProp");
    EXPECT_EQ(c->cbThickLines->objectName(), "cbThickLines");
    EXPECT_EQ(c->cbDrawAspect->objectName(), "cbDrawAspect");
    EXPECT_EQ(c->cbThickLines->text(), messageText(640));
    EXPECT_EQ(c->cbDrawAspect->text(), messageText(734));
    EXPECT_FALSE(c->cbThickLines->text().isEmpty());
    for (QCheckBox *b : {c->cbThickLines, c->cbDrawAspect}) {
        // isHidden reports the box's own state. isVisible would be false throughout, since the
        // parent window is never shown.
        EXPECT_TRUE(b->isHidden());
        EXPECT_FALSE(b->isChecked());
        EXPECT_EQ(b->focusPolicy(), Qt::NoFocus);
    }
    QSignalSpy thick(c, &CommonProp::setThickLinesSig), aspect(c, &CommonProp::setAspectDrawSig),
        changed(c, &CommonProp::aspectDrawChangedSig);
    c->showThickLines(true);
    EXPECT_FALSE(c->cbThickLines->isHidden());
    c->cbThickLines->setChecked(true);
    c->showThickLines(false);  // unchecks (announced) and hides
    EXPECT_TRUE(c->cbThickLines->isHidden());
    // One signal for the check and one for the uncheck done by hiding. An option out of sight must
    // not stay on, and the listeners have to hear of it. ASSERT guards last(), which needs a
    // non-empty list.
    ASSERT_EQ(thick.count(), 2);
    EXPECT_FALSE(thick.last().at(0).toBool());
    c->enableThickLines(false);
    EXPECT_FALSE(c->cbThickLines->isEnabled());
    c->showAspectDraw(true);
    EXPECT_FALSE(c->cbDrawAspect->isHidden());
    EXPECT_FALSE(c->aspectDraw());
    c->setAspectDraw(true);
    EXPECT_TRUE(c->aspectDraw());
    // The number of signals is left open on purpose; only the last value counts.
    ASSERT_GE(aspect.count(), 1);
    EXPECT_TRUE(aspect.last().at(0).toBool());
    EXPECT_EQ(changed.count(), 1);
    // The box was on, so the click turns it off, and the next lines expect false along with a
    // second change signal.
    c->cbDrawAspect->click();  // the user's click announces the change too
    EXPECT_EQ(changed.count(), 2);
    EXPECT_FALSE(aspect.last().at(0).toBool());
    c->showAspectDraw(false);
    EXPECT_FALSE(c->aspectDraw());
}

TEST(EnterTextDialog, AcceptedAndCancelled)
{
    // OK stores the edited text back; Cancel leaves the caller's text as it was.
    // An empty information line or label is hidden.
    struct Case {
        bool accept;
        QString info, label;
    } const cases[] = {
        {true, QString(), "New name:"},
        {false, QString(), "New name:"},
        {true, "Rename the brush", QString()},
        {false, "Rename the brush", "New name:"},
    };
    for (const Case &k : cases) {
        QString seenInfo, seenLabel, seenText;
        bool infoShown = true, labelShown = true;
        // getText blocks in the dialog's own event loop, so the timer is set beforehand and fires
        // inside it. The captures by reference stay valid because getText returns only after the
        // click.
        QTimer::singleShot(0, [&] {
            auto *d = qobject_cast<EnterTextDialog *>(QApplication::activeModalWidget());
            ASSERT_NE(d, nullptr);
            EXPECT_EQ(d->objectName(), "enterTextDlg");
            EXPECT_EQ(d->windowTitle(), "Name");
            // Everything is read before the click, because afterwards the dialog is gone. The
            // expectations on these values follow once getText has returned.
            infoShown = !d->lbInfo->isHidden();
            labelShown = !d->lbText->isHidden();
            seenInfo = d->lbInfo->text();
            seenLabel = d->lbText->text();
            seenText = d->leText->text();
            EXPECT_EQ(d->btnOK->text(), messageText(3));
            EXPECT_EQ(d->btnCancel->text(), messageText(5));
            EXPECT_TRUE(d->btnOK->isDefault());
            // The text is edited in the Cancel cases too; otherwise they could not show that the
            // edit is thrown away.
            d->leText->setText("brush 7");
            (k.accept ? d->btnOK : d->btnCancel)->click();
        });
        // Goes both ways: it fills the edit line at the start and receives the new text on OK.
        QString text = "old name";
        const bool ok = EnterTextDialog::getText(nullptr, "Name", k.info, k.label, text);
        EXPECT_EQ(ok, k.accept);
        EXPECT_EQ(text, k.accept ? QString("brush 7") : QString("old name"));  // Cancel leaves it alone
        EXPECT_EQ(infoShown, !k.info.isEmpty());
        EXPECT_EQ(labelShown, !k.label.isEmpty());
        EXPECT_EQ(seenInfo, k.info);
        EXPECT_EQ(seenLabel, k.label);
        // Also proves that the timer ran, since the string starts out empty.
        EXPECT_EQ(seenText, "old name");
        EXPECT_EQ(QApplication::activeModalWidget(), nullptr);  // the dialog is gone
    }
}

}  // namespace
