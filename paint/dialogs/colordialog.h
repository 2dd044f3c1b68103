// The paint program's colour chooser: a hue/saturation field, a value bar,
// 48 basic and 16 custom colour wells and numeric fields. Used modeless: it
// reports every change the user makes at once through colorChg(QRgb), while
// colorChgSlot(QRgb) only shows a colour set from outside. The custom
// colours are kept in the default settings store between runs.
#pragma once

#include <QtCore/QPoint>
#include <QtGui/QPixmap>
#include <QtGui/QIntValidator>
#include <QtWidgets/QDialog>
#include <QtWidgets/QFrame>
#include <QtWidgets/QLineEdit>

class QLabel;
class QPushButton;
class QColorDialogPrivate;

// The process-wide colour tables.
QRgb *velmBasicColors();   // 48 entries
// Both functions fill their static array on first use and return a pointer into it. The wells
// paint from the same memory, so a write shows at their next repaint.
QRgb *velmCustomColors();  // 16 entries

// A grid of equal cells with two separate marks: the current cell follows mouse and arrow keys,
// the selected cell is the confirmed choice. Subclasses supply the cell contents.
class QWellArray : public QWidget {
    Q_OBJECT
public:
    QWellArray(int rows, int cols, QWidget *parent);
    int numRows() const { return nrows_; }
    int numCols() const { return ncols_; }
    int cellWidth() const { return cellw_; }
    int cellHeight() const { return cellh_; }
    // The size hint is computed from the cell size, so the layout has to be told.
    void setCellWidth(int w) { cellw_ = w; updateGeometry(); }
    void setCellHeight(int h) { cellh_ = h; updateGeometry(); }
    int selectedColumn() const { return selCol_; }
    int selectedRow() const { return selRow_; }
    int currentColumn() const { return curCol_; }
    int currentRow() const { return curRow_; }
    virtual void setCurrent(int row, int col);
    virtual void setSelected(int row, int col);
    // Plain division without a range check: a point below the grid gives a row of nrows_ or more,
    // so callers that index with it must test it.
    int rowAt(int y) const { return y / cellh_; }
    int columnAt(int x) const { return x / cellw_; }
    QRect cellGeometry(int row, int col) const { return QRect(col * cellw_, row * cellh_, cellw_, cellh_); }
    QSize sizeHint() const override;

signals:
    // Sent for a real cell only, never when the selection is cleared.
    void selected(int row, int col);

protected:
    virtual void paintCellContents(QPainter *p, int row, int col, const QRect &r);
    void paintEvent(QPaintEvent *e) override;
    void mousePressEvent(QMouseEvent *e) override;
    void mouseReleaseEvent(QMouseEvent *e) override;
    void keyPressEvent(QKeyEvent *e) override;
    // The dotted frame depends on the focus, so gaining or losing it needs a repaint.
    void focusInEvent(QFocusEvent *) override { update(); }
    void focusOutEvent(QFocusEvent *) override { update(); }
    void updateCell(int row, int col) { update(cellGeometry(row, col)); }

    int nrows_, ncols_;
    int cellw_ = 24, cellh_ = 21;
    int curRow_ = 0, curCol_ = 0;
    // -1 in both means that no cell is selected; the two are set and cleared together.
    int selRow_ = -1, selCol_ = -1;
};

// Wells that paint from a colour table owned elsewhere and exchange colours by drag and drop. A
// press is either a click, which selects on release, or a drag, which does not.
class QColorWell : public QWellArray {
    Q_OBJECT
public:
    QColorWell(QWidget *parent, int rows, int cols, QRgb *values);
    // No range check; the table is stored column by column.
    QRgb valueAt(int row, int col) const { return values_[row + col * nrows_]; }

protected:
    void paintCellContents(QPainter *p, int row, int col, const QRect &r) override;
    void mousePressEvent(QMouseEvent *e) override;
    void mouseMoveEvent(QMouseEvent *e) override;
    void mouseReleaseEvent(QMouseEvent *e) override;
    void dragEnterEvent(QDragEnterEvent *e) override;
    void dragLeaveEvent(QDragLeaveEvent *e) override;
    void dragMoveEvent(QDragMoveEvent *e) override;
    void dropEvent(QDropEvent *e) override;

private:
    // Not owned; dropEvent writes through it.
    QRgb *values_;
    QPoint pressPos_;
    bool mousePressed_ = false;
    // The current cell before the press, restored when the press becomes a drag.
    int oldRow_ = 0, oldCol_ = 0;
};

// The hue/saturation field. newCol tells of mouse actions only, while setCol moves the cross in
// silence.
class QColorPicker : public QFrame {
    Q_OBJECT
public:
    QColorPicker(QWidget *parent, const QSize &size);
    int hue() const { return hue_; }
    int sat() const { return sat_; }
    // point to colour and back, in contents coordinates
    int huePt(const QPoint &p) const;
    int satPt(const QPoint &p) const;
    QPoint colPt() const;
    const QPixmap &field() const { return pix_; }
    QSize pickerSize() const { return size_; }
    // rebuilds the field image at the contents size (value 200)
    void rebuildField();

public slots:
    void setCol(int h, int s);

signals:
    void newCol(int h, int s);

protected:
    void paintEvent(QPaintEvent *e) override;
    void mousePressEvent(QMouseEvent *e) override;
    void mouseMoveEvent(QMouseEvent *e) override;
    void resizeEvent(QResizeEvent *e) override;

private:
    void setColFromPoint(const QPoint &p);
    // The wanted contents size, without the frame.
    QSize size_;
    int hue_ = 0, sat_ = 0;
    // The cached field image, rebuilt on resize and empty until then.
    QPixmap pix_;
};

// A vertical bar for the value at a given hue and saturation, with a pointer at its right. It
// holds the full triple, so it can complete a change that comes from the hue/saturation field.
class QColorLuminancePicker : public QWidget {
    Q_OBJECT
public:
    explicit QColorLuminancePicker(QWidget *parent);
    int y2val(int y) const;
    int val2y(int v) const;
    int value() const { return val_; }

public slots:
    // The two overloads differ in more than the value: this one is silent, the one with two
    // arguments emits newHsv.
    void setCol(int h, int s, int v);
    void setCol(int h, int s);

signals:
    void newHsv(int h, int s, int v);

protected:
    void paintEvent(QPaintEvent *e) override;
    void mousePressEvent(QMouseEvent *e) override;
    void mouseMoveEvent(QMouseEvent *e) override;

private:
    void setVal(int v);
    int hue_ = 100, sat_ = 100, val_ = 100;
    // A null pixmap marks the bar image as out of date.
    QPixmap pix_;
};

// Shows the current colour, can be dragged from, and takes colours dropped on it.
class QColorShowLabel : public QFrame {
    Q_OBJECT
public:
    explicit QColorShowLabel(QWidget *parent);
    void setColor(QRgb c) { col_ = c; update(); }
    QRgb color() const { return col_; }

signals:
    void colorDropped(QRgb c);

protected:
    void paintEvent(QPaintEvent *e) override;
    void mousePressEvent(QMouseEvent *e) override;
    void mouseMoveEvent(QMouseEvent *e) override;
    void mouseReleaseEvent(QMouseEvent *e) override;
    void dragEnterEvent(QDragEnterEvent *e) override;
    void dropEvent(QDropEvent *e) override;

private:
    // Alpha is 0 here, but painting goes through QColor::fromRgb, which ignores it, so the label
    // starts black.
    QRgb col_ = 0;
    QPoint pressPos_;
    bool mousePressed_ = false;
};

class QColIntValidator : public QIntValidator {
public:
    QColIntValidator(int bottom, int top, QObject *parent) : QIntValidator(bottom, top, parent) {}
    State validate(QString &text, int &pos) const override;
};

class QColNumLineEdit : public QLineEdit {
public:
    // Three digits are enough for the largest limit in use, 360.
    explicit QColNumLineEdit(QWidget *parent) : QLineEdit(parent) { setMaxLength(3); }
    QSize sizeHint() const override { return QSize(45, QLineEdit::sizeHint().height()); }
    void setNum(int i);
    // Text that is no number, such as an empty field, gives 0.
    int val() const { return text().toInt(); }
};

// The number fields and the colour label. The user's edits emit newCol, while setRgb and setHsv
// only show a colour. After each change both groups of fields describe curCol_.
class QColorShower : public QWidget {
    Q_OBJECT
public:
    explicit QColorShower(QWidget *parent);
    QRgb currentColor() const { return curCol_; }
    void setHsv(int h, int s, int v);
    // Constant: the alpha field is created but hidden, and its text is not read.
    int currentAlpha() const { return 255; }
    bool rgbSideLast() const { return rgbOriginal_; }

public slots:
    void setRgb(QRgb rgb);
    void rgbEd();
    void hsvEd();

signals:
    void newCol(QRgb rgb);

private:
    void showCurrentColor();
    void fillAll();
    friend class QColorDialogPrivate;
    friend class VelmColorDialog;
    // The colour the dialog returns; the HSV numbers below are kept beside it because converting
    // back from RGB can change them.
    QRgb curCol_;
    int hue_ = 0, sat_ = 0, val_ = 0;
    // True when the last change came as RGB, false when it came as HSV.
    bool rgbOriginal_ = false;
    QColNumLineEdit *hEd, *sEd, *vEd, *rEd, *gEd, *bEd, *alphaEd;
    QLabel *alphaLab;
    QColorShowLabel *lab;
};

// Connects the parts of the dialog and routes each change between them. It is a child of the
// dialog and deleted with it, as are the widgets it creates.
class QColorDialogPrivate : public QObject {
    Q_OBJECT
public:
    QColorDialogPrivate(QDialog *dialog, bool compact);
    QRgb currentColor() const { return cs->currentColor(); }
    void setCurrentColor(QRgb rgb);

    // Null in compact mode, like custom below, so both need a test before use.
    QColorWell *standard = nullptr;
    QColorWell *custom = nullptr;
    QColorPicker *cp;
    QColorLuminancePicker *lp;
    QColorShower *cs;
    // The slot that addCustom writes next, from 0 to 15.
    int nextCust = 0;
    bool compact;

public slots:
    void addCustom();
    void newHsv(int h, int s, int v);
    void newColorTypedIn(QRgb rgb);
    void newCustom(int row, int col);
    void newStandard(int row, int col);
    void setCurColorSlot(QRgb rgb);

signals:
    void colorChgSig(QRgb rgb);
};

// The outer dialog: it loads and stores the custom colours and passes calls and signals on to its
// private part.
class VelmColorDialog : public QDialog {
    Q_OBJECT
public:
    VelmColorDialog(QWidget *parent, const char *name, bool modal);
    ~VelmColorDialog() override;
    // Reports the colour through colorChg, even when it is the same as before; colorChgSlot is the
    // quiet way.
    void setColor(const QColor &c);
    QColor color() const;
    bool selectColor(const QColor &c);
    QColorDialogPrivate *privatePart() const { return d; }
    // The screen size below which the dialog is built without wells (a
    // test may set the size it should assume; an empty size: the screen's).
    static void setAssumedScreenSize(const QSize &s);

public slots:
    void colorChgSlot(QRgb rgb);

signals:
    void colorChg(QRgb rgb);

private:
    // Created in the constructor with this dialog as parent, so it is not deleted by hand.
    QColorDialogPrivate *d;
};
