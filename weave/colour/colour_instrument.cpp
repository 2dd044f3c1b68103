/*
 * Runs a serial colour instrument as a small state machine. Connecting opens the port non-blocking
 * and a timer poll waits for the first answer; the port is then reopened blocking for the identify
 * and set-up dialogues, and non-blocking again for the measure poll. These steps share the global
 * `instrument` record, whose generation number tells live time-outs from stale ones. Replies go
 * through parseInstrumentReply, on which the identify and measurement parsers build, and an
 * accepted measurement ends as hundredths in the table entry of the current colour.
 */
#include "colour/colour_instrument.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cmath>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <termios.h>
#include <unistd.h>

#include "colour/colour_tables.h"
#include "colour/palette_edit.h"
#include "weave_editor/xt_types.h"

void changeColorCB(Widget, XtPointer, XtPointer);

InstrumentHooks instrumentHooks{};
// The port starts at -1, not 0, because 0 is a valid descriptor and the code tests the sign to see
// whether the port is open.
InstrumentState instrument{{0}, -1, 0, 0, 0, 0, 0, 0, 0, 0, {0}, {0}, {0}, 0, 0, 0};
const char *const instrumentFilterNames[6] = {"???", "U (No-filter)", "Polarizer", "D65", "UVCut", "Custom"};

namespace {

// Buffers given to readLine hold one byte more than this, for the terminating zero.
constexpr size_t kReadLimit = 2048;
// A blocking exchange gives up on an instrument that stays silent this long
// (the GUI must not hang on a cable pulled out mid-way).
constexpr int kReplyWaitMs = 2000;

// Written by the signal handler and read by the polls, hence volatile sig_atomic_t; the handler
// does nothing else, so the reading itself stays in the timer code.
volatile sig_atomic_t dataFlag = 0;
void onSigio(int) { dataFlag = 1; }

struct sigaction savedAction;
bool handlerInstalled = false;
// Valid only while settingsSaved is true; when tcgetattr fails, closePort leaves the port's
// settings alone.
struct termios savedSettings;
bool settingsSaved = false;

void error(int number, const char *text) {
    if (instrumentHooks.error) instrumentHooks.error(number, text);
}
void bell() {
    if (instrumentHooks.bell) instrumentHooks.bell();
}
void connectSensitive(bool on) {
    if (instrumentHooks.connectSensitive) instrumentHooks.connectSensitive(on);
}
void showInfo() {
    if (instrumentHooks.info) instrumentHooks.info(instrumentInfoText());
}
// The time-out carries the generation of this moment, so a new poll must call stopPolls before it
// schedules, not after.
void schedule(int ms, int which) {
    if (instrumentHooks.schedule) instrumentHooks.schedule(ms, which, instrument.generation);
}

// Line mode (ICANON) makes a read return at most one line. ICRNL turns a carriage return into a
// newline, so a reply ended by CR LF would arrive as a line followed by an empty one. CLOCAL
// ignores the modem lines, and the flush drops input received before the switch.
void applyPortSettings(int fd) {
    struct termios t;
    memset(&t, 0, sizeof t);
    t.c_cflag = CS8 | CREAD | CLOCAL | CRTSCTS;  // one stop bit, no parity
    t.c_iflag = IGNPAR | ICRNL;
    t.c_oflag = 0;
    t.c_lflag = ICANON;  // no echo
    t.c_cc[VEOF] = 4;
    t.c_cc[VMIN] = 1;
    t.c_cc[VTIME] = 0;
    cfsetispeed(&t, B19200);
    cfsetospeed(&t, B19200);
    tcflush(fd, TCIFLUSH);
    tcsetattr(fd, TCSANOW, &t);
}

// Opens the device path; saves the port's settings as found.
bool openPort(bool nonBlocking) {
    // O_NOCTTY keeps the serial line from becoming the process's controlling terminal. The polled
    // phases open non-blocking so that the timer code cannot stall; identify and setUp use a
    // blocking port and bound their reads with poll.
    const int fd = open(instrument.devicePath, O_RDWR | O_NOCTTY | (nonBlocking ? O_NONBLOCK : 0));
    if (fd < 0) return false;
    settingsSaved = tcgetattr(fd, &savedSettings) == 0;
    instrument.port = fd;
    return true;
}

// SIGIO on the open port: the handler first, then ownership and the
// asynchronous notification.
void startSignals() {
    struct sigaction sa;
    memset(&sa, 0, sizeof sa);
    sa.sa_handler = onSigio;
    sigemptyset(&sa.sa_mask);
    // Installing twice would save onSigio itself as the previous action, and closePort would then
    // restore the wrong handler.
    if (!handlerInstalled && sigaction(SIGIO, &sa, &savedAction) == 0) handlerInstalled = true;
    fcntl(instrument.port, F_SETOWN, getpid());
    const int flags = fcntl(instrument.port, F_GETFL);
    if (flags >= 0) fcntl(instrument.port, F_SETFL, flags | O_ASYNC | O_NONBLOCK);
}

// Closes the port: the notification off and the handler restored before the
// port goes, and the port's own settings put back.
void closePort() {
    if (instrument.port >= 0) {
        const int flags = fcntl(instrument.port, F_GETFL);
        // The default action of SIGIO ends the process, so notification has to stop before the
        // earlier handler is back in place.
        if (flags >= 0) fcntl(instrument.port, F_SETFL, flags & ~O_ASYNC);
    }
    if (handlerInstalled) {
        sigaction(SIGIO, &savedAction, nullptr);
        handlerInstalled = false;
    }
    if (instrument.port >= 0) {
        if (settingsSaved) tcsetattr(instrument.port, TCSANOW, &savedSettings);
        close(instrument.port);
    }
    settingsSaved = false;
    instrument.port = -1;
    dataFlag = 0;
}

// Drops both unread input and unsent output; does nothing on a closed port.
void flushBoth() {
    if (instrument.port >= 0) tcflush(instrument.port, TCIOFLUSH);
}

// Frames the command, so "0" goes out as "; 0", CR, LF. Partial writes continue where they
// stopped, and a full output queue is waited on for up to two seconds. On failure the rest is
// dropped without a message; the caller notices it by the reply that does not come.
void send(const char *command) {
    if (instrument.port < 0) return;
    char line[64];
    const int n = snprintf(line, sizeof line, "; %s\r\n", command);
    const char *p = line;
    size_t left = size_t(n);
    while (left > 0) {
        const ssize_t w = write(instrument.port, p, left);
        if (w < 0 && errno == EINTR) continue;
        if (w < 0 && errno == EAGAIN) {
            struct pollfd pf{instrument.port, POLLOUT, 0};
            if (poll(&pf, 1, kReplyWaitMs) <= 0) return;
            continue;
        }
        if (w <= 0) return;
        p += w, left -= size_t(w);
    }
}

// One read of at most 2048 bytes into buf (terminated); the byte count, 0
// when nothing came in time.
size_t readLine(char *buf, bool wait) {
    buf[0] = 0;
    if (instrument.port < 0) return 0;
    // After a time-out the caller gets 0 and an empty string, which the parsers turn down, so no
    // separate error path is needed.
    if (wait) {
        struct pollfd pf{instrument.port, POLLIN, 0};
        if (poll(&pf, 1, kReplyWaitMs) <= 0) return 0;
    }
    ssize_t n;
    do n = read(instrument.port, buf, kReadLimit);
    while (n < 0 && errno == EINTR);
    const size_t got = n > 0 ? size_t(n) : 0;
    buf[got] = 0;
    return got;
}

// Data waits on the port: the flag that the handler set, or (should the
// signal have gone to a thread that was not listening) the port itself.
bool dataWaiting() {
    if (dataFlag) return true;
    if (instrument.port < 0) return false;
    struct pollfd pf{instrument.port, POLLIN, 0};
    return poll(&pf, 1, 0) > 0 && (pf.revents & POLLIN);
}

// The hooks have no way to cancel a time-out. Raising the generation makes those already scheduled
// return at once in instrumentTimer.
void stopPolls() {
    instrument.setupPollActive = 0;
    instrument.measuring = 0;
    ++instrument.generation;
}

// Any earlier poll and port are dropped first, so connecting again is possible in every state. The
// command "0" is only sent here; setupPoll picks up the answer.
void connect() {
    if (currentColorKind == kBackgroundColor) {
        bell();
        return;
    }
    connectSensitive(true);
    stopPolls();
    if (instrument.port >= 0) closePort();
    if (!openPort(true)) {
        perror(instrument.devicePath);
        error(375, nullptr);
        return;
    }
    startSignals();
    applyPortSettings(instrument.port);
    instrument.setupPollActive = 1;
    instrument.setupPollCount = 0;
    schedule(100, kInstrumentSetupPoll);
    send("0");
}

// Ticks every 100 ms. Three silent ticks are allowed; on the fourth, about 400 ms after the
// command, the port is closed and connect starts over with the count at 0. This goes on until data
// comes, the port fails to open or the user disconnects.
void setupPoll() {
    if (!instrument.setupPollActive) return;
    if (++instrument.setupPollCount > 3 && !dataWaiting()) {
        flushBoth();
        closePort();
        stopPolls();
        connect();
        return;
    }
    if (!dataWaiting()) {
        schedule(100, kInstrumentSetupPoll);
        return;
    }
    dataFlag = 0;
    char buf[kReadLimit + 1];
    const size_t n = readLine(buf, false);
    // The reply is already in buf, so the port can go; identify opens it again in blocking mode.
    // Only a reply whose first number is 11 leads there.
    closePort();
    stopPolls();
    double v[1];
    if (parseInstrumentReply(buf, n, 0, v, 1) >= 1 && v[0] == 11) instrumentAction(5);
    else error(376, nullptr);
}

// Sends 181 and expects a reply starting with 182. Device type 32 is accepted and leaves the port
// open for setUp; another type closes it and the panel is not shown. A reply that is not
// recognised leaves the earlier name and numbers in place, and the panel still opens.
void identify() {
    if (instrument.port >= 0) closePort();
    if (!openPort(false)) {
        perror(instrument.devicePath);
        error(375, nullptr);
        return;
    }
    applyPortSettings(instrument.port);
    send("181");
    char buf[kReadLimit + 1];
    const size_t n = readLine(buf, true);
    if (parseIdentifyReply(buf, n, &instrument)) {
        if (instrument.deviceType != 32) {
            error(0, instrument.deviceType == 64 ? "It's a spectrocscan!\n Detach it and use it as Spectrolino."
                                                 : "Unsupported device!");
            closePort();
            return;
        }
        showInfo();
    }
    readLine(buf, true);
    if (instrumentHooks.showPanel) instrumentHooks.showPanel();
}

// A failed set-up leaves the connection identified, with the port's own
// settings back.
void setupFailed() {
    // The port stays open, so action 4 can be run again; setUp applies its own line settings at
    // its start.
    if (instrument.port >= 0 && settingsSaved) tcsetattr(instrument.port, TCSANOW, &savedSettings);
}

// Works on the port that identify left open. Each command is answered before the next goes out,
// and a silent instrument costs at most two seconds per read.
void setUp() {
    if (instrument.port < 0) {
        error(375, nullptr);
        return;
    }
    applyPortSettings(instrument.port);
    flushBoth();
    char buf[kReadLimit + 1];
    size_t n = 0;
    for (const char *command : {"90 1 4 5", "77 155", "22 0 1 2 0", "34 9 7"}) {
        send(command);
        n = readLine(buf, true);
        // Leaves before the second read, which would overwrite the reply that is checked after the
        // loop.
        if (std::strcmp(command, "34 9 7") == 0) break;
        readLine(buf, true);
    }
    double v[2];
    const bool ok = parseInstrumentReply(buf, n, 6, v, 2) == 2 && v[0] == 37 && v[1] == 19;
    char rest[kReadLimit + 1];
    readLine(rest, true);
    if (!ok) {
        error(377, nullptr);
        setupFailed();
        return;
    }
    // Asks for the status: six numbers, the first 11, the sixth the filter index. An index outside
    // 0..5 becomes 0. An unusable reply leaves the filter as it was, and the test below goes by
    // that value.
    send("0");
    n = readLine(buf, true);
    double status[6];
    if (n == 0 || buf[0] != ':' || parseInstrumentReply(buf, n, 0, status, 6) < 6 || status[0] != 11) {
        fputs("error getting colorimeteric parameters\n", stdout);
        fflush(stdout);
    } else {
        instrument.filter = status[5] >= 0 && status[5] <= 5 ? int(status[5]) : 0;
    }
    readLine(rest, true);
    showInfo();
    // 3 is the index of "D65" in instrumentFilterNames.
    if (instrument.filter != 3) {
        error(0, "Please attach D65 filter before measurement!\n");
        setupFailed();
        return;
    }
    send("177 2 2");
    readLine(buf, true);
    readLine(buf, true);
    connectSensitive(false);
    // Makes store put the first measurement into the colour now selected instead of moving on
    // before it.
    instrument.firstMeasurement = 1;
    closePort();
    if (!openPort(true)) {
        perror(instrument.devicePath);
        error(375, nullptr);
        connectSensitive(true);
        return;
    }
    startSignals();
    applyPortSettings(instrument.port);
    // stopPolls clears `measuring` and raises the generation, so it must come before the flag is
    // set and the first tick is scheduled.
    stopPolls();
    instrument.measuring = 1;
    schedule(200, kInstrumentMeasurePoll);
}

// The next colour: on in the palette for a palette colour, else among the
// thread colours.
void stepColour() {
    if (currentColorKind == kPaletteColor) {
        // The last palette colour is not passed: with 10 colours, index 9 stays 9 and further
        // measurements overwrite it. An empty palette gives 0.
        currentColorIndex = std::clamp(currentColorIndex + 1, 0, std::max(0, paletteColorCount - 1));
        // As the keyboard move does: the palette follows the colour.
        scrollPaletteToCurrent(true);
        if (instrumentHooks.paletteScrolled) instrumentHooks.paletteScrolled();
    } else {
        // A kind other than thread counts from 0, so its step selects thread colour 1.
        const int from = currentColorKind == kThreadColor ? currentColorIndex : 0;
        currentColorKind = kThreadColor;
        currentColorIndex = std::clamp(from + 1, 0, kThreadColors - 1);
    }
}

// The step comes before the write, so after a measurement the current colour is the one just
// measured. When the table is missing or the index lies outside it, nothing is written, but the
// info text and changeColorCB still run.
void store(float L, float a, float b) {
    if (!instrument.firstMeasurement) stepColour();
    ColorEntry *e = nullptr;
    if (currentColorKind == kPaletteColor)
        e = PaletteWindowColors && currentColorIndex >= 0 && currentColorIndex < paletteColorCount
                ? &PaletteWindowColors[currentColorIndex]
                : nullptr;
    else if (currentColorKind == kThreadColor)
        e = ThreadColorTable && currentColorIndex >= 0 && currentColorIndex < kThreadColors
                ? &ThreadColorTable[threadColorSlot(0, 0, 0, currentColorIndex)]
                : nullptr;
    else if (currentColorKind == kBackgroundColor)
        e = ThreadColorTable ? &ThreadColorTable[kBackgroundSlot] : nullptr;
    if (e) {
        e->L = int16_t(instrumentHundredths(L));
        e->a = int16_t(instrumentHundredths(a));
        e->b = int16_t(instrumentHundredths(b));
        // The values changed, so both matches are void; this marker is what matchColorsToDevice
        // looks for.
        e->screenError = e->printError = kNotMatched;
    }
    showInfo();
    instrument.firstMeasurement = 0;
    if (e && instrumentHooks.stored) instrumentHooks.stored(currentColorKind, currentColorIndex, e->L, e->a, e->b);
    changeColorCB(nullptr, const_cast<char *>("9"), nullptr);
}

// Each tick arms the next, 200 ms later, as long as measuring is on. A line that is not a
// measurement is dropped and polling goes on.
void measurePoll() {
    if (!instrument.measuring) return;
    if (dataWaiting()) {
        dataFlag = 0;
        char buf[kReadLimit + 1];
        const size_t n = readLine(buf, false);
        float L, a, b;
        if (parseMeasurement(buf, n, &L, &a, &b)) {
            instrument.L = L, instrument.a = a, instrument.b = b;
            store(L, a, b);
        }
        // What else has arrived is thrown away, so one tick stores at most one measurement. The
        // flag is cleared again because those bytes may have raised it.
        flushBoth();
        dataFlag = 0;
    }
    // Tested again because store calls hooks and changeColorCB, which may have ended the
    // measuring.
    if (instrument.measuring) schedule(200, kInstrumentMeasurePoll);
}

// Can be called with the port closed, since the flush and closePort test for it.
void disconnect() {
    flushBoth();
    connectSensitive(true);
    stopPolls();
    closePort();
}

}  // namespace

int parseInstrumentReply(const char *text, size_t n, size_t minRemaining, double *values, int max) {
    if (!text) return -1;
    size_t i = 0;
    while (i < n && n - i > minRemaining && text[i] != ':' && text[i] != 0) ++i;
    // The ':' itself counts among the remaining bytes: with minRemaining 6 it needs at least six
    // bytes after it.
    if (i >= n || n - i <= minRemaining || text[i] != ':') return -1;
    // A bounded, terminated copy: no number is read past the bytes received.
    char copy[kReadLimit + 1];
    const size_t len = std::min(n - i - 1, kReadLimit);
    memcpy(copy, text + i + 1, len);
    copy[len] = 0;
    int count = 0;
    const char *p = copy;
    while (count < max) {
        while (*p == ' ' || *p == '\t') ++p;
        char *end = nullptr;
        // strtod sets errno on a range error but does not clear it, so an old ERANGE would end the
        // parsing too early.
        errno = 0;
        const double v = strtod(p, &end);
        // Stops at the first thing that is not a finite number. Callers compare the count with
        // what they need, so a cut-off reply shows as a low count.
        if (end == p || errno == ERANGE || !std::isfinite(v)) break;
        values[count++] = v;
        p = end;
    }
    return count;
}

bool parseIdentifyReply(const char *text, size_t n, InstrumentState *s) {
    if (!text || n == 0 || text[0] != ':') return false;
    // 42 numbers: the code 182 at 0, the name at 1..18, the type at 19, the part number at 20..27,
    // the serial number's low and high words at 28 and 29, the version at 30..41.
    constexpr int kFields = 1 + 18 + 1 + 8 + 2 + 12;
    double v[kFields];
    const int got = parseInstrumentReply(text, n, 0, v, kFields);
    if (got < 1 || v[0] != 182) return false;
    // Cleared first so that a short reply cannot show the previous instrument's texts. With 20 to
    // 41 numbers only the type is filled in.
    s->deviceName[0] = s->partNumber[0] = s->softwareVersion[0] = 0;
    s->serialNumber = 0;
    s->deviceType = got >= 20 ? int(v[19]) : 0;
    if (got < kFields) return true;
    // `out` needs count + 1 bytes, as the arrays of 19, 9 and 13 have. One bad code empties the
    // whole text instead of leaving part of it.
    auto text_ = [&](int first, int count, char *out) {
        int k = 0;
        for (int i = 0; i < count; ++i) {
            const double c = v[first + i];
            if (c == 0) break;
            if (c < 1 || c > 255 || c != std::floor(c)) {
                out[0] = 0;
                return;
            }
            out[k++] = char(int(c));
        }
        out[k] = 0;
    };
    text_(1, 18, s->deviceName);
    text_(20, 8, s->partNumber);
    const double low = v[28], high = v[29];
    // A high word of 1 and a low word of 2 give 65538; a word outside 16 bits leaves the number 0.
    if (low >= 0 && low <= 65535 && high >= 0 && high <= 65535)
        s->serialNumber = unsigned(high) * 65536u + unsigned(low);
    text_(30, 12, s->softwareVersion);
    return true;
}

bool parseMeasurement(const char *text, size_t n, float *L, float *a, float *b) {
    double v[6];
    if (parseInstrumentReply(text, n, 6, v, 6) != 6) return false;
    if (v[0] != 190 || v[1] != 2 || v[2] != 2) return false;
    // Slight excess is accepted and clamped below, gross excess refused: L 104 is stored as 100
    // and a 150 as 126, but a 190 fails. The clamp also keeps the hundredths, at most 12600,
    // within int16_t. On failure the outputs are untouched.
    if (!(v[3] > 0 && v[3] < 140 && v[4] > -180 && v[4] < 180 && v[5] > -180 && v[5] < 180)) return false;
    *L = float(std::min(v[3], 100.0));
    *a = float(std::clamp(v[4], -126.0, 126.0));
    *b = float(std::clamp(v[5], -126.0, 126.0));
    return true;
}

// A plain cast would lose a hundredth: the float -19.99 is held as about -19.9899998, which a cast
// turns into -1998 and lround into -1999.
int instrumentHundredths(float v) { return int(std::lround(double(v) * 100.0)); }

// The text lives in one static buffer and holds until the next call; a caller that keeps it longer
// must copy it.
const char *instrumentInfoText() {
    static char text[512];
    const InstrumentState &s = instrument;
    snprintf(text, sizeof text, "%s #%d\nsoftware version %s\npart No. %s\n%s\nCIE L=%.2f a=%.2f b=%.2f \nFilter: %s",
             s.deviceName, int(s.serialNumber), s.softwareVersion, s.partNumber, s.devicePath, double(s.L),
             double(s.a), double(s.b), instrumentFilterNames[std::clamp(s.filter, 0, 5)]);
    return text;
}

void instrumentAction(int action, const char *path) {
    switch (action) {
    case 2:
        // The path is cut to 49 characters, and null gives an empty one. Action 6 connects again
        // with the path stored here.
        snprintf(instrument.devicePath, sizeof instrument.devicePath, "%s", path ? path : "");
        connect();
        break;
    case 3:
        if (instrumentHooks.question) instrumentHooks.question(373);
        break;
    case 4: setUp(); break;
    case 5: identify(); break;
    case 6: connect(); break;
    case 8: disconnect(); break;
    default: break;
    }
}

void instrumentTimer(int which, unsigned generation) {
    // A tick scheduled in generation 4 that arrives after stopPolls has made it 5 ends here,
    // without touching the new poll.
    if (generation != instrument.generation) return;
    if (which == kInstrumentSetupPoll) setupPoll();
    else if (which == kInstrumentMeasurePoll) measurePoll();
}
