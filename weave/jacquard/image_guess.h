// Image guessing: the jacquard conversion run backwards. From the current
// weave it rebuilds a design image and, for each of its colours, the weave
// that colour stands for. Depth 6 gives the picture only (each pixel the
// float-weighted colour of the visible threads), 7 that picture reduced to
// few colours, 8 also the weave of every colour, 5 all that and then the
// design recognised again cell by cell from those weaves.
#pragma once

#include <cstdint>
#include <vector>

struct BitMatrix;

struct GuessSettings {
    int gridX = 1, gridY = 1;      // threads one class of positions covers
    int cellFactorX = 1;           // spin entry 71
    int cellFactorY = 1;           // 72
    int periodFactor = 50;         // 73
    int maxWeaves = 16;            // 74
    int colorCount = 16;           // 75
    int useThreadColors = 1;       // command 4
    int matchOnGrid = 1;           // 1
    int removeIsolated = 0;        // 10
    int majorityFilter = 0;        // 11
    int voteIsolated = 0;          // 12
    int voteNeighbours = 0;        // 13
    int skipWeaves = 0;            // 14
};
extern GuessSettings guessSettings;

// The weave editor's cell size across (0) and along (1), which gives the grid
// when the weave size factor is 1 (null: 1).
extern int (*guessEditorCellSize)(int side);
// Recomputes guessSettings.gridX / gridY.
void computeGuessGrid();

// Results of a run.
enum GuessResult { GuessDone = 0, GuessCellTooLarge = 1, GuessTooFewWeaves = 2, GuessNoMemory = 3 };
// Runs the analysis with depth 5..8 on the current weave.
int runImageGuess(int depth);

// The 50 class colours (0..24 across, 25..49 along), RGB.
void guessClassColors(uint8_t rgb[50][3], int gridX, int gridY, int useThreadColors);

// Steps of the analysis, for their tests.
// Clears every set position whose eight neighbours (wrapping) are not all
// set, each row judged before the row above it changed; returns the new count.
int erodeGuessMask(BitMatrix *mask, int count);
// The two clean-up filters on an indexed w x h image (in place).
void guessRemoveIsolatedPixels(uint8_t *pixels, int w, int h);
void guessMajorityFilterPixels(uint8_t *pixels, int w, int h);
// The float-weighted RGB picture of cells cw x ch of the weave with the
// classes of every end and pick; w x h pixels of 3 bytes.
std::vector<uint8_t> guessPicture(const BitMatrix &weave, int E, int P, int cw, int ch,
                                  const std::vector<uint8_t> &endClass, const std::vector<uint8_t> &pickClass,
                                  const uint8_t colors[50][3], int *w, int *h);

// What the window does after a run (null headless).
struct GuessUi {
    void (*busy)(bool on) = nullptr;
    void (*showGrid)() = nullptr;
    void (*afterRun)() = nullptr;
};
extern GuessUi guessUi;
