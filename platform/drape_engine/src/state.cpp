/*
 * Keeps the drape engine's state in one process-wide record and exposes it through free functions.
 * The init functions put one group of it back to its starting values, and the getters and setters
 * then work on that same record. Several getters return pointers or references into the record
 * itself, so callers change it without going through a setter. The region table, show image and
 * colours kept here are what the view and render code reads.
 */
#include "drape_engine/qdrape.h"
#include "engine_internal.h"

#include <clocale>
#include <cstdlib>
#include <cstring>
#include <string>

#include "qbase/tempdir.h"
#include "qload.h"

namespace {

// The texture and region tables hold bare pointers that nothing here frees; showImage is the one
// block this record releases itself, with std::free.
struct EngineState {
    std::string savedNumericLocale;
    bool localeSaved = false;
    int imageDivisor = 1;
    int loaderCount = 0;
    std::string loadTexts[kLoadInterfaceTexts];
    DrapeTexture *textures[kMaxTextures + 1] = {};
    // An index, with -1 for an empty table, whereas regionCount below is a count.
    int lastTexture = -1;
    int curTexture = 0;
    // While drawingRegion is set, the unfinished region sits at regions[regionCount], just past
    // the counted ones; the extra slot leaves room for it when the table is full.
    DrapeRegion *regions[kMaxRegions + 1] = {};
    int regionCount = 0;
    int regionSelected = -1;
    bool drawingRegion = false;
    int curMap = 0;
    int scrollX = 0, scrollY = 0;
    unsigned char *showImage = nullptr;
    int imageX = 0, imageY = 0;
    int colours[8][3] = {};
    std::string fileModels, fileDrape, originalFileDrape, fileTexturesDefault;
    std::string pathText;
};

// Built on the first call, so it also exists for callers that run during static initialisation.
EngineState &engine()
{
    static EngineState s;
    return s;
}

// Row numbers into colours; their order must match the defaults table in libInitColors.
enum { kRegionCol, kSelectedCol, kHVectorCol, kVVectorCol, kGridCol, kLabelTextCol, kLabelBgCol, kTranspBgCol };

}  // namespace

// Calls come in pairs and do not nest: a second "on" would save "C" over the caller's locale. An
// "off" without an "on" does nothing.
void setLocaleC(int on)
{
    EngineState &s = engine();
    if (on) {
        const char *now = std::setlocale(LC_NUMERIC, nullptr);
        // Copied because the next setlocale call may overwrite the string it returned.
        s.savedNumericLocale = now ? now : "C";
        s.localeSaved = true;
        std::setlocale(LC_NUMERIC, "C");
    } else if (s.localeSaved) {
        std::setlocale(LC_NUMERIC, s.savedNumericLocale.c_str());
        s.localeSaved = false;
    }
}

void setImageDivisor(int divisor) { engine().imageDivisor = divisor; }
int getImageDivisor() { return engine().imageDivisor; }

void adlibInitLoader()
{
    EngineState &s = engine();
    s.loaderCount = returnLoaderFunctions(-1, nullptr);
    initLoadFabric();
    initLoadWeave();
}

int getLoaderCount() { return engine().loaderCount; }

void initLoadInterface(const char *const texts[kLoadInterfaceTexts])
{
    // A null array or entry is stored as an empty string, so readers never get null.
    for (int i = 0; i < kLoadInterfaceTexts; i++) engine().loadTexts[i] = texts && texts[i] ? texts[i] : "";
}

const char *getLoadInterfaceText(int i)
{
    return i >= 0 && i < kLoadInterfaceTexts ? engine().loadTexts[i].c_str() : "";
}

void texturesInitNoGUI()
{
    EngineState &s = engine();
    // Clears the pointers only; the textures they point to are not freed.
    std::memset(s.textures, 0, sizeof s.textures);
    s.lastTexture = -1;
    s.curTexture = 0;
}

DrapeTexture **getTextures() { return engine().textures; }
int getLastTexturePos() { return engine().lastTexture; }
// Clamped to -1 .. kMaxTextures - 1: -5 becomes -1, and kMaxTextures becomes kMaxTextures - 1.
void setEngineLastTexture(int last) { engine().lastTexture = last < -1 ? -1 : last < kMaxTextures ? last : kMaxTextures - 1; }
int getCurTexturePos() { return engine().curTexture; }
void setCurTexturePos(int pos) { engine().curTexture = pos; }

void initRegionDataNoGUI()
{
    EngineState &s = engine();
    std::memset(s.regions, 0, sizeof s.regions);
    s.regionCount = 0;
    s.regionSelected = -1;
    s.drawingRegion = false;
    s.curMap = 0;
}

DrapeRegion **getRegionPointer() { return engine().regions; }
int getPLastRegion() { return engine().regionCount; }
void setPLastRegion(int count) { engine().regionCount = count; }
int getRegionSelected() { return engine().regionSelected; }
void setRegionSelected(int region) { engine().regionSelected = region; }
bool getDrawingRegion() { return engine().drawingRegion; }
void setDrawingRegion(bool on) { engine().drawingRegion = on; }
int getCurMap() { return engine().curMap; }
void setCurMap(int map)
{
    // A map outside the range leaves the current one selected instead of being clamped.
    if (map >= 0 && map < kMapsPerRegion) engine().curMap = map;
}

void initScrollBarVar()
{
    engine().scrollX = 0;
    engine().scrollY = 0;
}
int getScrollX() { return engine().scrollX; }
int getScrollY() { return engine().scrollY; }

// Pointers obtained earlier from getShowImageData dangle after this call.
void initShowImageData()
{
    EngineState &s = engine();
    std::free(s.showImage);
    s.showImage = nullptr;
    s.imageX = s.imageY = 0;
}
unsigned char *getShowImageData() { return engine().showImage; }
// Takes ownership of rgb, which must come from malloc or be null; null also zeroes the size.
void takeShowImage(unsigned char *rgb, int width, int height)
{
    EngineState &s = engine();
    // The same block may be handed in again, for instance with a new size, without being freed.
    if (s.showImage != rgb) std::free(s.showImage);
    s.showImage = rgb;
    s.imageX = rgb ? width : 0;
    s.imageY = rgb ? height : 0;
}
int getImageX() { return engine().imageX; }
int getImageY() { return engine().imageY; }

void libInitColors()
{
    static const int defaults[8][3] = {
        {255, 0, 0},      // regions: red
        {0, 0, 255},      // selected region: blue
        {255, 128, 0},    // horizontal vectors: orange
        {255, 255, 0},    // vertical vectors: yellow
        {0, 255, 0},      // grid: green
        {255, 255, 255},  // label text: white
        {0, 0, 0},        // label background: black
        {222, 111, 33},   // transparent background
    };
    std::memcpy(engine().colours, defaults, sizeof defaults);
}

// This and the getters below return the live red, green, blue triple, so writing through the
// pointer changes the colour.
int *getRegionCol() { return engine().colours[kRegionCol]; }
int *getSelectedCol() { return engine().colours[kSelectedCol]; }
int *getHVectorCol() { return engine().colours[kHVectorCol]; }
int *getVVectorCol() { return engine().colours[kVVectorCol]; }
int *getGridCol() { return engine().colours[kGridCol]; }
int *getLabelTextCol() { return engine().colours[kLabelTextCol]; }
int *getLabelBackgroundCol() { return engine().colours[kLabelBgCol]; }
int *getTransparentBackgroundCol() { return engine().colours[kTranspBgCol]; }

void deleteTempFiles() { qbase::removePrivateTempDir(); }

std::string &getFileModels() { return engine().fileModels; }
std::string &getFileDrape() { return engine().fileDrape; }
std::string &getOriginalFileDrape() { return engine().originalFileDrape; }
const std::string &getFileTexturesDefault() { return engine().fileTexturesDefault; }
void setFileTexturesDefault(const char *folder) { engine().fileTexturesDefault = folder ? folder : ""; }

// "a/b.txt" gives "b.txt" and "a/" gives "". The result shares one buffer with dirName and lasts
// until the next call of either.
const char *baseName(const char *path)
{
    std::string &t = engine().pathText;
    t = path ? path : "";
    size_t slash = t.rfind('/');
    if (slash != std::string::npos) t.erase(0, slash + 1);
    return t.c_str();
}

const char *dirName(const char *path)
{
    std::string &t = engine().pathText;
    t = path ? path : "";
    size_t slash = t.rfind('/');
    // "b.txt" gives ".", "a/b.txt" gives "a", and "/b.txt" keeps its slash and gives "/".
    if (slash == std::string::npos)
        t = ".";
    else
        t.erase(slash == 0 ? 1 : slash);
    return t.c_str();
}

// Takes the pointer's address so that it can be nulled, which makes a repeated call harmless.
void freePtr(void **p)
{
    if (!p) return;
    std::free(*p);
    *p = nullptr;
}

// Entries start zeroed and the caller releases them with free; null means a count below 1 or no
// memory.
ColorEntry *allocClearColors(int count)
{
    if (count <= 0) return nullptr;
    return static_cast<ColorEntry *>(std::calloc(static_cast<size_t>(count), sizeof(ColorEntry)));
}
