// The serial colour-measuring instrument: its connection, the line protocol
// and the measurements it sends, stored as the L*a*b* of the current colour.
// No X here: the caller gives the time-outs and the message boxes through
// InstrumentHooks (the colour window gives Xt's, the command-line tool a
// display-less application context's).
#pragma once

#include <cstddef>

// What the connection shows and asks of its caller. Every member may be null.
struct InstrumentHooks {
    // Calls instrumentTimer(which, generation) once after `ms` milliseconds.
    void (*schedule)(int ms, int which, unsigned generation);
    // An error message box: the message `number` when it is non-zero, else
    // the text as it stands.
    void (*error)(int number, const char *text);
    // The question of the set-up (message 373, OK runs action 4).
    void (*question)(int number);
    void (*info)(const char *text);  // the info label's text
    void (*bell)();
    void (*showPanel)();
    void (*connectSensitive)(bool on);
    // A measurement was stored into the current colour (`index` before the
    // step, then after it).
    void (*stored)(int kind, int index, int L, int a, int b);
    // The current palette colour moved on and the palette was scrolled to
    // it: the window shows the new position.
    void (*paletteScrolled)();
};
extern InstrumentHooks instrumentHooks;

enum InstrumentTimer { kInstrumentSetupPoll = 0, kInstrumentMeasurePoll = 1 };

struct InstrumentState {
    char devicePath[50];
    int port;                 // -1 closed
    int setupPollActive, setupPollCount;
    int measuring, firstMeasurement;
    float L, a, b;
    int filter;               // 0..5
    char deviceName[19], partNumber[9], softwareVersion[13];
    unsigned serialNumber;
    int deviceType;
    unsigned generation;      // of the running poll; older time-outs do nothing
};
extern InstrumentState instrument;
extern const char *const instrumentFilterNames[6];

// The actions of the instrument panel (the colour window's measureColorCB):
// 2 copies `path` into the device path and connects; 3 asks the set-up
// question; 4 sets up for measuring; 5 identifies; 6 connects; 8
// disconnects. Other numbers do nothing here.
void instrumentAction(int action, const char *path = nullptr);
// A time-out scheduled through the hooks has run out.
void instrumentTimer(int which, unsigned generation);
// The info text of the identified instrument and its last measurement.
const char *instrumentInfoText();

// ---- the line protocol (exported for the tests) ----

// The numbers of a reply line held in text[0..n): parsing starts after the
// first ':' found while more than `minRemaining` bytes remain; at most
// `max` numbers are read. -1 when there is no ':'.
int parseInstrumentReply(const char *text, size_t n, size_t minRemaining, double *values, int max);
// The identify reply (":182 ..."): fills the name, type, part number, serial
// number and version; false when it is not one. Character codes outside
// 1..255 leave their text empty (a 0 ends the text).
bool parseIdentifyReply(const char *text, size_t n, InstrumentState *s);
// A measurement line: true with L, a and b clamped when it carries 190 2 2
// and values in range (0 < L < 140, -180 < a, b < 180).
bool parseMeasurement(const char *text, size_t n, float *L, float *a, float *b);
// Hundredths rounded to the nearest (b = -20.0 gives -2000).
int instrumentHundredths(float v);
