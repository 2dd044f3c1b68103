// The colour instrument against a scripted one: the test makes a
// pseudo-terminal pair, gives the connection the slave's path, and answers
// the program's command lines on the master with CR LF lines as the
// instrument does. The protocol runs in-process (its time-outs on a small
// timer loop) and through `qcolour instrument`, once on socat's pair.
#include <gtest/gtest.h>

#include "colour/colour_instrument.h"
#include "colour/colour_tables.h"
#include "instrument_sim.h"
#include "qtest.h"

#include <atomic>
#include <chrono>
#include <cstring>
#include <fcntl.h>
#include <functional>
#include <map>
#include <mutex>
#include <poll.h>
#include <pty.h>
#include <string>
#include <termios.h>
#include <thread>
#include <unistd.h>
#include <vector>

using namespace std::chrono;
using namespace std::chrono_literals;

namespace {

using instrument_sim::codes;
using instrument_sim::identifyReply;
using instrument_sim::Instrument;

// ---- the program's side: time-outs on a loop of the test, and what it shows.

struct Timer {
    // The moment on the steady clock from which runFor may fire this time-out.
    steady_clock::time_point due;
    int which;
    // Handed back unchanged to instrumentTimer together with `which`, as the schedule hook
    // received it.
    unsigned generation;
};
// Filled by the schedule hook and emptied by runFor. No time-out fires by itself, so between two
// runFor calls the protocol moves on only through direct instrumentAction calls.
std::vector<Timer> timers;
// What the hooks recorded since the last installHooks; the tests judge the program by this and by
// the global `instrument`.
struct Shown {
    std::vector<std::string> errors;  // "375" or the text
    std::vector<std::string> stored;  // "kind index L a b"
    std::string info;
    // Bells and panels are counts, but questions holds the number of the last question asked, such
    // as 373.
    int bells = 0, panels = 0, questions = 0;
    // Starts as true, so a false seen after the set-up must have come through the hook.
    bool connectSensitive = true;
} shown;

// Also called in the middle of a test to begin again with no pending time-outs and an empty
// record. It leaves the paletteScrolled hook alone; the test that sets that one clears it itself.
void installHooks() {
    timers.clear();
    shown = Shown{};
    instrumentHooks.schedule = [](int ms, int which, unsigned g) {
        timers.push_back({steady_clock::now() + milliseconds(ms), which, g});
    };
    // A number other than 0 is recorded as its digits and the text is dropped; with 0 the text
    // itself is recorded. One list of strings can thus hold both kinds, "375" and "Unsupported
    // device!".
    instrumentHooks.error = [](int n, const char *text) { shown.errors.push_back(n ? std::to_string(n) : text); };
    instrumentHooks.question = [](int n) { shown.questions = n; };
    instrumentHooks.info = [](const char *t) { shown.info = t; };
    instrumentHooks.bell = [] { ++shown.bells; };
    instrumentHooks.showPanel = [] { ++shown.panels; };
    instrumentHooks.connectSensitive = [](bool on) { shown.connectSensitive = on; };
    instrumentHooks.stored = [](int kind, int index, int L, int a, int b) {
        shown.stored.push_back(std::to_string(kind) + " " + std::to_string(index) + " " + std::to_string(L) + " " +
                               std::to_string(a) + " " + std::to_string(b));
    };
}

// Runs the time-outs that fall due for up to `ms`, or until `done`.
void runFor(int ms, const std::function<bool()> &done = [] { return false; }) {
    // Reaching the end is not reported as a failure: the caller has to check afterwards whether
    // what it waited for has happened.
    const auto end = steady_clock::now() + milliseconds(ms);
    while (steady_clock::now() < end && !done()) {
        std::this_thread::sleep_for(5ms);
        // Due entries are moved out before any of them is run. A time-out that schedules another
        // one appends to `timers`, which would upset a loop still walking over that vector.
        std::vector<Timer> due;
        for (size_t i = 0; i < timers.size();)
            if (timers[i].due <= steady_clock::now()) {
                due.push_back(timers[i]);
                // The entries behind the erased one move down by one, so `i` already stands on the
                // next entry and is not advanced.
                timers.erase(timers.begin() + long(i));
            } else {
                ++i;
            }
        // What these calls schedule is looked at in the next pass at the earliest, even with a
        // delay of 0 ms.
        for (const Timer &t : due) instrumentTimer(t.which, t.generation);
    }
}

class InstrumentTest : public ::testing::Test {
protected:
    // Every test starts with zeroed tables, three palette colours and thread colour 4 as the
    // current one, so the first stored measurement lands in ThreadColorTable[4] unless the test
    // chooses another colour.
    void SetUp() override {
        installHooks();
        paletteColorCount = 3;
        // Allocated with calloc because TearDown releases it with free; a test may put a larger
        // table in its place as long as that one is from calloc too.
        PaletteWindowColors = static_cast<ColorEntry *>(calloc(3, sizeof(ColorEntry)));
        ThreadColorTable = static_cast<ColorEntry *>(calloc(kThreadColorSlots, sizeof(ColorEntry)));
        currentColorKind = kThreadColor;
        currentColorIndex = 4;
    }
    void TearDown() override {
        // Disconnecting comes first, because measurements are written into the two tables freed
        // below.
        instrumentAction(8);
        free(PaletteWindowColors);
        free(ThreadColorTable);
        PaletteWindowColors = ThreadColorTable = nullptr;
        paletteColorCount = 0;
    }
    // Three measurements from palette colour `first` on (after the set-up).
    void measurePaletteFrom(int first) {
        Instrument inst;
        // A failed ASSERT leaves this helper only, not the test that called it, which is why the
        // callers wrap the call in ASSERT_NO_FATAL_FAILURE.
        ASSERT_TRUE(inst.open());
        currentColorKind = kPaletteColor;
        currentColorIndex = first;
        connect(inst);
        instrumentAction(4);
        ASSERT_EQ(instrument.measuring, 1);
        for (const char *line : {":190 2 2 10 1 -1", ":190 2 2 20 2 -2", ":190 2 2 30 3 -3"}) {
            // Waits for one more stored entry before the next line is sent. The count is compared
            // and not the index, because the index stays the same when the last palette colour is
            // measured again.
            const size_t before = shown.stored.size();
            inst.sendLine(line);
            runFor(2000, [&] { return shown.stored.size() > before; });
        }
    }
    // Connects and waits for the identify (the panel) or an error.
    void connect(Instrument &inst) {
        // Action 2 only begins the connection; the questions and answers that follow run on
        // time-outs, so the loop has to turn. Since the wait ends on any panel or error in the
        // record, a second connection in the same test needs installHooks first.
        instrumentAction(2, inst.slavePath.c_str());
        runFor(3000, [] { return shown.panels > 0 || !shown.errors.empty(); });
    }
};

// Gives the stored hundredths as "L a b", so L* 45.25 reads as 4525.
std::string entryLab(const ColorEntry &e) {
    return std::to_string(e.L) + " " + std::to_string(e.a) + " " + std::to_string(e.b);
}

TEST(InstrumentProtocol, RepliesAreReadOnlyWithinTheirBytes) {
    double v[6];
    // No ':' at all, and a ':' too close to the end for a measurement.
    EXPECT_EQ(parseInstrumentReply("190 2 2 50 1 1", 14, 0, v, 6), -1);
    EXPECT_EQ(parseInstrumentReply("xx:190", 6, 6, v, 6), -1);
    // Bytes after the count received are never parsed, even when they are
    // digits in memory.
    const char text[] = ":11 0 0 0 0 3999";
    // Twelve bytes end just after the last space, which leaves the fields 11 0 0 0 0 and the
    // result 5. The thirteenth byte adds the digit 3 as a sixth field, and all sixteen bytes make
    // that field 3999.
    EXPECT_EQ(parseInstrumentReply(text, 12, 0, v, 6), 5);
    EXPECT_EQ(parseInstrumentReply(text, 13, 0, v, 6), 6);
    EXPECT_EQ(v[5], 3);
    EXPECT_EQ(parseInstrumentReply(text, sizeof text - 1, 0, v, 6), 6);
    EXPECT_EQ(v[5], 3999);

    // The table holds both sides of each limit: L must be above 0 and below 140, and a and b must
    // lie strictly between -180 and 180. What is accepted is then clamped to 100 for L and to 126
    // either way for a and b, so 101.5 130.0 becomes 10000 12600.
    struct {
        const char *line;
        bool accepted;
        const char *lab;  // hundredths when accepted
    } cases[] = {
        {":190 2 2 101.5 130.0 -20.0", true, "10000 12600 -2000"},
        {":190 2 2 50.004 -126.006 125.994", true, "5000 -12600 12599"},
        {":190 2 2 0 10 10", false, ""},
        {":190 2 2 139.99 179.9 -179.9", true, "10000 12600 -12600"},
        {":190 2 2 140 0 0", false, ""},
        {":190 2 2 50 -180 0", false, ""},
        {":190 2 2 50 0 180", false, ""},
        {":190 2 3 50 0 0", false, ""},
        {":191 2 2 50 0 0", false, ""},
        {":190 2 2 50 0", false, ""},  // short: fewer fields than a measurement holds
        {"190 2 2 50 0 0", false, ""},
    };
    for (const auto &c : cases) {
        float L = 0, a = 0, b = 0;
        const bool ok = parseMeasurement(c.line, strlen(c.line), &L, &a, &b);
        EXPECT_EQ(ok, c.accepted) << c.line;
        // The values are compared only when both sides say accepted; a disagreement has been
        // reported just above, and after a refusal L, a and b hold nothing to compare.
        if (ok && c.accepted) {
            const std::string lab = std::to_string(instrumentHundredths(L)) + " " +
                                    std::to_string(instrumentHundredths(a)) + " " +
                                    std::to_string(instrumentHundredths(b));
            EXPECT_EQ(lab, c.lab) << c.line;
        }
    }
}

TEST(InstrumentProtocol, IdentifyFieldsStayWithinTheirSizes) {
    // The same state is parsed into again and again without a reset, so the empty strings expected
    // further down also show that an earlier name or number does not survive a later reply.
    InstrumentState s{};
    std::string r = identifyReply(32);
    ASSERT_TRUE(parseIdentifyReply(r.c_str(), r.size(), &s));
    EXPECT_STREQ(s.deviceName, "Spectrolino");
    EXPECT_STREQ(s.partNumber, "36.10.00");
    EXPECT_STREQ(s.softwareVersion, "V3.20");
    // The serial number comes as two fields, the high one first: 2 and 5 give 131077, the number
    // the panel shows.
    EXPECT_EQ(s.serialNumber, 2u * 65536u + 5u);
    EXPECT_EQ(s.deviceType, 32);

    // 18 full characters, codes out of range, fewer fields.
    r = ":182" + codes("ABCDEFGHIJKLMNOPQR", 18) + " 32" + std::string(" 300 66 66 66 66 66 66 66") + " 1 0" +
        codes("V1", 12);
    // The name uses all 18 of its codes. The part number begins with 300, which is no character,
    // and comes out empty although seven valid codes follow.
    ASSERT_TRUE(parseIdentifyReply(r.c_str(), r.size(), &s));
    EXPECT_STREQ(s.deviceName, "ABCDEFGHIJKLMNOPQR");
    EXPECT_STREQ(s.partNumber, "");
    EXPECT_STREQ(s.softwareVersion, "V1");
    // The code 65 before the -1 is valid, yet the name is expected empty and not "A": one bad code
    // drops the whole field instead of cutting it short.
    r = ":182 65 -1 66 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 32 1 1 1 1 1 1 1 1 0 0" + codes("x", 12);
    ASSERT_TRUE(parseIdentifyReply(r.c_str(), r.size(), &s));
    EXPECT_STREQ(s.deviceName, "");
    // Three codes are too few for a name. The reply still counts as an identify reply because of
    // its 182, but the name stays empty and the type becomes 0.
    r = ":182 65 66 67";
    ASSERT_TRUE(parseIdentifyReply(r.c_str(), r.size(), &s));
    EXPECT_STREQ(s.deviceName, "");
    EXPECT_EQ(s.deviceType, 0);
    EXPECT_FALSE(parseIdentifyReply(":183 1 2", 8, &s));
    EXPECT_FALSE(parseIdentifyReply("182 1 2", 7, &s));
}

// One whole session on thread colours: connect, set up, measure, refuse, measure again and
// disconnect. The first measurement fills the current colour, and the index moves when the
// following one is accepted, not straight after the first.
TEST_F(InstrumentTest, MeasurementsGoIntoTheCurrentColourThenTheNextOnes) {
    Instrument inst;
    ASSERT_TRUE(inst.open());
    connect(inst);
    // The text after << is evaluated only when the assertion fails, so errors[0] is not touched
    // while the list is empty.
    ASSERT_TRUE(shown.errors.empty()) << shown.errors[0];
    ASSERT_EQ(shown.panels, 1);
    EXPECT_EQ(instrument.deviceType, 32);
    EXPECT_NE(shown.info.find("Spectrolino #131077\nsoftware version V3.20\npart No. 36.10.00\n" + inst.slavePath),
              std::string::npos)
        << shown.info;
    instrumentAction(3);
    // Action 3 only asks question 373; the set-up itself runs on action 4, which other tests call
    // without asking first.
    EXPECT_EQ(shown.questions, 373);
    instrumentAction(4);
    ASSERT_TRUE(shown.errors.empty()) << shown.errors[0];
    EXPECT_EQ(instrument.measuring, 1);
    EXPECT_EQ(instrument.filter, 3);
    EXPECT_FALSE(shown.connectSensitive);
    EXPECT_NE(shown.info.find("Filter: D65"), std::string::npos);
    // The exact lines, in order, after the connection's "; 0".
    const std::vector<std::string> want{"; 0", "; 181", "; 90 1 4 5", "; 77 155", "; 22 0 1 2 0", "; 34 9 7", "; 0",
                                        "; 177 2 2"};
    // The whole list is compared, so a repeated or additional command line fails the test too. The
    // second "; 0" belongs to the set-up, which needs the status for the filter.
    EXPECT_EQ(inst.received(), want);

    inst.sendLine(":190 2 2 101.5 130.0 -20.0");
    runFor(2000, [] { return !shown.stored.empty(); });
    EXPECT_EQ(entryLab(ThreadColorTable[4]), "10000 12600 -2000");
    // A new L*a*b* makes any earlier device match out of date, so the entry must be marked as not
    // matched.
    EXPECT_EQ(ThreadColorTable[4].screenError, kNotMatched);
    EXPECT_NE(shown.info.find("CIE L=100.00 a=126.00 b=-20.00 \nFilter: D65"), std::string::npos) << shown.info;
    // Out of range: ignored, nothing moves on.
    inst.sendLine(":190 2 2 0 10 10");
    // There is no event to wait for when a line is ignored, so the full half second passes to give
    // a wrong store time to show up.
    runFor(500);
    inst.sendLine(":190 2 2 50 -180 10");
    runFor(500);
    EXPECT_EQ(shown.stored.size(), 1u);
    EXPECT_EQ(currentColorIndex, 4);
    inst.sendLine(":190 2 2 45.25 -3.5 7.125");
    runFor(2000, [] { return shown.stored.size() > 1; });
    ASSERT_EQ(shown.stored.size(), 2u);
    EXPECT_EQ(currentColorIndex, 5);
    // 7.125 is 712.5 hundredths and rounds to 713.
    EXPECT_EQ(entryLab(ThreadColorTable[5]), "4525 -350 713");
    EXPECT_EQ(entryLab(ThreadColorTable[4]), "10000 12600 -2000");

    instrumentAction(8);
    EXPECT_EQ(instrument.port, -1);
    EXPECT_TRUE(shown.connectSensitive);
    // Sent after the disconnect: with the port closed the count of stored entries has to stay at
    // 2.
    inst.sendLine(":190 2 2 30 3 3");
    runFor(500);
    EXPECT_EQ(shown.stored.size(), 2u);
}

TEST_F(InstrumentTest, PaletteColoursStepThroughThePalette) {
    ASSERT_NO_FATAL_FAILURE(measurePaletteFrom(1));
    // Entry 1, then 2, then the last one again.
    EXPECT_EQ(entryLab(PaletteWindowColors[1]), "1000 100 -100");
    // The second measurement, 2000 200 -200, was stored here first and then replaced by the third,
    // because index 2 is the last of the three palette colours.
    EXPECT_EQ(entryLab(PaletteWindowColors[2]), "3000 300 -300");
    EXPECT_EQ(currentColorIndex, 2);
}

// A measurement that moves to a palette colour off the visible rows scrolls
// the palette to it, as the keyboard does.
TEST_F(InstrumentTest, TheNextPaletteColourIsScrolledIntoView) {
    // The fixture's table of three is exchanged for one of 30; TearDown frees whichever table is
    // there at the end.
    free(PaletteWindowColors);
    paletteColorCount = 30;
    PaletteWindowColors = static_cast<ColorEntry *>(calloc(30, sizeof(ColorEntry)));
    // These globals are not reset by the fixture, so the test keeps their values and puts them
    // back itself.
    const int columns = paletteColumns, rows = paletteRows;
    // Two rows of five columns show the indices 0 to 9, so 10 is the first one out of view.
    paletteColumns = 5, paletteRows = 2, paletteScrollRow = 0;
    static int scrolled = 0;
    // The initialiser of a static runs once per process, so a repeated run of the test needs this
    // assignment.
    scrolled = 0;
    instrumentHooks.paletteScrolled = [] { ++scrolled; };
    ASSERT_NO_FATAL_FAILURE(measurePaletteFrom(8));  // row 1, the last visible row
    // 8, then 9 (still visible), then 10 on row 2: that row comes first.
    EXPECT_EQ(currentColorIndex, 10);
    EXPECT_EQ(entryLab(PaletteWindowColors[10]), "3000 300 -300");
    EXPECT_EQ(paletteScrollRow, 2);
    // Two moves, 8 to 9 and 9 to 10, give two calls, although the first visible row ends up
    // changed only for the colour 10.
    EXPECT_EQ(scrolled, 2);
    instrumentHooks.paletteScrolled = nullptr;
    paletteColumns = columns, paletteRows = rows, paletteScrollRow = 0;
}

TEST_F(InstrumentTest, RefusalsAndFailuresReportAndLeaveThePortAsTheySay) {
    struct Case {
        const char *what;
        // Answers by command line, put in place of the instrument's usual ones; an empty list
        // leaves the command unanswered.
        std::map<std::string, std::vector<std::string>> replies;
        bool setUp;            // run the set-up after the identify
        const char *error;     // the reported error
        // A refusal while connecting closes the port, while a failure in the set-up leaves it open
        // and connected.
        bool portOpen;         // afterwards
        const char *stdoutText;
    } cases[] = {
        {"type 64", {{"; 181", {identifyReply(64)}}}, false,
         "It's a spectrocscan!\n Detach it and use it as Spectrolino.", false, ""},
        {"unknown type", {{"; 181", {identifyReply(17)}}}, false, "Unsupported device!", false, ""},
        {"first answer not 11", {{"; 0", {":12 0 0 0 0 3"}}}, false, "376", false, ""},
        {"set-up without 37 19", {{"; 34 9 7", {":37 18 0 0"}}}, true, "377", true, ""},
        {"filter other than D65", {{"; 0", {":11 0 0 0 0 2"}}}, true,
         "Please attach D65 filter before measurement!\n", true, ""},
        {"status without 11", {{"; 0", {":11 0 0 0 0 3", ":13 0 0 0 0 3"}}}, true,
         "Please attach D65 filter before measurement!\n", true, "error getting colorimeteric parameters\n"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        // connect stops waiting as soon as the record holds an error, so the error of the previous
        // case must be gone.
        installHooks();
        // `instrument` is global, and a D65 filter noted in an earlier case must not carry over
        // into this one.
        instrument.filter = 0;
        Instrument inst;
        for (const auto &[k, v] : c.replies) inst.replies[k] = v;
        ASSERT_TRUE(inst.open());
        testing::internal::CaptureStdout();
        connect(inst);
        // If connecting has already failed, the set-up is left out, so that the one recorded error
        // is the one from the connection.
        if (c.setUp && shown.errors.empty()) instrumentAction(4);
        // Taken before the first ASSERT, which could otherwise leave the test with the capture
        // still running.
        const std::string out = testing::internal::GetCapturedStdout();
        ASSERT_EQ(shown.errors.size(), 1u);
        EXPECT_EQ(shown.errors[0], c.error);
        EXPECT_EQ(instrument.port >= 0, c.portOpen);
        EXPECT_EQ(instrument.measuring, 0);
        EXPECT_EQ(out, c.stdoutText);
        if (c.portOpen) {
            // The failed set-up gave the port its own settings back.
            struct termios t;
            ASSERT_EQ(tcgetattr(instrument.port, &t), 0);
            EXPECT_EQ(t.c_lflag & ICANON, 0u);
        }
        // Also run for the cases whose port is closed already; there it must leave the port at -1.
        instrumentAction(8);
        EXPECT_EQ(instrument.port, -1);
    }
}

TEST_F(InstrumentTest, ASilentInstrumentIsAskedAgainEveryFourthPollUntilDisconnected) {
    Instrument inst;
    inst.replies["; 0"] = {};
    ASSERT_TRUE(inst.open());
    // Called directly and not through connect, which would wait its full three seconds because
    // neither a panel nor an error comes.
    instrumentAction(2, inst.slavePath.c_str());
    runFor(1350);
    // At 0, 400, 800 and 1200 ms.
    EXPECT_GE(inst.count("; 0"), 3);
    EXPECT_LE(inst.count("; 0"), 5);
    EXPECT_TRUE(shown.errors.empty());
    instrumentAction(8);
    EXPECT_EQ(instrument.port, -1);
    // A question written just before may reach the instrument late on a
    // busy machine; after that, nothing more comes.
    runFor(200);
    const int asked = inst.count("; 0");
    // Longer than the 400 ms between two questions, so a poll that was still running would be
    // noticed.
    runFor(600);
    EXPECT_EQ(inst.count("; 0"), asked);
}

TEST_F(InstrumentTest, AMissingDeviceAndTheBackgroundColourAreRefused) {
    testing::internal::CaptureStderr();
    instrumentAction(2, "/nonexistent/instrument");
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(shown.errors, std::vector<std::string>{"375"});
    EXPECT_NE(err.find("/nonexistent/instrument"), std::string::npos);
    EXPECT_EQ(instrument.port, -1);
    // A device that cannot be opened must not leave a poll behind.
    EXPECT_TRUE(timers.empty());

    Instrument inst;
    ASSERT_TRUE(inst.open());
    // Clears the 375 of the first half before the second refusal is looked at.
    installHooks();
    currentColorKind = kBackgroundColor;
    instrumentAction(2, inst.slavePath.c_str());
    // The background colour is refused with a bell alone, before anything is sent, even though the
    // instrument is there and would answer.
    EXPECT_EQ(shown.bells, 1);
    EXPECT_EQ(instrument.port, -1);
    runFor(300);
    EXPECT_TRUE(inst.received().empty());
}

// ---- the command-line tool ---------------------------------------------------

std::string qcolour() { return qtest::buildDir() + "/tests/qcolour"; }

// Starts the tool on `device`, sends the two measurements once it is set up.
void measureThroughTool(Instrument &inst, const std::string &device, std::string *out, int *status) {
    qtest::Program p;
    p.start({qcolour(), "instrument", "--device", device, "--measurements", "2", "--timeout", "20"});
    // Waits up to six seconds for the last command line of the set-up; a measurement sent earlier
    // could be taken for the answer to a command.
    for (int i = 0; i < 300 && inst.count("; 177 2 2") == 0; ++i) std::this_thread::sleep_for(20ms);
    // The command has reached the instrument, but the tool still has to read the answer to it.
    std::this_thread::sleep_for(300ms);
    inst.sendLine(":190 2 2 101.5 130.0 -20.0");
    // Gives the tool time to store the first measurement before the second arrives.
    std::this_thread::sleep_for(600ms);
    inst.sendLine(":190 2 2 45.25 -3.5 7.125");
    *status = p.wait(20000);
    *out = p.out();
}

TEST(InstrumentTool, StoresMeasurementsFromAPseudoTerminal) {
    Instrument inst;
    ASSERT_TRUE(inst.open());
    std::string out;
    int status = -1;
    measureThroughTool(inst, inst.slavePath, &out, &status);
    EXPECT_EQ(status, 0) << out;
    EXPECT_NE(out.find("Spectrolino #131077\nsoftware version V3.20"), std::string::npos) << out;
    // The tool numbers the measurements from 0 and prints them in hundredths, after the same
    // clamping and rounding as in the process.
    EXPECT_NE(out.find("stored 0 10000 12600 -2000\n"), std::string::npos) << out;
    EXPECT_NE(out.find("stored 1 4525 -350 713\n"), std::string::npos) << out;
}

TEST(InstrumentTool, RefusalsEndWithStatusOneAndTheirText) {
    {
        qtest::Program p;
        // The tool's limit is in seconds and the wait below in milliseconds, so the tool has twice
        // its own time before the test gives up on it.
        p.start({qcolour(), "instrument", "--device", "/nonexistent/tty", "--timeout", "5"});
        EXPECT_EQ(p.wait(10000), 1);
        EXPECT_NE(p.err().find("The instrument cannot be opened."), std::string::npos) << p.err();
    }
    {
        Instrument inst;
        inst.replies["; 181"] = {identifyReply(64)};
        ASSERT_TRUE(inst.open());
        qtest::Program p;
        p.start({qcolour(), "instrument", "--device", inst.slavePath, "--timeout", "5"});
        EXPECT_EQ(p.wait(10000), 1);
        EXPECT_NE(p.err().find("It's a spectrocscan!"), std::string::npos) << p.err();
    }
    {
        Instrument inst;
        // With no answer to the first question the tool has to end by its own time-out of one
        // second.
        inst.replies["; 0"] = {};
        ASSERT_TRUE(inst.open());
        qtest::Program p;
        p.start({qcolour(), "instrument", "--device", inst.slavePath, "--timeout", "1"});
        EXPECT_EQ(p.wait(10000), 1);
        EXPECT_NE(p.err().find("no measurement in time"), std::string::npos) << p.err();
    }
}

TEST(InstrumentTool, WorksOnSocatsPair) {
    if (!qtest::haveTool("socat")) GTEST_SKIP() << "socat is not installed";
    qtest::TempDir dir;
    const std::string device = dir.file("ttyS"), side = dir.file("instrument");
    qtest::Program socat;
    socat.start({"socat", "pty,raw,echo=0,link=" + device, "pty,raw,echo=0,link=" + side});
    // The two links appear only once socat has made its terminals, so the test looks for both for
    // up to four seconds.
    for (int i = 0; i < 200 && (access(device.c_str(), F_OK) != 0 || access(side.c_str(), F_OK) != 0); ++i)
        std::this_thread::sleep_for(20ms);
    // Held open, so that socat keeps the pair while the program closes and
    // reopens its side.
    const int held = open(device.c_str(), O_RDWR | O_NOCTTY);
    ASSERT_GE(held, 0);
    Instrument inst;
    // attach takes the existing far end of socat's pair, where the other tests let open make a
    // pair of their own.
    ASSERT_TRUE(inst.attach(side));
    std::string out;
    int status = -1;
    measureThroughTool(inst, device, &out, &status);
    EXPECT_EQ(status, 0) << out;
    EXPECT_NE(out.find("stored 0 10000 12600 -2000\n"), std::string::npos) << out;
    EXPECT_NE(out.find("stored 1 4525 -350 713\n"), std::string::npos) << out;
    close(held);
}

}  // namespace
