// The WebGL page from the running program under Xvfb: quillo opens a fabric
// made by the test; File > Save > WebGL page, reached with the keyboard,
// writes the page's data file into the HTML output folder next to a
// stand-in template; node finds the weave's rows in it, and the recording
// browser script was started with the page's link as its own argument. A
// browser that cannot be started is named in the error dialog.
#include <gtest/gtest.h>

#include "in_process_quillo.h"
#include "weave_writer.h"

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <sys/stat.h>

#include "fabric/viewer_textures.h"
#include "shell/messages.h"
#include "shell/setupkeys.h"
#include "shell/slots.h"
#include <Xm/XmAll.h>

namespace {

using namespace inproc;

std::string reportPath;
std::string workDir;

bool exists(const std::string &path) { return access(path.c_str(), F_OK) == 0; }

void walkTheWebglSave() {
    std::ofstream out(reportPath);
    pump(800ms);
    out << "weave " << weaveRows() << "\n";
    out << "savemenu " << walkToFileMenuEntry("saveCascade", "saveMenu", "saveWebgl") << "\n";
    pump(300ms);
    qtest::run({"import", "-window", "root", qtest::buildDir() + "/tests/webgl_save_menu.png"});
    keys({"key", "Return"});
    const std::string page = workDir + "/Quillmark.webgl", args = workDir + "/args";
    pumpUntil([&] { return exists(page); });
    out << "page " << exists(page) << " dialog " << (slot(352) && XtIsManaged(slot(352))) << "\n";
    // The browser starts a second later.
    pumpUntil([&] { return !qtest::readText(args).empty(); }, 10000ms);
    out << "error " << (slot(45) && XtIsManaged(slot(45))) << "\n";

    // File > Save > 3D texture: the texture, its list, then the viewer.
    XtCallCallbacks(widgetNamed("save3DFront"), XmNactivateCallback, nullptr);
    const std::string list = workDir + "/input.js", texture = workDir + "/img/001.png";
    pumpUntil([&] { return exists(list) && exists(texture); }, 20000ms);
    pumpUntil([&] { return qtest::readText(args).find("QM3D") != std::string::npos; }, 20000ms);
    out << "texture " << exists(texture) << " list " << exists(list) << "\n";

    // A browser that cannot be started: the page is written again and the
    // error dialog names the command.
    const std::string missing = workDir + "/no such browser";
    setSetupStr(SK_WWW_BROWSER_COMMAND, ("'" + missing + "' --new").c_str());
    XtCallCallbacks(widgetNamed("saveWebgl"), XmNactivateCallback, nullptr);
    pumpUntil([] { return slot(45) && XtIsManaged(slot(45)); }, 10000ms);
    XmString shown = nullptr;
    if (slot(45)) XtVaGetValues(slot(45), XmNmessageString, &shown, nullptr);
    char *shownText = shown ? static_cast<char *>(XmStringUnparse(shown, nullptr, XmCHARSET_TEXT, XmCHARSET_TEXT,
                                                                   nullptr, 0, XmOUTPUT_ALL))
                            : nullptr;
    // It names the file written and says that the browser did not start.
    const std::string expected = "Written:" + workDir + "/Quillmark.webgl" +
                                 "The web browser could not be started." + message(501) + "'" + missing + "' --new";
    out << "browsererror " << (slot(45) && XtIsManaged(slot(45))) << " "
        << (shownText && expected == shownText) << "\n";
    XtFree(shownText);
    XmStringFree(shown);
    qtest::run({"import", "-window", "root", qtest::buildDir() + "/tests/webgl_browser_error.png"});
    if (slot(45)) XtUnmanageChild(slot(45));
    pump(200ms);

    // Setup > WebGL and 3D viewer options: the spin entries show the start
    // values, and the JPEG toggle makes the transparency toggle insensitive.
    XtCallCallbacks(widgetNamed("optionsViewerEntry"), XmNactivateCallback, nullptr);
    pumpUntil([] { return XtIsRealized(widgetNamed("optionsViewer")) && XtIsManaged(widgetNamed("optionsViewer")); });
    auto text = [](const char *name) {
        char *t = XmTextFieldGetString(widgetNamed(name));
        std::string s = t ? t : "";
        XtFree(t);
        return s;
    };
    out << "spins " << text("spin205T") << " " << text("spin209T") << " " << text("spin231T") << " "
        << text("spin233T") << " " << text("spin274T") << "\n";
    // The texture size under its exponent's line, on a line of its own.
    XmString sizeLabel = nullptr;
    if (slot(306)) XtVaGetValues(slot(306), XmNlabelString, &sizeLabel, nullptr);
    char *sizeText = sizeLabel ? static_cast<char *>(XmStringUnparse(sizeLabel, nullptr, XmCHARSET_TEXT,
                                                                     XmCHARSET_TEXT, nullptr, 0, XmOUTPUT_ALL))
                               : nullptr;
    out << "sizelabel " << (sizeText && std::string(sizeText) == std::string("512 ") + message(370)) << " lines "
        << (sizeLabel ? XmStringLineCount(sizeLabel) : 0) << "\n";
    XtFree(sizeText);
    XmStringFree(sizeLabel);
    out << "alpha " << int(XtIsSensitive(slot(819)));
    XmToggleButtonSetState(widgetNamed("texture3DJpeg"), True, True);
    pump(200ms);
    out << int(XtIsSensitive(slot(819))) << " format " << viewerTextures.format;
    XmToggleButtonSetState(widgetNamed("texture3DPng"), True, True);
    pump(200ms);
    out << int(XtIsSensitive(slot(819))) << " format " << viewerTextures.format << "\n";
    qtest::run({"import", "-window", "root", qtest::buildDir() + "/tests/webgl_export_settings.png"});
    out.close();
    fflush(stdout);
    _exit(0);
}

}  // namespace

TEST(WebglSave, FromTheFileMenu) {
    qtest::XvfbServer server({"-screen", "0", "1280x1024x24"});
    ASSERT_TRUE(server.ok());
    qtest::TempDir home, work;
    workDir = work.path();
    const weavegen::Rows rows = {"11000000", "01100000", "00110000", "00011000",
                                 "00001100", "00000110", "00000011", "10000001"};
    qtest::writeFile(work.file("cloth.qlf"), weavegen::smallFabricFile(rows, 8));
    qtest::writeFile(work.file("Quillmark3D.html"), "<html><script src=\"Quillmark.webgl\"></script></html>\n");
    const std::string script = work.file("browser.sh");
    qtest::writeFile(script, "#!/bin/sh\nfor a in \"$@\"; do printf '%s\\n' \"$a\" >> \"" + work.file("args") +
                                 "\"; done\n");
    ::chmod(script.c_str(), 0755);
    const std::string setup = "#PATH_HTML=" + work.path() + "\n#WWW_BROWSER_COMMAND=" + script + "\n#END\n";
    const Walk walk = runQuilloWalk(server, home, setup, walkTheWebglSave, &reportPath, work.file("cloth.qlf"));
    ASSERT_TRUE(walk.exitedCleanly()) << walk.status << "\n" << walk.output << walk.errors;
    EXPECT_EQ(walk.report.at("savemenu"), "1");
    EXPECT_EQ(walk.report.at("page"), "1 dialog 0");
    EXPECT_EQ(walk.report.at("error"), "0");
    EXPECT_EQ(walk.report.at("browsererror"), "1 1");
    EXPECT_EQ(walk.report.at("spins"), "20 100 9 5 10");
    EXPECT_EQ(walk.report.at("sizelabel"), "1 lines 2");
    EXPECT_EQ(walk.report.at("alpha"), "10 format 11 format 0");
    EXPECT_EQ(walk.emptySlots().count(819), 0u);
    // The weave's rows in the page: the twill's picks are runs of two raised
    // ends ('b') and six lowered ones ('F'), each pick shifted by one.
    std::string json;
    const std::string js = "const vm=require('vm'),fs=require('fs');const v={};vm.runInNewContext("
                           "fs.readFileSync(process.argv[1],'utf8'),v);"
                           "const ex=t=>t.replace(/(\\d+)(\\D+)/g,(m,n,l)=>l.repeat(+n));"
                           "process.stdout.write(JSON.stringify([v.weaveRepeatX,v.weaveRepeatY,"
                           "ex(v.yarnWeaveY[0]),ex(v.yarnWeaveY[1])]));";
    ASSERT_EQ(qtest::run({"node", "-e", js, work.file("Quillmark.webgl")}, &json), 0);
    EXPECT_EQ(json, "[20,20,\"bbFFFFFFbbFFFFFFbbFF\",\"FbbFFFFFFbbFFFFFFbbF\"]");
    EXPECT_EQ(qtest::readText(work.file("args")),
              "file://" + work.file("Quillmark3D.html") + "\nfile://" + work.file("QM3Dshirt.html") + "\n");
    // The page the browser opens is the viewer's template, which reads the
    // data file by its fixed name.
    EXPECT_EQ(qtest::readText(work.file("Quillmark3D.html")),
              "<html><script src=\"Quillmark.webgl\"></script></html>\n");
    EXPECT_FALSE(exists(work.file("cloth.webgl")));
    // The rendered texture: the size its list gives, and a fabric in it.
    EXPECT_EQ(walk.report.at("texture"), "1 list 1");
    std::string size;
    ASSERT_EQ(qtest::run({"identify", "-format", "%w %h %k", work.file("img/001.png")}, &size), 0);
    std::string listed;
    ASSERT_EQ(qtest::run({"node", "-e",
                          "const vm=require('vm'),fs=require('fs');const v={};vm.runInNewContext("
                          "fs.readFileSync(process.argv[1],'utf8'),v);"
                          "process.stdout.write(v.texturePixelsX[0]+' '+v.texturePixelsY[0]);",
                          work.file("input.js")},
                         &listed),
              0);
    EXPECT_EQ(size.substr(0, listed.size()), listed);
    EXPECT_GT(std::atoi(size.substr(size.rfind(' ') + 1).c_str()), 1) << size;
}
