// The zoom-in and zoom-out buttons of the tool bar: one-shot tools that ask
// the view for one zoom step; the view applies its own steps and limits.
#pragma once

#include "toolbase.h"

class ZoomTool : public ToolBase {
    Q_OBJECT
public:
    // zoomMode 0: zoom in, 1: zoom out; another value makes a tool without
    // icon or name that does nothing.
    ZoomTool(int kind, int zoomMode);
    int zoomMode() const { return zoomMode_; }
    void runOnce() override;

signals:
    void scaleUp(int x, int y, bool centre);
    void scaleDown(int x, int y, bool centre);

private:
    int zoomMode_;
};
