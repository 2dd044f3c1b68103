// A new user's steps on a 4000 x 3000 model, through the program's own
// paths: opening the model (a PNG; again, and over a model of another
// size, as after the program starts), a flood seed, a tolerance change, a
// texture on the finished flood region (the region rendered again), the
// real-size apply (every texture scale, the drape again), one undo and one
// redo of a mapping edit (the region copied back and rendered again), and the
// save and the opening of the project of that flood region. The engine's
// part alone, and, when a display is there (DISPLAY), the whole step as the
// callbacks make it, with the view (1200 x 900, fitted) drawn on the screen.
#include <benchmark/benchmark.h>
#include "qbench.h"

#include <cstdio>
#include <cstdlib>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "bench_models.h"
#include "drape/files.h"
#include "drape/flood.h"
#include "drape/mantel.h"
#include "drape/textures.h"
#include "drape/undo.h"
#include "drape/flood_x.h"
#include "drape/mapping_x.h"
#include "drape/regions_x.h"
#include "drape/textures_x.h"
#include "drape/view.h"
#include "drape_engine/drape_view.h"
#include "motifc/shmimage.h"

#include <Xm/XmAll.h>
#include "drape_engine/drape_files.h"
#include "drape_engine/drape_render.h"
#include "drape_engine/qdrape.h"

namespace {

using drapebench::kH;
using drapebench::kW;
using drapebench::writeModel;
using drapebench::writeTexture;

std::string gFolder, gModelPng, gSmallModel;

bool prepare()
{
    if (!gModelPng.empty()) return true;
    adlibInitLoader();
    libInitColors();
    texturesInitNoGUI();
    initRegionDataNoGUI();
    initUndoStacks();
    drapeBatch = true;  // no window: the loads do the engine's and the program's work only
    char dir[] = "/tmp/first_hour_bench_XXXXXX";
    if (!mkdtemp(dir)) return false;
    gFolder = dir;
    // The folder and its files (some 60 MB) go when the benchmark ends.
    std::atexit([] {
        for (const char *name : {"model.ppm", "model.png", "silk.ppm", "small.ppm"})
            unlink((gFolder + "/" + name).c_str());
        rmdir(gFolder.c_str());
    });
    std::string ppm = gFolder + "/model.ppm", texture = gFolder + "/silk.ppm";
    if (!writeModel(ppm) || !writeTexture(texture) || doLoad(ppm.c_str(), kLoadModel) != 0) return false;
    // The model as users have it: a PNG.
    gModelPng = gFolder + "/model.png";
    setImageFormat(1);
    if (saveDrapeImage(gModelPng.c_str(), 0, 1) != 0) return false;
    unlink(ppm.c_str());
    // A small model of another size, open before the large one where a step
    // opens the large one as a new model (as after the program starts).
    gSmallModel = gFolder + "/small.ppm";
    if (!writeTexture(gSmallModel)) return false;
    setCurTexturePos(0);
    if (loadDrapeFile(texture.c_str(), kLoadTexture) != 1 || !getTextures()[0]) return false;
    setCurTexturePos(0);
    return true;
}

// A finished flood region over the garment with the texture on map 0.
DrapeRegion *floodedGarment()
{
    initAgainRegionDataNoGUI();
    clearUndoStacks();
    if (!startFloodRegion() || addFloodSeed(100, 100, 20) < 0) return nullptr;
    finishFloodRegion();
    DrapeRegion *g = getRegionPointer()[0];
    if (!g) return nullptr;
    g->rendered = 1;
    g->maps[0].mode = kMapTexture;
    g->maps[0].texture = getTextures()[0];
    renderDrape();
    return g;
}

void BM_OpenModel(benchmark::State &state)
{
    if (!prepare()) return state.SkipWithError("no model");
    for (auto _ : state) {
        setLoadProject(false);
        if (loadDrapeFile(gModelPng.c_str(), kLoadModel) != 1 || getImageX() != kW)
            return state.SkipWithError("not loaded");
    }
}

// The large model opened over one of another size: its regions, mode and
// view start anew.
void BM_OpenNewModel(benchmark::State &state)
{
    if (!prepare()) return state.SkipWithError("no model");
    for (auto _ : state) {
        state.PauseTiming();
        setLoadProject(false);
        if (loadDrapeFile(gSmallModel.c_str(), kLoadModel) != 1 || getImageX() != 256)
            return state.SkipWithError("small model not loaded");
        state.ResumeTiming();
        if (loadDrapeFile(gModelPng.c_str(), kLoadModel) != 1 || getImageX() != kW)
            return state.SkipWithError("not loaded");
    }
}

void BM_FloodSeed(benchmark::State &state)
{
    if (!prepare()) return state.SkipWithError("no model");
    for (auto _ : state) {
        state.PauseTiming();
        initAgainRegionDataNoGUI();
        clearUndoStacks();
        startFloodRegion();
        state.ResumeTiming();
        if (addFloodSeed(100, 100, 20) < 0) return state.SkipWithError("no part");
    }
    initAgainRegionDataNoGUI();
}

void BM_ToleranceChange(benchmark::State &state)
{
    if (!prepare()) return state.SkipWithError("no model");
    initAgainRegionDataNoGUI();
    clearUndoStacks();
    startFloodRegion();
    addFloodSeed(100, 100, 20);
    int t = 0;
    for (auto _ : state) setFloodTolerance(t++ % 2 ? 20 : 24);
    initAgainRegionDataNoGUI();
}

void BM_TextureOnFloodRegion(benchmark::State &state)
{
    if (!prepare()) return state.SkipWithError("no model");
    DrapeRegion *g = floodedGarment();
    if (!g) return state.SkipWithError("no region");
    int k = 0;
    for (auto _ : state) {
        g->maps[0].angle = k++ % 2 ? 0 : 15;
        renderDrapeRect(g->boxX, g->boxY, g->boxWidth, g->boxHeight);
    }
    initAgainRegionDataNoGUI();
}

void BM_RealSizeApply(benchmark::State &state)
{
    if (!prepare()) return state.SkipWithError("no model");
    if (!floodedGarment()) return state.SkipWithError("no region");
    *getMsize() = MeasureRecord{0, 0, 300, 0, 100.0, 100.0, kUnitCentimetre, 1, 0};
    calcValues(getMsize(), 10);
    for (auto _ : state) {
        applyAllTextureScales();
        renderDrape();
    }
    initAgainRegionDataNoGUI();
}

void BM_UndoMappingEdit(benchmark::State &state)
{
    if (!prepare()) return state.SkipWithError("no model");
    DrapeRegion *g = floodedGarment();
    if (!g) return state.SkipWithError("no region");
    for (auto _ : state) {
        state.PauseTiming();
        takeSnapshot(0, kSnapRegion);
        getRegionPointer()[0]->maps[0].scale = 50;
        state.ResumeTiming();
        if (!undoRegionEdit()) return state.SkipWithError("nothing undone");
        g = getRegionPointer()[0];
        renderDrapeRect(g->boxX, g->boxY, g->boxWidth, g->boxHeight);
    }
    initAgainRegionDataNoGUI();
}

std::string gProject;

// The project of a textured flood region over the garment, saved once.
bool savedProject()
{
    if (!gProject.empty()) return true;
    if (!floodedGarment()) return false;
    gProject = gFolder + "/garment.drape";
    std::atexit([] { unlink(gProject.c_str()); });
    return saveDrapeProject(gProject.c_str(), false);
}

void BM_SaveProject(benchmark::State &state)
{
    if (!prepare() || !floodedGarment()) return state.SkipWithError("no region");
    const std::string path = gFolder + "/saved.drape";
    for (auto _ : state)
        if (!saveDrapeProject(path.c_str(), false)) return state.SkipWithError("not saved");
    struct stat st {};
    if (stat(path.c_str(), &st) == 0) state.counters["file_MB"] = double(st.st_size) / 1e6;
    unlink(path.c_str());
    initAgainRegionDataNoGUI();
}

void BM_OpenProject(benchmark::State &state)
{
    if (!prepare() || !savedProject()) return state.SkipWithError("no project");
    for (auto _ : state) {
        setLoadProject(true);
        if (loadDrapeFile(gProject.c_str(), kLoadProject) != 1 || getPLastRegion() != 1)
            return state.SkipWithError("not opened");
    }
    setLoadProject(false);
    initAgainRegionDataNoGUI();
}

// ---- the steps with the screen ----

struct Screen {
    XtAppContext app = nullptr;
    Widget top = nullptr, area = nullptr;
    bool ok = false;
};

Screen &screen()
{
    static Screen s;
    static bool tried = false;
    if (tried) return s;
    tried = true;
    if (!getenv("DISPLAY") || !prepare()) return s;
    static int argc = 1;
    static char name[] = "bench_mantel_first_hour";
    static char *argv[] = {name, nullptr};
    s.top = XtVaOpenApplication(&s.app, "Mantel", nullptr, 0, &argc, argv, nullptr, applicationShellWidgetClass,
                                XmNwidth, 1202, XmNheight, 902, nullptr);
    if (!s.top) return s;
    Widget holder = XmCreateBulletinBoard(s.top, const_cast<char *>("holder"), nullptr, 0);
    XtVaSetValues(holder, XmNwidth, 1202, XmNheight, 902, XmNmarginWidth, 0, XmNmarginHeight, 0, XmNresizePolicy,
                  XmRESIZE_NONE, nullptr);
    XtManageChild(holder);
    s.area = XmCreateDrawingArea(holder, const_cast<char *>("image"), nullptr, 0);
    XtVaSetValues(s.area, XmNwidth, 1200, XmNheight, 900, XmNresizePolicy, XmRESIZE_NONE, nullptr);
    XtManageChild(s.area);
    drapeWidgets[kWidgetImageArea] = s.area;
    XtRealizeWidget(s.top);
    setUpDisplay(s.top);
    drapeUsingShm = isSharedMemoryUsable(true);
    if (!createSharedImage()) return s;
    drapeUsingShm = shmActive;
    createRegionGCs();
    initModeStack();
    setMode(0);
    resetRegionEditor();
    initRegionEditor();
    drapeBatch = false;
    XSync(XtDisplay(s.top), False);
    while (XtAppPending(s.app)) XtAppProcessEvent(s.app, XtIMAll);
    setUpImageWindow();
    fitImageToWindow();
    s.ok = true;
    return s;
}

void settle()
{
    Screen &s = screen();
    XSync(XtDisplay(s.top), False);
    while (XtAppPending(s.app)) XtAppProcessEvent(s.app, XtIMAll);
}

// A button press on the image area over an image point (fitted view).
void pressAt(int button, int x, int y)
{
    Screen &s = screen();
    XEvent ev{};
    ev.type = ButtonPress;
    ev.xbutton.display = XtDisplay(s.area);
    ev.xbutton.window = XtWindow(s.area);
    ev.xbutton.button = static_cast<unsigned>(button);
    ev.xbutton.x = static_cast<int>(x * getZoom());
    ev.xbutton.y = static_cast<int>(y * getZoom());
    XtDispatchEvent(&ev);
}

// A flood region over the garment made through the callbacks, finished and
// textured; mode EditRegions.
bool floodedOnScreen()
{
    initAgainRegionDataNoGUI();
    clearUndoStacks();
    setMode(EditRegions);
    initFloodFillCB(nullptr, nullptr, nullptr);
    pressAt(1, 100, 100);
    endFloodFillCB(nullptr, nullptr, nullptr);
    if (getPLastRegion() != 1) return false;
    setRegionSelected(0);
    setCurTexturePos(0);
    texturePanelPress(1, 10);
    applyTextureToGroup(0, 0);
    settle();
    return getRegionPointer()[0]->maps[0].texture != nullptr;
}

void BM_ScreenOpenModel(benchmark::State &state)
{
    if (!screen().ok) return state.SkipWithError("no display");
    for (auto _ : state) {
        setLoadProject(false);
        loadDrapeFile(gModelPng.c_str(), kLoadModel);
        settle();
    }
}

// As a user opens a model after the program started (or after a model of
// another size): the load, the fitted view and its drawing on the screen.
void BM_ScreenOpenNewModel(benchmark::State &state)
{
    if (!screen().ok) return state.SkipWithError("no display");
    for (auto _ : state) {
        state.PauseTiming();
        setLoadProject(false);
        loadDrapeFile(gSmallModel.c_str(), kLoadModel);
        settle();
        state.ResumeTiming();
        loadDrapeFile(gModelPng.c_str(), kLoadModel);
        settle();
    }
}

void BM_ScreenFloodSeed(benchmark::State &state)
{
    if (!screen().ok) return state.SkipWithError("no display");
    for (auto _ : state) {
        state.PauseTiming();
        initAgainRegionDataNoGUI();
        clearUndoStacks();
        setMode(EditRegions);
        initFloodFillCB(nullptr, nullptr, nullptr);
        settle();
        state.ResumeTiming();
        pressAt(1, 100, 100);
        settle();
    }
    // The part's box, in pixels: the garment, 60 % of the model.
    if (DrapeRegion *g = getRegionPointer()[0]; g && g->floodPartCount > 0)
        state.counters["part_px"] = double(g->floodParts[0]->boxWidth) * g->floodParts[0]->boxHeight;
    setMode(EditRegions);
    initAgainRegionDataNoGUI();
}

void BM_ScreenToleranceChange(benchmark::State &state)
{
    if (!screen().ok) return state.SkipWithError("no display");
    initAgainRegionDataNoGUI();
    clearUndoStacks();
    setMode(EditRegions);
    initFloodFillCB(nullptr, nullptr, nullptr);
    pressAt(1, 100, 100);
    settle();
    for (auto _ : state) {
        colorTransCB(nullptr, nullptr, nullptr);
        settle();
    }
    setMode(EditRegions);
    initAgainRegionDataNoGUI();
}

void BM_ScreenTextureOnFloodRegion(benchmark::State &state)
{
    if (!screen().ok || !floodedOnScreen()) return state.SkipWithError("no display or region");
    for (auto _ : state) {
        texturePanelPress(1, 10);
        takeSnapshot(0, kSnapRegion);
        applyTextureToGroup(0, 0);
        settle();
    }
    initAgainRegionDataNoGUI();
}

void BM_ScreenRealSizeApply(benchmark::State &state)
{
    if (!screen().ok || !floodedOnScreen()) return state.SkipWithError("no display or region");
    for (auto _ : state) {
        setSizeCB(nullptr, const_cast<char *>("0"), nullptr);
        *getMsize() = MeasureRecord{0, 0, 300, 0, 100.0, 100.0, kUnitCentimetre, 1, 0};
        setSpinEntryInt(3, 10);
        setSizeCB(nullptr, const_cast<char *>("1"), nullptr);
        settle();
    }
    initAgainRegionDataNoGUI();
}

// One undo (arg 0) or one redo (arg 1) of a texture applied, with the redraw.
void BM_ScreenUndoRedo(benchmark::State &state)
{
    if (!screen().ok || !floodedOnScreen()) return state.SkipWithError("no display or region");
    const bool redo = state.range(0) == 1;
    for (auto _ : state) {
        state.PauseTiming();
        texturePanelPress(1, 10);
        takeSnapshot(0, kSnapRegion);
        applyTextureToGroup(0, 0);
        settle();
        if (redo) {
            doUnRedoCB(nullptr, const_cast<char *>("0"), nullptr);
            settle();
        }
        state.ResumeTiming();
        doUnRedoCB(nullptr, const_cast<char *>(redo ? "1" : "0"), nullptr);
        settle();
    }
    initAgainRegionDataNoGUI();
}

// The project opened as from File > Open project: read, rendered, drawn.
void BM_ScreenOpenProject(benchmark::State &state)
{
    if (!screen().ok || !savedProject()) return state.SkipWithError("no display or project");
    for (auto _ : state) {
        setLoadProject(true);
        if (loadDrapeFile(gProject.c_str(), kLoadProject) != 1) return state.SkipWithError("not opened");
        settle();
    }
    setLoadProject(false);
    initAgainRegionDataNoGUI();
}

}  // namespace

BENCHMARK(BM_ScreenOpenModel)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
BENCHMARK(BM_ScreenOpenNewModel)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
BENCHMARK(BM_ScreenFloodSeed)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);
BENCHMARK(BM_ScreenToleranceChange)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);
BENCHMARK(BM_ScreenTextureOnFloodRegion)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);
BENCHMARK(BM_ScreenRealSizeApply)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);
BENCHMARK(BM_ScreenUndoRedo)->ArgName("undo0_redo1")->DenseRange(0, 1)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);
BENCHMARK(BM_ScreenOpenProject)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

BENCHMARK(BM_OpenModel)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
BENCHMARK(BM_OpenNewModel)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
BENCHMARK(BM_FloodSeed)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);
BENCHMARK(BM_ToleranceChange)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);
BENCHMARK(BM_TextureOnFloodRegion)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);
BENCHMARK(BM_RealSizeApply)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);
BENCHMARK(BM_UndoMappingEdit)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);
BENCHMARK(BM_SaveProject)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
BENCHMARK(BM_OpenProject)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
int main(int argc, char **argv)
{
    qbench::Collect collect;
    if (!qbench::run(argc, argv, collect)) return 1;
    // The model's open holds on a busy machine, on one core (run it pinned:
    // taskset -c N).
    for (const char *name : {"BM_OpenModel", "BM_OpenNewModel"}) {
        const double s = collect.time(name);
        if (s > 0) qbench::goal((std::string(name + 3) + " (12 MP PNG), seconds").c_str(), s, "<=", 0.25);
    }
    return 0;
}
