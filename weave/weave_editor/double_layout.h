// The double-weave layout: which layer (1..25) every end and pick belongs
// to, and the separated display that follows from it (all ends of layer 1,
// a gap, all ends of layer 2 ...; the same for the picks). Every pair of a
// warp layer and a weft layer is one rectangular block of that display, a
// layer cell. This module owns the program-wide state, the notation a side's
// layout is written in and its parse, the layer-combination colours, and the
// layout guess. No X here: the layout window installs its hooks.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

constexpr int kMaxLayers = 25;
constexpr int kGapLayer = 25;  // position-to-layer value 25 + i: a gap after layer i
constexpr int kLayerComboColors = 38;

struct DoubleLayoutSide {
    int mode = 0;                   // 0 layout text, 1 position in the dent group, 2 thread colour
    std::vector<uint8_t> sequence;  // layer of each thread of the repeat
    int sequenceLength = 0;         // 0 or 1: one layer
    int layers = 1;                 // 1..25
    int firstPosition[kMaxLayers + 1] = {};  // [layers] holds the end position
    int threadCount[kMaxLayers] = {};
    std::vector<int32_t> positionThread;  // end or pick shown at a position
    std::vector<uint8_t> positionLayer;   // 0..24 a thread, 25 + i a gap after layer i
    int selectedLayer = 0;
    int scrollPosition = 0;
    int scrollMaximum = 0;
    int pointerPosition = 0;
    // The side's layer of thread t (layer 0 without a sequence).
    int layerOf(int t) const {
        return sequenceLength >= 2 ? sequence[size_t(t % sequenceLength)] : 0;
    }
    // Positions of the separated display up to the end position.
    int endPosition() const { return firstPosition[layers]; }
    bool isThread(int position) const {
        return position >= 0 && size_t(position) < positionLayer.size() && positionLayer[size_t(position)] < kGapLayer;
    }
};

struct DoubleLayoutState {
    DoubleLayoutSide side[2];  // 0 warp, 1 weft
    int selectionMode = 0;     // 0 one cell, 1 a column (warp layer), 2 a row (weft layer)
    int margin = 300;
    int tableEnds = -1, tablePicks = -1;
    int tableSize[2] = {};
    int dragPainting = 0;
    int lastPainted[2] = {-1, -1};
    uint32_t guessSignature = 0;
    int guessRepeat = 0;
    bool parsedOnce = false;
    int pageRow = 0;
};
extern DoubleLayoutState doubleLayout;

// The largest screen width and height the display reported (the margin
// after the last layer follows from them).
extern int layoutScreenWidth, layoutScreenHeight;

// What the layout window shows of this logic; each may stay null. The layout
// texts are the weave's own ("BWARP_LAYOUT=", "BWEFT_LAYOUT="): the window's
// two text fields (slots 148, 149) copy every change into them and show them
// again before each re-parse, so a parse never reads a field a weave read
// has left behind.
struct DoubleLayoutUi {
    void (*writeLayoutText)(int side, const std::string &text) = nullptr;
    void (*setTextSensitive)(int side, bool sensitive) = nullptr;
    void (*redraw)(const char *request) = nullptr;  // exposeDoubleCB's numbers
    bool (*windowMapped)() = nullptr;
    void (*setLayerFields)() = nullptr;  // spin entries 9 and 10 from the weave state
    void (*sizeChanged)() = nullptr;     // changeDimWeaveCB without client data
};
extern DoubleLayoutUi doubleLayoutUi;

std::string layoutText(int side);
void setLayoutText(int side, const std::string &text);
bool doubleLayoutWindowMapped();

// Rebuilds both sides from the layout modes, texts and the weave's size.
void parseDoubleLayout();
// Side 0 warp, 1 weft: the layer sequence (null when empty) and its length.
const uint8_t *getDoubleLayoutSequence(int side, int *length, int reparse);
// The layout-mode choice: n < 10 warp mode n, n >= 10 weft mode n - 10.
void setDoubleLayoutMode(int n);
// Rotates the side's text right by n (reversed first when asked); nothing
// for texts shorter than 2 or holding a letter.
void shiftDoubleLayoutText(int side, int reverse, int n);
std::string rotateLayoutText(const std::string &text, int reverse, int n);
void stripSpaces(char *text);
bool inSelectedLayerCell(int end, int pick);

int layerComboIndex(int raised, int end, int pick);
// 0xRRGGBB of combination colour n (0..37) under the layer-colour flags.
uint32_t layerComboColor(int n);
uint32_t layerComboColorFor(int n, int flags);
extern uint32_t layerComboPixels[kLayerComboColors];
void buildLayerComboPixels();
extern int layerPixelDepth;  // the display depth the pixels are made for

// The layout guess (operation 13, the 'y' key, after a weave is read).
void guessDoubleLayout();

// Colour strip painting at the stored pointer positions, while the colour
// table's current colour is a thread colour: in the first visible column
// beside a pick a weft colour, in the bottom visible row under an end a warp
// colour, becomes that thread's pattern entry (not while the side's layout
// is by colour). Returns the side changed (0 warp, 1 weft), -1 for none.
int paintStripColourAtPointer();
// Empties the layout text fields and binds the weave's number fields again
// (the window's; before a weave is read).
void resetDoubleLayoutFields();
void normaliseLayoutText(char *text);
std::string normaliseLayoutText(const std::string &text);
