// The weaving log parser, the durations and the weaving report.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include "jacquard/weaving_log.h"
#include "qtest.h"
#include "shell/messages.h"

namespace {

// Fixture for the tests that read a log file. The reader fills the global weavingLog, so the
// entries outlive each read and are shared between tests; a test has to parse its own text before
// it looks at them. The expected texts are looked up with message(), which is why the message file
// is loaded once, before the first test of the suite.
class WeavingLog : public ::testing::Test {
protected:
    static void SetUpTestSuite() { readMessageFile((qtest::sourceDir() + "/common").c_str(), "eng.txt"); }
    qtest::TempDir dir;
    // Writes the text over the same file each time and reads it back. The read has to succeed even
    // when no entry is accepted, so a broken log shows in the returned count, not in the result of
    // readWeavingLog.
    size_t parse(const std::string &text) {
        const std::string path = dir.file("weavinglog.3");
        qtest::writeFile(path, text);
        EXPECT_TRUE(readWeavingLog(path));
        return weavingLog.size();
    }
};

// Builds one log line: number, quoted date with the seconds count, event, name, state word, value,
// quoted text, picks and a last quoted field. The text goes in unescaped, so a double quote in it
// would end the field early.
std::string entry(int n, const char *dateTime, int event, const char *state, int value, const char *text, int picks) {
    return std::to_string(n) + " \"" + dateTime + "\" " + std::to_string(event) + " \"x\" " + state + " " +
           std::to_string(value) + " \"" + text + "\" " + std::to_string(picks) + " \"y\"\n";
}

TEST_F(WeavingLog, NumberingAndBreaks) {
    const char *dt = "13-12-26 08:00:00 0";
    // Numbering may start at 0 or 1 and must then rise by one. With 1, 3, 4 the gap ends the log
    // after the first entry, and a start at 2 gives none. A line that stops after its quoted name
    // still counts, but one that stops after the state word does not, and entry 2 behind it is
    // lost too.
    struct Case {
        std::string text;
        size_t entries;
    } cases[] = {
        {entry(0, dt, 1, "WEAVING", 0, "a", 1) + entry(1, dt, 2, "WEAVING", 0, "b", 2), 2},
        {entry(1, dt, 1, "WEAVING", 0, "a", 1) + entry(2, dt, 2, "WEAVING", 0, "b", 2), 2},
        {entry(1, dt, 1, "WEAVING", 0, "a", 1) + entry(3, dt, 2, "WEAVING", 0, "b", 2) + entry(4, dt, 2, "WEAVING", 0, "c", 2), 1},
        {entry(2, dt, 1, "WEAVING", 0, "a", 1), 0},
        {entry(0, dt, 1, "WEAVING", 0, "a", 1) + "1 \"" + dt + "\" 17 \"stop\"\n", 2},
        {entry(0, dt, 1, "WEAVING", 0, "a", 1) + "1 \"" + dt + "\" 17 \"stop\" STOPPED\n" + entry(2, dt, 1, "WEAVING", 0, "a", 1), 1},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(parse(c.text), c.entries);
    }
    // The short line leaves its missing fields at defaults: state -1 for no known state, and 0
    // picks.
    parse(entry(0, dt, 1, "WEAVING", 0, "a", 1) + "1 \"" + dt + "\" 17 \"stop\"\n");
    EXPECT_EQ(weavingLog[1].state, -1);
    EXPECT_EQ(weavingLog[1].picks, 0);
    EXPECT_EQ(weavingLog[1].event, 17);
}

TEST_F(WeavingLog, FieldsOfAnEntry) {
    // The clock time 23:59:58 would be second 86398 of the day, yet 86399 is expected: the seconds
    // come from their own field and are not worked out from the date.
    parse(entry(0, "31-12-26 23:59:58 86399", 2, "UNWEAVING", -12, "design 7", 123456));
    ASSERT_EQ(weavingLog.size(), 1u);
    const WeavingLogEntry &e = weavingLog[0];
    EXPECT_EQ(e.date[0], 31);
    EXPECT_EQ(e.date[1], 12);
    EXPECT_EQ(e.date[2], 26);
    EXPECT_EQ(e.date[3], 23);
    EXPECT_EQ(e.date[4], 59);
    EXPECT_EQ(e.date[5], 58);
    EXPECT_EQ(e.time, 86399);
    EXPECT_EQ(e.state, 1);
    EXPECT_EQ(e.value, -12);
    EXPECT_EQ(e.text, "design 7");
    EXPECT_EQ(e.picks, 123456);
    // An unknown state word does not reject the entry; it is kept with state -1.
    parse(entry(0, "31-12-26 23:59:58 5", 2, "weaving", 0, "t", 1));
    EXPECT_EQ(weavingLog[0].state, -1) << "state words match exactly";
}

TEST_F(WeavingLog, ALogThatDoesNotOpenIsToldWithItsPath) {
    const std::string good = dir.file("good.log");
    // Leaves one entry in the global log, so that the failed reads below can be seen not to clear
    // it.
    qtest::writeFile(good, entry(1, "13-12-26 08:00:00 0", 0, "WEAVING", 0, "", 0));
    ASSERT_TRUE(readWeavingLog(good));
    ASSERT_EQ(weavingLog.size(), 1u);
    // A folder is readable but no log: the message and the path; a missing
    // file says nothing. Either way the entries there were stay.
    const std::string folder = dir.file("folder.log");
    ASSERT_EQ(mkdir(folder.c_str(), 0755), 0);
    const std::string missing = dir.file("missing.log");
    struct Case {
        std::string path, printed;
    } cases[] = {{folder, std::string(message(159)) + " " + folder + "\n"}, {missing, ""}};
    for (const Case &c : cases) {
        testing::internal::CaptureStdout();
        EXPECT_FALSE(readWeavingLog(c.path));
        EXPECT_EQ(testing::internal::GetCapturedStdout(), c.printed);
        EXPECT_EQ(weavingLog.size(), 1u);
    }
}

TEST(WeavingDuration, Forms) {
    // Zero gives an empty text, and leading units that are zero are dropped. From one hour on, the
    // hours are padded with a space to two places, so 3600 starts with a blank and 36000 does not.
    const std::pair<long, const char *> cases[] = {{0, ""}, {59, "59"}, {60, "1:00"}, {61, "1:01"}, {3599, "59:59"},
                                                   {3600, " 1:00:00"}, {3601, " 1:00:01"}, {36000, "10:00:00"}};
    for (const auto &[s, text] : cases) EXPECT_EQ(formatDuration(s), text) << s;
}

TEST_F(WeavingLog, ReportSpeedsSummaryAndEscaping) {
    // Weaving 0..600 s (1000 picks), stopped 600..1200 s, weaving 1200..108000 s.
    parse(entry(0, "01-02-26 00:00:00 0", 0, "WEAVING", 0, "", 0) +
          entry(1, "01-02-26 00:00:00 0", 2, "WEAVING", 0, "<b>&design", 1000) +
          entry(2, "01-02-26 00:10:00 600", 17, "STOPPED", 0, "stop", 2000) +
          entry(3, "01-02-26 00:20:00 1200", 40, "WEAVING", 0, std::string(900, 'z').c_str(), 2000) +
          entry(4, "02-02-26 06:00:00 108000", 3, "LOCKED", 77, "end", 3000));
    ASSERT_EQ(weavingLog.size(), 5u);
    weavingLogLoom = "Loom <1> & \"2\"";
    // Building the report also fills in the speed of the entries, so the speeds can only be
    // checked after this call. An entry's figures span the time up to the next entry: 2000 - 1000
    // picks in 600 s make 100 a minute.
    const std::string html = buildWeavingReport(1);
    EXPECT_EQ(weavingLog[1].speed, 100);   // 1000 picks in 600 s
    EXPECT_EQ(weavingLog[2].speed, 0);     // stopped
    EXPECT_EQ(weavingLog[3].speed, 0);     // 1000 picks in 106800 s: below one a minute
    EXPECT_NE(html.find("<H1>Loom &lt;1&gt; &amp; &quot;2&quot;</H1>"), std::string::npos) << html.substr(0, 300);
    // The total of 108000 s is 1 day (86400 s) and 6:00:00. The picks are 3000 - 1000 = 2000, and
    // 107400 of 108000 s not stopped give 99.44%.
    EXPECT_NE(html.find(std::string(message(270)) + " 1 " + message(485) + "  6:00:00 " + message(968) + " 2000 " +
                        message(269) + " 99.44%"),
              std::string::npos)
        << html.substr(0, 400);
    EXPECT_NE(html.find("&lt;b&gt;&amp;design"), std::string::npos);
    EXPECT_EQ(html.find("<b>&design"), std::string::npos);
    EXPECT_NE(html.find("<td>event 40"), std::string::npos);
    EXPECT_NE(html.find(std::string(900, 'z')), std::string::npos);
    EXPECT_NE(html.find("<td>STOPPED<td>10:00<td><td>"), std::string::npos);
    EXPECT_NE(html.find("<td>LOCKED<td><td><td>77\n"), std::string::npos) << "the last entry shows its value";
    // The first two date fields change places in the report: 01-02-26 in the log is printed as
    // 02-01-26.
    EXPECT_NE(html.find("<tr align=right><td> 0:00:00<td>02-01-26<td><td>power up<td><td>\n"), std::string::npos);
    EXPECT_EQ(buildWeavingReport(0).find("<H1>"), std::string::npos);

    // An independent HTML parser reads the report, the texts intact.
    const std::string path = dir.file("report.html");
    qtest::writeFile(path, html);
    std::string out;
    // Needs python3 at this path. The parser turns entities back into characters, so the output
    // must hold the original texts; close() hands over any text still buffered.
    ASSERT_EQ(qtest::run({"/usr/bin/python3", "-c",
                          "import sys, html.parser\n"
                          "class P(html.parser.HTMLParser):\n"
                          "  def __init__(s): super().__init__(); s.t=[]\n"
                          "  def handle_data(s, d): s.t.append(d)\n"
                          "p=P(); p.feed(open(sys.argv[1], encoding='utf-8').read()); p.close()\n"
                          "print('|'.join(x.strip() for x in p.t if x.strip()))\n",
                          path},
                         &out),
              0);
    EXPECT_NE(out.find("Loom <1> & \"2\""), std::string::npos) << out;
    EXPECT_NE(out.find("<b>&design"), std::string::npos) << out;
}

// A time out of range ends the log; a clock set back does not (the log is
// read whole): its step shows the negative seconds as its duration.
TEST_F(WeavingLog, TimesOutOfRangeEndTheLogAndBackwardsTimesShowNegativeDurations) {
    // Each log: entries with these times (picks growing, all weaving); the
    // entries read, and the speed of the first one in the report.
    struct Case {
        // 2147483647 is the last time accepted, and one more ends the log. A bad time in the first
        // entry leaves the log empty, although the second is in range.
        std::vector<const char *> times;
        size_t entries;
        // Each step is 1000 picks. In 600 s that is 100 a minute and in 60 s 1000; in 1 s it would
        // be 60000, which does not fit 16 bits and is held at 32767. An entry with none after it
        // has speed 0.
        int16_t firstSpeed;
    } cases[] = {
        {{"-2147483648", "2147483647"}, 0, 0},
        {{"0", "2147483647"}, 2, 0},
        {{"0", "2147483648"}, 1, 0},
        {{"0", "99999999999999999999"}, 1, 0},
        {{"0", "600", "300", "900"}, 4, 100},
        {{"0", "60", "60"}, 3, 1000},
        {{"0", "1"}, 2, 32767},
    };
    for (const Case &c : cases) {
        std::string text;
        for (size_t i = 0; i < c.times.size(); ++i)
            text += entry(int(i), (std::string("01-02-26 00:00:00 ") + c.times[i]).c_str(), 2, "WEAVING", 0, "w",
                          1 + int(i) * 1000);
        SCOPED_TRACE(text);
        ASSERT_EQ(parse(text), c.entries);
        // Also run for the log with no entries, which the report has to survive.
        const std::string html = buildWeavingReport(0);
        if (c.entries) {
            EXPECT_EQ(weavingLog[0].speed, c.firstSpeed);
        }
        // Only the log with the backwards step has four times, so the length picks it out.
        if (c.times.size() == 4) {
            // 600 s, then 300 s: the step back shows as -300; picks and speed stay positive.
            EXPECT_NE(html.find("<td>-300<td>"), std::string::npos) << html;
            // The search resumes just past the start of the -300 cell, so a second negative cell
            // anywhere later would be found.
            EXPECT_EQ(html.find("<td>-", html.find("<td>-300<td>") + 1), std::string::npos) << html;
        } else {
            EXPECT_EQ(html.find("<td>-"), std::string::npos) << "no negative duration, picks or speed";
        }
    }
}

TEST_F(WeavingLog, LongTextsAndManyEntriesFitTheReport) {
    std::string text;
    // All entries have the same time, so every duration is zero and the size comes from the texts.
    // Each '&' grows to the five bytes of its entity, at least 50 * 900 * 5 = 225000 in all.
    for (int i = 0; i < 50; ++i) text += entry(i, "01-02-26 00:00:00 5", 9, "WEAVING", 0, std::string(900, '&').c_str(), i);
    ASSERT_EQ(parse(text), 50u);
    const std::string html = buildWeavingReport(0);
    EXPECT_GT(html.size(), size_t(50 * 900 * 5)) << "every '&' as an entity, beyond 1000 bytes an entry";
}

}  // namespace
