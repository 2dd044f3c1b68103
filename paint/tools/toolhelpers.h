// Small pieces that several tools and dialogs share: the numeric validators
// of the line edits, the one-line text entry dialog, the commit of a
// floating selection and the move of the current layer, two path helpers,
// the matrix helpers of the transform code and the projective (four-corner)
// mapping of the free transform.
#pragma once

#include "pathparts.h"
#include "toolforms_ui.h"

#include <QtCore/QString>
#include <QtGui/QValidator>
#include <QtWidgets/QDialog>

class PictolDoc;
class QLabel;
class QLineEdit;
class QPoint;
class QPushButton;
class QTransform;

class PictolIntValidator : public QValidator {
    Q_OBJECT
public:
    PictolIntValidator(int bottom, int top, QObject *parent, const char *name = nullptr);
    State validate(QString &text, int &pos) const override;

private:
    int bottom_;
    int top_;
};

class PictolDoubleValidator : public QValidator {
    Q_OBJECT
public:
    PictolDoubleValidator(double bottom, double top, int decimals, QObject *parent, const char *name = nullptr);
    State validate(QString &text, int &pos) const override;

private:
    double bottom_;
    double top_;
    int decimals_;
};

// A dialog asking for one line of text under an information line and a
// field label (either hidden when empty).
class EnterTextDialog : public EnterTextDialogUI {
    Q_OBJECT
public:
    EnterTextDialog(QWidget *parent, const char *name, bool modal);
    // Runs the dialog modally with the window title, the information line,
    // the field label and the text to edit: true with the edited text stored
    // back into text when accepted; false with text left alone otherwise.
    static bool getText(QWidget *parent, const QString &caption, const QString &infoText, const QString &labelText,
                        QString &text);
};

// Merges the floating selection into the main layer (when it may be merged)
// and refreshes its area; nothing without a document or current layer,
// during a transform, for an ordinary layer or a protected one.
void commitSelection(PictolDoc *doc);
// Moves the current layer back by (dx, dy) and refreshes its old and new
// rectangles with the border as margin.
void moveCurrentLayerTo(PictolDoc *doc, int dx, int dy, int border);

// --- matrix helpers: each applies a step after the matrix ---
void translateBy(QTransform &m, double tx, double ty);
void scaleBy(QTransform &m, double sx, double sy);
// The rotation corrected for the aspect (x, y) -> (c x - s k y, (s / k) x + c y).
void rotateBy(QTransform &m, double angle, double aspect);
// Replaces the shear terms.
void setShear(QTransform &m, double sh, double sv);

// A 3 x 3 matrix m0..m8, row by row, applied to row vectors.
struct ProjMatrix {
    double m[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};
    double &operator[](int i) { return m[i]; }
    double operator[](int i) const { return m[i]; }
};

// The map of the unit square onto the quadrilateral q0 (0,0), q1 (1,0),
// q2 (1,1), q3 (0,1): 0 affine, 1 projective, -1 degenerate.
int squareToQuad(const QPoint quad[4], ProjMatrix &out);
// The map of the quadrilateral onto the rectangle; -1 when degenerate.
int quadToRect(double left, double top, double right, double bottom, const QPoint quad[4], ProjMatrix &work,
               ProjMatrix &out);
// The adjoint (transposed cofactor matrix); returns the determinant.
double adjoint(const ProjMatrix &a, ProjMatrix &out);
void mapVector(const double v[3], const ProjMatrix &m, double out[3]);
void mapPoint(int x, int y, int *ox, int *oy, const ProjMatrix &m);
