// The image exports of the save dispatcher: the jacquard design image (save
// type 20), the effect image of the current thread colour's yarn (17) and
// the simulated fabric as a texture (29), with its hidden copy in print
// colours; the size of a simulation image, the HTML and texture file names,
// the file dialog's size line and the path overview. Logic only: the window
// side fills imageExportLinks.
#pragma once

#include <string>

// What the exports read of the texture settings.
struct TextureExportSettings {
    int resolution = 150;  // R in dpi (spin entry 79), passed on as R x 1000
    int countAcross = 1;   // repeat counts (spin entries 80 and 81)
    int countAlong = 1;
    int width = 0, height = 0;  // the size computed last; 65533 in either: refused
    int exportScale = 1000;     // the size line's scale in thousandths
    int sizeInTenths = 0;       // the size line shows tenths of the unit
};
extern TextureExportSettings textureExport;
// The size value that marks a refused side.
constexpr int kRefusedTextureSide = 65533;
// The longest side a JPEG file holds, and the message that says so.
constexpr int kJpegLargestSide = 65500;
constexpr int kMessageJpegTooLarge = 1343;
// The longest side any texture file is written with, and the messages that
// say a texture past it and what made it so large.
constexpr int kTextureLargestSide = 65520;
constexpr int kMessageTextureTooLarge = 1347, kMessageTextureDensities = 1348;

// The dispatcher's toggles the exports read and what they show. Each
// pointer starts at a value of this module's own (0) until the window side
// points it at the program's toggle; each function may stay null.
struct ImageExportLinks {
    int *reduceColours;  // the texture is reduced to a palette (command 36)
    int *alpha;          // the texture with alpha (command 176)
    int *textureName;    // the texture is named after the save dialog's name (command 227)
    int *designResize;   // the design image is saved in the jacquard size (command 38)
    void (*showError)(const char *text) = nullptr;
    void (*bell)() = nullptr;
    // Runs fn(arg) `ms` milliseconds later from the event loop (null: the
    // call is dropped, as headless tools want).
    void (*after)(int ms, void (*fn)(int), int arg) = nullptr;
    // The design image was written (the jacquard window's slot 5).
    void (*designImageWritten)() = nullptr;
    // The save dialog's name text (null: none).
    const char *(*saveNameText)() = nullptr;
    // The print path's rendered export (printRenderedToFile; tests put a
    // recorder here).
    int (*renderToFile)(const char *fileName, int (*renderer)(int, int, int, int, int, int, unsigned char **, int *,
                                                              int *, int *, unsigned char *),
                        const char *slotName, int pixelType, int width, int height, int dpiX1000, int dpiY1000,
                        int outputType, int title, int legendMode, int cutMode, int faceBack,
                        const unsigned char *palette, int paletteCount, int quality, const char *profileName,
                        int profileDpiX1000, int profileDpiY1000) = nullptr;
    // Switches the fabric view to the simulation (a texture is the simulated
    // fabric, whatever view was shown); null: the view stays.
    void (*showSimulation)() = nullptr;
};
extern ImageExportLinks imageExportLinks;

// The print library's writer of an image format (0 PNG, 1 GIF, 2 TIFF, 3
// BMP) and of a texture format (0 JPEG, 1 PNG, 2 TIFF).
const char *imageFormatWriter(int format);
const char *textureFormatWriter(int format);
// `path` with the suffix of its format through the print library's suffix
// rule (a suffix of 2..4 characters replaced, else appended).
std::string withFileSuffix(const std::string &path, const char *suffix);

// The pixel size of a simulation image of `countAcross` x `countAlong`
// (repeats of the side with its flag set, else threads) at the resolutions
// (dpi x 1000). Each side is held to 2..kTextureLargestSide; a side whose
// density is not positive comes back as kRefusedTextureSide.
void computeSimulationPixelSize(int countAcross, int countAlong, int resX, int resY, int *width, int *height,
                                int warpRepeatFlag, int weftRepeatFlag);
// The same size before it is held to kTextureLargestSide (a refused side
// comes back as -1).
void simulationPixelSizeWanted(int countAcross, int countAlong, int resX, int resY, long long *width,
                               long long *height, int warpRepeatFlag, int weftRepeatFlag);
// The resolutions the palette step of a texture tries from R: R x 0.8 (at
// least 1), then x 0.9 (at least 10) while a side of the size at that
// resolution is above 2500 and the resolution above 10. The last one is the
// one used. `sizeAt` gives the two sides at a resolution in dpi.
template <typename SizeAt>
int paletteResolution(int R, SizeAt sizeAt) {
    int r = R * 8 / 10;
    if (r < 1) r = 1;
    int w = 0, h = 0;
    sizeAt(r, &w, &h);
    while ((w > 2500 || h > 2500) && r > 10) {
        r = r * 9 / 10;
        if (r < 10) r = 10;
        sizeAt(r, &w, &h);
    }
    return r;
}

// The HTML page's name: the folder of "PATH_HTML=", the fabric file's name
// (extension hidden), "-" and the HTML options file's name less its last
// seven characters when one was loaded, ".html".
std::string buildHtmlFileName();
// The texture's name into "PATH_TEXTURES=" (the save dialog's name with the
// texture-name option, else the fabric's), with the texture format's
// suffix. With `remove` the file is removed and 0 returned; else 1 when it
// is readable.
int buildExportFileName(int remove);

// The three saves; `target` is the dialog's name. 1 written (or, for a
// texture whose job goes on in the background, started); 0 refused or
// failed, with the message or the bell given here and the target as it was.
int saveDesignImage(const std::string &target);
int saveYarnImage(const std::string &target);
int saveTexture(const std::string &target);
// The hidden copy of the texture in print colours; `firstCall` 1 the first
// time, 0 on a retry. While a print job runs it tries again every 500 ms,
// 50 times at most.
void writePrintMatchedTexture(int firstCall);
// Retries of the hidden copy since its first call.
extern int printMatchedRetries;
// The hidden copy's name for the texture path, the profile and the print
// resolutions.
std::string printMatchedTextureName(const std::string &texturePath, const char *profile, int dpiX1000, int dpiY1000);
// The path the last image export wrote (or tried to).
extern std::string lastImageExportPath;

// The size line of the file dialog for the texture: bytes per pixel of the
// format and options, and the whole text.
int textureBytesPerPixel(int format, int alpha, int grey);
std::string exportSizeLabelText(int format, int alpha, int grey);
// The path overview: one line per remembered folder ("label: folder", with
// " ... Missing!!!" when it cannot be read), and the printer line.
std::string pathOverviewText();
std::string printerOverviewText();
