// The weft blanket page: both layouts, the letters of the version maps modulo
// the blanket yarns, titles counted across entries, lengths without a weft
// density, escaped user texts, HTML that tidy accepts, and the page in the
// fabric report when the fabric is the blanket.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <sys/wait.h>
#include <unistd.h>

#include "colour/weft_blanket_build.h"
#include "fabric/fabric_state.h"
#include "fabric/weft_blanket.h"
#include "shell/messages.h"
#include "shell/setupkeys.h"
#include "simulation/report/fabric_report.h"
#include "simulation/report/weft_blanket_page.h"
#include "weave_editor/weave_state.h"

namespace {

// The search resumes one character past each hit, so overlapping occurrences count too: "aa" is
// found twice in "aaa".
int count(const std::string &s, const std::string &what) {
    int n = 0;
    for (size_t at = s.find(what); at != std::string::npos; at = s.find(what, at + 1)) ++n;
    return n;
}

// Three entries of two lines over weft colours a, b, c; a 4-yarn blanket.
void threeEntries() {
    // The ASSERT macros return from the enclosing function, so this helper has to return void.
    ASSERT_TRUE(readMessageFile(Q_COMMON_DIR, "eng.txt"));
    // The entries are global and may still hold what an earlier test put there, so every slot is
    // freed, not just the three used here.
    for (int i = 0; i < kBlanketFabrics; ++i) freeFabricSnapshot(&blanketEntry(i), 1);
    initWeftBlanket();
    weftBlanket.fabrics = 3;
    weftBlanket.yarns = 4;
    weftBlanket.separation = "2b";
    // With 60 wefts per entry this density gives the length 2.0 that the layout test looks for: 60
    // / 300 * 10.
    fabricProperties.weftDensity = 300;
    setupValues[SK_VAR_LENGTH_UNIT].i[0] = 1;
    for (int i = 0; i < 3; ++i) {
        FabricSnapshot &e = blanketEntry(i);
        allocMatrix(&e.weave.matrix, 4, 4);
        setMatrixBit(&e.weave.matrix, 0, 0, 1);
        e.patterns[0].text = "1A";
        e.patterns[0].sequence = {0};
        e.patterns[1].text = "1a 1b 1c";
        e.patterns[1].sequence = {0, 1, 2};
        e.path = "/designs/entry" + std::to_string(i) + ".fab";
        e.wefts = 60;
        e.versions = 2;
    }
}

std::string tidyStatus(const std::string &html, std::string *errors) {
    // mkstemp writes the chosen name over the X characters, so this must be a writable array and
    // not a pointer to a literal.
    char path[] = "/tmp/qblanketXXXXXX";
    const int fd = mkstemp(path);
    if (fd < 0 || write(fd, html.data(), html.size()) != ssize_t(html.size())) return "no file";
    close(fd);
    // With -e tidy prints diagnostics and no page, and it prints them on standard error, hence the
    // redirection into the pipe.
    FILE *p = popen((std::string("tidy -q -e ") + path + " 2>&1").c_str(), "r");
    char buf[512];
    while (p && fgets(buf, sizeof buf, p))
        if (std::string(buf).find("Error:") != std::string::npos) *errors += buf;
    const int status = p ? pclose(p) : -1;
    unlink(path);
    // tidy exits with 1 for warnings and 2 for errors, so warnings pass. A failed popen leaves -1,
    // which does not count as a normal exit and is reported as "status -1".
    return WIFEXITED(status) && WEXITSTATUS(status) < 2 ? "ok" : "status " + std::to_string(status);
}

}  // namespace

TEST(WeftBlanketPage, LayoutsLettersAndRows) {
    threeEntries();
    FabricSnapshot &e = blanketEntry(0);
    // The letters wrap at the 4 blanket yarns: 0, 5 and 7 modulo 4 are 0, 1 and 3, which the page
    // writes as a, b, d. The second version is left alone and reads abc.
    e.weftLayout[0][0] = 0, e.weftLayout[0][1] = 5, e.weftLayout[0][2] = 7;
    for (int layout : {0, 1}) {
        setupValues[SK_WB_REPEAT_LINES_HTML].i[0] = layout;
        const std::string page = buildWeftBlanketHtml(0);
        // Layout 1 gives every line its own row, 3 entries * 2 versions = 6; layout 0 gives one
        // row an entry and stacks the versions with <br>.
        EXPECT_EQ(count(page, "<tr align=right>"), layout ? 6 : 3) << page;
        EXPECT_EQ(count(page, "<H1>"), 0);
        if (layout == 0) {
            EXPECT_NE(page.find("<td>entry0.fab<td>60<td>2.0<td><td>abd<br>abc\n"), std::string::npos) << page;
        } else {
            EXPECT_NE(page.find("<td>entry0.fab<td>60<td>2.0<td><td><TABLE border=1 cellspacing=0 cellpadding=1 "
                                "rowpadding=0><tr><td>a<td>b<td>d</TABLE>\n"),
                      std::string::npos)
                << page;
        }
        // The separation reference: the text and the 3 x 3 start weave.
        EXPECT_NE(page.find(std::string(message(553)) + ": 2b<br>"), std::string::npos);
        EXPECT_NE(page.find(std::string(message(68)) + ": 3x3 <br>"), std::string::npos);
        std::string errors;
        // Checked apart from the page, so that a machine without the tool fails with a clear
        // message and not as bad HTML.
        if (system("tidy -v >/dev/null 2>&1") != 0) FAIL() << "tidy is missing: install the Debian package tidy";
        EXPECT_EQ(tidyStatus(page, &errors), "ok") << errors;
        EXPECT_EQ(errors, "");
    }
    setupValues[SK_WB_REPEAT_LINES_HTML].i[0] = 0;
}

TEST(WeftBlanketPage, TitlesCountAcrossEntriesAndUserTextsAreEscaped) {
    threeEntries();
    weftBlanket.titles = 1;
    for (int i = 0; i < 3; ++i) {
        // The expected texts show the substitutions: $F becomes the file name, $N0 the line
        // counted from 0 within its entry, and $M0 the title counted from 0 over the whole
        // blanket. Entry 0 uses titles 0 and 1, entry 1 has 2 and 3, entry 2 has 4 and 5.
        blanketEntry(i).customText = "<$F> line $N0 title $M0";
        blanketEntry(i).customTextFlag = 1;
    }
    blanketEntry(1).path = "/designs/a&b.fab";
    setupValues[SK_WB_REPEAT_LINES_HTML].i[0] = 1;
    const std::string page = buildWeftBlanketHtml(1);
    EXPECT_NE(page.find("&lt;a&amp;b.fab&gt; line 0 title 2"), std::string::npos) << page;  // the third title
    EXPECT_NE(page.find("&lt;a&amp;b.fab&gt; line 1 title 3"), std::string::npos);
    EXPECT_NE(page.find("line 1 title 5"), std::string::npos);
    EXPECT_NE(page.find("<td>a&amp;b.fab<td>"), std::string::npos);
    EXPECT_EQ(page.find("<a&b"), std::string::npos);
    EXPECT_EQ(count(page, "<H1>"), 1);
    std::string errors;
    EXPECT_EQ(tidyStatus(page, &errors), "ok") << errors;
    // These settings are global, so they are put back for the tests that follow.
    weftBlanket.titles = 0;
    setupValues[SK_WB_REPEAT_LINES_HTML].i[0] = 0;
}

TEST(WeftBlanketPage, LengthWithoutDensityIsADash) {
    threeEntries();
    // A plain division by this density would give infinity, so the test wants a dash and no "inf"
    // in the page.
    fabricProperties.weftDensity = 0;
    const std::string page = buildWeftBlanketHtml(0);
    EXPECT_NE(page.find("<td>60<td>&mdash;<td>"), std::string::npos) << page;
    EXPECT_EQ(page.find("inf"), std::string::npos);
}

TEST(WeftBlanketPage, InTheFabricReportWhenTheFabricIsTheBlanket) {
    threeEntries();
    setupValues[SK_INCLUDE_WEFT_BLANKET_HTML].i[0] = 1;
    const std::string title = std::string("<H1>") + message(312);
    // Not the blanket's size: no page.
    EXPECT_EQ(buildFabricReportHtml(0, 0).find(title), std::string::npos);
    // Fills blanketSizes, whose ends and picks the fabric then takes over; the report shows the
    // page once both agree and the setting is on.
    ASSERT_TRUE(computeBlanketSize());
    weaveState.ends = blanketSizes.ends;
    weaveState.picks = blanketSizes.picks;
    EXPECT_NE(buildFabricReportHtml(0, 0).find(title), std::string::npos);
    setupValues[SK_INCLUDE_WEFT_BLANKET_HTML].i[0] = 0;
    EXPECT_EQ(buildFabricReportHtml(0, 0).find(title), std::string::npos);
}
