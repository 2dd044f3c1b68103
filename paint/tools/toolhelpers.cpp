/*
 * Checks typed numbers, asks for a line of text, commits or moves the current layer, and does the
 * matrix work for transforming it. The matrices act on row vectors: a ProjMatrix holds three rows
 * of three, with the translation in the last row. quadToRect builds on squareToQuad and inverts
 * the result with adjoint; mapPoint then applies such a matrix through mapVector and divides by
 * the third component, so a common factor in the matrix does not matter.
 */
#include "toolhelpers.h"

#include "layer.h"
#include "messages.h"
#include "pictoldoc.h"
#include "windowservices.h"

#include <QtCore/QDir>
#include <QtCore/QPoint>
#include <QtCore/QRegularExpression>
#include <QtGui/QTransform>
#include <QtWidgets/QHBoxLayout>
#include <QtWidgets/QLabel>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QVBoxLayout>

#include <cmath>

// --- validators ---

PictolIntValidator::PictolIntValidator(int bottom, int top, QObject *parent, const char *name)
    : QValidator(parent), bottom_(bottom), top_(top)
{
    if (name) setObjectName(QString::fromLatin1(name));
}

QValidator::State PictolIntValidator::validate(QString &text, int &) const
{
    const QString t = text.trimmed();
    // An empty field is unfinished, not wrong, so the user can clear it before typing a new
    // number.
    if (t.isEmpty()) return Intermediate;
    if (bottom_ < 0 && t == QLatin1String("-")) return Intermediate;
    bool ok = false;
    // Fails for text that is not a whole decimal number and also for one too large for a long.
    const long v = t.toLong(&ok, 10);
    if (!ok) return Invalid;
    if (v < 0 && bottom_ >= 0) return Invalid;
    // Out of range is Invalid rather than Intermediate, so a line edit refuses the keystroke: with
    // a top of 100, 10 can be typed but 101 cannot.
    if (v < bottom_ || v > top_) return Invalid;
    return Acceptable;
}

PictolDoubleValidator::PictolDoubleValidator(double bottom, double top, int decimals, QObject *parent,
                                             const char *name)
    : QValidator(parent), bottom_(bottom), top_(top), decimals_(decimals)
{
    if (name) setObjectName(QString::fromLatin1(name));
}

QValidator::State PictolDoubleValidator::validate(QString &text, int &) const
{
    if (bottom_ >= 0 && text.trimmed().startsWith(QLatin1Char('-'))) return Invalid;
    // Matches text that could still become a number: blanks, a lone minus, a lone point or both.
    // Static, so the pattern is compiled once.
    static const QRegularExpression unfinished(QStringLiteral("\\A *-?\\.? *\\z"));
    if (unfinished.match(text).hasMatch()) return Intermediate;
    bool ok = false;
    double v = text.toDouble(&ok);
    const int e = int(text.count(QLatin1Char('e')) + text.count(QLatin1Char('E')));
    if (!ok) {
        static const QRegularExpression exponent(QStringLiteral("[Ee][+-]?\\d*$"));
        const QRegularExpressionMatch m = exponent.match(text);
        if (!m.hasMatch()) return Invalid;
        const int i = int(m.capturedStart());
        // Nothing stands before the e, so a mantissa may still be typed in front of it.
        if (i == 0) return Intermediate;
        bool mantissaOk = false;
        const double mantissa = text.left(i).toDouble(&mantissaOk);
        // Exactly one e is allowed, which turns away text such as 1e5e.
        if (e != 1 || !mantissaOk) return Invalid;
        v = mantissa;  // a number with an unfinished exponent
    }
    if (!std::isfinite(v)) return Invalid;
    const int point = int(text.indexOf(QLatin1Char('.')));
    // Decimals are counted as typed, trailing zeros included: with two allowed, 1.25 passes and
    // 1.250 does not. Numbers with an exponent are not limited this way.
    if (point >= 0 && e == 0) {
        int digits = 0;
        for (int k = point + 1; k < text.size() && text[k].isDigit(); ++k) ++digits;
        if (digits > decimals_) return Invalid;
    }
    if (v < bottom_ || v > top_) return Invalid;
    return Acceptable;
}

// --- the text entry dialog ---

EnterTextDialog::EnterTextDialog(QWidget *parent, const char *name, bool modal)
    : EnterTextDialogUI(parent, name, modal)
{
    btnOK->setText(messageText(3));
    btnCancel->setText(messageText(5));
    // These results end the exec call in getText and decide whether the text is handed back.
    connect(btnOK, &QPushButton::clicked, this, &QDialog::accept);
    connect(btnCancel, &QPushButton::clicked, this, &QDialog::reject);
}

bool EnterTextDialog::getText(QWidget *parent, const QString &caption, const QString &infoText,
                              const QString &labelText, QString &text)
{
    auto *dlg = new EnterTextDialog(parent, "enterTextDlg", true);
    dlg->setWindowTitle(caption);
    dlg->lbInfo->setText(infoText);
    // Hidden when empty, so that the layout reserves no room for it.
    dlg->lbInfo->setVisible(!infoText.isEmpty());
    dlg->lbText->setText(labelText);
    dlg->lbText->setVisible(!labelText.isEmpty());
    dlg->leText->setText(text);
    // Choice between the two descriptions of this dialog: the caller's text
    // is shown in the field and left alone on Cancel (not cleared first and
    // left empty), and the third argument is the top line (lbInfo), the
    // fourth the field's label, as a user expects of a dialog that asks
    // again for a name already given.
    const bool accepted = dlg->exec() == QDialog::Accepted;
    // Must be read before the dialog is deleted. An empty entry confirmed with OK is also
    // returned, with true.
    if (accepted) text = dlg->leText->text();
    delete dlg;
    return accepted;
}

// --- layers ---

void commitSelection(PictolDoc *doc)
{
    if (!doc || !doc->currentLayer() || doc->transformInProgress() || !doc->hasSelection() || doc->protectLayer())
        return;
    Layer *l = doc->currentLayer();
    // Taken before the merge, so the repaint covers the area the selection had.
    const QRect r = l->rect();
    if (l->isMergeable()) {
        // Recorded before the merge alters the picture. A layer that is not mergeable skips both
        // calls and is only repainted.
        doc->putUndo(kChangeCommitSelection);
        doc->mergeCurrentLayer(windowServices().selectionMergeMode());
    }
    doc->refreshRect(r);
}

void moveCurrentLayerTo(PictolDoc *doc, int dx, int dy, int border)
{
    if (!doc) return;
    Layer *l = doc->currentLayer();
    if (!l) return;
    const QRect before = l->rect();
    doc->moveCurrentLayer(dx, dy);
    // Both rectangles are needed: the old place must be redrawn as well as the new one. The layer
    // pointer is read again here, so it must survive the move.
    doc->emitRefreshLayer(before, l->rect(), border);
}

// --- matrices ---

void translateBy(QTransform &m, double tx, double ty)
{
    // Adds the shift after the existing mapping, unlike QTransform::translate: under a scale of 2,
    // a tx of 3 moves the result by 3, not 6.
    m.setMatrix(m.m11(), m.m12(), m.m13(), m.m21(), m.m22(), m.m23(), m.dx() + tx, m.dy() + ty, m.m33());
}

void scaleBy(QTransform &m, double sx, double sy)
{
    // Scales the mapped result, so the offset grows too: dx 10 with sx 2 becomes 20.
    m.setMatrix(m.m11() * sx, m.m12() * sy, m.m13(), m.m21() * sx, m.m22() * sy, m.m23(), m.dx() * sx,
                m.dy() * sy, m.m33());
}

void rotateBy(QTransform &m, double angle, double k)
{
    // The angle is in radians and the turn follows the existing mapping. k corrects for unequal
    // axes and must be non-zero: with k 2, a quarter turn takes (1, 0) to (0, 0.5), and another
    // takes that to (-1, 0).
    const double c = std::cos(angle), s = std::sin(angle);
    m.setMatrix(c * m.m11() - s * k * m.m12(), c * m.m12() + s * m.m11() / k, m.m13(), c * m.m21() - s * k * m.m22(),
                c * m.m22() + s * m.m21() / k, m.m23(), c * m.dx() - s * k * m.dy(), c * m.dy() + s * m.dx() / k,
                m.m33());
}

void setShear(QTransform &m, double sh, double sv)
{
    // Replaces the two off-diagonal terms instead of combining with them, so any rotation or shear
    // already held there is lost.
    m.setMatrix(m.m11(), sv, m.m13(), sh, m.m22(), m.m23(), m.dx(), m.dy(), m.m33());
}

int squareToQuad(const QPoint q[4], ProjMatrix &out)
{
    const double x0 = q[0].x(), y0 = q[0].y(), x1 = q[1].x(), y1 = q[1].y();
    const double x2 = q[2].x(), y2 = q[2].y(), x3 = q[3].x(), y3 = q[3].y();
    // Both sums are zero exactly when the corners form a parallelogram; an affine matrix is then
    // enough, and 0 is returned.
    const double px = x0 - x1 + x2 - x3, py = y0 - y1 + y2 - y3;
    if (std::fabs(px) < 1e-13 && std::fabs(py) < 1e-13) {
        out = ProjMatrix{{x1 - x0, y1 - y0, 0, x2 - x1, y2 - y1, 0, x0, y0, 1}};
        return 0;
    }
    const double dx1 = x1 - x2, dx2 = x3 - x2, dy1 = y1 - y2, dy2 = y3 - y2;
    const double del = dx1 * dy2 - dx2 * dy1;
    // Corners 1, 2 and 3 lie on one line, so no matrix exists and out is left as it was.
    if (del == 0) return -1;
    // For (0, 0), (4, 0), (3, 2), (1, 2), px is -2 and del -4, so g is 0 and h is 1. The unit
    // corner (1, 1) then maps to (6, 4, 2), which divides to (3, 2).
    const double g = (px * dy2 - dx2 * py) / del, h = (dx1 * py - dy1 * px) / del;
    out = ProjMatrix{{x1 - x0 + g * x1, y1 - y0 + g * y1, g, x3 - x0 + h * x3, y3 - y0 + h * y3, h, x0, y0, 1}};
    return 1;
}

int quadToRect(double left, double top, double right, double bottom, const QPoint quad[4], ProjMatrix &work,
               ProjMatrix &out)
{
    const double du = right - left, dv = bottom - top;
    if (du == 0 || dv == 0) return -1;
    const int r = squareToQuad(quad, work);
    if (r == -1) return -1;
    // Puts the rectangle in place of the unit square. The first two rows must be divided before
    // the last row is corrected, since the correction uses the divided values.
    for (int i = 0; i < 3; ++i) work[i] /= du;
    for (int i = 3; i < 6; ++i) work[i] /= dv;
    work[6] -= work[0] * left + work[3] * top;
    work[7] -= work[1] * left + work[4] * top;
    work[8] -= work[2] * left + work[5] * top;
    // Turns rectangle-to-quad into quad-to-rectangle. The determinant is dropped because the
    // division in mapPoint cancels it.
    adjoint(work, out);
    return r;
}

double adjoint(const ProjMatrix &a, ProjMatrix &out)
{
    // Worked out in a local matrix, so a and out may be the same object. The result is the inverse
    // times the returned determinant: a diagonal of 2, 4, 1 gives 4, 2, 8 and 8.
    ProjMatrix o;
    o[0] = a[4] * a[8] - a[5] * a[7];
    o[1] = a[2] * a[7] - a[1] * a[8];
    o[2] = a[1] * a[5] - a[2] * a[4];
    o[3] = a[5] * a[6] - a[3] * a[8];
    o[4] = a[0] * a[8] - a[2] * a[6];
    o[5] = a[2] * a[3] - a[0] * a[5];
    o[6] = a[3] * a[7] - a[4] * a[6];
    o[7] = a[1] * a[6] - a[0] * a[7];
    o[8] = a[0] * a[4] - a[1] * a[3];
    const double det = a[0] * o[0] + a[1] * o[3] + a[2] * o[6];
    out = o;
    return det;
}

void mapVector(const double v[3], const ProjMatrix &m, double out[3])
{
    // Copied first, so out may be the same array as v.
    const double x = v[0], y = v[1], w = v[2];
    out[0] = x * m[0] + y * m[3] + w * m[6];
    out[1] = x * m[1] + y * m[4] + w * m[7];
    out[2] = x * m[2] + y * m[5] + w * m[8];
}

void mapPoint(int x, int y, int *ox, int *oy, const ProjMatrix &m)
{
    // The third component 1 brings in the translation row. The quotients are cut towards zero, so
    // 2.9 gives 2 and -0.5 gives 0; the mapped third component must not be 0.
    const double v[3] = {double(x), double(y), 1.0};
    double r[3];
    mapVector(v, m, r);
    *ox = int(r[0] / r[2]);
    *oy = int(r[1] / r[2]);
}
