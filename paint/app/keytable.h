// The single keys of the main window, typed once as data: a key, the
// modifiers it may be held with and what it does. Logic only: keys and
// modifiers are Qt's numbers, looked up without a widget.
#pragma once

#include <cstddef>

namespace keys {

// Which modifiers a row accepts. None: no modifier held; Any: modifiers are
// not looked at; Other: any combination that no row above it for the same
// key takes; NoneOrShift: nothing or Shift alone; the rest: exactly that one.
enum class Mods { None, Any, Other, Alt, Ctrl, Shift, NoneOrShift };

enum class Action {
    Nothing,
    ToggleZoom1Restore,  // 1:1 and back, the point restored
    ToggleZoom1,
    Zoom,                // to the row's value in both directions
    ToggleAspectDraw,
    Tool,                // the tool of the row's value (creation order) current
    ToggleBrush,
    CommitAndNextLayer,
    OneShot,             // the one-shot transform of the row's value (creation order)
    RectangleVariant,
    ToggleStamp,
    TransformDialog,
    SwapColours,
    MoveLayerDown,
    MoveLayerUp,
    NextLayer,
    PreviousLayer,
    IncreaseLineSize,
    DecreaseLineSize,
    DeleteLayer,
    PreviousBrush,
    NextBrush,
    TabPage,             // the side tab page of the row's value
    PalettePrevious,
    PaletteNext,
};

struct Row {
    int key;  // Qt::Key
    Mods mods;
    Action action;
    int value;
};

const Row *keyTable(size_t *count);
// The row a key with these modifiers (Qt::KeyboardModifiers, the keypad
// flag ignored) reaches; null when none.
const Row *rowFor(int key, int modifiers);

}  // namespace keys
