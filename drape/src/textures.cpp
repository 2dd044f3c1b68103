// mantel's texture panel and real-size measure without X.
#include "drape/textures.h"

#include <cstdlib>
#include <cstring>

#include "drape/file_names.h"
#include "drape/undo.h"
#include "drape_engine/drape_files.h"
#include "drape_engine/drape_render.h"
#include "drape_engine/qdrape.h"

// ---- the panel ----

int texturePanelHeight(int last) { return last * kTextureCellHeight + 250; }

// Turns an exposed span of the panel into the cells it touches, both ends inclusive and cut to the
// list. The bottom edge y + height is divided as it is, so a span that ends on a cell border takes
// in the cell below it too: y 0 with the height of one cell gives cells 0 and 1 when last is at
// least 1. False, with the outputs untouched, for an empty list or a span that starts below the
// last cell.
bool texturePanelCells(int y, int height, int last, int *first, int *lastCell)
{
    if (last < 0 || height <= 0) return false;
    int a = y < 0 ? 0 : y / kTextureCellHeight;
    int b = (y + height) / kTextureCellHeight;
    if (b > last) b = last;
    if (a > b) return false;
    if (first) *first = a;
    if (lastCell) *lastCell = b;
    return true;
}

// The answer may be last + 1, the empty slot after the list, so check it before using it as an
// index: with last 4, a press far below the cells gives 5. An empty list gives -1.
int textureCellAt(int y, int last)
{
    if (last < 0) return -1;
    int i = y < 0 ? 0 : y / kTextureCellHeight;
    return i > last + 1 ? last + 1 : i;
}

int textureCellStyle(const DrapeTexture *t)
{
    return t && (t->repeatX >= 2 || t->repeatY >= 2) ? kCellStyleRepeated : kCellStylePlain;
}

// The range tests come before the array access. They refuse the slot after the list, which
// textureCellAt() can return and the current position may hold.
bool validTexturePosition(int pos)
{
    return pos >= 0 && pos <= getLastTexturePos() && pos < kMaxTextures && getTextures()[pos];
}

// Pointers change places, not records, so a map that points to one of the two textures keeps it.
// The position stored in both records has to follow its new index.
bool swapTextures(int a, int b)
{
    if (a == b || !validTexturePosition(a) || !validTexturePosition(b)) return false;
    DrapeTexture **list = getTextures();
    DrapeTexture *t = list[a];
    list[a] = list[b];
    list[b] = t;
    list[a]->position = a;
    list[b]->position = b;
    return true;
}

bool deleteCurrentTexture(std::vector<int> *rerender)
{
    // The empty slot after the list holds no texture: without this check
    // every map without a texture would count as using it.
    int pos = getCurTexturePos();
    if (!validTexturePosition(pos)) return false;
    DrapeTexture **list = getTextures();
    DrapeTexture *t = list[pos];
    DrapeRegion **regions = getRegionPointer();
    for (int r = 0; r < getPLastRegion(); r++) {
        DrapeRegion *g = regions[r];
        if (!g) continue;
        for (int k = 0; k < kMapsPerRegion; k++) {
            RegionMap &m = g->maps[k];
            if (m.texture != t) continue;
            m.texture = nullptr;
            m.mode = kMapColour;
            // k equals the current map at most once per region, so no region is listed twice. The
            // caller renders the listed ones again.
            if (k == getCurMap() && rerender) rerender->push_back(r);
        }
    }
    // Must run while pos still names this texture: the shift below gives the position to the next
    // one.
    dropSnapshotTexture(pos);
    // The pixels are reached through the buffer array, so they are freed before it.
    for (int i = 0; i < t->bufferCount && t->buffers; i++) freePtr(reinterpret_cast<void **>(&t->buffers[i].pixels));
    freePtr(reinterpret_cast<void **>(&t->buffers));
    freePtr(reinterpret_cast<void **>(&t->icon.fileName));
    freePtr(reinterpret_cast<void **>(&t->icon.pixels));
    freePtr(reinterpret_cast<void **>(&t->relativeRef));
    freePtr(reinterpret_cast<void **>(&t->pixels));
    freePtr(reinterpret_cast<void **>(&t->palette));
    // The record, cleared, moves to the end of the array, behind the list:
    // no position up to the last one holds it, and a texture loaded into
    // its slot later takes the slot over (the engine frees the record then).
    *t = DrapeTexture{};
    int last = getLastTexturePos();
    // With last 4 and pos 1, the textures at 2, 3 and 4 move to 1, 2 and 3 and get these
    // positions. The cleared record goes to 4 and the list then ends at 3.
    for (int i = pos; i < last; i++) {
        list[i] = list[i + 1];
        if (list[i]) list[i]->position = i;
    }
    list[last] = t;
    t->position = last;
    setLastTexturePos(last - 1);
    if (getCurTexturePos() > last) setCurTexturePos(last);
    return true;
}

std::string textureCalibrationCompanion(const char *relativeRef, const char *fileName,
                                        const std::string &defaultTextureFolder, const std::string &profilePath)
{
    if (!relativeRef || !*relativeRef || !fileName || !*fileName) return "";
    if (std::strlen(relativeRef) < 2) return "";
    std::string folder = textureRefFolder(relativeRef, defaultTextureFolder);
    return drapeTextureAlternative(folder, fileName, drapeFilePart(profilePath));
}

// ---- the measure ----

MeasureEditor &measureEditor()
{
    // One state for the whole program: the press, motion and release functions here and the screen
    // code that draws the line all work on it.
    static MeasureEditor e;
    return e;
}

// A press takes an end within 8 image pixels, compared as squares: an offset of 5 and 6 gives 61
// and hits, 6 and 6 gives 72 and misses. End 1 wins when both are near.
int measureEndNear(const MeasureRecord &m, int x, int y)
{
    if (!m.complete) return 0;
    auto near = [&](int px, int py) {
        long long dx = static_cast<long long>(x) - px, dy = static_cast<long long>(y) - py;
        return dx * dx + dy * dy <= 64;
    };
    if (near(m.x1, m.y1)) return 1;
    if (near(m.x2, m.y2)) return 2;
    return 0;
}

// A press grabs an end of a finished line, or sets the first end, or sets the second. While the
// second is awaited complete is 0, so a press close to the first end sets the second and cannot
// grab. Whatever the case, an earlier result no longer counts.
int measurePress(MeasureRecord *m, int x, int y)
{
    MeasureEditor &e = measureEditor();
    m->computed = 0;
    e.grabbed = measureEndNear(*m, x, y);
    if (e.grabbed) return kMeasureGrabbed;
    if (!e.waiting) {
        m->complete = 0;
        m->x1 = x, m->y1 = y;
        e.waiting = true;
        e.rubberX = x, e.rubberY = y;
        e.rubberShown = false;
        return kMeasureFirstEnd;
    }
    m->x2 = x, m->y2 = y;
    m->complete = 1;
    e.waiting = false;
    e.rubberShown = false;
    return kMeasureSecondEnd;
}

bool measureMotion(MeasureRecord *m, int x, int y)
{
    MeasureEditor &e = measureEditor();
    if (e.waiting) {
        // Before the rubber line is first shown, an unmoved pointer still counts as a change, as
        // there is nothing on the screen yet.
        if (e.rubberShown && e.rubberX == x && e.rubberY == y) return false;
        e.rubberX = x, e.rubberY = y;
        return true;
    }
    if (e.grabbed == 1 && (m->x1 != x || m->y1 != y)) {
        m->x1 = x, m->y1 = y;
        return true;
    }
    if (e.grabbed == 2 && (m->x2 != x || m->y2 != y)) {
        m->x2 = x, m->y2 = y;
        return true;
    }
    return false;
}

bool measureRelease(MeasureRecord *m)
{
    MeasureEditor &e = measureEditor();
    // False after the presses that set an end: they leave nothing grabbed, so their release needs
    // no redraw.
    if (!m->complete || !e.grabbed) return false;
    e.grabbed = 0;
    return true;
}

void resetMeasureEditor()
{
    resetMeasureRecord(getMsize());
    setInputLen(0);
    measureEditor() = MeasureEditor{};
}

void applyAllTextureScales()
{
    DrapeRegion **regions = getRegionPointer();
    for (int r = 0; r < getPLastRegion(); r++) {
        if (!regions[r]) continue;
        for (int k = 0; k < kMapsPerRegion; k++)
            if (regions[r]->maps[k].texture) setTextureScale(r, k, 1);
    }
}
