// The side column's tool widgets as the main window sees them: the column
// itself, the tool bar, the common options and the tools' option panels.
//
// Stand-in: the option panels (SprayPropWid,
// StitchPropWid, CleanupProp, BrushToolProp, FillToolProp, MeasureToolProp,
// SelectProp, RectProp, MagicToolProp, BezierToolProp) are empty widgets
// with the constructors, signals and slots the main window uses, until the
// tools bring their panels.
#pragma once

#include <QtCore/QString>
#include <QtWidgets/QWidget>

class BezierTool;
class QCheckBox;
class QVBoxLayout;

// The right-hand column: widgets stacked from the top.
class VerticalyAlignedWidget : public QWidget {
    Q_OBJECT
public:
    VerticalyAlignedWidget(QWidget *parent, const char *name);
    void addWidget(QWidget *w);

private:
    QVBoxLayout *box_;
};

// The common tool options: thick lines and drawing with the document's
// aspect ratio, shown only under the tools that use them. A singleton made
// by the main window as a child of the pen and brush panel.
class CommonProp : public QWidget {
    Q_OBJECT
public:
    // Replaces the instance by a new one.
    static CommonProp *create(QWidget *parent, const char *name);
    static CommonProp *instance();
    ~CommonProp() override;

    // true shows the thick-lines box; false unchecks and hides it.
    void showThickLines(bool on);
    void enableThickLines(bool on);
    void showAspectDraw(bool on);
    // Checks or unchecks the aspect box and announces it.
    void setAspectDraw(bool on);
    bool aspectDraw() const;

    QCheckBox *cbThickLines;
    QCheckBox *cbDrawAspect;

signals:
    void setThickLinesSig(bool on);
    void setAspectDrawSig(bool on);
    void aspectDrawChangedSig();

private:
    CommonProp(QWidget *parent, const char *name);
    QVBoxLayout *layout_;
};

// Stand-ins: the option panels.
class SprayPropWid : public QWidget {
    Q_OBJECT
public:
    SprayPropWid(QWidget *parent, const char *name);
};

class StitchPropWid : public QWidget {
    Q_OBJECT
public:
    StitchPropWid(QWidget *parent, const char *name);
};

class CleanupProp : public QWidget {
    Q_OBJECT
public:
    CleanupProp(QWidget *parent, const char *name);
};

class BrushToolProp : public QWidget {
    Q_OBJECT
public:
    BrushToolProp(QWidget *parent, const char *name);
};

class FillToolProp : public QWidget {
    Q_OBJECT
public:
    FillToolProp(QWidget *parent, const char *name);
};

class MeasureToolProp : public QWidget {
    Q_OBJECT
public:
    MeasureToolProp(QWidget *parent, const char *name);
    // What the numbered operations read: the three values and check boxes.
    int xValue() const { return spinX; }
    int yValue() const { return spinY; }
    int thirdValue() const { return spinThird; }
    bool indexedChecked() const { return check1; }
    bool scaleChecked() const { return check2; }
    bool bilinearChecked() const { return check3; }
    int spinX = 0, spinY = 0, spinThird = 0;
    bool check1 = false, check2 = false, check3 = false;
};

class SelectProp : public QWidget {
    Q_OBJECT
public:
    SelectProp(QWidget *parent, const char *name);
    // 0 while the transparent (merge) check box is off, else the first
    // checked of the three mode buttons (1, 2, 3), 0 when none is.
    int transparencyMode() const;
    int mergeMode() const;
    void setControlsEnabled(bool on) { controlsEnabled_ = on; }
    bool controlsEnabled() const { return controlsEnabled_; }
    // The panel's check boxes and mode buttons (0: none checked).
    void setModeChecks(bool transparent, bool merge, int modeButton);

private:
    bool transparent_ = false, merge_ = false;
    int modeButton_ = 0;
    bool controlsEnabled_ = false;
};

class RectProp : public QWidget {
    Q_OBJECT
public:
    RectProp(QWidget *parent, const char *name);
};

class MagicToolProp : public QWidget {
    Q_OBJECT
public:
    MagicToolProp(QWidget *parent, const char *name, SelectProp *selectProp);
    // Hides the selection panel it holds and itself.
    void hidePanel();

private:
    SelectProp *selectProp_;
};

class BezierToolProp : public QWidget {
    Q_OBJECT
public:
    BezierToolProp(QWidget *parent, const char *name);
    void setBezierTool(BezierTool *tool) { tool_ = tool; }
    BezierTool *bezierTool() const { return tool_; }

private:
    BezierTool *tool_ = nullptr;
};
