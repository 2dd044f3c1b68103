// The batch image conversion and the floppy read in the running program
// under Xvfb: File > Convert image folder on a folder of two GIF images (the
// information dialog with the count, the PNGs equal to the GIFs), then
// File > Floppy... and "Read floppy" with drive a: an image file made with
// mformat (the file dialog opens on the result folder with the card listed).
#include <gtest/gtest.h>

#include "in_process_quillo.h"

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

#include "fabric/floppy_transfer.h"
#include "jacquard/card_writer.h"
#include "jacquard/loom_layout.h"
#include "jacquard/loom_weaves.h"
#include "shell/config.h"
#include "shell/setupkeys.h"
#include "shell/slots.h"
#include <Xm/XmAll.h>

void multiFloppyCB(Widget w, XtPointer client, XtPointer call);

namespace {

using namespace inproc;

std::string reportPath;

Widget entry(const char *name) { return XtNameToWidget(topLevel, (std::string("*") + name).c_str()); }

void press(Widget w) {
    if (w) XtCallCallbacks(w, XmNactivateCallback, nullptr);
}

bool managed(int n) { return slot(n) && XtIsManaged(slot(n)); }

std::string text(XmString s) {
    char *t = nullptr;
    if (!s || !XmStringGetLtoR(s, const_cast<char *>(XmFONTLIST_DEFAULT_TAG), &t) || !t) return "";
    std::string r = t;
    XtFree(t);
    return r;
}

std::string oneLine(std::string s) {
    for (char &c : s)
        if (c == '\n') c = '|';
    return s;
}

void shot(const char *name) {
    pump(400ms);
    qtest::run({"import", "-window", "root", qtest::buildDir() + "/tests/" + name});
}

void walkTransfer() {
    std::ofstream out(reportPath);
    pump(600ms);
    // File > Convert image folder: the File menu posted, then its entry.
    XWarpPointer(XtDisplay(topLevel), None, XtWindow(slot(39)), 0, 0, 0, 0, 300, 200);
    keys({"click", "1"});
    keys({"key", "F10"});
    pump(150ms);
    keys({"key", "Return"});
    pump(500ms);
    Widget convert = entry("convertImages");
    out << "convertentry " << (convert && XtIsManaged(convert)) << "\n";
    shot("transfer_file_menu.png");
    keys({"key", "Escape"});
    keys({"key", "Escape"});
    pump(200ms);
    press(convert);
    pumpUntil([] { return managed(kSlotInformationDialog); });
    XmString message = nullptr;
    if (Widget info = slot(kSlotInformationDialog)) XtVaGetValues(info, XmNmessageString, &message, nullptr);
    out << "info " << managed(kSlotInformationDialog) << " " << oneLine(text(message)) << "\n";
    shot("transfer_convert_images.png");
    XtUnmanageChild(slot(kSlotInformationDialog));

    // File > Floppy..., then Read floppy.
    press(entry("floppyEntry"));
    pumpUntil([] { return managed(823); });
    out << "floppywindow " << managed(823) << "\n";
    shot("transfer_floppy_window.png");
    press(entry("floppyReadOne"));
    pumpUntil([] { return managed(352); });
    Widget fsb = slot(352);
    out << "dialog " << managed(352) << "\n";
    XmString dir = nullptr;
    XmStringTable items = nullptr;
    int count = 0;
    if (fsb) XtVaGetValues(fsb, XmNdirectory, &dir, XmNfileListItems, &items, XmNfileListItemCount, &count, nullptr);
    out << "directory " << text(dir) << "\n";
    std::string names;
    for (int i = 0; i < count; ++i) names += text(items[i]) + ",";
    out << "listed " << names << "\n";
    shot("transfer_floppy_read.png");
    XtUnmanageChild(fsb);
    XtUnmanageChild(slot(823));

    // A card handed to the multi-floppy window as the card output for
    // several floppies does; its line pressed writes it to drive a:.
    loomOutput.destination = 4;
    qtest::writeFile(multiFloppyFolder() + "/LOOM.JC5", std::string("loom card"));
    multiFloppyCB(slot(0), const_cast<char *>("5"), const_cast<char *>("LOOM.JC5"));
    multiFloppyCB(slot(0), const_cast<char *>("1"), nullptr);
    pump(300ms);
    Widget line = entry("mfLine1");
    auto label = [](Widget w) {
        XmString s = nullptr;
        if (w) XtVaGetValues(w, XmNlabelString, &s, nullptr);
        std::string t = text(s);
        if (s) XmStringFree(s);
        return t;
    };
    out << "multiline " << (line && XtIsManaged(line)) << " " << label(line) << "\n";
    out << "multisecond " << int(XtIsManaged(entry("mfLine2"))) << "\n";
    out << "multibuttons " << label(entry("mfWrite")) << "|" << label(entry("mfFormat")) << "|"
        << label(entry("mfClose")) << "\n";
    press(line);
    pumpUntil([&] { return label(line).find("... ") != std::string::npos; });
    out << "multiwritten " << label(line) << "\n";
    shot("transfer_multi_floppy.png");
    // Each button does what its label says. "Write": the cards to the
    // Desktop, the floppy left as it is, the window closed.
    auto onFloppy = [] {
        std::string content;
        qtest::run({"mcopy", "-n", "a:LOOM.JC5", "-"}, &content);
        return content;
    };
    const std::string onDesktop = desktopDir + "/LOOM.JC5";
    mkdir(desktopDir.c_str(), 0700);
    Widget window = entry("multiFloppyWindow");
    press(entry("mfWrite"));
    pumpUntil([&] { return access(onDesktop.c_str(), F_OK) == 0 && !XtIsManaged(window); });
    const std::vector<uint8_t> desktopBytes = qtest::readFile(onDesktop);
    out << "writebutton " << std::string(desktopBytes.begin(), desktopBytes.end()) << "|" << onFloppy() << "|"
        << int(XtIsManaged(window)) << "\n";
    // "Format": the floppy formatted, the window open.
    qtest::writeFile(multiFloppyFolder() + "/LOOM.JC5", std::string("loom card"));
    multiFloppyCB(slot(0), const_cast<char *>("5"), const_cast<char *>("LOOM.JC5"));
    multiFloppyCB(slot(0), const_cast<char *>("1"), nullptr);
    pump(300ms);
    press(entry("mfFormat"));
    pumpUntil([&] { return onFloppy().empty(); });
    out << "formatbutton " << onFloppy() << "|" << int(XtIsManaged(window)) << "\n";
    // "Close": the window closed.
    press(entry("mfClose"));
    pumpUntil([&] { return !XtIsManaged(window); });
    out << "closebutton " << int(XtIsManaged(window)) << "\n";
    out.close();
    fflush(stdout);
    _exit(0);
}

// The card writer's folder for several floppies, holding many cards (more
// than one directory read returns) and a folder, with the window open on the
// list; then the program meets a segmentation fault.
void walkFatalSignalWithCards() {
    std::ofstream out(reportPath);
    pump(600ms);
    loomOutput.destination = 4;
    const std::string folder = transferCardFolder ? transferCardFolder() : std::string();
    for (int i = 0; i < 150; ++i)
        qtest::writeFile(folder + "/LOOM_CARD_WITH_A_LONG_NAME_" + std::to_string(i) + ".JC5", std::string("card"));
    mkdir((folder + "/volumes").c_str(), 0700);
    qtest::writeFile(folder + "/volumes/LOOM.001", std::string("part"));
    multiFloppyCB(slot(0), const_cast<char *>("5"), const_cast<char *>("LOOM_CARD_WITH_A_LONG_NAME_0.JC5"));
    multiFloppyCB(slot(0), const_cast<char *>("1"), nullptr);
    pump(300ms);
    out << "folder " << folder << "\n";
    out << "window " << int(XtIsManaged(entry("mfLine1"))) << "\n";
    out.close();
    fflush(stdout);
    raise(SIGSEGV);
    _exit(0);
}

// Twenty cards and their extra file for the USB floppy emulator in the JC4
// format, handed over as the card output does (the extra file comes with
// the nineteenth card; the twentieth card fills the list): the window
// writes the cards into slots 0 to 19 and the extra file into slot 20, and
// with no card line left the information dialog gives the extra file's
// line.
std::string emulatorDevice, emulatorData;

void walkTwentyCardsAndTheExtraFile() {
    std::ofstream out(reportPath);
    pump(600ms);
    transferDataDir = emulatorData;
    loomOutput.destination = 6;
    loomLayout.cardFormat = 5;
    setSetupStr(SK_FLOPPY_EMULATOR_DEVICE, emulatorDevice.c_str());
    const std::string folder = multiFloppyFolder();
    for (int i = 1; i <= 20; ++i) {
        const std::string name = "LOOM" + std::to_string(i) + ".JC4";
        qtest::writeFile(folder + "/" + name, name);
        multiFloppyCB(slot(0), const_cast<char *>("5"), const_cast<char *>(name.c_str()));
        if (i == 19) {
            qtest::writeFile(folder + "/EXTRA.JC4B", std::string("extra"));
            multiFloppyCB(slot(0), const_cast<char *>("6"), const_cast<char *>("EXTRA.JC4B"));
        }
    }
    multiFloppyCB(slot(0), const_cast<char *>("1"), nullptr);
    pumpUntil([] { return managed(kSlotInformationDialog) || managed(kSlotErrorDialog); }, 60000ms);
    XmString message = nullptr;
    if (Widget info = slot(kSlotInformationDialog)) XtVaGetValues(info, XmNmessageString, &message, nullptr);
    out << "info " << managed(kSlotInformationDialog) << " " << oneLine(text(message)) << "\n";
    out << "error " << managed(kSlotErrorDialog) << "\n";
    XmString last = nullptr;
    if (Widget line = entry("mfLine20")) XtVaGetValues(line, XmNlabelString, &last, nullptr);
    out << "last " << text(last) << "\n";
    if (last) XmStringFree(last);
    shot("transfer_emulator_extra.png");
    multiFloppyCB(slot(0), const_cast<char *>("4"), nullptr);
    out.close();
    fflush(stdout);
    _exit(0);
}

std::string differingPixels(const std::string &a, const std::string &b) {
    std::string out;
    qtest::run({"/bin/sh", "-c", "compare -metric AE \"$0\" \"$1\" null: 2>&1", a, b}, &out);
    return out;
}

}  // namespace

TEST(TransferMenus, ConvertImagesAndReadFloppy) {
    if (access("/usr/bin/convert", X_OK) != 0 || !qtest::haveTool("mformat")) GTEST_SKIP() << "tools missing";
    qtest::XvfbServer server({"-screen", "0", "1280x1024x24"});
    ASSERT_TRUE(server.ok());
    qtest::TempDir home, images, keep, floppy;
    for (const char *n : {"one.gif", "two.gif"}) {
        ASSERT_EQ(qtest::run({"/usr/bin/convert", "-size", "12x9", n[0] == 'o' ? "gradient:red-blue" : "plasma:fractal",
                              "-colors", "6", images.file(n)}),
                  0);
        ASSERT_EQ(qtest::run({"cp", images.file(n), keep.file(n)}), 0);
        ASSERT_EQ(qtest::run({"touch", "-d", "1 hour ago", images.file(n)}), 0);
    }
    // Drive a: a floppy image holding one card file.
    const std::string image = floppy.file("a.img");
    ASSERT_EQ(qtest::run({"mformat", "-C", "-f", "1440", "-i", image, "::"}), 0);
    qtest::writeFile(floppy.file("CARD.JC5"), std::string("card bytes"));
    ASSERT_EQ(qtest::run({"mcopy", "-i", image, floppy.file("CARD.JC5"), "::CARD.JC5"}), 0);
    qtest::writeFile(floppy.file("mtoolsrc"), "drive a: file=\"" + image + "\"\n");
    setenv("MTOOLSRC", floppy.file("mtoolsrc").c_str(), 1);
    const std::string setup =
        "#PATH_IMAGES=" + images.path() + "\n#FORMAT_FLOPPY_COMMAND=/usr/bin/mformat -f 1440 a:\n#END\n";
    const Walk walk = runQuilloWalk(server, home, setup, walkTransfer, &reportPath);
    unsetenv("MTOOLSRC");
    ASSERT_TRUE(walk.exitedCleanly()) << walk.status << "\n" << walk.output << walk.errors;
    auto r = walk.report;
    EXPECT_EQ(r["convertentry"], "1");
    EXPECT_EQ(r["info"].rfind("1 2 Files", 0), 0u) << r["info"];
    for (const char *stem : {"one", "two"}) {
        const std::string png = images.file(std::string(stem) + ".png");
        EXPECT_EQ(differingPixels(png, keep.file(std::string(stem) + ".gif")), "0") << stem;
        EXPECT_NE(access(images.file(std::string(stem) + ".gif").c_str(), F_OK), 0) << stem;
    }
    EXPECT_EQ(r["floppywindow"], "1");
    EXPECT_EQ(r["dialog"], "1");
    EXPECT_NE(r["listed"].find("CARD.JC5"), std::string::npos) << r["listed"] << " in " << r["directory"];
    // The multi-floppy window: the line of the one card, Write, Format and
    // Close; the card on the floppy after the press, and on the Desktop
    // after Write.
    EXPECT_EQ(r["multiline"], "1  Card 1: LOOM.JC5 ...");
    EXPECT_EQ(r["multisecond"], "0");
    EXPECT_EQ(r["multibuttons"], "Write|Format|Close");
    EXPECT_EQ(r["multiwritten"], "Card 1: LOOM.JC5 ... OK");
    EXPECT_EQ(r["writebutton"], "loom card|loom card|0");
    EXPECT_EQ(r["formatbutton"], "|1");
    EXPECT_EQ(r["closebutton"], "0");
    // The floppy window's slot is filled.
    EXPECT_EQ(walk.emptySlots().count(823), 0u);
    EXPECT_TRUE(qtest::xErrorLines(walk.output + walk.errors).empty()) << walk.errors;
}

TEST(TransferMenus, AFatalSignalRemovesTheCardsWaitingForFloppies) {
    qtest::XvfbServer server({"-screen", "0", "1280x1024x24"});
    ASSERT_TRUE(server.ok());
    qtest::TempDir home;  // no setup file: a new user's start
    const Walk walk = runQuilloWalk(server, home, "", walkFatalSignalWithCards, &reportPath);
    ASSERT_TRUE(WIFEXITED(walk.status)) << walk.status << "\n" << walk.output << walk.errors;
    EXPECT_EQ(WEXITSTATUS(walk.status), 128 + SIGSEGV);
    EXPECT_NE(walk.output.find(": Segmentation fault\n"), std::string::npos) << walk.output;
    auto r = walk.report;
    EXPECT_EQ(r["window"], "1");
    ASSERT_FALSE(r["folder"].empty());
    struct stat st;
    EXPECT_NE(lstat(r["folder"].c_str(), &st), 0) << r["folder"] << " is left behind";
    EXPECT_TRUE(qtest::xErrorLines(walk.output + walk.errors).empty()) << walk.errors;
}

TEST(TransferMenus, TheExtraFileAfterTwentyCardsGoesIntoTheNextEmulatorSlot) {
    if (!qtest::haveTool("mformat") || !qtest::haveTool("mcopy")) GTEST_SKIP() << "mtools missing";
    qtest::XvfbServer server({"-screen", "0", "1280x1024x24"});
    ASSERT_TRUE(server.ok());
    qtest::TempDir home, data;
    // The empty JC4 slot image, and a Staubli tool that puts the file into
    // the image it is given ("-u2s FILE -i IMAGE").
    ASSERT_EQ(qtest::run({"mformat", "-C", "-f", "1440", "-i", data.file("imagefile.jc4"), "::"}), 0);
    qtest::writeFile(data.file("staubli"),
                     std::string("#!/bin/sh\n[ \"$1\" = -u2s ] && [ \"$3\" = -i ] && exec mcopy -i \"$4\" \"$2\" ::\nexit 1\n"));
    ASSERT_EQ(chmod(data.file("staubli").c_str(), 0755), 0);
    emulatorData = data.path();
    emulatorDevice = home.file("emulator");
    qtest::writeFile(emulatorDevice, std::string());
    ASSERT_EQ(truncate(emulatorDevice.c_str(), 22LL * 1536 * 1024), 0);
    const Walk walk = runQuilloWalk(server, home, "", walkTwentyCardsAndTheExtraFile, &reportPath);
    ASSERT_TRUE(walk.exitedCleanly()) << walk.status << "\n" << walk.output << walk.errors;
    auto r = walk.report;
    EXPECT_EQ(r["info"], "1 USB emulator Card 21: EXTRA.JC4B ... OK") << walk.output;
    EXPECT_EQ(r["error"], "0");
    EXPECT_EQ(r["last"], "USB emulator Card 20: LOOM20.JC4 ... OK");
    // The slots on the device: the last card in slot 19, the extra file in 20.
    const auto slotFile = [&](int n, const std::string &name) {
        const std::string image = home.file("slot.img");
        qtest::run({"dd", "bs=1024", "count=1440", "skip=" + std::to_string(n * 1536), "if=" + emulatorDevice,
                    "of=" + image});
        std::string content;
        qtest::run({"mcopy", "-i", image, "::" + name, "-"}, &content);
        return content;
    };
    EXPECT_EQ(slotFile(19, "LOOM20.JC4"), "LOOM20.JC4");
    EXPECT_EQ(slotFile(20, "EXTRA.JC4B"), "extra");
    EXPECT_TRUE(qtest::xErrorLines(walk.output + walk.errors).empty()) << walk.errors;
}
