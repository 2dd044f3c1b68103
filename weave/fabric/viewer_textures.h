// Textures for the outside 3D viewer (save types 47 front and 57 back): the
// texture size and resolution, the numbered texture list or the viewer's own
// folder with the fabric's material file, preview, material list and
// interface language, the render, and opening the viewer. Also the start of
// the web browser after the WebGL page. Logic only: the window side gives
// the view switch and the time-outs through the hooks below.
#pragma once

#include <string>
#include <vector>

// The texture settings (spin entries 231..235 and 274, the format, the
// transparency and open-viewer toggles). The viewer-folder mode is
// exportTo3dLibrary (shell_commands.h).
struct ViewerTextureSettings {
    int current = 1;       // 232 current texture number
    int count = 5;         // 233 texture count
    int across = 1;        // 234 repeats across (B)
    int along = 1;         // 235 repeats along (D)
    int roughness = 10;    // 274 roughness x 10
    int format = 0;        // 0 PNG, 1 JPEG
    int transparency = 0;  // alpha (PNG only)
    int openViewer = 1;    // open the viewer after a front texture
    int ownExponent = 9;   // 231 the longer side is 2^exponent pixels
    int ownBackTexture = 0;
    // Where the size exponent and the back-texture option live (the window
    // side points them at the dispatcher's settings).
    int *exponent = &ownExponent;
    int *backTexture = &ownBackTexture;
    // Computed by the last export, kept for the texture list.
    int width = 0, height = 0, dpiX = 0, dpiY = 0;
};
extern ViewerTextureSettings viewerTextures;

// The viewer's folder in the HTML output folder, its page and the words that
// name its category and model (no control changes them).
constexpr const char *kViewerFolder = "Orbisole3D";
const char *viewerCategoryWord();
const char *viewerModelWord();
const char *viewerFormatSuffix(int format);  // "png", "jpg"
const char *viewerFormatWriter(int format);  // "PNG", "JPEG"

struct TextureGeometry {
    int width = 0, height = 0;  // pixels
    int dpiX = 0, dpiY = 0;     // dpi x 1000, with the renderer's factors
    double u = 0, v = 0;        // repeat lengths in hundredths of an inch
};
// Size and resolution of a texture of 2^exponent pixels on its longer side:
// A and R the warp and weft repeats in threads, B and D the repeats per
// texture, densities in threads per 10 cm, fx and fy the renderer's pixel
// factors.
TextureGeometry textureGeometry(int exponent, int A, int R, int B, int D, double warpDensity, double weftDensity,
                                double fx = 1, double fy = 1);
// The preview of a texture above 1,000,000 pixels: false when none.
bool previewGeometry(int W, int H, int dpiX, int dpiY, int *width, int *height, int *dpi);

// The texture list ("input.js") of the numbered layout: N textures, `n` the
// current one (taking `current`'s values), the others probed in `htmlDir`.
std::string textureListText(int N, int n, const char *suffix, const TextureGeometry &current,
                            const std::string &htmlDir);
// The fabric's material file.
std::string materialFileText(const std::string &fabric, const std::string &category, const char *suffix,
                             int roughness, double u, double v);
// "data/materials.js" of the viewer folder: the head, every
// "fabrics/*/*.mat" in byte order of its path, the tail. False when the
// folder has no data folder or the result could not be written.
bool writeMaterialList(const std::string &viewerFolder);
// "data/localization.js" from the language file of the interface language
// (the first three letters of the message file's name) or "eng".
bool writeLocalisation(const std::string &viewerFolder, const char *messagesFile);
// The language whose file writeLocalisation copies.
std::string localisationLanguage(const std::string &viewerFolder, const char *messagesFile);

// What the exports render through (tests record it): the print path's
// printRenderedToFile with the banded fabric renderer.
struct ViewerRenderCall {
    std::string path, writer;
    int pixelType = 0, width = 0, height = 0, dpiX = 0, dpiY = 0, quality = 0;
};
extern int (*viewerRender)(const ViewerRenderCall &call);

// Hooks of the window side (null: nothing).
struct ViewerWindowHooks {
    void (*switchView)(int mode) = nullptr;  // realViewCB with the mode
    int (*viewMode)() = nullptr;             // the fabric view's mode
    void (*bell)() = nullptr;
};
extern ViewerWindowHooks viewerWindowHooks;
// Off in the command-line tool: no browser is started after a save.
extern int viewerFollowUps;

// The targets of save types 47, 52 and 57 (named by the save door itself).
bool viewerExportNamesItself(int type);
std::string viewerExportTarget(int type);
// Save types 47, 52 and 57: 1 written, 0 a write failed, -1 no temporary
// file, -2 refused (the render could not start, nothing written).
int writeViewerExport(const std::string &target, int type);

// The browser command started one second later with the page's link as an
// argument of its own (the WebGL page).
void openPageInBrowser(const std::string &page);
// The files the last WebGL page export wrote, one a line.
extern std::string viewerExportWritten;
