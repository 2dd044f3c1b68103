// The opening and the saving of a 12 MP project as a user waits for them:
// the whole program (mantel's own main, its main window, status line, texture
// panel, recent-file lists and project icons) on the display named in
// DISPLAY, with a home of its own. The open runs the file dialog's OK
// callback of File > Open project, the save the callback of File > Save
// project; each is timed until the status line says "Ready" (the open) or
// "Saved NAME" (the save) and the screen has taken every drawing request.
// Beside each, in the same run, the engine's part alone (the project read
// and rendered, the project written). The program ends with the ratios of
// the whole step over the engine's part and their goal.
#include <benchmark/benchmark.h>
#include "qbench.h"

#include <cstdio>
#include <cstdlib>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

#include <Xm/XmAll.h>

#include "bench_models.h"
#include "drape/configuration.h"
#include "drape/files.h"
#include "drape/flood.h"
#include "drape/mantel.h"
#include "drape/textures.h"
#include "drape/undo.h"
#include "drape_engine/drape_files.h"
#include "drape_engine/drape_render.h"
#include "drape_engine/qdrape.h"

namespace {

using drapebench::kH;
using drapebench::kW;
using drapebench::writeModel;
using drapebench::writeTexture;

std::string gFolder, gProject;
int gArgc = 1;
char **gArgv = nullptr;

Display *display() { return XtDisplay(drapeWidget(kWidgetTopLevel)); }

// Every event and due timer handled and every drawing request taken by the
// server.
void settle()
{
    XtAppContext app = XtWidgetToApplicationContext(drapeWidget(kWidgetTopLevel));
    do {
        XSync(display(), False);
        while (XtAppPending(app) & (XtIMXEvent | XtIMTimer)) XtAppProcessEvent(app, XtIMXEvent | XtIMTimer);
        XSync(display(), False);
    } while (XtAppPending(app) & XtIMXEvent);
}

// The project of a textured flood region over the garment, made by the
// engine alone in a child process before the program starts, so that the
// program meets it as a user's first open after the start.
bool makeProject()
{
    const std::string model = gFolder + "/model.ppm", texture = gFolder + "/silk.ppm";
    gProject = gFolder + "/garment.drape";
    if (!writeModel(model) || !writeTexture(texture)) return false;
    const pid_t pid = fork();
    if (pid < 0) return false;
    if (pid == 0) {
        adlibInitLoader();
        libInitColors();
        texturesInitNoGUI();
        initRegionDataNoGUI();
        initUndoStacks();
        drapeBatch = true;
        bool ok = doLoad(model.c_str(), kLoadModel) == 0 && getImageX() == kW;
        setCurTexturePos(0);
        ok = ok && loadDrapeFile(texture.c_str(), kLoadTexture) == 1 && getTextures()[0];
        ok = ok && startFloodRegion() && addFloodSeed(100, 100, 20) >= 0;
        if (ok) finishFloodRegion();
        DrapeRegion *g = ok ? getRegionPointer()[0] : nullptr;
        if (g) {
            g->rendered = 1;
            g->maps[0].mode = kMapTexture;
            g->maps[0].texture = getTextures()[0];
            renderDrape();
        }
        _exit(g && saveDrapeProject(gProject.c_str(), false) ? 0 : 1);
    }
    int status = 0;
    if (waitpid(pid, &status, 0) != pid || !WIFEXITED(status) || WEXITSTATUS(status) != 0) return false;
    unlink(model.c_str());
    return true;
}

XmFileSelectionBoxCallbackStruct *chosenProject()
{
    static XmFileSelectionBoxCallbackStruct cbs{};
    if (!cbs.value) {
        cbs.reason = XmCR_OK;
        cbs.value = XmStringCreateLocalized(const_cast<char *>(gProject.c_str()));
    }
    return &cbs;
}

// The first open of the project after the program started, as a user's.
void BM_ProgramFirstOpenProject(benchmark::State &state)
{
    for (auto _ : state) {
        loadProjectCB(drapeWidget(kWidgetFileSelection), nullptr, chosenProject());
        settle();
        if (getPLastRegion() != 1 || drapeShownFile() != gProject || drapeStatusText() != drapeMessage(1166))
            return state.SkipWithError(("not opened: " + drapeStatusText()).c_str());
    }
}

// The first save after that open.
void BM_ProgramFirstSaveProject(benchmark::State &state)
{
    const std::string saved = std::string(drapeMessage(1141)) + " " + gProject;
    for (auto _ : state) {
        quickSaveCB(drapeWidget(kWidgetTopLevel), nullptr, nullptr);
        settle();
        if (drapeStatusText() != saved) return state.SkipWithError(("not saved: " + drapeStatusText()).c_str());
    }
}

// File > Open project, the file dialog's OK on the project.
void BM_ProgramOpenProject(benchmark::State &state)
{
    for (auto _ : state) {
        loadProjectCB(drapeWidget(kWidgetFileSelection), nullptr, chosenProject());
        settle();
        if (getPLastRegion() != 1 || drapeShownFile() != gProject || drapeStatusText() != drapeMessage(1166))
            return state.SkipWithError(("not opened: " + drapeStatusText()).c_str());
    }
}

// The engine's part of it: the project read and rendered.
void BM_EngineOpenProject(benchmark::State &state)
{
    for (auto _ : state) {
        setLoadProject(true);
        if (doLoad(gProject.c_str(), kLoadProject) != 1 || getPLastRegion() != 1)
            return state.SkipWithError("not opened");
    }
    setLoadProject(false);
}

// File > Save project on the project opened.
void BM_ProgramSaveProject(benchmark::State &state)
{
    loadProjectCB(drapeWidget(kWidgetFileSelection), nullptr, chosenProject());
    settle();
    const std::string saved = std::string(drapeMessage(1141)) + " " + gProject;
    for (auto _ : state) {
        quickSaveCB(drapeWidget(kWidgetTopLevel), nullptr, nullptr);
        settle();
        if (drapeStatusText() != saved) return state.SkipWithError(("not saved: " + drapeStatusText()).c_str());
    }
}

// The engine's part of it: the project written.
void BM_EngineSaveProject(benchmark::State &state)
{
    const std::string path = gFolder + "/engine.drape";
    for (auto _ : state)
        if (!saveDrapeProject(path.c_str(), false)) return state.SkipWithError("not saved");
    unlink(path.c_str());
}

BENCHMARK(BM_ProgramFirstOpenProject)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);
BENCHMARK(BM_ProgramFirstSaveProject)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);
BENCHMARK(BM_EngineOpenProject)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);
BENCHMARK(BM_ProgramOpenProject)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);
BENCHMARK(BM_EngineSaveProject)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);
BENCHMARK(BM_ProgramSaveProject)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);

void removeFolder()
{
    if (gFolder.empty()) return;
    const std::string cmd = "rm -rf '" + gFolder + "'";
    if (system(cmd.c_str()) != 0) fprintf(stderr, "could not remove %s\n", gFolder.c_str());
}

// Runs once mantel has started: closes the welcome, runs the benchmarks and
// ends the program.
void startedHook()
{
    if (Widget info = drapeWidget(kWidgetInformationDialog)) XtUnmanageChild(info);
    settle();
    int status = 1;
    {
        qbench::Collect collect;
        if (qbench::run(gArgc, gArgv, collect)) {
            status = 0;
            const double openEngine = collect.time("BM_EngineOpenProject"), saveEngine = collect.time("BM_EngineSaveProject");
            for (const char *name : {"BM_ProgramFirstOpenProject", "BM_ProgramOpenProject"})
                if (const double t = collect.time(name); t > 0 && openEngine > 0)
                    qbench::goal((std::string(name + 10) + " (12 MP) to \"Ready\" over the engine's part, time ratio").c_str(),
                                 t / openEngine, "<=", 1.5);
            for (const char *name : {"BM_ProgramFirstSaveProject", "BM_ProgramSaveProject"})
                if (const double t = collect.time(name); t > 0 && saveEngine > 0)
                    qbench::goal((std::string(name + 10) + " (12 MP) to \"Saved\" over the engine's part, time ratio").c_str(),
                                 t / saveEngine, "<=", 1.5);
        }
    }
    fflush(stdout);
    removeFolder();
    _exit(status);
}

}  // namespace

int main(int argc, char **argv)
{
    gArgc = argc;
    gArgv = argv;
    if (!getenv("DISPLAY")) {
        printf("no display (DISPLAY): the program's steps are not measured\n");
        return 0;
    }
    char dir[] = "/tmp/mantel_program_bench_XXXXXX";
    if (!mkdtemp(dir)) return 1;
    gFolder = dir;
    // A home of its own, as a new user's.
    const std::string home = gFolder + "/home";
    mkdir(home.c_str(), 0700);
    setenv("HOME", home.c_str(), 1);
    if (!makeProject()) {
        fprintf(stderr, "the project could not be made\n");
        removeFolder();
        return 1;
    }
    drapeStartupDoneHook = startedHook;
    // The program's resources are found beside its run-tree path.
    std::string name = MANTEL_RUN_PATH;
    char *args[] = {name.data(), nullptr};
    return mantelMain(1, args);
}
