// The WebGL fabric page (save type 52): the threads in view with their
// interlacing as letter rows, the thread sequences and spacings, the yarns'
// colours, labels, diameters and textures, and the viewer's interface texts,
// written as JavaScript variables (optionally inside a copy of the viewer
// page template). Logic only: the window side gives the first thread in view.
#pragma once

#include <cstdio>
#include <string>
#include <vector>

// The page's switches (off at start); the window side points the settings
// at the dispatcher's toggles.
struct WebglFlags {
    int yarnColorNames = 0;
    int noSmoothing = 0;
    int statesOnly = 0;
    int nameOption = 0;  // the page's name from the fabric, wrapped in the template
};
extern WebglFlags webglOwnFlags;

// The page's numbers (spin entries 205..209; their start values).
struct WebglSettings {
    int ends = 20;             // 205 ends in view
    int picks = 20;            // 206 picks in view
    int yarnEdges = 8;         // 207 numYarnEdges
    int curvePrecision = 2;    // 208
    int diameterScale = 100;   // 209 percent
    int *yarnColorNames = &webglOwnFlags.yarnColorNames;
    int *noSmoothing = &webglOwnFlags.noSmoothing;
    int *statesOnly = &webglOwnFlags.statesOnly;
    int *nameOption = &webglOwnFlags.nameOption;
};
extern WebglSettings webglSettings;

// The first end (side 0) or pick (side 1) in view; the window side sets it
// from the fabric view's scroll bars. Null: 0.
extern int (*webglFirstThreadInView)(int side);

// The thread positions of a side (the simulation's; tests make them fail).
extern std::vector<float> (*webglThreadPositions)(int side, int n);

// The cut-float mask of a side (the simulation's; tests give their own).
extern struct BitMatrix *(*webglCutMaskOf)(int side);

// The page template beside the HTML output file, and the name the page's
// data file takes inside it.
constexpr const char *kWebglTemplateName = "Quillmark3D.html";
constexpr const char *kWebglDataName = "Quillmark.webgl";

// Float values of one thread: side 1 fills one byte per end for pick
// `thread`, side 0 one byte per pick for end `thread`. `cut` (may be null)
// is the side's cut mask: a set cell continues the current run.
void floatRuns(std::vector<signed char> &out, int side, int thread, const struct BitMatrix *cut);

// The best repetition of t[s..n): count (1 when nothing repeats) and period.
void findRepeat(const char *t, int s, int n, int *count, int *period);
// Letters with repeated groups as counts ("8AB1C").
void writeRunLength(std::string &out, const char *t, int n);
// The expansion of writeRunLength's text (tests and the reader side).
std::string expandRunLength(const std::string &text);
// The run list of the thread spacings: "count,spacing," ... "count+1,spacing],\n".
void writeSpacingRuns(std::string &out, const std::vector<float> &positions, const std::vector<int> &threads, int n);
// A text as a JavaScript string literal with its quotes: backslash, quote,
// control characters, '<' and the two Unicode line separators escaped.
// `lineContinuation`: a newline becomes a backslash and the newline.
std::string jsString(const std::string &text, bool lineContinuation = false);
// The name of the texture of thread colour `colour` beside `target`
// ("Quillmark.webgl", colour 0: "Quillmark_A0.png"); empty when the name is
// too short.
std::string yarnTextureName(const std::string &target, int colour);
// Writes the yarn's texture PNG beside `target`; returns its name, or empty
// when the yarn has no texture.
std::string writeYarnTexture(int colour, const std::string &target);
// The texture image itself: `columns` x rows step indices and the palette.
struct YarnTextureImage {
    int width = 0, height = 0;
    std::vector<unsigned char> pixels;   // width x height
    std::vector<unsigned char> palette;  // 768 bytes
};
bool buildYarnTexture(int colour, YarnTextureImage &image);

// The whole page into `out` (the data file `target` names the textures).
// 1 written; -2 when the thread positions could not be made (nothing is
// written; their builder has said why); 0 when the writing failed.
int writeWebglPage(FILE *out, const std::string &target);
bool buildWebglPage(std::string &out, const std::string &target);
// The target of save type 52 in the HTML output folder.
std::string webglTargetName();
