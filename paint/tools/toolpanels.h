// The side column's tool widgets as the main window sees them: the column
// itself, the tool bar, the common options and the tools' option panels.
//
// The panels of the brush, measure and shape tools and the selection panel
// have their own headers (drawpanels.h, selecttool.h, included here).
#pragma once

#include "cleanuptool.h"
#include "drawpanels.h"
#include "filltool.h"
#include "selecttool.h"
#include "stitchtool.h"
#include "toolforms_ui.h"
#include "wandtool.h"

#include <QtCore/QString>
#include <QtWidgets/QGroupBox>
#include <QtWidgets/QWidget>

class BezierTool;
class QButtonGroup;
class QCheckBox;
class QRadioButton;
class QLabel;
class QSpinBox;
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

// The spray tool's option panel; the tool reads its values at every spray.
class SprayPropWid : public SprayPropWidgetUI {
    Q_OBJECT
public:
    SprayPropWid(QWidget *parent, const char *name);
    int numPoints() const;
    int radius() const;
    bool fromCenter() const;
    void setNumPoints(int n);
    void setRadius(int r);
};

// The Bezier tool's option panel: two exclusive buttons, entering anchors
// and editing the curve, which mirror and switch the tool's state.
class BezierToolProp : public QGroupBox {
    Q_OBJECT
public:
    BezierToolProp(QWidget *parent, const char *name);
    void setBezierTool(BezierTool *tool) { tool_ = tool; }
    BezierTool *bezierTool() const { return tool_; }

    // Check a button without asking the tool.
    void selectEnterMode();
    void selectEditMode();

    QRadioButton *enterButton;
    QRadioButton *editButton;

public slots:
    void enterModePressed();
    void editModePressed();

private:
    // The button that stays checked once the press is over.
    void settle();

    QButtonGroup *group_;
    BezierTool *tool_ = nullptr;
    QRadioButton *wanted_ = nullptr;
};
