// The document's forwarding of operations to the current layer, as data:
// for each operation the condition it checks, the undo record it sends
// before the change and the announcement that ends it. PictolDoc's
// operations look their row up here (pictoldoc_ops.cpp).
#pragma once

namespace docops {

enum Condition {
    kAnyLayer,           // a current layer
    kTrueColourOrIndexed,
    kArguments,          // the arguments are usable (a table and a count)
    kIndexedLayer,
    kNotTrueColourBeep,  // a 24-bit layer beeps and nothing else happens
    kInvertRule,         // invertColors: 15 on a 24-bit layer beeps
    kIndexedFloating,
    kFloating,
    kMainLayer,          // acts on the main layer, whichever layer is current
};

enum Ending {
    kNoEnding,
    kEndLR,        // layerChanged; refreshCurrentLayer when floating
    kEndL,         // layerChanged
    kEndR,         // refreshCurrentLayer
    kEndG,         // main: mainLayerChanged; else refresh old and new; then layerChanged
    kEndM,         // layerChanged with the main layer, then mainLayerChanged
    kEndTransProt, // transProtColorsChanged, then refreshCurrentLayer
    kEndGTurn,     // as G; the main layer's resolutions are exchanged first
    kEndLRNotify,  // LR when asked to notify, else none
};

// Undo numbers beyond the LayerChangeType values.
enum { kUndoNone = -1, kUndoByOperation = -2 };

struct Row {
    const char *operation;
    Condition condition;
    int undo;  // LayerChangeType, or kUndoNone (the caller records it) or kUndoByOperation
    Ending ending;
};

// The rows, in the order of Op.
enum Op {
    // colour table and colours
    kSetColorCount, kTrimColorCount, kConvertLayer, kApplyPalette, kAcceptPreview, kRevertPreview,
    kRemapColors, kThresholdColors, kCompactColors, kMergeDuplicateColors, kSortColors,
    kInvertColors, kSwapColors, kContrastStretch, kColourGradient,
    // transparent and protected colours
    kInvertProtected, kClearProtected, kInvertTransparent, kClearTransparent, kSetTransparent,
    kSetProtected, kSetTransparentTable, kSetProtectedTable,
    // filters and contours
    kApplyFilter, kSmoothContours, kDespeckle, kThickenContours, kRemoveContours, kPruneContours,
    kThinContours, kAddContours,
    // geometry with an undo record
    kRepeat, kScale2X, kScale3X, kScale4X, kShrink2X, kShrink3X, kShrink4X, kHalve, kShrinkAxis,
    kMultiplyX, kMultiplyY,
    // geometry re-applied without a record
    kFlipHorizontal, kFlipVertical, kFlipBoth, kOffsetHalf, kRotate90,
    // the main layer's repeat
    kSetMainLayerTiled, kSetMainLayerRepeat, kResetMainLayerRepeat,
    kOpCount
};

const Row &row(int op);

}  // namespace docops
