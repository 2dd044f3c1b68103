// The numbered windows reached as the user reaches them, in one quillo start:
// the emulator slots to format (Loom > Loom output, destination USB floppy
// emulator, Prepare the floppy: a range given backwards is corrected, a good
// one hides the window and writes the image into the emulator's slots), the
// window holding load entry 739 (raised by its number; its text follows the
// load-menu setting and it opens the file dialog), the colour-selection box from the colour table's settings,
// and the plain windows raised by number and closed with their button.
#include <gtest/gtest.h>

#include "in_process_quillo.h"

#include <chrono>
#include <fstream>
#include <string>
#include <vector>

// After gtest: the X headers define None.
#include "jacquard/loom_weaves.h"
#include "motifc/xglobals.h"
#include "motifc/xhelpers.h"
#include "shell/config.h"
#include "shell/dispatcher_x.h"
#include "shell/quillo.h"
#include "shell/setupkeys.h"
#include "shell/slots.h"
#include <Xm/XmAll.h>

namespace {

using namespace std::chrono_literals;
using namespace inproc;

std::string reportPathNumberedWindowsGui, workDir;

const std::vector<int> kPlainWindows = {48, 49, 51, 52, 53, 54, 58, 61, 62, 68, 69, 70, 71, 72, 73, 74, 75, 77, 80};

Widget namedNumberedWindowsGui(const std::string &name) { return XtNameToWidget(topLevel, ("*" + name).c_str()); }

void pressNumberedWindowsGui(Widget w) {
    if (w) XtCallCallbacks(w, XmNactivateCallback, nullptr);
    pump(200ms);
}

bool managed(int n) { return slot(n) && XtIsManaged(slot(n)); }

std::string fieldText(Widget w) {
    char *t = w ? XmTextFieldGetString(w) : nullptr;
    std::string s = t ? t : "";
    XtFree(t);
    return s;
}

std::string labelOf(Widget w) {
    XmString s = nullptr;
    if (w) XtVaGetValues(w, XmNlabelString, &s, nullptr);
    return s ? xmStringToText(s, 1) : "";
}

std::string titleOfNumberedWindowsGui(Widget w) {
    while (w && !XtIsShell(w)) w = XtParent(w);
    char *t = nullptr;
    if (w) XtVaGetValues(w, XmNtitle, &t, nullptr);
    return t ? t : "";
}

void shotNumberedWindowsGui(const std::string &name) {
    pump(400ms);
    qtest::saveWindow("root", qtest::buildDir() + "/tests/" + name);
}

// Events until the window's mapped flag is `mapped` (at most 3 s).
void awaitMapped(int n, int mapped) {
    const auto end = std::chrono::steady_clock::now() + 3000ms;
    while ((windowMapped[n] != 0) != (mapped != 0) && std::chrono::steady_clock::now() < end) pump(20ms);
}

void raiseByNumberNumberedWindowsGui(int n) {
    const std::string number = std::to_string(n);
    raiseShellCB(topLevel, const_cast<char *>(number.c_str()), nullptr);
    awaitMapped(n, 1);
}

long fileSize(const std::string &path) {
    std::ifstream in(path, std::ios::binary | std::ios::ate);
    return in ? long(in.tellg()) : -1;
}

void walkNumberedWindows() {
    std::ofstream out(reportPathNumberedWindowsGui);
    pump(600ms);

    // Loom > Loom output; the destination USB floppy emulator; Prepare the floppy.
    pressNumberedWindowsGui(namedNumberedWindowsGui("loomOutputItem"));
    pumpUntil([] { return windowMapped[12] != 0; });
    pressNumberedWindowsGui(namedNumberedWindowsGui("dst6"));
    out << "destination " << loomOutput.destination << "\n";
    pressNumberedWindowsGui(namedNumberedWindowsGui("floppyPrepare"));
    pumpUntil([] { return windowMapped[46] != 0; });
    out << "emulator " << managed(809) << " " << windowMapped[46] << " " << titleOfNumberedWindowsGui(slot(809)) << "\n";
    out << "emulatorlabels " << labelOf(namedNumberedWindowsGui("spin227L")) << "|" << labelOf(namedNumberedWindowsGui("spin228L")) << "\n";
    shotNumberedWindowsGui("numbered_window46.png");
    // From slot 3 to slot 1: the last slot becomes the first, the window stays.
    typeInto(namedNumberedWindowsGui("spin227T"), "3");
    typeInto(namedNumberedWindowsGui("spin228T"), "1");
    pressNumberedWindowsGui(namedNumberedWindowsGui("emulatorFormat"));
    out << "backwards " << fieldText(namedNumberedWindowsGui("spin228T")) << " " << windowMapped[46] << "\n";
    // Slots 0 and 1 of an emulator that is a plain file here.
    const std::vector<uint8_t> image(1440 * 1024, 0xE5);
    qtest::writeFile(workDir + "/imagefile.dos", image);
    commonDir = workDir;
    const std::string device = workDir + "/emulator";
    qtest::writeFile(device, std::string());
    setSetupStr(SK_FLOPPY_EMULATOR_DEVICE, device.c_str());
    typeInto(namedNumberedWindowsGui("spin227T"), "0");
    typeInto(namedNumberedWindowsGui("spin228T"), "1");
    pressNumberedWindowsGui(namedNumberedWindowsGui("emulatorFormat"));
    out << "formathides " << windowMapped[46] << "\n";
    pumpUntil([&] { return fileSize(device) == long(1536 + 1440) * 1024 && managed(kSlotInformationDialog); });
    XmString message = nullptr;
    if (slot(kSlotInformationDialog)) XtVaGetValues(slot(kSlotInformationDialog), XmNmessageString, &message, nullptr);
    out << "device " << fileSize(device) << "\n";
    out << "result " << (message ? xmStringToText(message, 1) : "") << "\n";
    XtUnmanageChild(slot(kSlotInformationDialog));
    hideShellOfWidget(slot(105));
    pump(200ms);

    // Window 47: the window holding load entry 739; the entry opens the file dialog.
    raiseByNumberNumberedWindowsGui(47);
    pump(200ms);
    out << "load " << windowMapped[47] << " " << labelOf(slot(739)) << "\n";
    shotNumberedWindowsGui("numbered_window47.png");
    // The entry's text follows the load-menu setting (command 192 turns it).
    oddCB(topLevel, const_cast<char *>("192"), nullptr);
    out << "loadrelabelled " << labelOf(slot(739)) << "\n";
    oddCB(topLevel, const_cast<char *>("192"), nullptr);
    pressNumberedWindowsGui(slot(739));
    pumpUntil([] { return managed(352); });
    out << "loaddialog " << managed(352) << "\n";
    XtUnmanageChild(slot(352));
    pressNumberedWindowsGui(namedNumberedWindowsGui("window47Close"));
    out << "loadclosed " << windowMapped[47] << "\n";

    // Window 76 from the colour table's settings.
    pressNumberedWindowsGui(namedNumberedWindowsGui("ctSwatch2"));
    pumpUntil([] { return windowMapped[76] != 0; });
    out << "colourbox " << windowMapped[76] << "\n";
    shotNumberedWindowsGui("numbered_window76.png");
    hideShellOfWidget(slot(56));
    pump(200ms);

    // The plain windows: raised by number, closed with their button.
    std::string opened, closed;
    for (int n : kPlainWindows) {
        raiseByNumberNumberedWindowsGui(n);
        opened += std::to_string(windowMapped[n]);
        if (n == 48) shotNumberedWindowsGui("numbered_window48.png");
        char close[24];
        snprintf(close, sizeof close, "window%02dClose", n);
        XtCallCallbacks(namedNumberedWindowsGui(close), XmNactivateCallback, nullptr);
        awaitMapped(n, 0);
        closed += std::to_string(windowMapped[n]);
    }
    out << "plainopened " << opened << "\n";
    out << "plainclosed " << closed << "\n";
    out << "plaintitle " << titleOfNumberedWindowsGui(windowBySlotNumber(48)) << "\n";
    out.close();
    fflush(stdout);
    _exit(0);
}

}  // namespace

TEST(QuilloNumberedWindows, ReachedActedOnAndClosed) {
    qtest::XvfbServer server({"-screen", "0", "1280x1024x24"});
    ASSERT_TRUE(server.ok());
    qtest::TempDir home, work;
    workDir = work.path();
    const Walk walk = runQuilloWalk(server, home, "#END\n", walkNumberedWindows, &reportPathNumberedWindowsGui);
    ASSERT_TRUE(walk.exitedCleanly()) << walk.status << "\n" << walk.output << walk.errors;
    EXPECT_TRUE(walk.emptySlots().empty());
    auto r = walk.report;
    EXPECT_EQ(r["destination"], "6");
    EXPECT_EQ(r["emulator"], "1 1 Floppy emulator");
    EXPECT_EQ(r["emulatorlabels"], "from|to");
    EXPECT_EQ(r["backwards"], "3 1");
    EXPECT_EQ(r["formathides"], "0");
    EXPECT_EQ(r["device"], std::to_string((1536 + 1440) * 1024));
    EXPECT_EQ(r["result"], "Floppy emulator: from 0 to 1 ... OK");
    EXPECT_EQ(r["load"], "1 Load fabric...");
    EXPECT_EQ(r["loadrelabelled"], "Load...");
    EXPECT_EQ(r["loaddialog"], "1");
    EXPECT_EQ(r["loadclosed"], "0");
    EXPECT_EQ(r["colourbox"], "1");
    EXPECT_EQ(r["plainopened"], std::string(kPlainWindows.size(), '1'));
    EXPECT_EQ(r["plainclosed"], std::string(kPlainWindows.size(), '0'));
    EXPECT_EQ(r["plaintitle"], "Quillmark");
}
