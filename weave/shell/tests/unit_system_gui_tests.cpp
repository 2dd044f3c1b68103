// The unit system as a user switches it, in one quillo start: the units
// page's menu (metric, imperial, mixed) relabels every unit label and shows
// the fields again in the new unit; the mixed-units panel's menus choose one
// group's unit, are sensitive only in the mixed system, carry their
// quantity texts and are hidden in the simplified user mode; the screen
// fields and typed resolutions of the units page renew the screen
// information line.
#include <gtest/gtest.h>

#include "in_process_quillo.h"
#include "weave_writer.h"

#include <cstring>
#include <fstream>
#include <string>
#include <sys/stat.h>
#include <vector>

// After gtest: the X headers define None.
#include "colour/patterns.h"
#include "fabric/fabric_state.h"
#include "fabric/small_imports.h"
#include "motifc/xglobals.h"
#include "motifc/xhelpers.h"
#include "shell/messages.h"
#include "shell/module_calls.h"
#include "shell/quillo.h"
#include "shell/settings.h"
#include "shell/setupkeys.h"
#include "shell/shell_names.h"
#include "shell/unitfields.h"
#include "shell/units.h"
#include <Xm/XmAll.h>

namespace {

using namespace std::chrono_literals;
using namespace inproc;

std::string reportPath;

Widget named(const std::string &name) { return XtNameToWidget(topLevel, ("*" + name).c_str()); }

void press(const std::string &name) {
    if (Widget w = named(name)) XtCallCallbacks(w, XmNactivateCallback, nullptr);
    pump(150ms);
}

std::string fieldText(const std::string &name) {
    Widget w = named(name);
    char *t = w ? XmTextFieldGetString(w) : nullptr;
    std::string s = t ? t : "<none>";
    XtFree(t);
    return s;
}

std::string labelOf(const std::string &name) {
    Widget w = named(name);
    if (!w) return "<none>";
    XmString s = nullptr;
    XtVaGetValues(w, XmNlabelString, &s, nullptr);
    return s ? xmStringToText(s, 1) : "";
}

// The text an option menu shows beside its button.
std::string menuLabelOf(const std::string &name) {
    Widget w = named(name);
    Widget g = w ? XmOptionLabelGadget(w) : nullptr;
    if (!g) return "<none>";
    XmString s = nullptr;
    XtVaGetValues(g, XmNlabelString, &s, nullptr);
    return s ? xmStringToText(s, 1) : "";
}

// Sets the text of a field and presses Return in it, as typing does.
void enter(const std::string &name, const char *text) {
    Widget w = named(name);
    if (!w) return;
    XmTextFieldSetString(w, const_cast<char *>(text));
    XtCallCallbacks(w, XmNactivateCallback, nullptr);
    pump(150ms);
}

// The labels and fields that follow the unit system, "|"-separated.
const char *const kLabels[] = {"warpDensityLabel", "warpWidthLabel", "cL3",  "cL4", "cL8", "printSizeLabel25",
                               "htmlSimWidthLabel", "yarnTwistLabel", "yarnPriceLabel", "pL0", "pL1", "pL2",
                               "pieceLengthLabel", "tailoringLabel", "screenSizeUnit"};
const char *const kFields[] = {"printSize25", "htmlSimWidth", "htmlSimHeight", "screenWidth", "screenHeight",
                               "pileLevelsF0"};

void reportUnits(std::ofstream &out, const std::string &key) {
    std::string labels, fields;
    for (const char *l : kLabels) labels += labelOf(l) + "|";
    for (const char *f : kFields) fields += fieldText(f) + "|";
    out << key << "labels " << labels << "\n" << key << "fields " << fields << "\n";
}

// The label of the first variable weft density level.
std::string levelLabel() {
    Widget w = levelLabels[kLevelWeftDensity][0][0];
    if (!w) return "<none>";
    XmString s = nullptr;
    XtVaGetValues(w, XmNlabelString, &s, nullptr);
    return s ? xmStringToText(s, 1) : "";
}

// Gives a customer value list the names.
void fillNameList(const char *list, const std::vector<std::string> &names) {
    StringList *l = customerValueList(list);
    freeStringList(l);
    l->items = static_cast<char **>(calloc(names.size() + 1, sizeof(char *)));
    for (const std::string &n : names) l->items[l->count++] = strdup(n.c_str());
}

// The fabric data window's bit toggles of one row: the labels of those shown.
std::string shownBits(const char *group) {
    std::string shown;
    for (int i = 0; i < 16; ++i) {
        Widget t = named(group + std::to_string(i));
        if (t && XtIsManaged(t)) shown += labelOf(XtName(t)) + ",";
    }
    return shown;
}

void walkUnitSystem() {
    std::ofstream out(reportPath);
    pump(600ms);
    out << "startlabels " << labelOf("wdL3") << "|" << labelOf("wdL5") << "|" << labelOf("meshXLabel") << "\n";
    // No bit names at the start: no bit toggles.
    out << "startbits " << shownBits("fdTypeBits") << "|" << shownBits("fdFinishingBits") << "\n";
    // Three type names; 17 finishing names, of which a row shows 16.
    fillNameList("VelmorFabricTypeBits", {"Shirting", "Suiting", "Lining"});
    std::vector<std::string> finishing;
    for (int i = 1; i <= 17; ++i) finishing.push_back("F" + std::to_string(i));
    fillNameList("VelmorFinishingBits", finishing);

    // The screen: typed resolutions give the screen's size in millimetres.
    enter("screenDpiX", "96");
    enter("screenDpiY", "96");
    out << "dpi " << setupInt(SK_SCREEN_X_DPI) << " " << setupInt(SK_SCREEN_Y_DPI) << "\n";
    out << "screenline " << labelOf("screenInfo") << "\n";
    out << "dpirow " << (XtIsManaged(named("screenDpiRow")) ? 1 : 0) << "\n";
    // The report's simulation size typed in millimetres.
    enter("htmlSimWidth", "120.5");
    out << "simsize " << setupReal(SK_SIMULATION_HTML_SIZE, 0) << "\n";

    // The first pile height, 12.7 mm, shown in its field.
    fabricProperties.varPileHeightValues[0] = 12.7f;
    press("unitSystemItem1");
    reportUnits(out, "metric");
    out << "bits " << shownBits("fdTypeBits") << "|" << shownBits("fdFinishingBits") << "\n";
    // A type list imported by its button names the toggles at once.
    const std::string xmlFolder = std::string(getenv("HOME")) + "/xml";
    mkdir(xmlFolder.c_str(), 0700);
    std::ofstream(xmlFolder + "/VelmorFabricTypeBits.xml")
        << "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<!DOCTYPE VelmorFabricTypeBits>\n<VelmorFabricTypeBits>\n"
           "<Value>Denim</Value>\n<Value>Twill</Value>\n</VelmorFabricTypeBits>\n";
    setSetupPath(SK_PATH_XML, xmlFolder.c_str());
    press("importList16");
    out << "importedbits " << shownBits("fdTypeBits") << "\n";
    // The warp beam's width, 127 cm, in the unit of the finished width.
    fabricProperties.warpBeamWidth = 127;
    showUnitField(19);
    out << "metricbeam " << labelOf("wdL5") << "|" << fieldText("wdF5") << "\n";
    // The warp sections' reed, 16 dents per cm.
    fabricProperties.warpReedNumber = 16;
    showUnitField(33);
    out << "metricreed " << labelOf("wdL3") << "|" << fieldText("wdF3") << "\n";
    // The draft print's cell size: 0.1 mm typed is kept at 0.2 mm.
    out << "meshlabels " << labelOf("meshXLabel") << "|" << labelOf("meshYLabel") << "\n";
    enter("meshX", "0.1");
    enter("meshY", "4.5");
    out << "mesh " << setupReal(SK_MESH_X_MM) << " " << setupReal(SK_MESH_Y_MM) << " " << fieldText("meshX") << "\n";
    out << "metricmenus " << (XtIsSensitive(named("mixed22")) ? 1 : 0) << "\n";

    // The pile heights switched on: their switch names the unit.
    XmToggleButtonSetState(named("switch480"), True, True);
    pump(150ms);
    out << "pilemetric " << labelOf("switch480") << "\n";
    press("unitSystemItem0");
    reportUnits(out, "imperial");
    // The switch and the weft density levels follow the system at once.
    out << "pileimperial " << labelOf("switch480") << "\n";
    out << "imperiallevel " << levelLabel() << "\n";
    // The units page as it looks now (looked at by hand).
    if (Widget setup = named("setupWindow")) {
        XtManageChild(setup);
        XtVaSetValues(named("setupBook"), "activePage", 2, nullptr);
        pump(400ms);
        qtest::saveWindow(std::to_string(XtWindow(shellOf(setup))), qtest::buildDir() + "/tests/quillo_units_page.png");
        XtUnmanageChild(setup);
        pump(150ms);
    }
    out << "imperialreed " << labelOf("wdL3") << "|" << fieldText("wdF3");
    enter("wdF3", "50.8");
    out << "|" << fabricProperties.warpReedNumber << "\n";
    out << "imperialbeam " << labelOf("wdL5") << "|" << fieldText("wdF5");
    enter("wdF5", "60");
    out << "|" << fabricProperties.warpBeamWidth << "\n";
    out << "imperialexport " << labelOf("exportWidthLabel") << "|" << fieldText("exportWidth") << "|"
        << labelOf("exportHeightLabel") << "|" << fieldText("exportHeight");
    enter("exportWidth", "5");
    out << "|" << *unitFieldValue(59) << "\n";
    out << "imperialmesh " << labelOf("meshXLabel") << "|" << fieldText("meshX") << "|" << fieldText("meshY") << "\n";
    out << "imperialline " << labelOf("screenInfo") << "\n";
    // Typed in inches: 5 in of report simulation is 127 mm.
    enter("htmlSimHeight", "5");
    out << "simheight " << setupReal(SK_SIMULATION_HTML_SIZE, 1) << "\n";
    enter("pileLevelsF0", "1");
    out << "pile " << fabricProperties.varPileHeightValues[0] << " " << fieldText("pileLevelsF0") << "\n";

    // Mixed: the built-in groups (print sizes metric, prices per length
    // imperial); then the print sizes' group made imperial by its menu.
    press("unitSystemItem2");
    out << "mixedmenus " << (XtIsSensitive(named("mixed22")) ? 1 : 0) << "\n";
    reportUnits(out, "mixed");
    // The weft density levels follow the weft density's unit (group 3,
    // imperial), not their own fields' group (9, metric).
    out << "mixedlevel " << levelLabel() << "\n";
    press("mixed12Item0");
    out << "group12 " << labelOf("printSizeLabel25") << "|" << fieldText("printSize25") << "|"
        << int(mixedUnitGroups[12]) << "\n";

    // The menus carry their quantity texts, again after the texts were set anew.
    out << "grouptexts " << menuLabelOf("mixed0") << "|" << menuLabelOf("mixed12") << "|" << menuLabelOf("mixed22")
        << "\n";
    setLabelText(named("mixed22"), "Group 23");
    XtCallCallbacks(named("languageEnglish"), XmNvalueChangedCallback, nullptr);
    pump(300ms);
    out << "relabelled " << menuLabelOf("mixed22") << "\n";
    // Texts of another language reach the reed and density labels and the
    // menus.
    messageTable[1315] = strdup("teeth");
    messageTable[184] = strdup("ends");
    messageTable[1333] = strdup("Pile");
    messageTable[1316] = strdup("Screen");
    messageTable[1336] = strdup("Schüsse");
    setMixedSystemCB(named("mixed22"), const_cast<char *>("4"), nullptr);
    press("unitSystemItem2");
    out << "language " << labelOf("cL3") << "|" << labelOf("warpDensityLabel") << "|" << menuLabelOf("mixed22") << "|"
        << menuLabelOf("mixed0") << "\n";
    out << "weavingprice " << labelOf("pL2") << "\n";

    // The simplified user mode (built in for a new user; its toggle in the
    // user-mode window) has no mixed-units panel; the next unit-system
    // switch keeps it hidden; the user mode shows it.
    out << "panel " << (XtIsManaged(named("mixedUnits")) ? 1 : 0);
    selectUserModeButton(-1);
    pump(200ms);
    out << " " << (XtIsManaged(named("mixedUnits")) ? 1 : 0);
    press("unitSystemItem1");
    out << " " << (XtIsManaged(named("mixedUnits")) ? 1 : 0);
    selectUserModeButton(0);
    pump(200ms);
    out << " " << (XtIsManaged(named("mixedUnits")) ? 1 : 0) << " " << userMode << "\n";
    out.close();
    fflush(stdout);
    _exit(0);
}

}  // namespace

TEST(QuilloUnitSystem, MenuRelabelsFieldsAndTheScreenLine) {
    qtest::XvfbServer server({"-screen", "0", "1280x1024x24"});
    ASSERT_TRUE(server.ok());
    qtest::TempDir home;
    const Walk walk = runQuilloWalk(server, home, "#END\n", walkUnitSystem, &reportPath);
    ASSERT_TRUE(walk.exitedCleanly()) << walk.status << "\n" << walk.output << walk.errors;
    auto r = walk.report;
    // 1280 px at 96 dpi: (1280 x 25400 + 500) / 96000 = 338 mm; 1024 px: 270 mm.
    EXPECT_EQ(r["dpi"], "96000 96000");
    EXPECT_EQ(r["screenline"], "Screen; 1280x1024 pixels, 338x270 mm; 24 bits");
    EXPECT_EQ(r["dpirow"], "1");
    EXPECT_EQ(r["simsize"], "120.5");
    EXPECT_EQ(r["metriclabels"],
              "Warp density (threads/1 cm)|Width of the ends (cm)|Reed number (dents / 1 cm)|Reed width (cm)|"
              "Warp length (m)|Width (mm)|Report simulation width (mm)|Twist / m|Price / kg ($)|Warping / m ($)|"
              "Sizing / kg ($)|Weaving / 1000 picks ($)|Piece length / m|Tailoring / Piece ($)|mm|");
    EXPECT_EQ(r["metricfields"], "203|120.5|150|338|270|12.7|");
    // The bit toggles carry the lists' names, as many as the lists hold (at
    // most 16); without names none is shown.
    EXPECT_EQ(r["startbits"], "|");
    EXPECT_EQ(r["bits"], "Shirting,Suiting,Lining,|F1,F2,F3,F4,F5,F6,F7,F8,F9,F10,F11,F12,F13,F14,F15,F16,");
    EXPECT_EQ(r["importedbits"], "Denim,Twill,");
    EXPECT_EQ(r["metricmenus"], "0");
    EXPECT_EQ(r["imperiallabels"],
              "Warp density (threads/1 in)|Width of the ends (in)|Reed number (dents / 1 in)|Reed width (in)|"
              "Warp length (yd)|Width (in)|Report simulation width (in)|Twist / in|Price / lb ($)|Warping / yd ($)|"
              "Sizing / lb ($)|Weaving / 1000 picks ($)|Piece length / yd|Tailoring / Piece ($)|in|");
    // 203 mm = 7.992 in (3 decimals); 120.5 mm = 4.74 in, 150 mm = 5.91 in,
    // 338 mm = 13.31 in, 270 mm = 10.63 in (2 decimals).
    EXPECT_EQ(r["imperialfields"], "7.992|4.74|5.91|13.31|10.63|0.5|");
    EXPECT_EQ(r["imperialline"], "Screen; 1280x1024 pixels, 13.31x10.63 in; 24 bits");
    EXPECT_EQ(r["simheight"], "127");
    // 1 in of pile is 25.4 mm.
    EXPECT_EQ(r["pile"], "25.4 1");
    EXPECT_EQ(r["mixedmenus"], "1");
    // Built-in groups: 0, 1, 5, 9, 11, 12 and 14 metric.
    EXPECT_EQ(r["mixedlabels"],
              "Warp density (threads/1 in)|Width of the ends (cm)|Reed number (dents / 1 in)|Reed width (cm)|"
              "Warp length (m)|Width (mm)|Report simulation width (mm)|Twist / in|Price / lb ($)|Warping / yd ($)|"
              "Sizing / lb ($)|Weaving / 1000 picks ($)|Piece length / yd|Tailoring / Piece ($)|mm|");
    // Return in one field of the units page reads all four: the others,
    // not edited, keep their values (no drift from the decimals shown).
    EXPECT_EQ(r["mixedfields"], "203|120.5|127|338|270|1|");
    EXPECT_EQ(r["group12"], "Width (in)|7.992|0");
    EXPECT_EQ(r["grouptexts"], "Screen size|Print sizes|Pile heights");
    EXPECT_EQ(r["relabelled"], "Pile heights");
    EXPECT_EQ(r["panel"], "0 0 0 1 0");
    // The first expose of the fabric view applied the system once.
    EXPECT_EQ(r["startlabels"], "Reed (dents / 1 cm)|Beam width / cm|Draft print cell width (mm)");
    EXPECT_EQ(r["metricbeam"], "Beam width / cm|127");
    // 127 cm = 50 in; 60 in typed = 152.4 cm.
    EXPECT_EQ(r["imperialbeam"], "Beam width / in|50|152.4");
    EXPECT_EQ(r["metricreed"], "Reed (dents / 1 cm)|16");
    // 16 dents per cm = 40.64 per in; 50.8 per in = 20 per cm.
    EXPECT_EQ(r["imperialreed"], "Reed (dents / 1 in)|40.64|20");
    // The export image's fixed size, 100 x 100 mm; 5 in typed is 127 mm.
    EXPECT_EQ(r["imperialexport"], "Image width (in)|3.94|height (in)|3.94|127");
    EXPECT_EQ(r["meshlabels"], "Draft print cell width (mm)|height (mm)");
    EXPECT_EQ(r["mesh"], "0.2 4.5 0.2");
    // 0.2 mm = 0.008 in, 4.5 mm = 0.177 in (3 decimals).
    EXPECT_EQ(r["imperialmesh"], "Draft print cell width (in)|0.008|0.177");
    EXPECT_NE(r["mixedlevel"].find("/in"), std::string::npos) << r["mixedlevel"];
    EXPECT_NE(r["imperiallevel"].find("/in"), std::string::npos) << r["imperiallevel"];
    EXPECT_NE(r["pilemetric"].find("(mm)"), std::string::npos) << r["pilemetric"];
    EXPECT_NE(r["pileimperial"].find("(in)"), std::string::npos) << r["pileimperial"];
    EXPECT_EQ(r["language"], "Reed number (teeth / 1 in)|Warp density (ends/1 in)|Pile|Screen");
    EXPECT_NE(r["weavingprice"].find("/ 1000 Schüsse"), std::string::npos) << r["weavingprice"];
}

namespace {

std::string historyOf(int slotNumber) {
    Widget entry = nullptr;
    if (Widget menu = slot(slotNumber)) XtVaGetValues(menu, XmNmenuHistory, &entry, nullptr);
    return entry ? XtName(entry) : "<none>";
}

std::string textOf(int slotNumber) {
    char *t = slot(slotNumber) ? XmTextGetString(slot(slotNumber)) : nullptr;
    std::string s = t ? t : "<none>";
    XtFree(t);
    return s;
}

// The pattern editor's unit menu follows an undo or redo across a unit
// change: the step taken in threads brings back Threads, its redo Lengths.
void walkPatternUnitUndo() {
    std::ofstream out(reportPath);
    pump(600ms);
    fabricProperties.warpDensity = fabricProperties.weftDensity = 20;
    XmTextSetString(slot(262), const_cast<char *>("10A"));
    XmTextSetString(slot(263), const_cast<char *>("4a"));
    applyPatternAction(0, -1);
    // Lengths, chosen in the menu as a click does: the entry's callback and
    // the menu showing it.
    press("patternUnitItem1");
    XtVaSetValues(slot(973), XmNmenuHistory, named("patternUnitItem1"), nullptr);
    out << "lengths " << patternUnitMode << " " << historyOf(973) << " " << textOf(262) << "\n";
    XmTextSetString(slot(262), const_cast<char *>("100A"));
    applyPatternAction(0, -1);
    press("patternWarpUndo");
    out << "undo " << patternUnitMode << " " << historyOf(973) << " " << textOf(262) << "\n";
    press("patternWarpRedo");
    out << "redo " << patternUnitMode << " " << historyOf(973) << " " << textOf(262) << "\n";
    out.close();
    fflush(stdout);
    _exit(0);
}

}  // namespace

TEST(QuilloUnitSystem, PatternUndoSetsTheUnitMenu) {
    qtest::XvfbServer server({"-screen", "0", "1280x1024x24"});
    ASSERT_TRUE(server.ok());
    qtest::TempDir home;
    const Walk walk = runQuilloWalk(server, home, "#END\n", walkPatternUnitUndo, &reportPath);
    ASSERT_TRUE(walk.exitedCleanly()) << walk.status << "\n" << walk.output << walk.errors;
    auto r = walk.report;
    for (const auto &[k, v] : r) printf("%s %s\n", k.c_str(), v.c_str());
    EXPECT_EQ(r["lengths"].substr(0, 19), "1 patternUnitItem1 ") << r["lengths"];
    EXPECT_EQ(r["undo"], "0 patternUnitItem0 10A");
    EXPECT_EQ(r["redo"], "1 patternUnitItem1 100A");
}

namespace {

// What the first expose left, before any unit switch: the labels that name
// a unit, and the densities window's four fields beside the fabric's own
// densities (threads per 10 cm) and thread counts.
void walkStartUnits() {
    std::ofstream out(reportPath);
    pump(600ms);
    out << "labels " << labelOf("warpDensityLabel") << "|" << labelOf("warpWidthLabel") << "|" << labelOf("cL3")
        << "|" << labelOf("wdL5") << "|" << labelOf("meshXLabel") << "|" << labelOf("pL0") << "\n";
    out << "densities " << fieldText("warpDensity") << "|" << fieldText("warpWidth") << "|" << fieldText("weftDensity")
        << "|" << fieldText("weftLength") << "\n";
    if (Widget f = slot(kSlotRealViewZoom))
        out << "zoom " << labelOf("zoomFieldTitle") << "|" << fieldText(XtName(f)) << "|" << int(fabricModified) << "\n";
    out << "fabric " << fabricProperties.warpDensity << " " << fabricProperties.weftDensity << " "
        << unitFieldThreadCounts[0] << " " << unitFieldThreadCounts[1] << "\n";
    // The densities window as it comes up, for the eye.
    if (const char *shot = getenv("QUILLO_UNITS_SHOT")) {
        raiseShellCB(slot(kSlotMainWindow), const_cast<char *>("4"), nullptr);
        pump(800ms);
        qtest::saveWindow("root", qtest::buildDir() + "/tests/" + shot);
    }
    out.close();
    fflush(stdout);
    _exit(0);
}

}  // namespace

// The first expose of the fabric view gives every unit label its unit, for
// a new user with no fabric to open as for a start with a fabric, in the
// setup's system; the densities window then shows the fabric's densities
// and the widths they give, not values of a fabric not yet read.
TEST(QuilloUnitSystem, FirstExposeShowsUnitsAndTheFabricsWidths) {
    struct Case {
        const char *name, *setup;
        bool fabric;
        const char *labels, *densities;
    };
    const std::string metric =
        "Warp density (threads/1 cm)|Width of the ends (cm)|Reed number (dents / 1 cm)|Beam width / cm|"
        "Draft print cell width (mm)|Warping / m ($)";
    const std::string imperial =
        "Warp density (threads/1 in)|Width of the ends (in)|Reed number (dents / 1 in)|Beam width / in|"
        "Draft print cell width (in)|Warping / yd ($)";
    // The densities window: warp and weft density per cm (in), the width
    // of all ends (the fabric's 6000) and the length of the repeat's picks.
    const Case cases[] = {
        // 350 per 10 cm; 6000 ends: 1714.3 mm; the new weave's 2 picks:
        // 0.57 mm.
        {"new user", "", false, metric.c_str(), "35|171.43|35|0.06"},
        {"imperial setup", "#METRIC_SYSTEM=0\n#END\n", false, imperial.c_str(), "88.9|67.49|88.9|0.02"},
        // 300 and 250 per 10 cm: 6000 ends over 2000 mm, 4 picks over 1.6 mm.
        {"fabric", "", true, metric.c_str(), "30|200|25|0.16"},
        {"fabric imperial", "#METRIC_SYSTEM=0\n#END\n", true, imperial.c_str(), "76.2|78.74|63.5|0.06"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        qtest::XvfbServer server({"-screen", "0", "1280x1024x24"});
        ASSERT_TRUE(server.ok());
        qtest::TempDir home;
        std::string fabric;
        if (c.fabric) {
            fabric = home.file("Mušter é.fab");
            qtest::writeFile(fabric, weavegen::smallFabricFile({"1010", "0101"}, 4));
        }
        setenv("QUILLO_UNITS_SHOT", (std::string("quillo_first_expose_units_") + (c.fabric ? "fabric" : "new") +
                                     (c.setup[0] ? "_imperial.png" : ".png")).c_str(), 1);
        const Walk walk = runQuilloWalk(server, home, c.setup, walkStartUnits, &reportPath, fabric);
        unsetenv("QUILLO_UNITS_SHOT");
        ASSERT_TRUE(walk.exitedCleanly()) << walk.status << "\n" << walk.output << walk.errors;
        auto r = walk.report;
        EXPECT_EQ(r["labels"], c.labels) << r["fabric"];
        EXPECT_EQ(r["densities"], c.densities) << r["fabric"];
        // The start zoom stays, and the fabric is as it was read.
        EXPECT_EQ(r["zoom"], "Zoom (1000 = 100%)|1000|0");
    }
}
