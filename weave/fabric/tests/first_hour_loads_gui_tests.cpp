// What a new user still met in the first hour, walked in the running program
// under Xvfb with a fresh home (no setup file) and files in a folder
// "Mušter dossier é":
// - the yarns of a WIF draft opened as a fabric, saved as a fabric file and
//   opened again are the same yarns, every field of them;
// - a file named on the command line that does not open is named in the
//   error dialog with its cause, in the words File > Open uses;
// - the progress dialog of a large design has a Cancel that stops the load
//   and leaves the open fabric as it was; where a load cannot stop so (the
//   designs of a multi-image run), the dialog shows no Cancel;
// - File > Save > Texture... saves the simulated fabric at the size its
//   densities or the millimetres typed give, and a size past what JPEG
//   holds is refused with the file named; File > Open > Design image...
//   shows the design in the jacquard window under its name; the design
//   and weave dialogs propose their folder, not a made-up name;
// - unsaved work is what differs from the fabric opened: an edit undone
//   asks nothing, a picture read as the open fabric's weave is a change.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <map>
#include <string>
#include <sys/stat.h>
#include <cerrno>
#include <cstring>
#include <pwd.h>
#include <grp.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

#include "in_process_quillo.h"
#include "qfaults.h"
#include "qtest.h"
#include "qxvfb.h"
#include "weave_writer.h"

#include "colour/patterns.h"
#include "colour/yarns.h"
#include "fabric/fabric_state.h"
#include "fabric/fabric_writer.h"
#include "fabric/load_dispatch.h"
#include "fabric/image_exports.h"
#include "simulation/print/print_job.h"
#include "simulation/view/view_state.h"
#include "fabric/load_readers.h"
#include "jacquard/design_image.h"
#include "shell/loaddriver.h"
#include "shell/quillo.h"
#include "shell/slots.h"
#include "weave_editor/weave_state.h"
#include <Xm/XmAll.h>

extern uint8_t fabricModified;

namespace {

using inproc::pump;
using inproc::pumpUntil;
using namespace std::chrono_literals;

const char *const kFolder = "Mušter dossier é";
std::string reportPath, folder, screenshot;
std::vector<std::string> wifPaths;

// ---- WIF yarns through a fabric file ----------------------------------------

// Every field of a yarn that a fabric file holds, and its twist direction.
std::string yarnFields(int n) {
    const YarnRecord &y = yarnTable[n];
    std::string t = yarnDefinitionText(y, "A", nullptr, 0);
    t += "twist direction " + std::to_string(int(y.twistDirection));
    for (char &c : t)
        if (c == '\n') c = '|';
    return t;
}

// The colours the fabric's warp and weft patterns use.
std::vector<int> usedColours() {
    bool used[50] = {};
    for (int side = 0; side < 2; ++side) {
        const PatternRecord &p = patternRecords[side];
        for (int i = 0; i < p.threadCount && size_t(i) < p.sequence.size(); ++i)
            if (p.sequence[size_t(i)] < 50) used[p.sequence[size_t(i)]] = true;
    }
    std::vector<int> colours;
    for (int c = 0; c < 50; ++c)
        if (used[c]) colours.push_back(c);
    return colours;
}

void wifYarnsWalk() {
    std::ofstream out(reportPath);
    pump(500ms);
    for (size_t k = 0; k < wifPaths.size(); ++k) {
        const std::string &wif = wifPaths[k];
        const std::string fabric = wif.substr(0, wif.size() - 4) + ".qlf";
        loadFileByType(wif.c_str(), kLoadFabric);
        pump(500ms);
        const std::vector<int> colours = usedColours();
        std::map<int, std::string> before;
        for (int c : colours) before[c] = yarnFields(c);
        const int written = writeFileByType(fabric, kLoadFabric);
        loadFileByType(fabric.c_str(), kLoadFabric);
        // The colour editor shows the current colour's yarn again.
        pump(800ms);
        std::string changed;
        for (int c : colours)
            if (yarnFields(c) != before[c]) changed += " " + std::to_string(c) + ": " + before[c] + " -> " + yarnFields(c);
        const std::string id = std::to_string(k);
        out << "wif" << id << " " << colours.size() << " " << written << "\n";
        out << "changed" << id << " " << (changed.empty() ? "none" : changed) << "\n";
        if (!colours.empty()) {
            const YarnRecord &y = yarnTable[colours.front()];
            out << "first" << id << " " << int(y.stretch) << " " << y.metallicZoom << " " << int(y.fibreCount) << " "
                << int(y.fibrePercent[0]) << " " << char(y.twistDirection) << " " << int(y.countUnit) << "\n";
        }
    }
    out.close();
    std::fflush(stdout);
    _exit(0);
}

// ---- a file named on the command line ---------------------------------------

// A compound string's text, line ends as '|'.
std::string textOf(XmString s) {
    std::string out;
    XmStringContext context;
    if (!s || !XmStringInitContext(&context, s)) return out;
    unsigned int length = 0;
    XtPointer value = nullptr;
    XmStringComponentType type;
    while ((type = XmStringGetNextTriple(context, &length, &value)) != XmSTRING_COMPONENT_END) {
        if ((type == XmSTRING_COMPONENT_TEXT || type == XmSTRING_COMPONENT_LOCALE_TEXT) && value)
            out.append(static_cast<char *>(value), length);
        if (type == XmSTRING_COMPONENT_SEPARATOR) out += '|';
        XtFree(static_cast<char *>(value));
        value = nullptr;
    }
    XmStringFreeContext(context);
    return out;
}

bool shown(Widget w) { return w && XtIsManaged(w); }

// The error dialog's text once the start-up load is over ("-": none).
void commandLineWalk() {
    std::ofstream out(reportPath);
    pumpUntil([] { return shown(slot(kSlotErrorDialog)); }, 4000ms);
    pump(300ms);
    std::string text = "-";
    if (shown(slot(kSlotErrorDialog))) {
        XmString s = nullptr;
        XtVaGetValues(slot(kSlotErrorDialog), XmNmessageString, &s, nullptr);
        text = textOf(s);
        XmStringFree(s);
    }
    out << "error " << text << "\n";
    if (!screenshot.empty()) {
        XSync(XtDisplay(topLevel), False);
        pump(300ms);
        qtest::run({"import", "-window", "root", qtest::buildDir() + "/tests/" + screenshot});
    }
    out.close();
    std::fflush(stdout);
    _exit(0);
}

// quillo started as `uid` (not the super-user) with `file` on its command
// line, HOME the fresh folder `home`; the walk's report.
std::map<std::string, std::string> runAsUser(const qtest::XvfbServer &server, const qtest::TempDir &home, uid_t uid,
                                             gid_t gid, const std::string &file) {
    reportPath = home.file("report");
    // The program's output is watched for X errors, in files the user owns.
    for (const char *name : {"out", "err"}) {
        qtest::watchXErrors(home.file(name));
        EXPECT_EQ(chown(home.file(name).c_str(), uid, gid), 0);
    }
    std::fflush(stdout);
    const pid_t pid = fork();
    if (pid == 0) {
        setenv("DISPLAY", server.display().c_str(), 1);
        setenv("HOME", home.path().c_str(), 1);
        if (!freopen(home.file("out").c_str(), "w", stdout)) _exit(3);
        if (!freopen(home.file("err").c_str(), "w", stderr)) _exit(3);
        if (setgroups(0, nullptr) != 0 || setgid(gid) != 0 || setuid(uid) != 0) _exit(5);
        setenv("USER", "nobody", 1);
        startupDoneHook = commandLineWalk;
        std::vector<std::string> words{qtest::runDir() + "/bin/quillo", file, "-nosplash"};
        std::vector<char *> argv;
        for (std::string &w : words) argv.push_back(w.data());
        argv.push_back(nullptr);
        quilloMain(int(words.size()), argv.data());
        _exit(4);
    }
    int status = -1;
    waitpid(pid, &status, 0);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status << qtest::readText(home.file("out"));
    std::map<std::string, std::string> report;
    std::ifstream in(reportPath);
    std::string key, value;
    while (in >> key && std::getline(in, value)) report[key] = value.empty() ? value : value.substr(1);
    return report;
}


// ---- the file dialog's saves and opens, and unsaved work --------------------

std::string designPath, bigDesignPath, rgbDesignPath;

Widget fileDialogBox() { return slot(352); }

// A value typed into a field of the dialog and entered.
void enter(const char *field, const char *value) {
    Widget w = inproc::widgetNamed(field);
    XmTextFieldSetString(w, const_cast<char *>(value));
    XtCallCallbacks(w, XmNactivateCallback, nullptr);
    inproc::pump(200ms);
}

std::string selectionLabel() {
    Widget l = XmFileSelectionBoxGetChild(fileDialogBox(), XmDIALOG_SELECTION_LABEL);
    XmString s = nullptr;
    XtVaGetValues(l, XmNlabelString, &s, nullptr);
    const std::string t = textOf(s);
    XmStringFree(s);
    return t;
}

std::string dialogText() {
    char *t = XmTextFieldGetString(XmFileSelectionBoxGetChild(fileDialogBox(), XmDIALOG_TEXT));
    std::string s = t ? t : "";
    XtFree(t);
    return s;
}

// The entry pressed (as the File menu does), the dialog's OK with `path`.
void pressEntry(const char *name) {
    XtCallCallbacks(inproc::widgetNamed(name), XmNactivateCallback, nullptr);
    inproc::pump(300ms);
}

void okWith(const std::string &path) {
    Widget fsb = fileDialogBox();
    XmString value = XmStringCreateLocalized(const_cast<char *>(path.c_str()));
    XmFileSelectionBoxCallbackStruct cb{};
    cb.reason = XmCR_OK;
    cb.value = value;
    XtCallCallbacks(fsb, XmNokCallback, &cb);
    XmStringFree(value);
    inproc::pump(500ms);
}

// The error or information box's text ("-": none), closed after.
std::string boxText(int n) {
    Widget box = slot(n);
    if (!shown(box)) return "-";
    XmString s = nullptr;
    XtVaGetValues(box, XmNmessageString, &s, nullptr);
    const std::string t = textOf(s);
    XmStringFree(s);
    XtUnmanageChild(box);
    pump(100ms);
    return t;
}

std::string shellTitle(Widget w) {
    while (w && !XtIsShell(w)) w = XtParent(w);
    char *title = nullptr;
    if (w) XtVaGetValues(w, XmNtitle, &title, nullptr);
    return title ? title : "-";
}

bool mapped(Widget w) {
    XWindowAttributes a;
    return w && XtIsRealized(w) && XGetWindowAttributes(XtDisplay(w), XtWindow(w), &a) && a.map_state == IsViewable;
}

void exportsWalk() {
    std::ofstream out(reportPath);
    pumpUntil([] { return false; }, 600ms);
    // File > Save > Texture... with its defaults: the view shows the
    // simulated fabric the texture holds, the size follows its densities.
    pressEntry("saveTexture");
    out << "texturedialog " << dialogText() << "\n";
    out << "textureview " << simulationShown << "\n";
    out << "texturesize " << selectionLabel() << "\n";
    // No repeats: the image size typed in millimetres.
    for (const auto &[field, value] : {std::pair{"spin80T", "0"}, {"spin81T", "0"}, {"exportWidth", "100"},
                                       {"exportHeight", "100"}})
        enter(field, value);
    out << "texturemm " << selectionLabel() << " " << textureExport.width << "x" << textureExport.height << "\n";
    const std::string texture = folder + "/étoffe.jpg";
    okWith(texture);
    pumpUntil([] { return shown(slot(kSlotErrorDialog)) || !isPrintJobRunning(); }, 20000ms);
    pump(500ms);
    out << "texture " << boxText(kSlotErrorDialog) << "\n";
    std::string size;
    qtest::run({"identify", "-format", "%m %wx%h", texture}, &size);
    out << "texturefile " << size << "\n";
    // Past what a file holds: refused before the render, the file named.
    pressEntry("saveTexture");
    enter("spin79T", "2400");
    enter("exportWidth", "1000");
    const std::string large = folder + "/grande.jpg";
    okWith(large);
    pump(500ms);
    out << "large " << boxText(kSlotErrorDialog) << " " << access(large.c_str(), F_OK) << "\n";
    // File > Open > Design image...
    pressEntry("openDesignImage");
    out << "designdialog " << dialogText() << "\n";
    okWith(designPath);
    pump(800ms);
    out << "designtitle " << shellTitle(slot(kSlotMainWindow)) << "\n";
    out << "designwindow " << mapped(inproc::widgetNamed("window09")) << " " << shellTitle(slot(61)) << "\n";
    // File > Save > Weave as...
    pressEntry("saveWeaveAsEntry");
    out << "weavedialog " << dialogText() << "\n";
    XtUnmanageChild(fileDialogBox());
    out.close();
    std::fflush(stdout);
    _exit(0);
}

// File > Open > Design image... of files that do not open: the error
// dialog's text of each ("-": none).
std::vector<std::string> badDesignPaths;

void designErrorsWalk() {
    std::ofstream out(reportPath);
    pump(600ms);
    for (size_t i = 0; i < badDesignPaths.size(); ++i) {
        pressEntry("openDesignImage");
        okWith(badDesignPaths[i]);
        pumpUntil([] { return shown(slot(kSlotErrorDialog)); }, 3000ms);
        pump(200ms);
        out << "design" << i << " " << boxText(kSlotErrorDialog) << "\n";
    }
    out.close();
    std::fflush(stdout);
    _exit(0);
}

// File > Save > Texture... shows the simulated fabric while the dialog is
// open; the weave view it left comes back when the dialog goes, cancelled
// or once the texture is written.
void textureViewWalk() {
    std::ofstream out(reportPath);
    out << std::unitbuf;
    pump(600ms);
    auto view = [] { return std::to_string(simulationShown) + " " + std::to_string(viewKind); };
    out << "before " << view() << "\n";
    pressEntry("saveTexture");
    out << "open " << view() << "\n";
    XtCallCallbacks(fileDialogBox(), XmNcancelCallback, nullptr);
    pumpUntil([&] { return simulationShown == 0; }, 3000ms);
    out << "cancelled " << view() << "\n";
    pressEntry("saveTexture");
    for (const auto &[field, value] : {std::pair{"spin80T", "0"}, {"spin81T", "0"}, {"exportWidth", "120"},
                                       {"exportHeight", "100"}})
        enter(field, value);
    out << "texturemm " << selectionLabel() << "\n";
    const std::string texture = folder + "/vue.jpg";
    okWith(texture);
    pumpUntil([] { return shown(slot(kSlotErrorDialog)) || (!isPrintJobRunning() && simulationShown == 0); }, 20000ms);
    out << "written " << view() << " " << boxText(kSlotErrorDialog) << "\n";
    std::string size;
    qtest::run({"identify", "-format", "%m %wx%h", texture}, &size);
    out << "texturefile " << size << "\n";
    out.close();
    std::fflush(stdout);
    _exit(0);
}

std::string openedFabricPath;

void unsavedWalk() {
    std::ofstream out(reportPath);
    // Each line as it is known: a quit that asks nothing ends the program.
    out << std::unitbuf;
    pump(800ms);
    // An edit: opening a fabric asks; the question's third answer only
    // closes it.
    pressEntry("weaveInvert");
    out << "titlechanged " << shellTitle(slot(kSlotMainWindow)) << "\n";
    requestLoad(openedFabricPath.c_str(), "0");
    pump(300ms);
    out << "askedafterchange " << shown(slot(kSlotQuestionDialog)) << "\n";
    XtCallCallbacks(slot(kSlotQuestionDialog), XmNhelpCallback, nullptr);
    pump(200ms);
    // The edit undone: the fabric is as it was opened.
    pressEntry("editUndo");
    out << "undone " << int(fabricModified) << " " << shellTitle(slot(kSlotMainWindow)) << "\n";
    requestLoad(designPath.c_str(), "0");
    pump(300ms);
    out << "askedafterundo " << shown(slot(kSlotQuestionDialog)) << "\n";
    if (shown(slot(kSlotQuestionDialog))) XtUnmanageChild(slot(kSlotQuestionDialog));
    pump(1500ms);
    out << "picture " << boxText(kSlotErrorDialog) << "|" << int(fabricModified) << "\n";
    // Quit after the weave was replaced by the picture.
    pressEntry("quitEntry");
    out << "askedatquit " << shown(slot(kSlotWarningDialog)) << "\n";
    out.close();
    std::fflush(stdout);
    _exit(0);
}

// ---- Cancel in a design load's progress dialog ------------------------------


// A fabric with a design of two colours, each with its weave.
std::string jacquardFabric() {
    using weavegen::line;
    const weavegen::Rows plain = {"10", "01"}, twill = {"110", "011", "101"};
    auto block = [](const weavegen::Rows &r) {
        return line("BINDING") + line("DIM=", std::to_string(r[0].size()) + " " + std::to_string(r.size())) +
               line("BATMAP=") + weavegen::weaveBytes(r, int(r[0].size())) + line("END");
    };
    const std::string tail = line("BACKCOLOR=", "10 20 30") + line("Y_DEF=", "A") + line("Y_NAME=", "Wool") +
                             line("Y_END") + "# osnova\n" + "0\n#\n-1\n4A 4B\n# Colors\n2\n255 0 0\n0 0 255\n#\n1\n2a 2b\n";
    const std::string image = line("IMAGE_TYPE=", "1") + line("IMAGE_X=", "3") + line("IMAGE_Y=", "2") +
                              line("JAC_WEAVE_X=", "120") + line("JAC_WEAVE_Y=", "8") +
                              line("IMAGE_COLOR=", "0\x01" "10 20 30") + "3\n" +
                              line("IMAGE_COLOR=", "1\x01" "200 100 50") + "3\n" +
                              weavegen::zblock("IMAGE_COMPRESS=", std::string("\0\1\1\0\0\1", 6));
    const std::string conversion = line("CONVERSION") + line("CONVERSION_TYPE=", "3") + line("WEAVE_NO=", "10 20 30") +
                                   block(plain) + line("WEAVE_NO=", "200 100 50") + block(twill) + line("END");
    std::string row;
    for (int i = 0; i < 30; ++i) row += "1100";
    const weavegen::Rows weave(8, row);
    return "# Fabric\na free line\n#\n100 120\n#\n" + tail + block(weave) + image + conversion;
}

// What a save of the open fabric writes.
std::string fabricBytes() {
    const std::string file = folder + "/saved_" + std::to_string(getpid()) + ".qlf";
    if (writeFileByType(file, kLoadFabric) != 1) return "";
    const std::string text = qtest::readText(file);
    unlink(file.c_str());
    return text;
}

std::string designState() {
    const DesignImage &d = designImage;
    unsigned long sum = 0;
    for (uint8_t p : d.pixels) sum = sum * 31 + p;
    return std::to_string(d.width) + "x" + std::to_string(d.height) + " type " + std::to_string(d.imageType) +
           " loaded " + std::to_string(d.loaded) + " colours " + std::to_string(d.designColorCount) + " pixels " +
           std::to_string(sum) + " weave " + std::to_string(d.jacquardWeaveWidth) + "x" +
           std::to_string(d.jacquardWeaveHeight);
}

Widget progressCancel() { return XtNameToWidget(slot(kSlotProgressDialog), "*printProgressCancel"); }

bool viewable(Widget w) {
    XWindowAttributes a;
    return w && XtIsRealized(w) && XGetWindowAttributes(XtDisplay(w), XtWindow(w), &a) && a.map_state == IsViewable;
}

// The progress dialog at each band: its share, whether Cancel is there; at
// `clickAt` the pointer clicks Cancel, as a person does (the click reaches
// the program at the next band).
std::vector<std::string> bands;
int clickAt = -1, closeAt = -1;
std::string shot;
void (*originalShowProgress)(int, int, int, const char *) = nullptr;
void watchProgress(int percent, int width, int height, const char *path) {
    if (originalShowProgress) originalShowProgress(percent, width, height, path);
    Widget dialog = slot(kSlotProgressDialog), cancel = progressCancel();
    bands.push_back(std::to_string(percent) + (dialog && XtIsManaged(dialog) ? " shown" : " hidden") +
                    (viewable(cancel) ? " cancel" : " -"));
    if (int(bands.size()) - 1 == clickAt && viewable(cancel)) {
        Display *d = XtDisplay(cancel);
        Dimension w = 0, h = 0;
        XtVaGetValues(cancel, XmNwidth, &w, XmNheight, &h, nullptr);
        XWarpPointer(d, None, XtWindow(cancel), 0, 0, 0, 0, w / 2, h / 2);
        XSync(d, False);
        if (!shot.empty()) qtest::run({"import", "-window", "root", qtest::buildDir() + "/tests/" + shot});
        qtest::run({"xdotool", "click", "1"});
    }
    // The window manager's close of the dialog's window.
    if (int(bands.size()) - 1 == closeAt && dialog) {
        Widget shell = XtParent(dialog);
        Display *d = XtDisplay(shell);
        XEvent e{};
        e.xclient.type = ClientMessage;
        e.xclient.window = XtWindow(shell);
        e.xclient.message_type = XInternAtom(d, "WM_PROTOCOLS", False);
        e.xclient.format = 32;
        e.xclient.data.l[0] = long(XInternAtom(d, "WM_DELETE_WINDOW", False));
        e.xclient.data.l[1] = CurrentTime;
        XSendEvent(d, XtWindow(shell), False, NoEventMask, &e);
        XSync(d, False);
    }
}

std::string bandsText() {
    std::string t;
    for (const std::string &b : bands) t += b + ",";
    return t;
}

void cancelWalk() {
    std::ofstream out(reportPath);
    out << std::unitbuf;
    pumpUntil([] { return designImage.width == 3; }, 4000ms);
    pump(500ms);
    LoadDriverHooks hooks = loadDriverHooks();
    originalShowProgress = hooks.showProgress;
    hooks.showProgress = watchProgress;
    setLoadDriverHooks(hooks);
    const std::string fabricBefore = fabricBytes(), designBefore = designState();
    const int modifiedBefore = fabricModified;
    out << "before " << designBefore << " " << modifiedBefore << " " << fabricBefore.size() << "\n";
    // File > Open design image on the large design (the file dialog's OK),
    // Cancel at its third band.
    clickAt = 2;
    shot = "first_hour_design_cancel.png";
    requestLoad(bigDesignPath.c_str(), std::to_string(kLoadDesignImage).c_str());
    pumpUntil([] { return !loadInProgress && !bands.empty(); }, 20000ms);
    const int opened = designImage.width == 4000;
    pump(300ms);
    out << "cancelled " << opened << " " << int(loadBusy) << " " << bandsText() << "\n";
    out << "design " << (designState() == designBefore) << " " << designState() << "\n";
    out << "fabric " << (fabricBytes() == fabricBefore) << " " << (int(fabricModified) == modifiedBefore) << "\n";
    out << "dialogs " << shown(slot(kSlotProgressDialog)) << " " << shown(slot(kSlotErrorDialog)) << " "
        << int(XtIsManaged(progressCancel())) << "\n";
    // The same design again, not stopped: it loads whole.
    bands.clear();
    clickAt = -1;
    shot.clear();
    const int again = loadFileByType(bigDesignPath.c_str(), kLoadDesignImage);
    pump(300ms);
    out << "again " << again << " " << designImage.width << "x" << designImage.height << " " << bands.size() << "\n";
    // A design of a multi-image run, read while the run waits: no Cancel.
    bands.clear();
    const int batch = loadDesignImageByType(designPath.c_str());
    while (loadBusy) deliverNextBand();
    out << "batch " << batch << " " << bandsText() << "\n";
    // Over an RGB design with a conversion of its own: the indexed design
    // would set the conversion back to one weave a colour; Cancel keeps it.
    loadFileByType(rgbDesignPath.c_str(), kLoadDesignImage);
    pump(300ms);
    if (Widget e = slot(kSlotErrorDialog)) XtUnmanageChild(e);  // "stays RGB"
    conversionSettings.conversionType = 7;
    const std::string rgbFabric = fabricBytes(), rgbDesign = designState();
    bands.clear();
    clickAt = 1;
    loadFileByType(bigDesignPath.c_str(), kLoadDesignImage);
    pump(300ms);
    // Closing the dialog's window stops the load as Cancel does.
    bands.clear();
    clickAt = -1;
    closeAt = 1;
    const std::string closeDesign = designState();
    loadFileByType(bigDesignPath.c_str(), kLoadDesignImage);
    pump(300ms);
    out << "closed " << (designState() == closeDesign) << " " << (bands.size() < 8) << " "
        << shown(slot(kSlotProgressDialog)) << "\n";
    closeAt = -1;
    out << "rgb " << rgbDesign.substr(0, 14) << " " << (designState() == rgbDesign) << " "
        << (fabricBytes() == rgbFabric) << " " << conversionSettings.conversionType << " " << (bands.size() < 8)
        << "\n";
    out.close();
    std::fflush(stdout);
    _exit(0);
}

}  // namespace

TEST(FirstHourLoads, WifYarnsKeepEveryFieldThroughAFabricSaveAndReopen) {
    qtest::XvfbServer server;
    ASSERT_TRUE(server.ok());
    qtest::TempDir home;
    folder = home.file(kFolder);
    ASSERT_EQ(mkdir(folder.c_str(), 0755), 0);
    wifPaths.clear();
    for (const char *name : {"many color liftplan and zeros.wif", "two color multiple treadles.wif"}) {
        const std::string text = qtest::readText(qtest::testdataDir() + "/wif/desired_basic_wif/" + name);
        ASSERT_FALSE(text.empty()) << name;
        wifPaths.push_back(folder + "/" + name);
        ASSERT_TRUE(qtest::writeFile(wifPaths.back(), text));
    }
    const inproc::Walk w = inproc::runQuilloWalk(server, home, "", wifYarnsWalk, &reportPath);
    EXPECT_TRUE(w.exitedCleanly()) << w.status << "\n" << w.output << w.errors;
    std::map<std::string, std::string> r = w.report;
    for (int k = 0; k < 2; ++k) {
        const std::string id = std::to_string(k);
        // Both sides have yarns of their own, and the save wrote.
        EXPECT_NE(r["wif" + id].substr(0, 2), "0 ") << r["wif" + id];
        EXPECT_EQ(r["wif" + id].substr(r["wif" + id].size() - 2), " 1") << r["wif" + id];
        EXPECT_EQ(r["changed" + id], "none");
        // What the draft does not give is what a yarn made in the program
        // has: stretch and metallic zoom 100 %, one fibre, S twist; the
        // count stays in the unit it was shown in.
        EXPECT_EQ(r["first" + id], "100 100 1 1 S 0");
    }
}


TEST(FirstHourLoads, AFileOnTheCommandLineThatDoesNotOpenIsNamedWithItsCause) {
    qtest::XvfbServer server;
    ASSERT_TRUE(server.ok());
    qtest::TempDir home;
    folder = home.file(kFolder);
    ASSERT_EQ(mkdir(folder.c_str(), 0755), 0);
    qtest::writeFile(folder + "/empty.qlf", "");
    qtest::writeFile(folder + "/cut.png", std::string("\x89PNG\r\n\x1a\n\0\0\0\x0dIHDR\0\0", 18));
    qtest::writeFile(folder + "/coupé.qlf", "# Fabric\n#\n#\n100 100\n#BINDING\n#DIM=4 4,4\n#BETMAP=1");
    ASSERT_EQ(mkdir((folder + "/a folder.qlf").c_str(), 0755), 0);
    const std::string damaged = "The fabric file is damaged.|";
    const struct {
        const char *name;
        std::string error;
    } cases[] = {
        {"missing.qlf", std::string("Path not found|") + folder + "/missing.qlf: " + std::strerror(ENOENT)},
        {"a folder.qlf", std::string("Not a regular file|") + folder + "/a folder.qlf: " + std::strerror(EISDIR)},
        {"coupé.qlf", damaged + folder + "/coupé.qlf: the file is damaged or ends early"},
        {"empty.qlf", damaged + folder + "/empty.qlf: the file is empty"},
        {"cut.png", damaged + folder + "/cut.png: the file cannot be read to its end"},
    };
    for (const auto &c : cases) {
        screenshot = c.name == cases[0].name ? "first_hour_command_line.png" : "";
        const inproc::Walk w = inproc::runQuilloWalk(server, home, "", commandLineWalk, &reportPath, folder + "/" + c.name);
        EXPECT_TRUE(w.exitedCleanly()) << c.name << " " << w.status << "\n" << w.output << w.errors;
        EXPECT_EQ(w.report.count("error") ? w.report.at("error") : "?", c.error) << c.name;
    }
}

// A link to another of the user's files, garbage, a file cut short or a
// folder in the place of the fabric or picture recent-file list, or of
// ~/.velmor: the window says at start which file and why; a list is kept
// aside as "recent.damaged" before anything is recorded in its place, the
// other file untouched.
TEST(FirstHourLoads, DamagedSettingsAndListsAreSaidAtStart) {
    qtest::XvfbServer server;
    ASSERT_TRUE(server.ok());
    const struct {
        const char *file;  // below the home
        const char *cut;   // the file cut short ("": not a case)
    } places[] = {
        {"/.qiconsF/history/recent", "0\t/a.qlf\n0\t/b.q"},
        {"/.qiconio/history/recent", "1\t/a.png\n1\t/b.p"},
        {"/.velmor", ""},
    };
    for (const auto &p : places)
        for (const qtest::FaultCase &c : qtest::faultCases()) {
            if (c.fault == qtest::Fault::Unreadable) continue;  // the library's tests walk it as a user
            if (c.fault == qtest::Fault::CutShort && !*p.cut) continue;
            SCOPED_TRACE(std::string(p.file) + ": " + c.name);
            qtest::TempDir home;
            for (const char *f : {"/.qiconsF", "/.qiconsF/history", "/.qiconio", "/.qiconio/history", "/other"})
                ASSERT_EQ(mkdir((home.path() + f).c_str(), 0700), 0);
            const std::string target = home.path() + p.file, victim = home.file("other/victim.txt");
            ASSERT_TRUE(qtest::plantFault(target, c.fault, p.cut, victim));
            const std::string before = qtest::readText(target);
            const bool list = std::string(p.file) != "/.velmor";
            screenshot = c.fault == qtest::Fault::Garbage && !list ? "quillo_damaged_setup_at_start.png" : "";
            const inproc::Walk w = inproc::runQuilloWalk(server, home, "", commandLineWalk, &reportPath);
            EXPECT_TRUE(w.exitedCleanly()) << w.status << "\n" << w.output << w.errors;
            const std::string said = w.report.count("error") ? w.report.at("error") : "?";
            EXPECT_NE(said.find(target), std::string::npos) << said;
            EXPECT_NE(said.find(c.cause), std::string::npos) << said;
            if (c.fault == qtest::Fault::Link) EXPECT_EQ(qtest::readText(victim), qtest::victimText());
            if (!list) continue;
            EXPECT_NE(said.find(target + ".damaged"), std::string::npos) << said;
            struct stat st;
            ASSERT_EQ(lstat((target + ".damaged").c_str(), &st), 0);
            if (c.fault == qtest::Fault::Link) EXPECT_TRUE(S_ISLNK(st.st_mode));
            else if (c.fault == qtest::Fault::Folder) EXPECT_TRUE(S_ISDIR(st.st_mode));
            else EXPECT_EQ(qtest::readText(target + ".damaged"), before);
        }
}

TEST(FirstHourLoads, AFileTheUserMayNotReadOnTheCommandLineIsNamedWithItsCause) {
    uid_t uid = geteuid();
    gid_t gid = getegid();
    if (uid == 0) {
        const passwd *pw = getpwnam("nobody");
        if (!pw) GTEST_SKIP() << "no user nobody";
        uid = pw->pw_uid;
        gid = pw->pw_gid;
        if (access(qtest::runDir().c_str(), R_OK | X_OK) != 0) GTEST_SKIP();
    } else {
        GTEST_SKIP() << "the user's start needs the tests to run as root";
    }
    qtest::XvfbServer server({"-screen", "0", "1600x1200x24", "-ac"});
    ASSERT_TRUE(server.ok());
    qtest::TempDir home, files;
    folder = files.file(kFolder);
    ASSERT_EQ(mkdir(folder.c_str(), 0755), 0);
    const std::string locked = folder + "/fermé.qlf";
    qtest::writeFile(locked, "# Fabric\n");
    for (const std::string &p : {home.path(), files.path()}) EXPECT_EQ(chown(p.c_str(), uid, gid), 0);
    qtest::run({"chown", "-R", std::to_string(uid) + ":" + std::to_string(gid), files.path()});
    ASSERT_EQ(chmod(locked.c_str(), 0), 0);
    const auto report = runAsUser(server, home, uid, gid, locked);
    EXPECT_EQ(report.count("error") ? report.at("error") : "?",
              "The file cannot be opened for reading.|" + locked + ": " + std::strerror(EACCES));
}


TEST(FirstHourLoads, TextureDesignImageAndWeaveSavesFromTheirDialogs) {
    qtest::XvfbServer server;
    ASSERT_TRUE(server.ok());
    qtest::TempDir home;
    folder = home.file(kFolder);
    ASSERT_EQ(mkdir(folder.c_str(), 0755), 0);
    designPath = folder + "/dessin é.png";
    ASSERT_EQ(qtest::run({"convert", "-size", "400x300", "xc:red", "-fill", "blue", "-draw", "rectangle 0,0 199,149",
                          "-type", "Palette", "-define", "png:color-type=3", designPath}),
              0);
    const inproc::Walk w = inproc::runQuilloWalk(server, home, "", exportsWalk, &reportPath);
    EXPECT_TRUE(w.exitedCleanly()) << w.status << "\n" << w.output << w.errors;
    std::map<std::string, std::string> r = w.report;
    // The texture: the simulated fabric, its size from the densities (one
    // repeat) or from the millimetres typed (no repeats), written as JPEG.
    EXPECT_EQ(r["textureview"], "1");
    EXPECT_EQ(r["texturemm"], "Selection       100.0x100.0 mm, 592x592 pixels -> 1.003 MB uncompressed 592x592");
    EXPECT_EQ(r["texture"], "-");
    EXPECT_EQ(r["texturefile"], "JPEG 592x592");
    // Past what a file holds: the size typed for, the file, nothing written.
    EXPECT_EQ(r["large"], "The texture is larger than an image file can hold (65520 pixels a side): 94558 x 9456|" +
                              folder + "/grande.jpg -1");
    // The design opened is shown in the jacquard window under its name;
    // the dialogs propose their folder, no made-up name.
    EXPECT_EQ(r["designdialog"].substr(r["designdialog"].size() - 5), "/img/") << r["designdialog"];
    EXPECT_EQ(r["designwindow"], "1 Jacquard design; dessin é.png (400x300) 100% 2 colours");
    EXPECT_EQ(r["weavedialog"].substr(r["weavedialog"].size() - 8), "/weaves/") << r["weavedialog"];
}

TEST(FirstHourLoads, ADesignImageThatDoesNotOpenIsNamedWithItsCause) {
    qtest::XvfbServer server;
    ASSERT_TRUE(server.ok());
    qtest::TempDir home;
    folder = home.file(kFolder);
    ASSERT_EQ(mkdir(folder.c_str(), 0755), 0);
    const std::string whole = folder + "/entier.png";
    ASSERT_EQ(qtest::run({"convert", "-size", "400x300", "plasma:", "-colors", "64", "PNG8:" + whole}), 0);
    const std::string bytes = qtest::readText(whole);
    // Empty; cut inside its header; cut inside its pixels.
    const struct {
        const char *name;
        std::string content;
        const char *cause;
    } cases[] = {
        {"vide é.png", "", "the file is empty"},
        {"tête.png", std::string("\x89PNG\r\n\x1a\n\0\0\0\x0dIHDR\0\0", 18), "the file cannot be read to its end"},
        {"coupé.png", bytes.substr(0, bytes.size() / 2), "the file cannot be read to its end"},
    };
    badDesignPaths.clear();
    for (const auto &c : cases) {
        badDesignPaths.push_back(folder + "/" + c.name);
        ASSERT_TRUE(qtest::writeFile(badDesignPaths.back(), c.content));
    }
    const inproc::Walk w = inproc::runQuilloWalk(server, home, "", designErrorsWalk, &reportPath);
    EXPECT_TRUE(w.exitedCleanly()) << w.status << "\n" << w.output << w.errors;
    for (size_t i = 0; i < std::size(cases); ++i)
        EXPECT_EQ(w.report.count("design" + std::to_string(i)) ? w.report.at("design" + std::to_string(i)) : "?",
                  "The file cannot be opened or read.|" + badDesignPaths[i] + ": " + cases[i].cause)
            << cases[i].name;
}

TEST(FirstHourLoads, TheTextureDialogGivesBackTheViewItFound) {
    qtest::XvfbServer server;
    ASSERT_TRUE(server.ok());
    qtest::TempDir home;
    folder = home.file(kFolder);
    ASSERT_EQ(mkdir(folder.c_str(), 0755), 0);
    const inproc::Walk w = inproc::runQuilloWalk(server, home, "", textureViewWalk, &reportPath);
    EXPECT_TRUE(w.exitedCleanly()) << w.status << "\n" << w.output << w.errors;
    std::map<std::string, std::string> r = w.report;
    // A new user's weave view (kind 9), the simulated fabric while the
    // dialog is open, the weave view again after it.
    EXPECT_EQ(r["before"], "0 9");
    EXPECT_EQ(r["open"].substr(0, 2), "1 ");
    EXPECT_EQ(r["cancelled"], "0 9");
    // 120 x 100 mm at 150 dpi.
    EXPECT_EQ(r["texturemm"], "Selection       120.0x100.0 mm, 710x592 pixels -> 1.203 MB uncompressed");
    EXPECT_EQ(r["written"], "0 9 -");
    EXPECT_EQ(r["texturefile"], "JPEG 710x592");
}

TEST(FirstHourLoads, UnsavedWorkIsWhatDiffersFromTheFabricOpened) {
    qtest::XvfbServer server;
    ASSERT_TRUE(server.ok());
    // The picture read as the open fabric's weave: a PNG, and a JPEG named
    // as a WIF draft (read as a picture once no draft is found in it).
    for (const char *picture : {"image.png", "image.wif"}) {
        SCOPED_TRACE(picture);
        qtest::TempDir home;
        folder = home.file(kFolder);
        ASSERT_EQ(mkdir(folder.c_str(), 0755), 0);
        const std::string fabric = folder + "/tissu é.fab";
        ASSERT_TRUE(qtest::writeFile(fabric, jacquardFabric()));
        designPath = folder + "/" + picture;
        const std::string source = std::string(picture) == "image.png" ? designPath : designPath + ".jpg";
        ASSERT_EQ(qtest::run({"convert", "-size", "8x6", "pattern:checkerboard", "-type", "Bilevel", source}), 0);
        if (source != designPath) ASSERT_EQ(rename(source.c_str(), designPath.c_str()), 0);
        openedFabricPath = fabric;
        const inproc::Walk w = inproc::runQuilloWalk(server, home, "", unsavedWalk, &reportPath, fabric);
        EXPECT_TRUE(w.exitedCleanly()) << w.status << "\n" << w.output << w.errors;
        std::map<std::string, std::string> r = w.report;
        EXPECT_EQ(r["askedafterchange"], "1");
        // The title marks the change, and no longer once it is undone.
        EXPECT_NE(r["titlechanged"].find(" [changed]"), std::string::npos) << r["titlechanged"];
        EXPECT_EQ(r["undone"].rfind("0 Quillmark: tissu é.fab", 0), 0u) << r["undone"];
        EXPECT_EQ(r["undone"].find("[changed]"), std::string::npos) << r["undone"];
        // Undone to the fabric opened: nothing to save, nothing asked.
        EXPECT_EQ(r["askedafterundo"], "0");
        // A picture read as the open fabric's weave is a change: Quit asks.
        EXPECT_NE(r["picture"].find("The file is no fabric file"), std::string::npos) << r["picture"];
        EXPECT_TRUE(r["picture"].size() > 2 && r["picture"].substr(r["picture"].size() - 2) == "|1") << r["picture"];
        EXPECT_EQ(r["askedatquit"], "1");
    }
}

TEST(FirstHourLoads, CancelStopsALargeDesignLoadAndLeavesTheOpenFabricAsItWas) {
    qtest::XvfbServer server;
    ASSERT_TRUE(server.ok());
    qtest::TempDir home;
    folder = home.file(kFolder);
    ASSERT_EQ(mkdir(folder.c_str(), 0755), 0);
    const std::string fabric = folder + "/tissu é.fab";
    ASSERT_TRUE(qtest::writeFile(fabric, jacquardFabric()));
    bigDesignPath = folder + "/grand dessin é.png";
    // 12 million pixels.
    ASSERT_EQ(qtest::run({"convert", "-size", "4000x3000", "xc:red", "-fill", "blue", "-draw", "rectangle 0,0 1999,1499",
                          "-type", "Palette", "-define", "png:color-type=3", bigDesignPath}),
              0);
    designPath = folder + "/dessin.png";
    ASSERT_EQ(qtest::run({"convert", "-size", "1400x1000", "xc:red", "-fill", "blue", "-draw", "rectangle 0,0 699,499",
                          "-type", "Palette", "-define", "png:color-type=3", designPath}),
              0);
    rgbDesignPath = folder + "/dégradé.png";
    ASSERT_EQ(qtest::run({"convert", "-size", "64x64", "-seed", "3", "plasma:fractal", "-define",
                          "png:color-type=2", rgbDesignPath}),
              0);
    const inproc::Walk w = inproc::runQuilloWalk(server, home, "", cancelWalk, &reportPath, fabric);
    EXPECT_TRUE(w.exitedCleanly()) << w.status << "\n" << w.output << w.errors;
    std::map<std::string, std::string> r = w.report;
    EXPECT_EQ(r["before"].rfind("3x2 type 1 loaded 1 colours 2 ", 0), 0u) << r["before"];
    // Cancel was there from the first band; the click on it at the third
    // band stopped the load at one of the next (the click reaches the
    // program at the fourth): nothing read, nothing said.
    const std::string &c = r["cancelled"];
    EXPECT_EQ(c.rfind("0 0 5 shown cancel,10 shown cancel,15 shown cancel,20 shown cancel,", 0), 0u) << c;
    EXPECT_TRUE(c.size() > 13 && c.compare(c.size() - 13, 13, ",-1 hidden -,") == 0) << c;
    EXPECT_LT(std::count(c.begin(), c.end(), ','), 8) << c;
    EXPECT_EQ(r["design"].substr(0, 2), "1 ") << r["design"];
    EXPECT_EQ(r["fabric"], "1 1");
    EXPECT_EQ(r["dialogs"], "0 0 1");
    EXPECT_EQ(r["again"], "1 4000x3000 20");
    EXPECT_EQ(r["rgb"], "64x64 type 2 l 1 1 7 1");
    EXPECT_EQ(r["closed"], "1 1 0");
    // The multi-image run's design: the dialog without Cancel.
    EXPECT_EQ(r["batch"].substr(0, 30), "1 5 shown -,10 shown -,15 show") << r["batch"];
}
