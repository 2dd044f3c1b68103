// mantel's file dialog callbacks on real widgets (Xvfb): setFilePathCB for
// each N, and two load requests within the 10 ms time-out loading only the
// first.
#include <gtest/gtest.h>

#include "qtest.h"
#include "qxvfb.h"

#include "drape/configuration.h"
#include "drape/mantel.h"
#include "drape/files.h"
#include "drape_engine/drape_files.h"
#include "drape_engine/qdrape.h"
#include "motifc/xhelpers.h"

#include <Xm/XmAll.h>

#include <cerrno>
#include <cstring>
#include <chrono>
#include <sys/stat.h>
#include <string>

namespace {

struct App {
    XtAppContext app = nullptr;
    Widget top = nullptr, fsb = nullptr;
    App()
    {
        if (!qtest::useFixtureDisplay()) ADD_FAILURE() << "no Xvfb fixture";
        static int argc = 1;
        static char name[] = "mantel_files_x_tests";
        static char *argv[] = {name, nullptr};
        static String fallback[] = {const_cast<char *>("*renderTable: fixed"), const_cast<char *>("*fontList: fixed"),
                                    const_cast<char *>("*preeditType: None"), nullptr};
        top = XtVaOpenApplication(&app, "Mantel", nullptr, 0, &argc, argv, fallback, applicationShellWidgetClass,
                                  XmNmappedWhenManaged, False, nullptr);
        fsb = XmCreateFileSelectionDialog(top, const_cast<char *>("saveload"), nullptr, 0);
        Widget rc = XmCreateRowColumn(fsb, const_cast<char *>("exportChoices"), nullptr, 0);
        XtManageChild(rc);
        drapeWidgets[kWidgetFileSelection] = fsb;
        XtRealizeWidget(top);
    }
    bool managed(unsigned char child) { return XtIsManaged(XmFileSelectionBoxGetChild(fsb, child)); }
    std::string directory()
    {
        XmString d = nullptr;
        XtVaGetValues(fsb, XmNdirectory, &d, nullptr);
        char *t = nullptr;
        XmStringGetLtoR(d, const_cast<char *>(XmFONTLIST_DEFAULT_TAG), &t);
        std::string s = t ? t : "";
        XtFree(t);
        XmStringFree(d);
        return s;
    }
    std::string text()
    {
        char *t = XmTextFieldGetString(XmFileSelectionBoxGetChild(fsb, XmDIALOG_TEXT));
        std::string s = t ? t : "";
        XtFree(t);
        return s;
    }
    void run(std::chrono::milliseconds limit)
    {
        auto end = std::chrono::steady_clock::now() + limit;
        while (std::chrono::steady_clock::now() < end)
            if (XtAppPending(app)) XtAppProcessEvent(app, XtIMAll);
    }
};

// One display connection for the whole program, as in mantel itself: Motif
// keeps per-screen caches that a closed and reopened display can meet again
// under a reused address, handing a new connection resources of the old one.
App &theApp()
{
    static App *a = new App;
    return *a;
}

std::string stripSlash(std::string s)
{
    while (s.size() > 1 && s.back() == '/') s.pop_back();
    return s;
}

}  // namespace

TEST(FileDialog, SetFilePathForEachN)
{
    qtest::TempDir d;
    for (const char *sub : {"img", "tex", "proj", "mod", "exp", "print"}) mkdir(d.file(sub).c_str(), 0755);
    App &a = theApp();
    clearModel();  // nothing shown: the folders of the settings
    DrapeSettings &s = drapeSettings();
    s.imageFolder = d.file("img/noname");
    s.texturesFolder = d.file("tex/silk.png");
    s.exportFolder = d.file("exp/old.png");
    s.printFileFolder = d.file("print/job.prn");  // not there: the folder
    getFileDrape() = d.file("proj/summer.drape");
    getFileModels() = d.file("mod/face.jpg");
    setImageFormat(1);
    const struct {
        int n;
        std::string folder, name;
        bool work;
    } cases[] = {
        {1, d.file("img"), "noname", false},          {3, d.file("tex"), "silk.png", false},
        {4, d.file("proj"), "summer.drape", false},   {5, d.file("mod"), "face.jpg", false},
        {6, d.file("exp"), "summer.png", true},       {2, d.file("exp"), "summer.png", false},
        {9, d.file("exp"), "summer.png", false},      {7, d.file("print"), "", false},
    };
    for (const auto &c : cases)
        for (int plus : {0, 100}) {
            std::string client = std::to_string(c.n + plus);
            setFilePathCB(a.fsb, const_cast<char *>(client.c_str()), nullptr);
            EXPECT_EQ(stripSlash(a.directory()), c.folder) << client;
            EXPECT_EQ(a.managed(XmDIALOG_TEXT), plus == 0) << client;
            EXPECT_EQ(a.managed(XmDIALOG_SELECTION_LABEL), plus == 0) << client;
            EXPECT_EQ(a.managed(XmDIALOG_WORK_AREA), c.work) << client;
            if (plus == 0 && c.n != 7) {
                EXPECT_EQ(a.text(), c.folder + "/" + c.name) << client;
            }
        }
    // 1000: the focus to the name field (nothing else changes).
    setFilePathCB(a.fsb, const_cast<char *>("4"), nullptr);
    XtManageChild(a.fsb);
    setFilePathCB(a.fsb, const_cast<char *>("1000"), nullptr);
    EXPECT_EQ(stripSlash(a.directory()), d.file("proj"));
    XtUnmanageChild(a.fsb);
}

// No dialog makes a folder (a folder is made only by what writes into it):
// a missing one, also the mistyped folder of a failed export, is listed as
// the nearest folder above it that is there, and a save dialog proposes
// its name there.
TEST(FileDialog, DialogsMakeNoFolderAndListTheNearestOne)
{
    qtest::TempDir d;
    App &a = theApp();
    clearModel();  // nothing shown: the folders of the settings
    const std::string data = d.file("velmor/data");
    getFileDrape() = data + "/drape/noname";
    getFileModels() = data + "/img/models/noname";
    drapeSettings().exportFolder = data + "/img/export/noname";
    setImageFormat(1);
    auto isFolder = [](const std::string &p) {
        struct stat st {};
        return stat(p.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
    };
    const struct {
        const char *client, *name;
    } cases[] = {{"105", nullptr}, {"4", "/noname"}, {"6", "/noname.png"}};
    for (const auto &c : cases) {
        setFilePathCB(a.fsb, const_cast<char *>(c.client), nullptr);
        EXPECT_EQ(stripSlash(a.directory()), d.path()) << c.client;
        if (c.name) EXPECT_EQ(a.text(), d.path() + c.name) << c.client;
        EXPECT_FALSE(isFolder(data)) << c.client;
    }
    drapeSettings().exportFolder = d.file("Typo folder/x.png");
    setFilePathCB(a.fsb, const_cast<char *>("6"), nullptr);
    EXPECT_EQ(stripSlash(a.directory()), d.path());
    EXPECT_EQ(a.text(), d.path() + "/noname.png");
    EXPECT_FALSE(isFolder(d.file("Typo folder")));
    // Under a file no folder can be made.
    qtest::writeFile(d.file("plain"), std::string("x"));
    getFileDrape() = d.file("plain/drape/noname");
    setFilePathCB(a.fsb, const_cast<char *>("4"), nullptr);
    EXPECT_EQ(a.text(), d.path() + "/noname");
    EXPECT_FALSE(makeDrapeFolder(d.file("plain/drape")));
    EXPECT_EQ(errno, ENOTDIR);
}

// The data folders the program makes (the export folder a print writes
// into) are the user's alone, as the weaving program makes the same
// folders, whatever the umask.
TEST(FileDialog, TheFoldersMadeAreTheUsersAlone)
{
    qtest::TempDir d;
    const mode_t oldMask = umask(022);
    const std::string home = d.file("Mu\xc5\xa1ter dossier \xc3\xa9");
    ASSERT_EQ(mkdir(home.c_str(), 0755), 0);
    EXPECT_TRUE(makeDrapeFolder(home + "/velmor/data/img/export"));
    umask(oldMask);
    for (const char *f : {"/velmor", "/velmor/data", "/velmor/data/img", "/velmor/data/img/export"}) {
        struct stat st {};
        ASSERT_EQ(stat((home + f).c_str(), &st), 0) << f;
        EXPECT_EQ(st.st_mode & 0777, 0700u) << f;
    }
}

TEST(FileDialog, TwoLoadRequestsWithinTenMillisecondsLoadOnlyTheFirst)
{
    qtest::TempDir d;
    ASSERT_EQ(qtest::run({"convert", "-size", "7x5", "xc:red", d.file("first.png")}), 0);
    ASSERT_EQ(qtest::run({"convert", "-size", "11x3", "xc:blue", d.file("second.png")}), 0);
    App &a = theApp();
    drapeBatch = true;  // no window title, no recent entries
    clearModel();
    setNowLoading(false);
    for (const char *name : {"first.png", "second.png"}) {
        XmFileSelectionBoxCallbackStruct cbs{};
        std::string path = d.file(name);
        cbs.value = XmStringCreateLocalized(const_cast<char *>(path.c_str()));
        loadCB(a.fsb, const_cast<char *>("5"), &cbs);
        XmStringFree(cbs.value);
    }
    EXPECT_TRUE(getNowLoading());
    a.run(std::chrono::milliseconds(300));
    EXPECT_FALSE(getNowLoading());
    EXPECT_EQ(getImageX(), 7);
    EXPECT_EQ(getImageY(), 5);
    EXPECT_EQ(getFileModels(), d.file("first.png"));
    drapeBatch = false;
}

// A recent-file list that cannot be written (its lock file is a folder
// here, as a full disk would refuse it; a folder in the place of the list
// itself is kept aside and a new list written) is said in the error dialog with the list's
// file and the cause, once a session; the load itself goes on.
TEST(FileDialog, ARecentListThatCannotBeWrittenIsSaidOnce)
{
    qtest::TempDir d;
    ASSERT_EQ(qtest::run({"convert", "-size", "7x5", "xc:red", d.file("first.png")}), 0);
    ASSERT_EQ(qtest::run({"convert", "-size", "11x3", "xc:blue", d.file("second.png")}), 0);
    ASSERT_EQ(mkdir(d.file("history").c_str(), 0700), 0);
    ASSERT_EQ(mkdir(d.file("history/.lock").c_str(), 0700), 0);
    App &a = theApp();
    Widget error = XmCreateErrorDialog(a.top, const_cast<char *>("errorDialog"), nullptr, 0);
    drapeWidgets[kWidgetErrorDialog] = error;
    setDrapeIconFolders(d.file("history"), d.file("texture"), d.file("drape"));
    drapeBatch = false;
    const auto load = [&](const char *name) {
        clearModel();
        setNowLoading(false);
        XmFileSelectionBoxCallbackStruct cbs{};
        std::string path = d.file(name);
        cbs.value = XmStringCreateLocalized(const_cast<char *>(path.c_str()));
        loadCB(a.fsb, const_cast<char *>("5"), &cbs);
        XmStringFree(cbs.value);
        a.run(std::chrono::milliseconds(300));
    };
    const auto said = [&] {
        XmString s = nullptr;
        XtVaGetValues(error, XmNmessageString, &s, nullptr);
        return std::string(s ? xmStringToText(s, 1) : "");  // freed there
    };
    load("first.png");
    EXPECT_EQ(getImageX(), 7);
    ASSERT_TRUE(XtIsManaged(error));
    EXPECT_EQ(said(), std::string(kDrapeRecentListFailureText) + "\n" + d.file("history/recent") + ": " +
                          std::strerror(EISDIR));
    XtUnmanageChild(error);
    load("second.png");
    EXPECT_EQ(getImageX(), 11);
    EXPECT_FALSE(XtIsManaged(error)) << "said once a session";
    drapeWidgets[kWidgetErrorDialog] = nullptr;
    XtDestroyWidget(error);
    setDrapeIconFolders("", "", "");
}

// Choosing another export format gives the name in the dialog the format's
// suffix; the folder the user went to in the dialog stays.
TEST(FileDialog, ImageTypeChangesTheSuffixInTheFolderChosen)
{
    qtest::TempDir d;
    for (const char *sub : {"exp", "elsewhere"}) mkdir(d.file(sub).c_str(), 0755);
    App &a = theApp();
    clearModel();  // nothing shown: the export folder of the settings
    drapeSettings().exportFolder = d.file("exp/old.png");
    getFileDrape() = d.file("proj/summer.drape");
    setImageFormat(0);
    setFilePathCB(a.fsb, const_cast<char *>("6"), nullptr);
    EXPECT_EQ(a.text(), d.file("exp") + "/summer.jpg");
    XmString dir = XmStringCreateLocalized(const_cast<char *>(d.file("elsewhere").c_str()));
    XtVaSetValues(a.fsb, XmNdirectory, dir, nullptr);
    XmStringFree(dir);
    const struct {
        const char *client;
        int format;
        const char *name;
    } cases[] = {{"1", 1, "summer.png"}, {"2", 2, "summer.tif"}, {"0", 0, "summer.jpg"}, {"-1", 0, "summer.jpg"}};
    for (const auto &c : cases) {
        setImageTypeCB(a.fsb, const_cast<char *>(c.client), nullptr);
        EXPECT_EQ(getImageFormat(), c.format) << c.client;
        EXPECT_EQ(stripSlash(a.directory()), d.file("elsewhere")) << c.client;
        EXPECT_EQ(a.text(), d.file("elsewhere") + "/" + c.name) << c.client;
    }
}

// The image is written under the name with the format's suffix: that is the
// name whose existence asks before it is overwritten.
TEST(FileDialog, ExportAsksBeforeOverwritingTheFileWithTheFormatsSuffix)
{
    qtest::TempDir d;
    App &a = theApp();
    Widget question = XmCreateQuestionDialog(a.top, const_cast<char *>("question"), nullptr, 0);
    drapeWidgets[kWidgetQuestionDialog] = question;
    setImageFormat(1);
    const std::string kept = d.file("dress.png");
    qtest::writeFile(kept, std::string("made"));
    for (const char *typed : {"dress.jpg", "dress", "dress.png"}) {
        XtUnmanageChild(question);
        XmFileSelectionBoxCallbackStruct cbs{};
        std::string chosen = d.file(typed);
        cbs.value = XmStringCreateLocalized(const_cast<char *>(chosen.c_str()));
        saveCB(a.fsb, const_cast<char *>("6"), &cbs);
        XmStringFree(cbs.value);
        EXPECT_TRUE(XtIsManaged(question)) << typed;
        EXPECT_EQ(qtest::readFile(kept), std::vector<uint8_t>({'m', 'a', 'd', 'e'})) << typed;
    }
    XtUnmanageChild(question);
    drapeWidgets[kWidgetQuestionDialog] = nullptr;
}
