// The pattern editor in the running quillo, on the widgets built from its
// resource file: opened from the Colours menu and with F3, a pattern typed
// into the warp field with xdotool and applied with Enter, the rewrite of
// action 10, undo, a refused text, and the recolour tool raised from the
// editor. quillo runs in a child process; it answers the test through a
// command file that a timer of its own reads, with a report of its state.
#include <gtest/gtest.h>

#include <cctype>

#include "qtest.h"
#include "qdriver.h"
#include "quillo_child.h"
#include "qxvfb.h"

#include <chrono>
#include <csignal>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <map>
#include <sstream>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

// After gtest: the X headers define None.
#include <Xm/MessageB.h>
#include <Xm/RowColumn.h>
#include <Xm/Text.h>
#include <Xm/ToggleB.h>

#include "colour/pattern_notation.h"
#include "colour/pattern_x.h"
#include "colour/patterns.h"
#include "motifc/xhelpers.h"
#include "shell/quillo.h"
#include "shell/units.h"
#include "weave_editor/weave_state.h"

using namespace std::chrono_literals;

namespace {

std::string workDir;
int reportNumber = 0;

// ---- in quillo -------------------------------------------------------------

std::string fieldText(Widget w) {
    char *t = XmTextGetString(w);
    std::string s = t ? t : "";
    XtFree(t);
    return s;
}

using qdriver::geometryOf;

Widget named(const char *name) { return XtNameToWidget(topLevel, name); }

void writeReport() {
    const PatternRecord &r = patternRecords[0];
    std::ostringstream out;
    out << "number " << ++reportNumber << "\n";
    std::string sequence;
    for (int i = 0; i < r.threadCount && i < 200; ++i) sequence += char('A' + r.sequence[size_t(i)]);
    out << "sequence " << sequence << "\n";
    out << "count " << r.threadCount << "\n";
    const auto &a = weaveState.warpThreadColors;
    bool repeated = r.threadCount > 0 && a.size() == 65535;
    for (size_t i = 0; repeated && i < a.size(); ++i) repeated = a[i] == r.sequence[i % size_t(r.threadCount)];
    out << "array " << repeated << "\n";
    Widget warp = slot(262);
    out << "warptext " << (warp ? fieldText(warp) : "") << "\n";
    out << "cursor " << (warp ? int(XmTextGetInsertionPosition(warp)) : -1) << "\n";
    out << "editor " << isWidgetViewable(warp) << "\n";
    out << "recolour " << isWidgetViewable(slot(264)) << "\n";
    out << "undo " << (slot(497) && XtIsSensitive(slot(497))) << "\n";
    out << "redisplays " << redisplayCount << "\n";
    out << "focus " << patternFocusSide << "\n";
    Widget kindSwitch = slot(476);
    out << "kind6 " << patternKindEnabled[6] << " "
        << (kindSwitch && XmIsToggleButton(kindSwitch) ? int(XmToggleButtonGetState(kindSwitch)) : -1) << " "
        << patternRecords[6].threadCount << " " << (slot(477) ? fieldText(slot(477)) : "") << "\n";
    std::string empty;
    for (int n : {161, 162, 163, 164, 213, 241, 243, 245, 259, 260, 262, 263, 264, 267, 477, 479, 481, 483, 485, 497,
                  498, 499, 500, 831, 973})
        if (!slot(n)) empty += std::to_string(n) + ",";
    out << "emptyslots " << empty << "\n";
    out << "mirror " << int(r.mirrorMode) << " " << getOptionMenuIndex(slot(259)) << "\n";
    {
        Widget shown = nullptr;
        if (Widget menu = named("*patternBracket")) XtVaGetValues(menu, XmNmenuHistory, &shown, nullptr);
        out << "bracket " << groupBracketKind << " " << (shown ? getOptionMenuIndex(shown) : -1) << "\n";
    }
    out << "selected " << selectedPatternThread << " " << patternCursorPosition << "\n";
    Widget error = slot(kSlotErrorDialog);
    std::string message;
    if (error && XtIsManaged(error)) {
        XmString s = nullptr;
        XtVaGetValues(error, XmNmessageString, &s, nullptr);
        message = s ? xmStringToText(s, 0) : "";
        for (char &c : message)
            if (c == '\n') c = '|';
    }
    out << "error " << message << "\n";
    out << "main " << geometryOf(slot(kSlotMainWindow)) << "\n";
    out << "warpfield " << geometryOf(warp) << "\n";
    out << "weftfield " << geometryOf(slot(263)) << "\n";
    out << "rewrite " << geometryOf(named("*patternWarpAction10")) << "\n";
    out << "undobutton " << geometryOf(slot(497)) << "\n";
    out << "recolourbutton " << geometryOf(named("*patternRecolor")) << "\n";
    out << "recolourfield " << geometryOf(slot(264)) << "\n";
    out << "recolourwarp " << geometryOf(named("*recolorWarp")) << "\n";
    out << "recolourapply " << geometryOf(named("*recolorApply")) << "\n";
    qdriver::writeReport(workDir, out.str());
}

void handle(const std::string &command) {
    if (command == "clear") XmTextSetString(slot(262), const_cast<char *>(""));
    if (command == "dismiss" && slot(kSlotErrorDialog)) XtUnmanageChild(slot(kSlotErrorDialog));
    if (command == "hide") hideShellOfWidget(slot(262));
    if (command == "mirror")  // the warp's mirror menu, entry "Mirror"
        XtCallCallbacks(named("*patternWarpMirror1"), XmNactivateCallback, nullptr);
    if (command == "select") selectPatternThread(0, 5);
    // The fabric reader's texts of kind 6: a text switches it on, none off.
    if (command == "leveltext") setPatternFieldText(6, "2a 1b");
    if (command == "levelnone") setPatternFieldText(6, nullptr);
    // Mixed units: the weft density imperial, the density levels and the
    // pile heights metric; the status texts of kinds 3 and 8 name the
    // levels' units.
    // The bracket menu: remade while fill groups are chosen, then repeat
    // groups chosen from elsewhere (the report shows the menu's entry).
    if (command == "bracketfill") {
        groupBracketKind = 1;
        setBracketCB(named("*patternBracket"), const_cast<char *>("2"), nullptr);
    }
    if (command == "bracketrepeat") setBracketCB(nullptr, const_cast<char *>("0"), nullptr);
    if (command == "levelunits") {
        const unsigned char saved[3] = {unitFieldMetric[3], unitFieldMetric[10], unitFieldMetric[49]};
        unitFieldMetric[3] = 0, unitFieldMetric[10] = 1, unitFieldMetric[49] = 1;
        const int wasOn[2] = {patternKindEnabled[3], patternKindEnabled[8]};
        patternKindEnabled[3] = patternKindEnabled[8] = 1;
        applyPatternCB(nullptr, const_cast<char *>("20"), nullptr);
        applyPatternCB(nullptr, const_cast<char *>("44"), nullptr);
        std::string labels;
        for (int n : {238, 480}) {
            XmString l = nullptr;
            if (slot(n)) XtVaGetValues(slot(n), XmNlabelString, &l, nullptr);
            labels += (l ? xmStringToText(l, 1) : std::string("?")) + "|";
        }
        unitFieldMetric[3] = saved[0], unitFieldMetric[10] = saved[1], unitFieldMetric[49] = saved[2];
        patternKindEnabled[3] = wasOn[0], patternKindEnabled[8] = wasOn[1];
        std::ofstream(workDir + "/levelunits.txt") << labels;
    }
    writeReport();
}

void started() {
    writeReport();
    qdriver::startPolling(XtWidgetToApplicationContext(topLevel), workDir, handle);
}

// ---- in the test -----------------------------------------------------------

using qdriver::clickOn;
using qdriver::keys;
using qdriver::Report;
using qdriver::screenshot;
using qdriver::xdotool;

// Sends a command and waits for the report that answers it.
Report ask(const std::string &command = "report") { return qdriver::ask(workDir, command); }
void typeIntoWarp(const std::string &text) {
    Report r = ask("clear");
    clickOn(r["warpfield"]);
    xdotool({"type", "--delay", "40", text});
    keys({"Return"});
}

}  // namespace

TEST(PatternEditorGui, TheUsersPathThroughTheWarpField) {
    // A server of its own: clicks land on quillo's windows only.
    qtest::XvfbServer server({"-screen", "0", "1280x1024x24"});
    ASSERT_TRUE(server.ok());
    setenv("DISPLAY", server.display().c_str(), 1);
    qtest::TempDir home;
    workDir = home.path();
    // A setup file: no setup window opens over the main window.
    qtest::writeFile(home.file(".velmor"), std::string("#END\n"));
    pid_t pid = -1;
    Report r = qdriver::startQuillo(home, workDir, "", started, &pid);
    ASSERT_FALSE(r["number"].empty());
    EXPECT_EQ(r["editor"], "0");
    EXPECT_EQ(r["emptyslots"], "");  // every widget of the editor and the recolour tool

    // Colours > Colour patterns... (the fourth menu, its second entry).
    clickOn(r["main"]);
    keys({"F10", "Right", "Right", "Right", "Down", "Down", "Return"});
    r = ask();
    EXPECT_EQ(r["editor"], "1");

    // A first text, then the one of the test: Enter applies it.
    typeIntoWarp("1A 1B");
    r = ask();
    EXPECT_EQ(r["sequence"], "AB");
    typeIntoWarp("2(3A 1B) 1C");
    r = ask();
    EXPECT_EQ(r["warptext"], "2(3A 1B) 1C");
    EXPECT_EQ(r["sequence"], "AAABAAABC");
    EXPECT_EQ(r["count"], "9");
    EXPECT_EQ(r["array"], "1");  // repeated to 65535 threads
    EXPECT_EQ(r["undo"], "1");
    screenshot("quillo_pattern_editor.png");

    // A blank typed at the end changes no thread: no redisplay, no undo step.
    const std::string redisplays = r["redisplays"];
    clickOn(r["warpfield"]);
    keys({"ctrl+End", "space", "Return"});
    r = ask();
    EXPECT_EQ(r["warptext"], "2(3A 1B) 1C ");
    EXPECT_EQ(r["redisplays"], redisplays);
    EXPECT_EQ(r["focus"], "0");  // Enter in the warp field: the warp is the focus side
    clickOn(r["weftfield"]);
    keys({"ctrl+End", "space", "Return"});
    r = ask();
    EXPECT_EQ(r["focus"], "1");

    // Action 10 writes the sequence out as the encoder does.
    const uint8_t codes[] = {0, 0, 0, 1, 0, 0, 0, 1, 2};
    std::string encoded;
    groupBracketKind = 0;
    encodePatternText(codes, 9, encoded, 0);
    clickOn(r["rewrite"]);
    r = ask();
    EXPECT_EQ(r["warptext"], encoded);
    EXPECT_EQ(r["sequence"], "AAABAAABC");

    // Undo brings the earlier text back.
    clickOn(r["undobutton"]);
    r = ask();
    EXPECT_EQ(r["warptext"], "1A 1B");
    EXPECT_EQ(r["sequence"], "AB");

    // A refused text: message 171 with the warp's name, the cursor at the fault.
    const char *refused = "3A 0B 1C";
    EXPECT_EQ(decodePatternText(refused, 0, 1, kPatternThreadLimit), 0);
    const int position = lastPatternError.position;
    typeIntoWarp(refused);
    r = ask();
    EXPECT_EQ(r["error"], "Pattern text cannot be read.|Warp pattern");  // messages 171 and 97
    EXPECT_EQ(r["cursor"], std::to_string(position));
    EXPECT_EQ(r["sequence"], "AB");  // the earlier sequence stays
    screenshot("quillo_pattern_error.png");
    ask("dismiss");

    // The recolour tool is raised from the editor.
    r = ask();
    clickOn(r["recolourbutton"]);
    r = ask();
    EXPECT_EQ(r["recolour"], "1");
    // Merging A and B of the warp (both used) into A.
    clickOn(r["recolourwarp"]);
    clickOn(r["recolourfield"]);
    xdotool({"type", "--delay", "40", "ab"});
    screenshot("quillo_recolour_tool.png");
    clickOn(r["recolourapply"]);
    r = ask();
    EXPECT_EQ(r["sequence"], "AA");
    EXPECT_EQ(r["warptext"], "2A ");

    // The mirror menu: the warp and its mirror image.
    r = ask("mirror");
    EXPECT_EQ(r["mirror"], "0 1");
    EXPECT_EQ(r["sequence"], "AAAA");
    // Selecting thread 5 of the 4 selects thread 1, which ends with the
    // text's "2A": the editor comes up with the cursor there.
    r = ask("hide");
    EXPECT_EQ(r["warptext"], "2A ");
    r = ask("select");
    EXPECT_EQ(r["editor"], "1");
    EXPECT_EQ(r["selected"], "1 2");
    EXPECT_EQ(r["cursor"], "2");

    // A fabric's text of kind 6 runs the dispatcher's command 115: the switch
    // comes on and the text is decoded; no text switches it off again.
    // (The field's key filter decides the letters' case.)
    const auto lower = [](std::string t) {
        for (char &c : t) c = char(std::tolower(uint8_t(c)));
        return t;
    };
    r = ask("leveltext");
    EXPECT_EQ(lower(r["kind6"]), "1 1 3 2a 1b");
    r = ask("levelnone");
    EXPECT_EQ(lower(r["kind6"]), "0 0 3 1a");
    r = ask("bracketfill");
    EXPECT_EQ(r["bracket"], "1 1");
    r = ask("bracketrepeat");
    EXPECT_EQ(r["bracket"], "0 0");
    ask("levelunits");
    {
        std::ifstream in(workDir + "/levelunits.txt");
        std::string labels((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        EXPECT_NE(labels.find(" / cm): "), std::string::npos) << labels;
        EXPECT_NE(labels.find(" (mm): "), std::string::npos) << labels;
    }

    // F3 raises the editor again.
    r = ask("hide");
    EXPECT_EQ(r["editor"], "0");
    clickOn(r["main"]);
    keys({"F3"});
    r = ask();
    EXPECT_EQ(r["editor"], "1");

    kill(pid, SIGKILL);
    waitpid(pid, nullptr, 0);
}
