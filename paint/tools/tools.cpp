/*
 * Holds the fixed table of icon names for the tools, their option panels and some dialogs, and
 * hands it out as a pointer with a length.
 */
#include "tools.h"


#include <iterator>

// The count is the only end mark, since no null entry closes the table. It must point to a valid
// size_t because it is written unchecked.
const char *const *toolIconNames(size_t *count)
{
    // Static storage keeps the returned pointer valid after the call. A name may stand in more
    // than one group, as transform-scale does, so callers must not take the entries as unique.
    static const char *const names[] = {
        "select-rectangular", "select-ellipse", "select-lasso", "select-continuous-area", "select-drop",
        "transform-move", "draw-line", "draw-straight-line", "draw-polyline", "draw-polyline-filled", "draw-curve",
        "spline", "draw-bezier", "draw-circle", "draw-circle-filled", "draw-ellipse", "draw-ellipse-filled",
        "draw-rectangle", "draw-rectangle-filled", "draw-square", "draw-square-filled", "draw-freehand",
        "draw-airbrush", "draw-smudge", "draw-eraser", "cutY", "cutX", "flipXY", "flipY", "flipX", "stitch",
        "draw-text", "transform-scale", "transform-perspective", "insert-lines", "measure", "color-fill", "zoom-in",
        "zoom-out", "arrow-explode", "edit-undo", "edit-redo", "color-picker",
        // the option panels of the measure and shape tools
        "left", "right", "up", "down", "tiltRight", "tiltLeft", "tiltDown", "tiltUp", "splitHorizontal",
        "splitVertical", "joinHorizontal", "joinVertical", "convert-indexed", "transform-scale", "gradient-bilinear",
        "apply",
        // the selection panel
        "transparency", "list-add", "list-remove", "align-left", "align-right", "align-bottom", "align-top",
        "align-centerX", "align-centerY",
        // the stitch panel and the contour dialog
        "go-previous", "go-next", "go-up", "go-down", "shrink-horizontal", "shrink-vertical",
        "object-flip-horizontal", "object-flip-vertical", "check-16", "leftUp", "leftDown", "rightUp",
        "rightDown", "arrow-all-8", "arrow-cross", "arrow-diag", "edit-clear",
        // the insert and remove pixels dialog
        "cutY-plus", "cutY-minus", "cutX-plus", "cutX-minus", "cut-irregular", "marble"};
    *count = std::size(names);
    // The array belongs to this function; callers read it and must not free it.
    return names;
}
