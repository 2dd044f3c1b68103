// The user's path: quillo opens a jacquard fabric whose conversion settings
// differ from the start values; the jacquard window's spin entries and
// toggles show what was read, and a toggle pressed sets its setting to what
// it then shows; instant conversion is offered, as every colour has its
// weave, and the weave editor's float limit fields show the design's
// limits. File > Open > Conversion settings... with a file of the
// weave-blanket conversion shows that file's values in the same way. A
// fabric whose weave is a whole number of times its design shows that
// factor in the size factor menus.
#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <map>
#include <string>
#include <unistd.h>

#include "in_process_quillo.h"
#include "qtest.h"
#include "qxvfb.h"
#include "weave_writer.h"

#include "fabric/fabric_writer.h"
#include "fabric/load_dispatch.h"
#include "jacquard/design_commands.h"
#include "jacquard/design_image.h"
#include "motifc/xhelpers.h"
#include "shell/quillo.h"
#include "shell/slots.h"
#include "shell/spinentries.h"
#include <Xm/XmAll.h>

namespace {

using inproc::pump;
using inproc::pumpUntil;
using weavegen::line;
using namespace std::chrono_literals;

std::string reportPath, settingsPath, factorsPath, savedPath, partialPath;

// The toggles of the walk and the settings they show.
struct Toggle {
    const char *name, *twin;
    int ConversionSettings::*value;
};
const Toggle kToggles[] = {
    {"*joKeepSize", nullptr, &ConversionSettings::keepWeaveSize},
    {"*joRegulator", "*jcRegulator", &ConversionSettings::regulatorWeftWish},
    {"*jcFlat", "*joFlat", &ConversionSettings::flatToFlat},
    {"*joDensityImage", "*jcDensityImage", &ConversionSettings::densityFromImage},
    {"*joFalseFringe", "*jcFalseFringe", &ConversionSettings::falseFringe},
    {"*joKeepGround", "*jcKeepGround", &ConversionSettings::coupeKeepGround},
    {"*joDoubleCoupe", "*jcDoubleCoupe", &ConversionSettings::doubleCoupe},
    {"*jcSkipGroundAlways", nullptr, &ConversionSettings::skipGroundAlways},
    {"*joClearBack", nullptr, &ConversionSettings::clearBack},
};

Widget named(const char *name) { return name ? XtNameToWidget(topLevel, name) : nullptr; }
int state(const char *name) {
    Widget w = named(name);
    return w ? int(XmToggleButtonGetState(w)) : -1;
}

std::string spinText(int n) {
    if (!spinEntries || !spinEntries[n].text) return "none";
    char *t = XmTextFieldGetString(spinEntries[n].text);
    std::string s = t ? t : "";
    XtFree(t);
    return s;
}

// The spin entries' texts, then per toggle its state and the setting.
void reportValues(std::ofstream &out, const char *step, std::initializer_list<int> spins) {
    // The multi-image window's weave size menu: the entry it shows.
    Widget shown = nullptr;
    if (Widget menu = named("*miSizeMenu")) XtVaGetValues(menu, XmNmenuHistory, &shown, nullptr);
    out << step << "size " << (shown ? getOptionMenuIndex(shown) : -1) << " " << conversionSettings.weaveSizeMenu
        << "\n";
    out << step << "spins";
    for (int n : spins) out << " " << spinText(n);
    out << "\n" << step << "toggles";
    for (const Toggle &t : kToggles) out << " " << state(t.name) << conversionSettings.*t.value;
    out << "\n";
    // Skip ground always is sensitive only with a skip-ground weft-wish.
    out << step << "skipground " << (slot(878) && XtIsSensitive(slot(878))) << "\n";
}

void walk() {
    std::ofstream out(reportPath);
    out << std::unitbuf;
    // The fabric opened at start (with the first showing of the main window).
    pumpUntil([] { return designImage.width == 3 && !loadInProgress; });
    reportValues(out, "fabric", {167, 168, 214, 230, 126, 82, 87, 172});
    // Instant conversion, with a weave for every colour read, and the float
    // limits of the design in the weave editor's number fields.
    Widget instant = slot(397);
    out << "instant " << int(instant && XtIsSensitive(instant)) << " floats " << spinText(179) << " "
        << spinText(181) << " " << spinText(180) << " " << spinText(182) << "\n";
    // Each toggle pressed as a click does: its new state, the setting, and
    // its twin beside the design (or in the Options menu).
    out << "pressed";
    for (const Toggle &t : kToggles) {
        Widget w = named(t.name);
        if (!w) {
            out << " missing";
            continue;
        }
        XmToggleButtonSetState(w, XmToggleButtonGetState(w) ? False : True, True);
        pump(100ms);
        out << " " << state(t.name) << conversionSettings.*t.value << (t.twin ? state(t.twin) : state(t.name));
    }
    out << "\n";
    // A skip-ground weft-wish typed into its spin entry makes skip ground
    // always sensitive.
    if (spinEntries && spinEntries[119].text) {
        XmTextFieldSetString(spinEntries[119].text, const_cast<char *>("3"));
        XtCallCallbacks(spinEntries[119].text, XmNactivateCallback, nullptr);
    }
    out << "typedskipground " << conversionSettings.skipGroundWeftWish << (slot(878) && XtIsSensitive(slot(878)))
        << "\n";
    // File > Open > Conversion settings... answered with the file.
    Widget dialog = slot(kSlotFileSelection);
    if (Widget entry = named("*openConversion")) XtCallCallbacks(entry, XmNactivateCallback, nullptr);
    pumpUntil([&] { return dialog && XtIsManaged(dialog); }, 3000ms);
    out << "dialog " << (dialog && XtIsManaged(dialog)) << "\n";
    if (dialog) {
        XmTextFieldSetString(XmFileSelectionBoxGetChild(dialog, XmDIALOG_TEXT), const_cast<char *>(settingsPath.c_str()));
        XmFileSelectionBoxCallbackStruct cbs{};
        cbs.reason = XmCR_OK;
        cbs.value = XmStringCreateLocalized(const_cast<char *>(settingsPath.c_str()));
        cbs.length = XmStringLength(cbs.value);
        XtCallCallbacks(dialog, XmNokCallback, &cbs);
        XmStringFree(cbs.value);
        pumpUntil([] { return !loadInProgress && conversionSettings.conversionType == 9; }, 3000ms);
    }
    out << "type " << conversionSettings.conversionType << "\n";
    reportValues(out, "settings", {167, 168, 214, 230, 126, 82, 87, 172, 169, 170, 171});
    // The blanket's title read shows in its field; a title typed there is
    // the blanket's and the saved fabric's.
    auto titleField = [] {
        char *t = slot(516) ? XmTextFieldGetString(slot(516)) : nullptr;
        std::string s = t ? t : "none";
        XtFree(t);
        return s;
    };
    out << "title " << titleField() << "|" << int(slot(516) && XtIsSensitive(slot(516))) << "\n";
    if (slot(516)) XmTextFieldSetString(slot(516), const_cast<char *>("Summer range"));
    out << "typedtitle " << conversionSettings.blanketTitle << "\n";
    out << "savedtitle " << writeFileByType(savedPath, kLoadFabric) << "\n";
    // A fabric whose weave is three times its design across and twice along,
    // one end and one pick per design pixel: the size factor menus show it.
    loadFileByType(factorsPath.c_str(), kLoadFabric);
    pumpUntil([] { return designImage.jacquardWeaveWidth == 9 && !loadInProgress; }, 3000ms);
    auto entry = [](int n) {
        Widget shown = nullptr;
        if (slot(n)) XtVaGetValues(slot(n), XmNmenuHistory, &shown, nullptr);
        return shown ? getOptionMenuIndex(shown) : -1;
    };
    out << "factors " << entry(69) << " " << entry(71) << " " << weaveSizeFactorX << " " << weaveSizeFactorY << "\n";
    out << "factorsinstant " << int(instant && XtIsSensitive(instant)) << "\n";
    // A fabric with a weave for one of its two colours: nothing to convert
    // at once, whatever the fabric before had.
    loadFileByType(partialPath.c_str(), kLoadFabric);
    pumpUntil([] { return !loadInProgress; }, 3000ms);
    out << "partialinstant " << int(instant && XtIsSensitive(instant)) << "\n";
    // "Weaves..." beside the blanket's title, the weave browser never shown
    // yet: the browser comes up.
    out << "browserbefore " << windowMapped[11] << "\n";
    if (Widget weaves = named("*jcBlanketBrowse")) XtCallCallbacks(weaves, XmNactivateCallback, nullptr);
    pumpUntil([] { return windowMapped[11] != 0; }, 3000ms);
    out << "browser " << windowMapped[11] << "\n";
    out.close();
    std::fflush(stdout);
    _exit(0);
}

std::string weaveText(const weavegen::Rows &r) {
    return line("BINDING") + line("DIM=", std::to_string(r[0].size()) + " " + std::to_string(r.size())) +
           line("BATMAP=") + weavegen::weaveBytes(r, int(r[0].size())) + line("END");
}

// A conversion section of `type` with the toggles' settings opposite to
// their start values, `values` (ordered keywords) between them, and the
// skip-ground weft-wish given.
std::string conversionText(const char *type, const std::string &system, const std::string &values,
                           const char *skipGround = "2", bool bothWeaves = true) {
    const weavegen::Rows plain = {"10", "01"}, twill = {"110", "011", "101"};
    return line("CONVERSION") + line("CONVERSION_TYPE=", type) + line("JAC_KEEP_WEAVE_SIZE=", "1") +
           line("DENSITY_FROM_IMAGE=", "1") + system + line("REGULATOR_WW=", "0") +
           line("SKIP_GROUND_WW=", skipGround) + line("CLEAR_BACK_WW=", "1") + line("SKIP_GROUND_ALWAYS=", "1") +
           line("JAC_FALSE_FRINGE=", "1") + line("JAC_COUPE_KEEP_GROUND=", "1") + line("JAC_DOUBLE_COUPE=", "1") +
           values + line("WEAVE_NO=", "10 20 30") + weaveText(plain) +
           (bothWeaves ? line("WEAVE_NO=", "200 100 50") + weaveText(twill) : std::string()) + line("END");
}

std::string fabricText(int weaveX = 96, int weaveY = 96, const std::string &system = line("JAC_SYSTEM=", "2 7"),
                       bool bothWeaves = true) {
    const std::string tail = line("BACKCOLOR=", "10 20 30") + line("Y_DEF=", "A") + line("Y_NAME=", "Wool") +
                             line("Y_END") + "# osnova\n" + "0\n#\n-1\n4A 4B\n# Colors\n2\n255 0 0\n0 0 255\n#\n1\n2a 2b\n";
    const std::string image = line("IMAGE_TYPE=", "1") + line("IMAGE_X=", "3") + line("IMAGE_Y=", "2") +
                              line("JAC_WEAVE_X=", std::to_string(weaveX)) +
                              line("JAC_WEAVE_Y=", std::to_string(weaveY)) + line("FLOAT_TYPE=", "0 0") +
                              line("FLOAT_LIMITS=", "5 6 7 8") +
                              line("IMAGE_COLOR=", "0\x01" "10 20 30") + "3\n" +
                              line("IMAGE_COLOR=", "1\x01" "200 100 50") + "3\n" +
                              weavegen::zblock("IMAGE_COMPRESS=", std::string("\0\1\1\0\0\1", 6));
    const std::string conversion = conversionText(
        "3", line("MJ_WEAVE_SIZE=", "0") + system + line("JAC_SELVEDGE=", "4") + line("JAC_SELVEDGE_RIGHT_OFFSET=", "5"),
        line("JAC_DOUBLE_OFF_X=", "12") + line("JAC_SHADE_NOISE=", "9") + line("JAC_SHADE_DITHER=", "1 7") +
            line("JAC_FLAT_TO_FLAT=", "0") + line("JAC_WARP_WEFT_COLOR_RATIO=", "30"),
        "2", bothWeaves);
    return "# Fabric\na free line\n#\n100 120\n#\n" + tail + weaveText({"1010", "0101", "1010", "0101"}) + image +
           conversion;
}

std::string settingsText() {
    return conversionText("9", line("MJ_WEAVE_SIZE=", "3") + line("JAC_SYSTEM=", "3 5") + line("JAC_SELVEDGE=", "6") +
                                   line("JAC_SELVEDGE_RIGHT_OFFSET=", "8"),
                          line("JAC_DOUBLE_OFF_X=", "20") + line("JAC_SHADE_NOISE=", "40") +
                              line("JAC_SHADE_DITHER=", "0 11") + line("JAC_FLAT_TO_FLAT=", "0") +
                              line("JAC_WARP_WEFT_COLOR_RATIO=", "70") + line("JAC_WB_NUM_WEAVES=", "4 5") +
                              line("JAC_WB_TITLE_HEIGHT=", "33") + line("JAC_WB_TITLE=", "Spring range"),
                          "0");
}

}  // namespace

TEST(ConversionValues, SpinEntriesAndTogglesShowTheSettingsRead) {
    qtest::XvfbServer server;
    ASSERT_TRUE(server.ok());
    qtest::TempDir home;
    const std::string fabric = home.file("values.fab");
    qtest::writeFile(fabric, fabricText());
    settingsPath = home.file("blanket.conv");
    qtest::writeFile(settingsPath, settingsText());
    savedPath = home.file("titled.fab");
    factorsPath = home.file("factors.fab");
    qtest::writeFile(factorsPath, fabricText(9, 4, ""));
    partialPath = home.file("partial.fab");
    qtest::writeFile(partialPath, fabricText(96, 96, "", false));
    const inproc::Walk w = inproc::runQuilloWalk(server, home, "#END\n", walk, &reportPath, fabric);
    EXPECT_TRUE(w.exitedCleanly()) << w.status << "\n" << w.output << w.errors;
    std::map<std::string, std::string> r = w.report;
    // 167 168 214 230 126 82 87 172: the values of the fabric.
    EXPECT_EQ(r["fabricspins"], "2 7 4 5 30 9 12 7") << w.output;
    // The weave size mode read shows in the multi-image window's menu.
    EXPECT_EQ(r["fabricsize"], "0 0");
    EXPECT_EQ(r["settingssize"], "3 3");
    // Per toggle its state and the setting, both as read: keep weave size,
    // regulator, flat to flat, density from the image, false fringe, keep
    // ground, double coupe, skip ground always; clear back and the
    // skip-ground weft-wish go back to 0 with the single-weft type, which
    // leaves skip ground always insensitive.
    EXPECT_EQ(r["fabrictoggles"], "11 00 00 11 11 11 11 11 00");
    EXPECT_EQ(r["fabricskipground"], "0");
    // Both colours have their weaves: instant conversion is offered.
    EXPECT_EQ(r["instant"], "1 floats 5 6 7 8");
    // A press turns each the other way, the setting and the twin with it.
    EXPECT_EQ(r["pressed"], "000 111 111 000 000 000 000 000 111");
    EXPECT_EQ(r["typedskipground"], "31");
    EXPECT_EQ(r["dialog"], "1");
    EXPECT_EQ(r["type"], "9");
    // The same with the settings file, and the weave-blanket entries 169,
    // 170 and 171 of its conversion.
    EXPECT_EQ(r["settingsspins"], "3 5 6 8 70 40 20 11 33 4 5");
    EXPECT_EQ(r["settingstoggles"], "11 00 00 11 11 11 11 11 00");
    // Without a skip-ground weft-wish its toggle is insensitive.
    EXPECT_EQ(r["settingsskipground"], "0");
    EXPECT_EQ(r["factors"], "2 1 3 2");
    EXPECT_EQ(r["factorsinstant"], "1");
    EXPECT_EQ(r["partialinstant"], "0");
    EXPECT_EQ(r["browserbefore"], "0");
    EXPECT_EQ(r["browser"], "1");
    EXPECT_EQ(r["title"], "Spring range|1");
    EXPECT_EQ(r["typedtitle"], "Summer range");
    EXPECT_EQ(r["savedtitle"], "1");
    EXPECT_NE(qtest::readText(savedPath).find("\n#JAC_WB_TITLE=Summer range\n"), std::string::npos);
}
