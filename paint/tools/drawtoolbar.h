// The tool bar: the grid of tool buttons in the side column. Clicking a
// button makes its tool current through the tool controller, a double click
// switches the variant of a group of tools, and the main window chooses,
// drops or disables tools through it.
#pragma once

#include <QtGui/QColor>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QWidget>

#include <vector>

class QButtonGroup;
class QGridLayout;
class ToolBase;
class ToolsCtrl;

// A tool button: reports double clicks, and marks a tool with a variant by
// a small triangle.
class ToolPushButton : public QPushButton {
    Q_OBJECT
public:
    explicit ToolPushButton(QWidget *parent);
    void setHasVariant(bool on) { hasVariant_ = on; }
    bool hasVariant() const { return hasVariant_; }

signals:
    void doubleClicked();

protected:
    void mouseDoubleClickEvent(QMouseEvent *e) override;
    void paintEvent(QPaintEvent *e) override;

private:
    bool hasVariant_ = false;
};

class DrawToolBar : public QWidget {
    Q_OBJECT
public:
    static constexpr int kColumns = 5;

    DrawToolBar(QWidget *parent, const char *name, ToolsCtrl *ctrl);
    ~DrawToolBar() override;

    void addTool(ToolBase *tool, const QString &toolTip, bool hasVariant);
    // Places the buttons in rows of five and disables them all.
    void layoutButtons();
    void setToolEnabled(ToolBase *tool, bool on);
    // The main window's way to choose (on) or drop (off) a tool.
    void setCurrentTool(ToolBase *tool, bool on);
    void clearCurrentTool();

    int currentButton() const { return currentIndex; }
    bool toolChangeAllowed() const { return toolChangeEnabled; }
    int count() const { return int(buttons.size()); }
    ToolPushButton *button(int i) const { return i >= 0 && i < count() ? buttons[size_t(i)] : nullptr; }
    ToolBase *tool(int i) const { return i >= 0 && i < count() ? tools[size_t(i)] : nullptr; }
    QGridLayout *gridLayout() const { return grid; }
    QButtonGroup *buttonGroup() const { return group; }

public slots:
    void enableToolChange(bool on);
    void activateTool(QObject *tool);
    void changeTool(QObject *tool);
    void btnGrpClicked(int id);

private:
    void selectButton(int id);
    void setHighlight(QPushButton *b, bool on);
    int indexOf(const ToolBase *t) const;

    int currentIndex = -1;
    bool toolChangeEnabled = true;
    ToolsCtrl *toolsCtrl;
    QGridLayout *grid = nullptr;
    std::vector<ToolPushButton *> buttons;
    std::vector<ToolBase *> tools;
    QButtonGroup *group;
    QColor savedBackground;
};
