// The side column's tool widgets as the main window sees them: the column
// itself, the tool bar, the common options and the tools' option panels.
//
// Stand-in: DrawToolBar, CommonProp and the option panels (SprayPropWid,
// StitchPropWid, CleanupProp, BrushToolProp, FillToolProp, MeasureToolProp,
// SelectProp, RectProp, MagicToolProp, BezierToolProp) are empty widgets
// with the constructors, signals and slots the main window uses, until the
// tools bring their panels.
#pragma once

#include <QtCore/QString>
#include <QtWidgets/QWidget>

#include <vector>

class BezierTool;
class QCheckBox;
class QVBoxLayout;
class ToolBase;
class ToolsCtrl;

// The right-hand column: widgets stacked from the top.
class VerticalyAlignedWidget : public QWidget {
    Q_OBJECT
public:
    VerticalyAlignedWidget(QWidget *parent, const char *name);
    void addWidget(QWidget *w);

private:
    QVBoxLayout *box_;
};

// Stand-in.
class DrawToolBar : public QWidget {
    Q_OBJECT
public:
    DrawToolBar(QWidget *parent, const char *name, ToolsCtrl *ctrl);
    struct Entry {
        ToolBase *tool;
        QString tip;
        bool marked;
        bool enabled;
    };
    void addTool(ToolBase *tool, const QString &tip, bool mark);
    void layoutButtons();
    void setToolEnabled(ToolBase *tool, bool enabled);
    // Makes a tool current as if its button were pressed.
    void setCurrentTool(ToolBase *tool, bool on);
    const std::vector<Entry> &entries() const { return entries_; }
    bool toolChangeAllowed() const { return changeAllowed_; }

public slots:
    void enableToolChange(bool on);
    void changeTool(QObject *tool);

private:
    ToolsCtrl *ctrl_;
    std::vector<Entry> entries_;
    bool changeAllowed_ = true;
};

// Stand-in: the common options, a singleton.
class CommonProp : public QWidget {
    Q_OBJECT
public:
    static CommonProp *create(QWidget *parent, const char *name);
    static CommonProp *instance();
    ~CommonProp() override;
    QCheckBox *cbDrawAspect;

signals:
    void setThickLinesSig(bool on);
    void aspectDrawChangedSig();

private:
    CommonProp(QWidget *parent, const char *name);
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
