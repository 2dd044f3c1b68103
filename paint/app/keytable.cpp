// The key table of the main window.
#include "keytable.h"

#include <QtCore/qnamespace.h>

#include <iterator>

namespace keys {

namespace {

// Tools by creation order (PictolApp::toolAt).
enum Tool {
    // These numbers go into the value column of the rows for Tool, OneShot and RectangleVariant,
    // so they have to follow the creation order exactly; the gaps (15, 25, 26, 29, 32 and 33) are
    // positions that no key here names.
    kStraightLine = 0, kBezier = 1, kMeasure = 2, kCircle = 3, kEllipse = 4, kRectangle = 5, kQuad = 6,
    kBrush = 7, kFill = 8, kAirbrush = 9, kSmudge = 10, kLine = 11, kEllipseArc = 12, kSelect = 13,
    kMagicWand = 14, kHorizontalCut = 16, kVerticalCut = 17, kLasso = 18, kFlipVertical = 19,
    kFlipHorizontal = 20, kOffsetHalf = 21, kRotate = 22, kText = 23, kStitch = 24, kBSpline = 27,
    kLayerMove = 28, kCleanup = 30, kInsertRemove = 31, kFreeTransform = 34,
};

using M = Mods;
using A = Action;

// Within one key the rows are tried in order; an Other row comes last.
const Row kRows[] = {
    {Qt::Key_Escape, M::Any, A::ToggleZoom1Restore, 0},
    {Qt::Key_1, M::Any, A::ToggleZoom1, 0},
    {Qt::Key_2, M::None, A::Zoom, 2},
    {Qt::Key_3, M::None, A::Zoom, 3},
    {Qt::Key_4, M::None, A::Zoom, 4},
    {Qt::Key_5, M::None, A::Zoom, 5},
    {Qt::Key_6, M::None, A::Zoom, 6},
    {Qt::Key_7, M::None, A::Zoom, 7},
    {Qt::Key_8, M::None, A::Zoom, 8},
    {Qt::Key_9, M::None, A::Zoom, 9},
    {Qt::Key_0, M::None, A::Zoom, 10},
    {Qt::Key_A, M::Alt, A::ToggleAspectDraw, 0},
    {Qt::Key_B, M::Shift, A::Tool, kBezier},
    {Qt::Key_B, M::None, A::ToggleBrush, 0},
    {Qt::Key_D, M::Ctrl, A::CommitAndNextLayer, 0},
    {Qt::Key_D, M::Shift, A::Tool, kBSpline},
    {Qt::Key_D, M::None, A::Tool, kEllipseArc},
    {Qt::Key_E, M::Shift, A::OneShot, kOffsetHalf},
    {Qt::Key_E, M::None, A::Tool, kCleanup},
    {Qt::Key_F, M::Shift, A::OneShot, kFlipVertical},
    {Qt::Key_F, M::None, A::OneShot, kFlipHorizontal},
    {Qt::Key_G, M::None, A::Tool, kInsertRemove},
    {Qt::Key_H, M::Shift, A::Tool, kVerticalCut},
    {Qt::Key_H, M::None, A::Tool, kHorizontalCut},
    {Qt::Key_I, M::Shift, A::Tool, kMeasure},
    {Qt::Key_I, M::None, A::Tool, kStraightLine},
    {Qt::Key_J, M::Shift, A::Tool, kSmudge},
    {Qt::Key_J, M::None, A::Tool, kAirbrush},
    {Qt::Key_K, M::Shift, A::Tool, kStitch},
    {Qt::Key_K, M::None, A::Tool, kFill},
    {Qt::Key_L, M::None, A::Tool, kLasso},
    {Qt::Key_M, M::None, A::Tool, kSelect},
    {Qt::Key_N, M::None, A::Tool, kLine},
    {Qt::Key_O, M::Shift, A::Tool, kEllipse},
    {Qt::Key_O, M::None, A::Tool, kCircle},
    {Qt::Key_P, M::Shift, A::Tool, kFreeTransform},
    {Qt::Key_P, M::None, A::Tool, kBrush},
    {Qt::Key_Q, M::Shift, A::Tool, kQuad},
    {Qt::Key_Q, M::Alt, A::RectangleVariant, kRectangle},
    {Qt::Key_Q, M::None, A::Tool, kRectangle},
    {Qt::Key_S, M::None, A::ToggleStamp, 0},
    {Qt::Key_T, M::Ctrl, A::TransformDialog, 0},
    {Qt::Key_T, M::None, A::Tool, kText},
    {Qt::Key_V, M::None, A::Tool, kLayerMove},
    {Qt::Key_W, M::None, A::Tool, kMagicWand},
    {Qt::Key_X, M::None, A::SwapColours, 0},
    {Qt::Key_Y, M::None, A::OneShot, kRotate},
    {Qt::Key_BracketRight, M::Ctrl, A::MoveLayerDown, 0},
    {Qt::Key_BracketRight, M::Alt, A::NextLayer, 0},
    {Qt::Key_BracketRight, M::Other, A::IncreaseLineSize, 0},
    {Qt::Key_BracketLeft, M::Ctrl, A::MoveLayerUp, 0},
    {Qt::Key_BracketLeft, M::Alt, A::PreviousLayer, 0},
    {Qt::Key_BracketLeft, M::Other, A::DecreaseLineSize, 0},
    {Qt::Key_Backspace, M::None, A::DeleteLayer, 0},
    {Qt::Key_Delete, M::None, A::DeleteLayer, 0},
    // with Shift these keys arrive as "<" and ">", the keys of the brush
    // and layer exchange actions
    {Qt::Key_Comma, M::NoneOrShift, A::PreviousBrush, 0},
    {Qt::Key_Period, M::NoneOrShift, A::NextBrush, 0},
    {Qt::Key_F5, M::None, A::TabPage, 1},
    {Qt::Key_F6, M::None, A::TabPage, 0},
    {Qt::Key_F7, M::None, A::TabPage, 2},
    {Qt::Key_F11, M::None, A::PalettePrevious, 0},
    {Qt::Key_F12, M::None, A::PaletteNext, 0},
};

// Expects modifiers already reduced to Shift, Ctrl, Alt and Meta, as rowFor does; a leftover
// keypad flag would make the exact comparisons fail.
bool accepts(Mods rule, int mods)
{
    switch (rule) {
    case Mods::None: return mods == 0;
    case Mods::Any:
    // Other is as permissive as Any here; it differs by its place in the table alone. For the
    // right bracket, Ctrl and Alt are taken by the rows above, so Shift, no modifier or Ctrl with
    // Alt fall through to IncreaseLineSize.
    case Mods::Other: return true;
    // The single-modifier rules compare the whole value, not one bit: Ctrl with Shift and D
    // matches none of the three D rows and so does nothing.
    case Mods::Alt: return mods == Qt::AltModifier;
    case Mods::Ctrl: return mods == Qt::ControlModifier;
    case Mods::Shift: return mods == Qt::ShiftModifier;
    case Mods::NoneOrShift: return mods == 0 || mods == Qt::ShiftModifier;
    }
    return false;
}

}  // namespace

// The count pointer is written without a check and must not be null. The rows have static storage,
// so the result stays valid and the caller does not free it.
const Row *keyTable(size_t *count)
{
    *count = std::size(kRows);
    return kRows;
}

const Row *rowFor(int key, int modifiers)
{
    // Dropping the keypad flag lets a 2 from the keypad reach the same Zoom row as the 2 above the
    // letters. Meta is kept so that Meta with M does not count as a plain M and select a tool.
    const int mods = modifiers & (Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier);
    // The first match wins, so a row with Any or Other placed above a narrower row of the same key
    // would hide it.
    for (const Row &r : kRows)
        if (r.key == key && accepts(r.mods, mods)) return &r;
    // A known key with modifiers that no row accepts ends here too, for example A without Alt.
    return nullptr;
}

}  // namespace keys
