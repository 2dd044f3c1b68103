/*
 * Turns one run of the tool into a single signal, scaleUp or scaleDown, chosen by the mode fixed
 * at construction.
 */
#include "zoomtool.h"

#include "iconpath.h"

ZoomTool::ZoomTool(int kind, int zoomMode) : ToolBase(kind, nullptr), zoomMode_(zoomMode)
{
    if (zoomMode == 0)
        setIcon(QPixmap(iconFilePath("zoom-in")), tr("Zoom in"));
    else if (zoomMode == 1)
        setIcon(QPixmap(iconFilePath("zoom-out")), tr("Zoom out"));
}

void ZoomTool::runOnce()
{
    if (zoomMode_ == 0)
        emit scaleUp(0, 0, true);
    else if (zoomMode_ == 1)
        emit scaleDown(0, 0, true);
}
