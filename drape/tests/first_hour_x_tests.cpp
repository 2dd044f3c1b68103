// What a new user meets in mantel's first hour, on real widgets (Xvfb): a
// project saved and opened again shows its thumbnails and its view; File >
// Exit asks before losing edits; a damaged file's error names the reader's
// reason; the status line follows the work and names the file written; a
// zoom from fit keeps the point under the pointer; the real-size measure
// shows the scale it gave; a right click in the mapping list copies into the
// clicked cell and leaves one frame; a texture picked on the panel serves
// only the next press in the image; an undo while a vector is drawn keeps the
// drawing; the off-screen image's failure is shown; selecting a textured
// cell frames its texture on the panel; a right click with a picked texture
// selects the cell; exchanged columns keep the clicked header; the wheel
// over the texture panel.
#include <gtest/gtest.h>

#include "qtest.h"
#include "qxvfb.h"

#include "drape/configuration.h"
#include "drape/files.h"
#include "drape/flood_x.h"
#include "drape/grid.h"
#include "drape/mantel.h"
#include "drape/labels_x.h"
#include "drape/mapping_x.h"
#include "drape/regions.h"
#include "drape/regions_x.h"
#include "drape/textures.h"
#include "drape/textures_x.h"
#include "drape/undo.h"
#include "drape/view.h"
#include "drape_engine/drape_files.h"
#include "drape_engine/drape_grid.h"
#include "drape_engine/drape_render.h"
#include "drape_engine/drape_view.h"
#include "drape_engine/qdrape.h"
#include "motifc/shmimage.h"
#include "motifc/xhelpers.h"

#include <Xm/XmAll.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace {

struct App {
    XtAppContext app = nullptr;
    Widget top = nullptr, form = nullptr, area = nullptr, mappingWindow = nullptr, list = nullptr;
    Widget panelWindow = nullptr, panel = nullptr;
    App()
    {
        // A server of its own: the pixels are read from the windows, which
        // another test's window on a shared server could cover.
        if (!qtest::useOwnDisplay()) ADD_FAILURE() << "no Xvfb";
        static int argc = 1;
        static char name[] = "mantel_first_hour_x_tests";
        static char *argv[] = {name, nullptr};
        static String fallback[] = {const_cast<char *>("*renderTable: fixed"), const_cast<char *>("*fontList: fixed"),
                                    const_cast<char *>("*preeditType: None"), nullptr};
        top = XtVaOpenApplication(&app, "Mantel", nullptr, 0, &argc, argv, fallback, applicationShellWidgetClass,
                                  XmNwidth, 640, XmNheight, 480, nullptr);
        form = XmCreateBulletinBoard(top, const_cast<char *>("form"), nullptr, 0);
        XtVaSetValues(form, XmNwidth, 640, XmNheight, 480, XmNmarginWidth, 0, XmNmarginHeight, 0, nullptr);
        XtManageChild(form);
        // The image area 200 x 150 with its two scroll bars beside it.
        Widget holder = XmCreateBulletinBoard(form, const_cast<char *>("holder"), nullptr, 0);
        XtVaSetValues(holder, XmNwidth, 202, XmNheight, 152, XmNmarginWidth, 0, XmNmarginHeight, 0,
                      XmNresizePolicy, XmRESIZE_NONE, nullptr);
        XtManageChild(holder);
        area = XmCreateDrawingArea(holder, const_cast<char *>("image"), nullptr, 0);
        XtVaSetValues(area, XmNwidth, 200, XmNheight, 150, XmNresizePolicy, XmRESIZE_NONE, nullptr);
        XtManageChild(area);
        for (const char *bar : {"hScroll", "vScroll"}) XtManageChild(XmCreateScrollBar(holder, const_cast<char *>(bar), nullptr, 0));
        drapeWidgets[kWidgetImageArea] = area;
        // The mapping window and its list.
        mappingWindow = XmCreateBulletinBoard(form, const_cast<char *>("mapping"), nullptr, 0);
        XtVaSetValues(mappingWindow, XmNx, 220, XmNy, 0, XmNmarginWidth, 0, XmNmarginHeight, 0, nullptr);
        XtManageChild(mappingWindow);
        list = XmCreateDrawingArea(mappingWindow, const_cast<char *>("list"), nullptr, 0);
        XtVaSetValues(list, XmNwidth, 400, XmNheight, 300, XmNresizePolicy, XmRESIZE_NONE, nullptr);
        XtManageChild(list);
        drapeWidgets[kWidgetMappingWindow] = mappingWindow;
        drapeWidgets[kWidgetMappingList] = list;
        // The texture panel in its scrolled window, below the image.
        panelWindow = XtVaCreateManagedWidget("panelWindow", xmScrolledWindowWidgetClass, form, XmNx, 0, XmNy, 155,
                                              XmNwidth, 215, XmNheight, 240, XmNscrollingPolicy, XmAUTOMATIC,
                                              nullptr);
        panel = XmCreateDrawingArea(panelWindow, const_cast<char *>("texturePanel"), nullptr, 0);
        XtVaSetValues(panel, XmNwidth, 200, XmNheight, 250, XmNresizePolicy, XmRESIZE_NONE, nullptr);
        XtManageChild(panel);
        drapeWidgets[kWidgetTexturePanel] = panel;
        Widget status = XmCreateLabel(form, const_cast<char *>("statusLine"), nullptr, 0);
        XtVaSetValues(status, XmNx, 0, XmNy, 400, nullptr);
        XtManageChild(status);
        drapeWidgets[kWidgetSaveStatus] = status;
        drapeWidgets[kWidgetErrorDialog] = XmCreateErrorDialog(top, const_cast<char *>("error"), nullptr, 0);
        drapeWidgets[kWidgetQuestionDialog] = XmCreateQuestionDialog(top, const_cast<char *>("question"), nullptr, 0);
        XtRealizeWidget(top);
        setUpDisplay(top);
        createRegionGCs();
        adlibInitLoader();
        texturesInitNoGUI();
        initRegionDataNoGUI();
        initUndoStacks();
        initTexturePanel();
        run(std::chrono::milliseconds(100));
    }
    void run(std::chrono::milliseconds limit)
    {
        XSync(XtDisplay(top), False);
        auto end = std::chrono::steady_clock::now() + limit;
        while (std::chrono::steady_clock::now() < end)
            if (XtAppPending(app)) XtAppProcessEvent(app, XtIMAll);
    }
};

// A button press of `button` at (x, y) in `w`'s window.
XEvent buttonPress(Widget w, int button, int x, int y)
{
    XEvent ev{};
    ev.type = ButtonPress;
    ev.xbutton.display = XtDisplay(w);
    ev.xbutton.window = XtWindow(w);
    ev.xbutton.button = static_cast<unsigned>(button);
    ev.xbutton.x = x;
    ev.xbutton.y = y;
    return ev;
}

// The image area's window position of image point (x, y) at the view's
// zoom and scroll.
int areaX(int x) { return static_cast<int>(x * getZoom() - getSbx() + getImageXoffset()); }
int areaY(int y) { return static_cast<int>(y * getZoom() - getSby() + getImageYoffset()); }

App &theApp()
{
    static App *a = new App;
    return *a;
}

std::string messageOf(Widget dialog)
{
    XmString m = nullptr;
    XtVaGetValues(dialog, XmNmessageString, &m, nullptr);
    return m ? xmStringToText(m, 1) : "";
}

void makePicture(const std::string &path, const char *size, const char *fill)
{
    ASSERT_EQ(qtest::run({"convert", "-size", size, fill, path}), 0) << path;
}

// A rectangle region of the loaded model, finished and rendered.
DrapeRegion *addRectangle(int x0, int y0, int x1, int y1)
{
    int n = getPLastRegion();
    DrapeRegion *g = newDrapeRegion();
    const int pts[] = {x0, y0, x1, y0, x1, y1, x0, y1, x0, y0};
    g->pointCount = 4;
    for (int i = 0; i < 10; i++) g->points[i] = pts[i];
    g->polygon = 1;
    g->rendered = 1;
    makeVectorBitmap(g, 1.0, nullptr);
    getRegionPointer()[n] = g;
    setPLastRegion(n + 1);
    return g;
}

std::string readAll(const std::string &path)
{
    std::ifstream f(path, std::ios::binary);
    std::stringstream s;
    s << f.rdbuf();
    return s.str();
}

// The texture list emptied: no map or undo step keeps a texture.
void forgetTextures()
{
    DrapeRegion **t = getRegionPointer();
    for (int r = 0; r < getPLastRegion(); r++)
        for (auto &m : t[r]->maps) {
            m.texture = nullptr;
            if (m.mode == kMapTexture) m.mode = kMapColour;
        }
    clearUndoStacks();
    clearTextures();
}

// A model 400 x 300 with one texture mapped on one region, saved as a
// project.
std::string savedProject(qtest::TempDir &d)
{
    // Afresh: a model of the same size would keep the regions an earlier
    // test left.
    forgetTextures();
    clearModel();
    makePicture(d.file("model.png"), "400x300", "gradient:white-black");
    makePicture(d.file("silk.png"), "32x32", "pattern:checkerboard");
    setLoadProject(false);
    EXPECT_EQ(loadDrapeFile(d.file("model.png").c_str(), kLoadModel), 1);
    setCurTexturePos(0);
    EXPECT_EQ(loadDrapeFile(d.file("silk.png").c_str(), kLoadTexture), 1);
    EXPECT_NE(getTextures()[0], nullptr);
    DrapeRegion *g = addRectangle(20, 20, 300, 200);
    g->maps[0].mode = kMapTexture;
    g->maps[0].texture = getTextures()[0];
    renderDrape();
    std::string project = d.file("dress.drape");
    EXPECT_TRUE(saveDrapeProject(project.c_str(), false));
    return project;
}

// The saved project shown at zoom 1 from the image's top-left corner.
void showSavedProjectUnzoomed(App &a, qtest::TempDir &d)
{
    savedProject(d);
    setFullImage(false);
    setImageZoom(1);
    setImgOffsetCB(nullptr, const_cast<char *>("1"), nullptr);
    setSbx(0);
    setSby(0);
    refreshView(2);
    a.run(std::chrono::milliseconds(50));
}

// ---- a project opened again ----

TEST(FirstHour, AReopenedProjectShowsItsThumbnailsAndItsView)
{
    App &a = theApp();
    qtest::TempDir d;
    std::string project = savedProject(d);
    // Saved in the drape view at zoom 1:2, offsets on, scrolled.
    setViewMode(3);
    setFullImage(false);
    setImageZoom(-2);
    setOffsetGlobal(30, 40);
    setImgOffsetCB(nullptr, const_cast<char *>("1"), nullptr);
    setImgOffsetCB(nullptr, const_cast<char *>("0"), nullptr);  // offsets on
    setSbx(7);
    setSby(5);
    ASSERT_TRUE(saveDrapeProject(project.c_str(), false));
    // Then the view is changed and the project opened again.
    setViewMode(1);
    setImageZoom(1);
    setOffsetGlobal(0, 0);
    setImgOffsetCB(nullptr, const_cast<char *>("0"), nullptr);
    setSbx(0);
    setSby(0);
    ASSERT_EQ(loadDrapeFile(project.c_str(), kLoadProject), 1);
    a.run(std::chrono::milliseconds(50));
    ASSERT_EQ(getLastTexturePos(), 0);
    ASSERT_NE(getTextures()[0], nullptr);
    EXPECT_NE(getTextures()[0]->icon.pixels, nullptr);
    EXPECT_GT(getTextures()[0]->icon.width, 0);
    EXPECT_EQ(getViewMode(), 3);
    EXPECT_FALSE(getFullImage());
    EXPECT_EQ(getImageZoom(), -2);
    EXPECT_EQ(getOffsetXGlobal(), 30);
    EXPECT_EQ(getOffsetYGlobal(), 40);
    EXPECT_EQ(getImageXoffset(), 15);
    EXPECT_EQ(getImageYoffset(), 20);
    EXPECT_EQ(getSbx(), 7);
    EXPECT_EQ(getSby(), 5);
    EXPECT_FALSE(drapeChangedSinceSave());
    setImgOffsetCB(nullptr, const_cast<char *>("0"), nullptr);
    setImageZoom(1);
}

// ---- exit with unsaved work ----

// An exit while a test runs fails the run (the tests end as the program
// ends only in a child).
bool gExitExpected = false;
void unexpectedExit()
{
    if (!gExitExpected) _exit(3);
}
struct ExitAfterTheTests : testing::Environment {
    void TearDown() override { gExitExpected = true; }
};
const testing::Environment *const kExitAfterTheTests = testing::AddGlobalTestEnvironment(new ExitAfterTheTests);

// Drawing a polygon: a press on the first point after two points (a close
// hit with now more than two points) finishes the region.
TEST(FirstHour, ACloseHitAfterTwoPointsFinishesThePolygon)
{
    App &a = theApp();
    qtest::TempDir d;
    savedProject(d);
    setMode(EditRegions);
    const int before = getPLastRegion();
    initRegionCB(nullptr, nullptr, nullptr);
    ASSERT_EQ(getMode(), DrawPolygon);
    const double z = getZoom() > 0 ? getZoom() : 1;
    auto press = [&](int x, int y) {
        XEvent ev{};
        ev.xbutton.type = ButtonPress;
        ev.xbutton.button = Button1;
        ev.xbutton.x = int(x * z) - getSbx() + getImageXoffset();
        ev.xbutton.y = int(y * z) - getSby() + getImageYoffset();
        Boolean go = True;
        polygonButtonEH(a.area, nullptr, &ev, &go);
    };
    press(40, 40);
    press(200, 150);
    ASSERT_EQ(getRegionPointer()[before]->pointCount, 2);
    press(40, 40);
    EXPECT_EQ(getPLastRegion(), before + 1);
    EXPECT_EQ(getMode(), EditRegions);
    EXPECT_EQ(getRegionPointer()[before]->pointCount, 2);
}

TEST(FirstHour, ExitAsksBeforeLosingEdits)
{
    App &a = theApp();
    static bool registered = false;
    if (!registered) registered = std::atexit(unexpectedExit) == 0;
    Widget question = drapeWidget(kWidgetQuestionDialog);
    // Each edit of what the project keeps changes the drape: a region edit
    // (it takes a snapshot), the shade, a map's scale, the labels.
    if (getPLastRegion() == 0) addRectangle(1, 1, 10, 10);
    setRegionSelected(0);
    setCurMap(0);
    const struct {
        const char *what;
        void (*edit)();
    } edits[] = {
        {"snapshot", [] { takeSnapshot(0, kSnapRegion); }},
        {"shade", [] { setShadeCB(nullptr, nullptr, nullptr); }},
        {"scale", [] { stepDrapeNumericField(4, 120); }},
        {"labels", [] { refreshDataCB(nullptr, nullptr, nullptr); }},
    };
    for (const auto &e : edits) {
        setDrapeChangedSinceSave(false);
        e.edit();
        EXPECT_TRUE(drapeChangedSinceSave()) << e.what;
    }
    setRegionSelected(-1);
    // File > Exit and the window manager's close ask; the program stays.
    deleteWindowCB(a.top, const_cast<char *>("0"), nullptr);
    a.run(std::chrono::milliseconds(50));
    EXPECT_TRUE(XtIsManaged(question));
    EXPECT_EQ(messageOf(question), drapeMessage(1143));
    EXPECT_TRUE(XtHasCallbacks(question, XmNokCallback) == XtCallbackHasSome);
    // Cancel: the question goes, the program stays, the edit is kept.
    deleteWindowCB(question, const_cast<char *>("3"), nullptr);
    EXPECT_FALSE(XtIsManaged(question));
    EXPECT_TRUE(drapeChangedSinceSave());
}

// Every change since the last save counts, undo and redo included, and a
// texture opened (the project stores its textures); an edit undone back to
// the saved state is no change.
TEST(FirstHour, ExitAsksAfterAnUndoFollowingASaveAndAfterAnOpenedTexture)
{
    App &a = theApp();
    qtest::TempDir d;
    std::string project = savedProject(d);
    setDrapeChangedSinceSave(false);
    DrapeRegion **t = getRegionPointer();
    auto moveCorner = [&](int dx) {
        takeSnapshot(0, kSnapRegion);
        t = getRegionPointer();
        t[0]->points[2] += dx;
    };
    const int corner = t[0]->points[2];
    moveCorner(10);
    ASSERT_TRUE(drapeChangedSinceSave());
    ASSERT_TRUE(saveDrapeProject(project.c_str(), false));
    setDrapeChangedSinceSave(false);  // as the save does
    // Undo after the save: the picture differs from the saved project.
    doUnRedoCB(a.top, const_cast<char *>("0"), nullptr);
    EXPECT_EQ(getRegionPointer()[0]->points[2], corner);
    EXPECT_TRUE(drapeChangedSinceSave()) << "undo after a save";
    // Redo gives the saved state back.
    doUnRedoCB(a.top, const_cast<char *>("1"), nullptr);
    EXPECT_EQ(getRegionPointer()[0]->points[2], corner + 10);
    EXPECT_FALSE(drapeChangedSinceSave()) << "redo back to the saved state";
    // An edit undone back to the saved state needs no question; redone, it
    // does.
    moveCorner(5);
    EXPECT_TRUE(drapeChangedSinceSave());
    doUnRedoCB(a.top, const_cast<char *>("0"), nullptr);
    EXPECT_FALSE(drapeChangedSinceSave()) << "an edit undone to the saved state";
    doUnRedoCB(a.top, const_cast<char *>("1"), nullptr);
    EXPECT_TRUE(drapeChangedSinceSave()) << "redo after a save";
    // File > Exit asks.
    Widget question = drapeWidget(kWidgetQuestionDialog);
    XtUnmanageChild(question);
    deleteWindowCB(a.top, const_cast<char *>("0"), nullptr);
    a.run(std::chrono::milliseconds(30));
    EXPECT_TRUE(XtIsManaged(question));
    deleteWindowCB(question, const_cast<char *>("3"), nullptr);
    // A texture opened into the project's list.
    setDrapeChangedSinceSave(false);
    makePicture(d.file("wool.png"), "16x16", "pattern:bricks");
    setLoadProject(false);
    setCurTexturePos(getLastTexturePos() + 1);
    ASSERT_EQ(loadDrapeFile(d.file("wool.png").c_str(), kLoadTexture), 1);
    EXPECT_TRUE(drapeChangedSinceSave()) << "File > Open texture";
    setDrapeChangedSinceSave(false);
    setRegionSelected(-1);
    forgetTextures();
}

// A texture the reopened project names but cannot find: a message window
// names it and where it was looked for; its maps keep it and a save writes
// it again.
TEST(FirstHour, AMissingTextureIsNamedAndKept)
{
    App &a = theApp();
    qtest::TempDir d;
    forgetTextures();  // none of the earlier tests' in the project
    std::string project = savedProject(d);
    const int dressed = getPLastRegion() - 1;  // the region savedProject maps
    ASSERT_EQ(unlink(d.file("silk.png").c_str()), 0);
    Widget error = drapeWidget(kWidgetErrorDialog);
    XtUnmanageChild(error);
    ASSERT_EQ(loadDrapeFile(project.c_str(), kLoadProject), 1);
    a.run(std::chrono::milliseconds(30));
    EXPECT_TRUE(XtIsManaged(error));
    std::string text = messageOf(error);
    EXPECT_EQ(text.find("silk.png"), 0u) << text;
    EXPECT_NE(text.find(d.file("silk.png")), std::string::npos) << text;
    EXPECT_NE(text.find(drapeMessage(1147)), std::string::npos) << text;
    XtUnmanageChild(error);
    // The list keeps the texture under its name; the region's map keeps it.
    ASSERT_NE(getTextures()[0], nullptr);
    EXPECT_STREQ(getTextures()[0]->icon.fileName, "silk.png");
    ASSERT_EQ(getPLastRegion(), dressed + 1);
    EXPECT_EQ(getRegionPointer()[dressed]->maps[0].mode, kMapTexture);
    EXPECT_EQ(getRegionPointer()[dressed]->maps[0].texture, getTextures()[0]);
    // Saved again and opened with the texture back in its place: it is
    // there again.
    std::string again = d.file("again.drape");
    ASSERT_TRUE(saveDrapeProject(again.c_str(), false));
    makePicture(d.file("silk.png"), "32x32", "pattern:checkerboard");
    ASSERT_EQ(loadDrapeFile(again.c_str(), kLoadProject), 1);
    a.run(std::chrono::milliseconds(30));
    EXPECT_TRUE(getMissingTextures().empty());
    ASSERT_NE(getTextures()[0], nullptr);
    EXPECT_EQ(getTextures()[0]->width, 32);
    EXPECT_EQ(getRegionPointer()[dressed]->maps[0].texture, getTextures()[0]);
    XtUnmanageChild(error);
}

// ---- damaged files ----

TEST(FirstHour, ADamagedFileNamesTheReadersReason)
{
    App &a = theApp();
    qtest::TempDir d;
    std::string project = savedProject(d);
    std::string data = readAll(project);
    ASSERT_GT(data.size(), 2000u);
    // The start image's size made larger than the file.
    std::string big = data;
    size_t at = big.find("#START_IMAGE=");
    ASSERT_NE(at, std::string::npos);
    size_t end = big.find('\n', at);
    big.replace(at, end - at, "#START_IMAGE=99999999");
    // Cut after the line that announces the regions.
    size_t regions = data.find("#REGIONS=");
    ASSERT_NE(regions, std::string::npos);
    qtest::writeFile(d.file("short.drape"), data.substr(0, data.find('\n', regions) + 1));
    qtest::writeFile(d.file("big.drape"), big);
    qtest::writeFile(d.file("noise.png"), std::string(300, 'x'));
    // A picture cut in its rows, a JPEG cut in its head, each in words.
    makePicture(d.file("whole.png"), "400x300", "plasma:fractal");
    ASSERT_EQ(qtest::run({"convert", d.file("whole.png"), d.file("whole.jpg")}), 0);
    for (const char *kind : {"png", "jpg"}) {
        std::string whole = readAll(d.file(std::string("whole.") + kind));
        ASSERT_GT(whole.size(), 3000u);
        qtest::writeFile(d.file(std::string("cut.") + kind), whole.substr(0, kind[0] == 'p' ? whole.size() / 2 : 300));
    }
    // A JPEG cut in its rows: its decoder makes the missing rows up.
    const std::string wholeJpeg = readAll(d.file("whole.jpg"));
    qtest::writeFile(d.file("rows.jpg"), wholeJpeg.substr(0, wholeJpeg.size() * 2 / 3));
    const struct {
        std::string path;
        int type;
        const char *reason;
    } cases[] = {
        {d.file("short.drape"), kLoadProject, "ends early"},
        {d.file("big.drape"), kLoadProject, "a block larger than the file"},
        {d.file("noise.png"), kLoadModel, "not a picture mantel reads"},
        {d.file("noise.png"), kLoadTexture, "not a picture mantel reads"},
        {d.file("cut.png"), kLoadModel, "the file ends early"},
        {d.file("cut.jpg"), kLoadModel, "ends early"},
        {d.file("cut.jpg"), kLoadTexture, "ends early"},
        {d.file("rows.jpg"), kLoadModel, "ends early"},
        {d.file("rows.jpg"), kLoadTexture, "ends early"},
    };
    Widget error = drapeWidget(kWidgetErrorDialog);
    const int modelWidth = getImageX(), textures = getLastTexturePos();
    for (const auto &c : cases) {
        XtUnmanageChild(error);
        setLoadProject(false);
        setCurTexturePos(getLastTexturePos() + 1);
        loadDrapeFile(c.path.c_str(), c.type);
        // What was open stays.
        EXPECT_EQ(getImageX(), modelWidth) << c.path;
        EXPECT_EQ(getLastTexturePos(), textures) << c.path;
        a.run(std::chrono::milliseconds(20));
        std::string text = messageOf(error);
        EXPECT_TRUE(XtIsManaged(error)) << c.path;
        EXPECT_EQ(text.find(c.path), 0u) << text;
        EXPECT_NE(text.find(drapeMessage(1048)), std::string::npos) << text;
        EXPECT_NE(text.find(c.reason), std::string::npos) << c.path << ": " << text;
    }
    XtUnmanageChild(error);
}

// ---- the status line ----

TEST(FirstHour, TheStatusLineNamesTheFileWrittenAndFollowsTheWork)
{
    App &a = theApp();
    qtest::TempDir d;
    savedProject(d);
    struct {
        const char *kind;
        std::string name, written;
        int message;
    } cases[] = {
        {"6", d.file("out.jpg"), d.file("out.png"), 1139},
        {"4", d.file("again"), d.file("again.drape"), 1141},
    };
    setImageFormat(1);
    for (auto &c : cases) {
        XmFileSelectionBoxCallbackStruct cbs{};
        cbs.value = XmStringCreateLocalized(const_cast<char *>(c.name.c_str()));
        saveCB(a.top, const_cast<char *>(c.kind), &cbs);
        XmStringFree(cbs.value);
        a.run(std::chrono::milliseconds(20));
        EXPECT_EQ(access(c.written.c_str(), F_OK), 0) << c.written;
        EXPECT_EQ(drapeStatusText(), std::string(drapeMessage(c.message)) + " " + c.written);
    }
    EXPECT_FALSE(drapeChangedSinceSave());
    // While the program works the line says so, and "Ready" after.
    {
        DrapeWork work(1138);
        EXPECT_EQ(drapeStatusText(), drapeMessage(1138));
    }
    EXPECT_EQ(drapeStatusText(), drapeMessage(1166));
}

// ---- loading ----

std::vector<std::string> gLoadStatus;
DrapeLoadProgress gMantelsProgress = nullptr;
void watchProgress(int percent)
{
    if (gMantelsProgress) gMantelsProgress(percent);
    gLoadStatus.push_back(drapeStatusText());
}

// While a model loads the status line names it and says how far it is;
// "Ready" after.
TEST(FirstHour, TheStatusLineNamesTheFileWhileItLoadsAndItsProgress)
{
    theApp();
    qtest::TempDir d;
    makePicture(d.file("big model.png"), "1200x900", "gradient:red-blue");
    initDrapeLoadProgress();
    gMantelsProgress = setDrapeLoadProgress(watchProgress);
    ASSERT_NE(gMantelsProgress, nullptr);
    gLoadStatus.clear();
    setLoadProject(false);
    ASSERT_EQ(loadDrapeFile(d.file("big model.png").c_str(), kLoadModel), 1);
    setDrapeLoadProgress(gMantelsProgress);
    ASSERT_GE(gLoadStatus.size(), 10u);
    const std::string loading = std::string(drapeMessage(1149)) + " big model.png";
    EXPECT_EQ(gLoadStatus.front(), loading + "  0 %");
    EXPECT_EQ(gLoadStatus[gLoadStatus.size() / 2].rfind(loading + "  ", 0), 0u) << gLoadStatus[gLoadStatus.size() / 2];
    EXPECT_EQ(gLoadStatus.back(), loading + "  100 %");
    EXPECT_EQ(drapeStatusText(), drapeMessage(1166));
}

// ---- zoom from fit ----

TEST(FirstHour, ZoomFromFitKeepsThePointUnderThePointer)
{
    App &a = theApp();
    qtest::TempDir d;
    makePicture(d.file("big.png"), "800x600", "gradient:red-blue");
    setLoadProject(false);
    ASSERT_EQ(loadDrapeFile(d.file("big.png").c_str(), kLoadModel), 1);
    setImgOffsetCB(nullptr, const_cast<char *>("1"), nullptr);
    setUpImageWindow();
    // Fit: 800 x 600 in 200 x 150 less 2 pixels, a factor near 1/4.
    fitImageToWindow();
    refreshView(2);
    double fit = getZoom();
    ASSERT_LT(fit, 0.3);
    // The pointer over image point (400, 300).
    XEvent ev{};
    ev.type = MotionNotify;
    ev.xmotion.display = XtDisplay(a.area);
    ev.xmotion.window = XtWindow(a.area);
    ev.xmotion.x = static_cast<int>(400 * fit);
    ev.xmotion.y = static_cast<int>(300 * fit);
    XtDispatchEvent(&ev);
    // Zoom 1:1, as the zoom box does it.
    setOldImageZoom(getImageZoom());
    setFullImage(false);
    setImageZoom(1);
    refreshView(2);
    EXPECT_NEAR(getSbx(), 400 - ev.xmotion.x, 5);
    EXPECT_NEAR(getSby(), 300 - ev.xmotion.y, 5);
}

// In fit mode an expose after the window changed size gives the picture
// the new fitted size, and the drawing area takes it.
TEST(FirstHour, AFitExposeResizesTheDrawingArea)
{
    App &a = theApp();
    qtest::TempDir d;
    makePicture(d.file("big.png"), "800x600", "gradient:red-blue");
    setLoadProject(false);
    ASSERT_EQ(loadDrapeFile(d.file("big.png").c_str(), kLoadModel), 1);
    setImgOffsetCB(nullptr, const_cast<char *>("1"), nullptr);
    setUpImageWindow();
    fitImageToWindow();
    refreshView(2);
    a.run(std::chrono::milliseconds(50));
    const int before = getFullImageWid();
    Widget holder = XtParent(a.area);
    XtVaSetValues(holder, XmNwidth, 402, XmNheight, 302, nullptr);
    exposeImageCB(a.area, const_cast<char *>("0"), nullptr);
    EXPECT_GT(getFullImageWid(), before);
    Dimension w = 0, h = 0;
    XtVaGetValues(a.area, XmNwidth, &w, XmNheight, &h, nullptr);
    EXPECT_EQ(int(w), getFullImageWid());
    EXPECT_EQ(int(h), getFullImageHei());
    XtVaSetValues(holder, XmNwidth, 202, XmNheight, 152, nullptr);
    XtVaSetValues(a.area, XmNwidth, 200, XmNheight, 150, nullptr);
    setFullImage(false);
    setImageZoom(1);
    refreshView(2);
}

// ---- real size ----

TEST(FirstHour, RealSizeShowsTheScaleItGave)
{
    App &a = theApp();
    qtest::TempDir d;
    savedProject(d);
    DrapeRegion *g = getRegionPointer()[0];
    setRegionSelected(0);
    setCurMap(0);
    getTextures()[0]->resolutionX = 254000;  // 100 pixels per centimetre
    // A line of 300 model pixels is 10 cm: 30 pixels per centimetre, the
    // texture shown at 30 %.
    setMode(EditRegions);
    setSizeCB(a.top, const_cast<char *>("0"), nullptr);
    ASSERT_EQ(getMode(), Measure);
    *getMsize() = MeasureRecord{0, 0, 300, 0, 100.0, 100.0, kUnitCentimetre, 1, 0};
    setSpinEntryInt(3, 10);
    setSizeCB(a.top, const_cast<char *>("1"), nullptr);
    ASSERT_TRUE(getMsize()->computed);
    EXPECT_EQ(g->maps[0].scale, 100);
    EXPECT_EQ(getSpinEntryInt(4), 30);
    EXPECT_EQ(shownTextureScale(g->maps[0]), 30);
    // A scale typed there is the scale shown.
    RegionMap typed = g->maps[0];
    typed.scale = storedTextureScale(typed, 60);
    EXPECT_EQ(shownTextureScale(typed), 60);
    setRegionSelected(-1);
}

// ---- the mapping list ----

unsigned long pixelAt(Widget w, int x, int y)
{
    XImage *img = XGetImage(XtDisplay(w), XtWindow(w), x, y, 1, 1, AllPlanes, ZPixmap);
    if (!img) return 0;
    unsigned long p = XGetPixel(img, 0, 0);
    XDestroyImage(img);
    return p;
}

// The list may be resized by a click, and the server then clears it and
// sends an Expose that redraws it: wait for that on a busy machine.
unsigned long pixelOnceDrawn(Widget w, int x, int y, unsigned long want)
{
    auto end = std::chrono::steady_clock::now() + std::chrono::seconds(3);
    unsigned long p = pixelAt(w, x, y);
    while (p != want && std::chrono::steady_clock::now() < end) {
        theApp().run(std::chrono::milliseconds(20));
        p = pixelAt(w, x, y);
    }
    return p;
}

// An export redraws the view: what was drawn over the image since it was
// last shown (no expose follows a drawing) is gone after the save.
TEST(FirstHour, AnExportRedrawsTheView)
{
    App &a = theApp();
    qtest::TempDir d;
    // The program's off-screen image, which the view is rendered through.
    if (!offscreenImage.image) {
        isSharedMemoryUsable(false);
        ASSERT_TRUE(createSharedImage());
    }
    showSavedProjectUnzoomed(a, d);
    Display *dpy = XtDisplay(a.area);
    const unsigned long shown = pixelAt(a.area, 100, 75);
    Pixel background = 0;
    XtVaGetValues(a.area, XmNbackground, &background, nullptr);
    ASSERT_NE(shown, background) << "the drape is shown";
    XGCValues over{};
    over.foreground = (shown ^ 0xFFFFFF) & 0xFFFFFF;
    GC gc = XCreateGC(dpy, XtWindow(a.area), GCForeground, &over);
    XFillRectangle(dpy, XtWindow(a.area), gc, 0, 0, 200, 150);
    XFreeGC(dpy, gc);
    XSync(dpy, False);
    ASSERT_NE(pixelAt(a.area, 100, 75), shown);
    setImageFormat(1);
    XmFileSelectionBoxCallbackStruct cbs{};
    const std::string out = d.file("export.png");
    cbs.value = XmStringCreateLocalized(const_cast<char *>(out.c_str()));
    saveCB(a.top, const_cast<char *>("6"), &cbs);
    XmStringFree(cbs.value);
    XSync(dpy, False);
    EXPECT_EQ(access(out.c_str(), F_OK), 0) << out;
    EXPECT_EQ(pixelAt(a.area, 100, 75), shown);
}

// A textured region's cell in the mapping list shows the texture's picture
// (the silk's checks, two greys), not one colour.
TEST(FirstHour, ATexturedCellShowsTheTexturesPicture)
{
    App &a = theApp();
    qtest::TempDir d;
    XtManageChild(a.mappingWindow);
    // a model of another size first: the project's model then starts afresh,
    // its textured rectangle the only region
    makePicture(d.file("small.png"), "40x30", "xc:white");
    setLoadProject(false);
    ASSERT_EQ(loadDrapeFile(d.file("small.png").c_str(), kLoadModel), 1);
    savedProject(d);
    ASSERT_EQ(getPLastRegion(), 1);
    setLastMap(0);
    setCurMap(0);
    ASSERT_EQ(getRegionPointer()[0]->maps[0].mode, kMapTexture);
    setMode(EditRegions);
    setRegionSelected(-1);
    redrawMappingListSize();
    a.run(std::chrono::milliseconds(100));
    redrawMappingList();
    XSync(XtDisplay(a.list), False);
    // The picture part of the cell, below its label line.
    XImage *img = XGetImage(XtDisplay(a.list), XtWindow(a.list), 0, kMappingHeaderHeight + 20, 100, 100, AllPlanes,
                            ZPixmap);
    ASSERT_NE(img, nullptr);
    const DrapeTexture *silk = getTextures()[0];
    std::set<unsigned long> checks;
    for (int i = 0; i < silk->width * silk->height; i++) {
        const unsigned char *p = silk->pixels + 3 * i;
        checks.insert((unsigned long)p[0] << 16 | p[1] << 8 | p[2]);
    }
    ASSERT_GE(checks.size(), 2u);
    std::set<unsigned long> shown;
    for (int y = 0; y < 100; y++)
        for (int x = 0; x < 100; x++)
            if (checks.count(XGetPixel(img, x, y) & 0xFFFFFF)) shown.insert(XGetPixel(img, x, y) & 0xFFFFFF);
    XDestroyImage(img);
    EXPECT_EQ(shown, checks) << "the silk's two greys";
}

TEST(FirstHour, ARightClickInTheMappingListCopiesIntoTheClickedCell)
{
    App &a = theApp();
    qtest::TempDir d;
    XtManageChild(a.mappingWindow);  // open, as the user left it
    savedProject(d);
    EXPECT_TRUE(XtIsManaged(a.mappingWindow)) << "the model's load leaves the mapping window open";
    addRectangle(310, 210, 390, 290);
    setLastMap(1);
    setMode(EditRegions);
    setRegionSelected(-1);
    selectRegionMap(0, 0, 0, 0);
    redrawMappingList();
    a.run(std::chrono::milliseconds(50));
    DrapeColour blue{0, 0, 255, 0};
    unsigned long frame = pixelFromRgb(&blue);
    ASSERT_EQ(pixelAt(a.list, 0, kMappingHeaderHeight + 50), frame);
    auto press = [&](int button, int x, int y) {
        XEvent ev = buttonPress(a.list, button, x, y);
        mappingListPress(a.list, nullptr, &ev, nullptr);
        a.run(std::chrono::milliseconds(30));
    };
    // Button 3 on region 2, map 2: the map is copied there, the new cell is
    // framed and the old one is not.
    press(3, kMappingColumnWidth + 50, kMappingHeaderHeight + kMappingRowHeight + 50);
    DrapeRegion **t = getRegionPointer();
    EXPECT_EQ(t[1]->maps[1].mode, kMapTexture);
    EXPECT_EQ(getRegionSelected(), 1);
    EXPECT_EQ(getCurMap(), 1);
    EXPECT_EQ(pixelOnceDrawn(a.list, kMappingColumnWidth, kMappingHeaderHeight + kMappingRowHeight + 50, frame), frame);
    EXPECT_NE(pixelAt(a.list, 0, kMappingHeaderHeight + 50), frame);
    // A texture picked on the panel goes to the clicked row, not the
    // current map's.
    t[0]->maps[1].mode = kMapColour;
    t[0]->maps[1].texture = nullptr;
    // (From the empty slot: a click on the current texture soon after an
    // earlier test's would open the image browser instead.)
    setCurTexturePos(1);
    texturePanelPress(1, 10);
    ASSERT_TRUE(texturePicked());
    ASSERT_EQ(getCurTexturePos(), 0);
    press(3, 50, kMappingHeaderHeight + 50);
    EXPECT_EQ(t[0]->maps[0].mode, kMapTexture);
    EXPECT_EQ(t[0]->maps[1].mode, kMapColour);
    EXPECT_EQ(t[0]->maps[1].texture, nullptr);
    setLastMap(0);
    setCurMap(0);
    setRegionSelected(-1);
}

// Deleting the selected region selects the new last region: the mapping
// fields show that region's values, not the deleted one's, also when the
// new last region takes the deleted one's index.
TEST(FirstHour, DeletingTheSelectedRegionShowsTheNewLastRegionsMapping)
{
    App &a = theApp();
    qtest::TempDir d;
    savedProject(d);
    const int one = getPLastRegion(), two = one + 1;
    addRectangle(310, 20, 390, 100);
    addRectangle(310, 200, 390, 290);
    DrapeRegion **t = getRegionPointer();
    t[one]->maps[0].mode = kMapTexture;
    t[one]->maps[0].angle = 30;
    t[two]->maps[0].mode = kMapTexture;
    t[two]->maps[0].angle = 60;
    DrapeRegion *last = t[two];
    setMode(EditRegions);
    setRegionSelected(-1);
    selectRegionMap(one, 0, 0, 0);
    ASSERT_EQ(getSpinEntryInt(5), 30);
    deleteRegionCB(a.top, nullptr, nullptr);
    a.run(std::chrono::milliseconds(30));
    ASSERT_EQ(getPLastRegion(), two);
    EXPECT_EQ(getRegionPointer()[one], last);
    EXPECT_EQ(getRegionSelected(), one);
    EXPECT_EQ(getSpinEntryInt(5), 60);
    setRegionSelected(-1);
}

// ---- the grid's type ----

TEST(FirstHour, SwitchingABentRegularGridToVectorsIsUndone)
{
    App &a = theApp();
    qtest::TempDir d;
    savedProject(d);
    DrapeRegion *g = getRegionPointer()[0];
    g->gridType = GRID_REGULAR;
    g->density = 3;
    ASSERT_TRUE(initGrid(g));
    // A point of the lattice dragged 9 pixels right.
    ASSERT_GE(g->horVectorCount, 2);
    int x = g->horVectors[1]->points[2], y = g->horVectors[1]->points[3];
    ASSERT_TRUE(findVectorPoint(g, x, y, 2));
    dragVectorPoint(g, 9, 0, false);
    initGrid(g);
    const int bentX = g->horVectors[1]->points[2];
    setRegionSelected(0);
    setMode(EditRegions);
    setGridCB(a.top, nullptr, nullptr);
    ASSERT_EQ(getMode(), EditGrid);
    // The vectors toggle set, as a click sets it.
    Widget vectors = XmCreateToggleButton(a.form, const_cast<char *>("gridVectors"), nullptr, 0);
    XmToggleButtonCallbackStruct cbs{};
    cbs.reason = XmCR_VALUE_CHANGED;
    cbs.set = True;
    changeGridType(vectors, const_cast<char *>("1"), &cbs);
    g = getRegionPointer()[0];
    EXPECT_EQ(g->gridType, GRID_VECTORS);
    EXPECT_EQ(g->horVectorCount, 0);
    // The status line says how to get it back; undo does.
    EXPECT_EQ(drapeStatusText(), drapeMessage(1144));
    doUnRedoCB(a.top, const_cast<char *>("0"), nullptr);
    g = getRegionPointer()[0];
    EXPECT_EQ(g->gridType, GRID_REGULAR);
    ASSERT_GE(g->horVectorCount, 2);
    EXPECT_EQ(g->horVectors[1]->points[2], bentX);
    XtDestroyWidget(vectors);
    setMode(EditRegions);
    setRegionSelected(-1);
}

// ---- a texture picked on the panel ----

// A picked texture goes to the next region right-clicked in the image, and
// only to it: any press in the image uses the pick up, so a later right
// click copies the selected region's map again. The same in Locked.
TEST(FirstHour, APickedTextureServesOnlyTheNextPressInTheImage)
{
    App &a = theApp();
    qtest::TempDir d;
    savedProject(d);
    auto press = [&](int button, int x, int y) {
        XEvent ev = buttonPress(a.area, button, areaX(x), areaY(y));
        editButtonEH(a.area, nullptr, &ev, nullptr);
        ev.type = ButtonRelease;
        editButtonEH(a.area, nullptr, &ev, nullptr);
        a.run(std::chrono::milliseconds(20));
    };
    // Picks the first texture with a click on its cell (the empty slot
    // current before, so the click is no double click).
    auto pick = [] {
        setCurTexturePos(1);
        texturePanelPress(1, 10);
        ASSERT_TRUE(texturePicked());
        ASSERT_EQ(getCurTexturePos(), 0);
    };
    for (InteractionMode mode : {EditRegions, Locked}) {
        SCOPED_TRACE(mode == Locked ? "Locked" : "EditRegions");
        const int b = getPLastRegion(), c = b + 1;
        addRectangle(20, 220, 140, 290);
        addRectangle(160, 220, 290, 290);
        DrapeRegion **t = getRegionPointer();
        setCurMap(0);
        setMode(mode);
        setRegionSelected(-1);
        pick();
        // The right click on b takes the picked texture and uses up the pick.
        press(3, 80, 255);
        EXPECT_FALSE(texturePicked());
        EXPECT_EQ(getRegionSelected(), b);
        EXPECT_EQ(t[b]->maps[0].mode, kMapTexture);
        EXPECT_EQ(t[b]->maps[0].texture, getTextures()[0]);
        // The next right click copies b's map (its scale with it) into c.
        t[b]->maps[0].scale = 250;
        press(3, 225, 255);
        EXPECT_EQ(t[c]->maps[0].mode, kMapTexture);
        EXPECT_EQ(t[c]->maps[0].scale, 250);
        // A left press on no region uses up a pick too.
        pick();
        press(1, 150, 255);
        EXPECT_FALSE(texturePicked());
        while (getPLastRegion() > b) deleteRegion(getPLastRegion() - 1);
    }
    setMode(EditRegions);
    setRegionSelected(-1);
}

// ---- undo while a vector is drawn ----

// An undo while a grid vector is drawn stays in the drawing: the button of
// the set being drawn is shown pressed again, and the grid is built from the
// vectors given back, the unfinished one with them.
TEST(FirstHour, AnUndoWhileDrawingAVectorKeepsItsButtonAndBuildsTheGrid)
{
    App &a = theApp();
    qtest::TempDir d;
    savedProject(d);
    Widget buttons[2];
    Pixel top[2], bottom[2];
    for (int set = 0; set < 2; set++) {
        buttons[set] = XmCreatePushButton(a.form, const_cast<char *>(set ? "vertical" : "horizontal"), nullptr, 0);
        XtManageChild(buttons[set]);
        drapeWidgets[set ? kWidgetGridVertical : kWidgetGridHorizontal] = buttons[set];
        XtVaGetValues(buttons[set], XmNtopShadowColor, &top[set], XmNbottomShadowColor, &bottom[set], nullptr);
    }
    ASSERT_NE(top[0], bottom[0]);
    auto shownPressed = [&](int set) {
        Pixel t = 0;
        XtVaGetValues(buttons[set], XmNtopShadowColor, &t, nullptr);
        return t == bottom[set];
    };
    // Region 0, (20, 20) .. (300, 200): two vectors across it each way.
    DrapeRegion **table = getRegionPointer();
    DrapeRegion *g = table[0];
    freeAllGridData(g);
    g->gridType = GRID_VECTORS;
    g->density = 2;
    for (int y : {30, 190}) {
        int v = addHorVector(table, 0);
        addVectorPoint(table, 0, v, 25, y);
        addVectorPoint(table, 0, v, 295, y);
    }
    for (int x : {30, 290}) {
        int v = addVertVector(table, 0);
        addVectorPoint(table, 0, v, x, 25);
        addVectorPoint(table, 0, v, x, 195);
    }
    ASSERT_TRUE(initGrid(g));
    ASSERT_EQ(g->patchCount, 1);
    clearUndoStacks();
    setRegionSelected(0);
    setMode(EditGrid);
    // A third horizontal vector: three points clicked, the last one undone.
    drawVectorCB(a.top, const_cast<char *>("0"), nullptr);
    ASSERT_EQ(getMode(), DrawVector);
    EXPECT_TRUE(shownPressed(0));
    for (int x : {25, 295, 296}) {
        XEvent ev = buttonPress(a.area, 1, areaX(x), areaY(110));
        vectorButtonEH(a.area, nullptr, &ev, nullptr);
    }
    g = table[0];
    ASSERT_EQ(g->horVectorCount, 3);
    ASSERT_EQ(g->horVectors[2]->pointCount, 3);
    doUnRedoCB(a.top, const_cast<char *>("0"), nullptr);
    a.run(std::chrono::milliseconds(20));
    g = table[0];
    EXPECT_EQ(getMode(), DrawVector);
    ASSERT_EQ(g->horVectorCount, 3);
    EXPECT_EQ(g->horVectors[2]->pointCount, 2);
    EXPECT_TRUE(shownPressed(0));
    EXPECT_FALSE(shownPressed(1));
    // The mesh has the two rows of cells the three vectors make.
    EXPECT_TRUE(g->gridValid);
    EXPECT_EQ(g->patchCount, 2);
    setMode(EditGrid);
    EXPECT_FALSE(shownPressed(0));
    setMode(EditRegions);
    freeAllGridData(table[0]);
    table[0]->gridType = GRID_REGULAR;
    setRegionSelected(-1);
    clearUndoStacks();
    for (int set = 0; set < 2; set++) {
        drapeWidgets[set ? kWidgetGridVertical : kWidgetGridHorizontal] = nullptr;
        XtDestroyWidget(buttons[set]);
    }
}

// ---- the mapping list and the texture panel together ----

// Presses on the mapping list as the user's buttons make them.
void pressList(int button, int x, int y)
{
    App &a = theApp();
    XEvent ev = buttonPress(a.list, button, x, y);
    mappingListPress(a.list, nullptr, &ev, nullptr);
    a.run(std::chrono::milliseconds(30));
}

// The saved project alone: the regions earlier tests left are gone first,
// so its region is region 1 (index 0).
void projectAlone(qtest::TempDir &d)
{
    while (getPLastRegion() > 0) deleteRegion(getPLastRegion() - 1);
    savedProject(d);
    ASSERT_EQ(getPLastRegion(), 1);
}

// The first texture picked on the panel, the empty slot current before so
// that the click is no quick second one.
void pickFirstTexture()
{
    setCurTexturePos(getLastTexturePos() + 1);
    texturePanelPress(1, 10);
    ASSERT_TRUE(texturePicked());
    ASSERT_EQ(getCurTexturePos(), 0);
}

// The saved project (silk mapped on region 1) with a second region, two
// maps, the mapping window open and region 1's map 1 selected.
void twoRegionsInTheMappingList()
{
    EXPECT_TRUE(XtIsManaged(theApp().mappingWindow)) << "the model's load leaves the mapping window open";
    addRectangle(310, 210, 390, 290);
    setLastMap(1);
    setMode(EditRegions);
    clearMappingListMarks();
    setRegionSelected(-1);
    selectRegionMap(0, 0, 0, 0);
    redrawMappingList();
    theApp().run(std::chrono::milliseconds(50));
}

void leaveTheMappingList()
{
    clearMappingListMarks();
    setLastMap(0);
    setCurMap(0);
    setRegionSelected(-1);
}

// Selecting a cell whose map shows another texture makes that texture the
// panel's current one: the panel frames it and draws the old frame away.
TEST(FirstHour, SelectingATexturedCellFramesItsTextureOnThePanel)
{
    App &a = theApp();
    qtest::TempDir d;
    projectAlone(d);
    makePicture(d.file("wool.png"), "16x16", "xc:white");
    setCurTexturePos(1);
    ASSERT_EQ(loadDrapeFile(d.file("wool.png").c_str(), kLoadTexture), 1);
    ASSERT_EQ(getLastTexturePos(), 1);
    addRectangle(310, 210, 390, 290);
    DrapeRegion **t = getRegionPointer();
    t[1]->maps[0].mode = kMapTexture;
    t[1]->maps[0].texture = getTextures()[1];
    setMode(EditRegions);
    setRegionSelected(-1);
    selectRegionMap(0, 0, 0, 0);
    ASSERT_EQ(getCurTexturePos(), 0);
    a.run(std::chrono::milliseconds(50));
    exposeTextureCB(a.panel, nullptr, nullptr);  // the panel drawn with silk framed
    Pixel fg = 0, bg = 0;
    XtVaGetValues(a.panel, XmNforeground, &fg, XmNbackground, &bg, nullptr);
    ASSERT_NE(fg, bg);
    // The frame's left edge, halfway down, of cell 0 and cell 1.
    const int frameX = 5, silkY = 60, woolY = kTextureCellHeight + 60;
    ASSERT_EQ(pixelAt(a.panel, frameX, silkY), fg);
    selectRegionMap(1, 0, 0, 0);
    a.run(std::chrono::milliseconds(30));
    EXPECT_EQ(getCurTexturePos(), 1);
    EXPECT_EQ(pixelAt(a.panel, frameX, woolY), fg);
    EXPECT_EQ(pixelAt(a.panel, frameX, silkY), bg);
    // And back.
    selectRegionMap(0, 0, 0, 0);
    a.run(std::chrono::milliseconds(30));
    EXPECT_EQ(pixelAt(a.panel, frameX, silkY), fg);
    EXPECT_EQ(pixelAt(a.panel, frameX, woolY), bg);
    setRegionSelected(-1);
    forgetTextures();
    refreshTexturePanel();
}

// A right click with a picked texture on a cell textures that cell and
// selects it, as a right click without a pick does after copying; on a
// header the selection stays.
TEST(FirstHour, ARightClickWithAPickedTextureSelectsTheCellItTextures)
{
    App &a = theApp();
    qtest::TempDir d;
    XtManageChild(a.mappingWindow);  // open, as the user left it
    projectAlone(d);
    twoRegionsInTheMappingList();
    DrapeColour blue{0, 0, 255, 0};
    const unsigned long frame = pixelFromRgb(&blue);
    ASSERT_EQ(pixelAt(a.list, 0, kMappingHeaderHeight + 50), frame);
    pickFirstTexture();
    pressList(3, kMappingColumnWidth + 50, kMappingHeaderHeight + kMappingRowHeight + 50);
    DrapeRegion **t = getRegionPointer();
    EXPECT_EQ(t[1]->maps[1].mode, kMapTexture);
    EXPECT_EQ(t[1]->maps[1].texture, getTextures()[0]);
    EXPECT_EQ(getRegionSelected(), 1);
    EXPECT_EQ(getCurMap(), 1);
    EXPECT_EQ(pixelOnceDrawn(a.list, kMappingColumnWidth, kMappingHeaderHeight + kMappingRowHeight + 50, frame), frame);
    EXPECT_NE(pixelAt(a.list, 0, kMappingHeaderHeight + 50), frame);
    // On region 1's header: its current map (1) takes the texture, the
    // selection stays on region 2.
    pickFirstTexture();
    pressList(3, 50, kMappingHeaderHeight / 2);
    EXPECT_EQ(t[0]->maps[1].mode, kMapTexture);
    EXPECT_EQ(t[0]->maps[1].texture, getTextures()[0]);
    EXPECT_EQ(getRegionSelected(), 1);
    EXPECT_EQ(getCurMap(), 1);
    leaveTheMappingList();
}

// Exchanging two columns through their headers (button 2: the entries,
// button 3: the outlines) keeps the header clicked first marked, so that it
// can be exchanged again; without a clicked header the press clears the mark.
TEST(FirstHour, ExchangingColumnsKeepsTheClickedHeader)
{
    App &a = theApp();
    qtest::TempDir d;
    XtManageChild(a.mappingWindow);  // open, as the user left it
    projectAlone(d);
    twoRegionsInTheMappingList();
    DrapeRegion *first = getRegionPointer()[0], *second = getRegionPointer()[1];
    const int header = kMappingHeaderHeight / 2;
    pressList(1, 50, header);
    ASSERT_EQ(mappingClickedHeader(), 0);
    pressList(2, kMappingColumnWidth + 50, header);
    EXPECT_EQ(getRegionPointer()[0], second);
    EXPECT_EQ(getRegionPointer()[1], first);
    EXPECT_EQ(getRegionSelected(), 1);
    EXPECT_EQ(mappingClickedHeader(), 0);
    // The mark shows: column 1's header is drawn dark, column 2's is not.
    EXPECT_EQ(pixelOnceDrawn(a.list, 3, kMappingHeaderHeight - 3, drapeDisplay.black), drapeDisplay.black);
    EXPECT_NE(pixelAt(a.list, kMappingColumnWidth + 3, kMappingHeaderHeight - 3), drapeDisplay.black);
    pressList(3, kMappingColumnWidth + 50, header);
    EXPECT_EQ(mappingClickedHeader(), 0);
    clearMappingListMarks();
    DrapeRegion *left = getRegionPointer()[0];
    pressList(2, kMappingColumnWidth + 50, header);
    EXPECT_EQ(mappingClickedHeader(), -1);
    EXPECT_EQ(getRegionPointer()[0], left);  // nothing exchanged
    leaveTheMappingList();
}

// A wheel turn released over the panel or its bars, with the modifiers held.
void wheelOn(Widget w, unsigned button, unsigned state)
{
    XEvent ev{};
    ev.xbutton.type = ButtonRelease;
    ev.xbutton.display = XtDisplay(w);
    ev.xbutton.window = XtWindow(w);
    ev.xbutton.button = button;
    ev.xbutton.state = state;
    XtDispatchEvent(&ev);
}

// The wheel over the texture panel scrolls half a page, with Alt too; with
// Ctrl it does nothing, also over the scroll bar.
TEST(FirstHour, TheWheelOverTheTexturePanelScrollsHalfAPageAndNotWithCtrl)
{
    App &a = theApp();
    qtest::TempDir d;
    projectAlone(d);
    for (int i = 1; i <= 3; i++) {
        const std::string more = d.file("more" + std::to_string(i) + ".png");
        makePicture(more, "16x16", "xc:white");
        setCurTexturePos(i);
        ASSERT_EQ(loadDrapeFile(more.c_str(), kLoadTexture), 1);
    }
    ASSERT_EQ(getLastTexturePos(), 3);
    a.run(std::chrono::milliseconds(100));
    Widget bar = nullptr;
    XtVaGetValues(a.panelWindow, XmNverticalScrollBar, &bar, nullptr);
    ASSERT_NE(bar, nullptr);
    int value = 0, maximum = 0, slider = 0, page = 0;
    XtVaGetValues(bar, XmNmaximum, &maximum, XmNsliderSize, &slider, XmNpageIncrement, &page, nullptr);
    ASSERT_GE(maximum - slider, 2 * (page / 2)) << "the panel is taller than its window by two steps";
    XmScrollBarSetValues(bar, 0, slider, 1, page, True);
    struct Case {
        Widget on;
        unsigned button, state;
        int steps;  // half pages from the top
    } cases[] = {
        {bar, 5, ControlMask, 0},
        {a.panel, 5, ControlMask, 0},
        {a.panel, 5, Mod1Mask, 1},
        {a.panel, 5, 0, 2},
        {bar, 4, ControlMask | Mod1Mask, 2},
        {bar, 4, Mod1Mask, 1},
    };
    for (const Case &c : cases) {
        wheelOn(c.on, c.button, c.state);
        XtVaGetValues(bar, XmNvalue, &value, nullptr);
        EXPECT_EQ(value, c.steps * (page / 2)) << (c.on == bar ? "bar " : "panel ") << c.button << " " << c.state;
    }
    XmScrollBarSetValues(bar, 0, slider, 1, page, True);
    forgetTextures();
    refreshTexturePanel();
}

// ---- the off-screen image ----

TEST(FirstHour, TheOffscreenImagesFailureIsShownAndItsOkEnds)
{
    App &a = theApp();
    Widget error = drapeWidget(kWidgetErrorDialog);
    XtUnmanageChild(error);
    drapeSharedImageFailed();
    a.run(std::chrono::milliseconds(20));
    EXPECT_TRUE(XtIsManaged(error));
    EXPECT_EQ(messageOf(error), drapeMessage(174));
    Widget ok = XmMessageBoxGetChild(error, XmDIALOG_OK_BUTTON);
    EXPECT_EQ(XtHasCallbacks(ok, XmNactivateCallback), XtCallbackHasSome);
    XtRemoveAllCallbacks(ok, XmNactivateCallback);
    XtUnmanageChild(error);
}

// Last, as it forks a program that ends: with nothing changed since the
// last save File > Exit ends at once.
TEST(FirstHour, ExitWithoutEditsEndsAtOnce)
{
    App &a = theApp();
    setDrapeChangedSinceSave(false);
    gExitExpected = true;
    fflush(stdout);
    pid_t child = fork();
    if (child == 0) {
        deleteWindowCB(a.top, const_cast<char *>("0"), nullptr);
        _exit(4);  // not reached: the program ends
    }
    gExitExpected = false;
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    EXPECT_FALSE(XtIsManaged(drapeWidget(kWidgetQuestionDialog)));
}

}  // namespace

// ---- the mesh ----

// A shown grid's mesh is drawn as its rows only: the vectors between them
// show the other direction.
TEST(FirstHour, TheMeshIsDrawnAsItsRows)
{
    App &a = theApp();
    qtest::TempDir d;
    showSavedProjectUnzoomed(a, d);
    DrapeRegion *g = getRegionPointer()[0];
    ASSERT_NE(g, nullptr);
    g->showGrid = 1;
    g->gridValid = 1;
    g->horVectorCount = g->vertVectorCount = 0;
    g->patchCount = 1;
    g->patches = static_cast<GridPatch *>(std::calloc(1, sizeof(GridPatch)));
    g->patches[0].columns = g->patches[0].rows = 2;
    g->patches[0].points = static_cast<int32_t *>(std::malloc(sizeof(int32_t) * 8));
    const int32_t pts[8] = {20, 20, 120, 20, 20, 100, 120, 100};
    std::memcpy(g->patches[0].points, pts, sizeof pts);
    Display *dpy = XtDisplay(a.area);
    XGCValues grid{};
    ASSERT_TRUE(XGetGCValues(dpy, regionGC(5), GCForeground, &grid));
    const unsigned long ground = (grid.foreground ^ 0xFFFFFF) & 0xFFFFFF;
    XSetWindowBackground(dpy, XtWindow(a.area), ground);
    XClearWindow(dpy, XtWindow(a.area));
    drawRegionGrid(0);
    XSync(dpy, False);
    const double z = getZoom() > 0 ? getZoom() : 1;
    auto at = [&](int x, int y) {
        return pixelAt(a.area, int(x * z) - getSbx() + getImageXoffset(), int(y * z) - getSby() + getImageYoffset()) &
               0xFFFFFF;
    };
    EXPECT_NE(at(70, 20), ground) << "the first row";
    EXPECT_NE(at(70, 100), ground) << "the second row";
    EXPECT_EQ(at(20, 60), ground) << "no column line";
    EXPECT_EQ(at(120, 60), ground) << "no column line";
    g->showGrid = 0;
    Pixel background = 0;
    XtVaGetValues(a.area, XmNbackground, &background, nullptr);
    XSetWindowBackground(dpy, XtWindow(a.area), background);
}
