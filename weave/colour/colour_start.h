// The colour side of the weaving program's start state: the colour tables,
// the fixed interface colours and the level colours.
#pragma once

// The colour editor's state: its side (0 the colour table window, 1 the
// thread colours and their yarns) and its current colour within that side.
struct ColourEditorState {
    int side;
    int current;
};
extern ColourEditorState colourEditorState;

// Clears the editor state, sets the palette grid to 10 x 5 and makes the
// palette of columns x rows colours; false (after message 41) when it cannot.
bool makePaletteColours();
// Makes the thread-colour table and the design palette; false when the
// thread-colour table cannot be made.
bool makeThreadColourTables();
// The setup colours that start in interface entries, in this order: weave
// background, weave grid 1, weave grid 2, foreground, background.
constexpr int kSetupColours = 5;
// Slot 4500 white, the fixed interface colours, the setup colours, the 25
// level colours (matched to pixels at once) and the pointer-cursor colour.
void setStartColours(const int setupColours[kSetupColours][3], const int cursorRGB[3]);
