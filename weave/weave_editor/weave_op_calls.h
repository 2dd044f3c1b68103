// What the weave operations call in other modules of the weaving program, by
// the names those modules define. The operations of the family modules
// (insert and delete threads, sizes, marks, random fill, jacquard weaves,
// info, grouping, thread lists, numeric text) are entered by number through
// one function per module, which returns the exit it takes.
#pragma once

#include "weave_editor/weave_ops.h"
#include "weave_editor/xt_types.h"

// The exit an operation takes when it is refused: B or BT where its row has
// one, else R.
WeaveOpExit weaveOperationRefusal(int n);

// ---- family modules, entered by operation number --------------------------------
WeaveOpExit numericWeaveOperation(Widget w, int n);     // 95, 96
WeaveOpExit floatHistogramViewOperation(Widget w, int n);  // 91
WeaveOpExit insertThreadsOperation(Widget w, int n);    // 76, 81, 191, 192, 195
WeaveOpExit weaveSizeOperation(Widget w, int n);        // 11, 12, 29, 50, 51, 82, 93, 101, 102, 160..177
WeaveOpExit weaveMarkOperation(Widget w, int n);        // 115
WeaveOpExit randomFillOperation(Widget w, int n);       // 131..137
WeaveOpExit jacquardWeaveOperation(Widget w, int n);    // 60..75, 103..106, 111, 143, 158, 159, 186..224
WeaveOpExit weaveInfoOperation(Widget w, int n);        // 37, 75, 110
WeaveOpExit threadGroupingOperation(Widget w, int n);   // 23, 87, 107, 124, 127, 149, 151, 153
WeaveOpExit threadListOperation(Widget w, int n);       // 4, 22, 33, 86, 90, 94, 116, 121, 125, 126, 135, ...

// ---- named calls -------------------------------------------------------------
int removeRedundantThreads(int keepPicks, int quiet);
void regulariseWeave();
void selectWeaveRepeat(int quiet);
const char *checkLongFloats(int show);
void bindLongFloatsBothFaces(int quiet);
void updateFloatHistogramView();
void drawFloatHistogramView();
void updateWeaveInfoText();
void drawEndProfileChart();
void gatherRaisedCells();
void replaceSimilarBlocks(int markOnly);
void markSinglePoints(int warp, int weft);
struct BitMatrix;
void invertUnderMask(BitMatrix *matrix, const BitMatrix *mask);
void editLoomWeave(int which);
void swapWeaveAssignmentBackup();
void drawLevelSelector();
void writeNumericWeaveText();
void updateInsertControls();
// Double-weave layouts.
void shiftDoubleLayoutText(int side, int reverse, int n);
void buildLayerComboPixels();
void exposeDoubleCB(Widget w, XtPointer client, XtPointer call);
// Colours and colour patterns; fabric view; jacquard conversion.
void setWeaveEditState(int state);
void redisplayAll();
void redisplayAfterWeaveChange();
void updateConversionControls();
void previewJacCB(Widget w, XtPointer client, XtPointer call);
// The weave editor window.
void endPendingWeaveMode();
void refreshWeaveNumberFields();
void showWeaveRulers();
void updateDobbyControls();
