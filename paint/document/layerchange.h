// What kind of layer change the document announces before it changes a
// layer (PictolDoc::putUndo); the undo manager saves the matching state and
// has one restore per value. The numbers are recorded in undo entries, so
// they never change.
#pragma once

enum LayerChangeType : int {
    kChangeNewLayer = 0,          // a new layer was made (current layer)
    kChangePosition = 1,          // the current layer's position is about to change
    kChangeImage = 2,             // the image content of a layer changes
    kChangeShiftX = 3,            // wrap-around shift, horizontal
    kChangeShiftY = 4,            // wrap-around shift, vertical
    kChangeRemoveLayer = 5,       // a layer is about to be removed
    kChangeFlipVertical = 6,
    kChangeFlipHorizontal = 7,
    kChangeTurn90 = 8,
    kChangeHalfShift = 9,
    kChangeReplaceMain = 10,      // the main layer is about to be replaced
    kChangeLayerToDocument = 11,  // only the inverse of 10
    kChangeColorTable = 12,       // only the colour table changes
    kChangeCommitSelection = 13,  // a floating selection is about to be committed
    kChangeInvert0 = 14,          // colour inversions 0 .. 6 are 14 .. 20
    kChangeInvert6 = 20,
    kChangeColorOp9 = 21,   // undone by colour operation 10
    kChangeColorOp10 = 22,  // undone by colour operation 9
    kChangeColorOp11 = 23,  // 23 .. 25: colour operations 11 .. 13, undone by themselves
    kChangeColorOp13 = 25,
    kChangeSwapColors = 26,  // palette entries swapFrom and swapTo exchanged
    kChangeMirrorBoth = 27,  // mirrored left-right and top-bottom at once (its own inverse)
};

constexpr int kLayerChangeTypeCount = 28;
