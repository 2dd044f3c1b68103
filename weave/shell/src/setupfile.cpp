#include "shell/setupfile.h"

#include "shell/config.h"
#include "shell/units.h"
#include "fabric_common/text_tags.h"
#include "shell/module_calls.h"
#include "shell/shell_names.h"
#include "browse/fabric_browse_window.h"
#include "image_browser/image_browse.h"
#include "browse/weave_browse.h"

#include "iconio/qiconio.h"
#include "motifc/textutil.h"
#include "qbase/process.h"
#include "qbase/keptfile.h"
#include "qbase/safefile.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <climits>
#include <cmath>
#include <clocale>
#include <cstdlib>
#include <cstring>
#include <locale.h>
#include <sys/stat.h>
#include <unistd.h>
#include "qbase/openfile.h"

int setupReadBadLines = 0;
int imageExportFormat = 0;
int savePathsFlag = 0;
char *preservedPathLines[kPreservedPathSlots];
int restartAfterSave = 0;
SetupWriteLinks setupWriteLinks;

namespace {

const char *const kImageFormatNames[4] = {"png", "gif", "tif", "bmp"};

// The screen resolution keys whose line the reader refused: the copy that
// keeps the last fabric's path leaves those lines out.
bool refusedScreenLine[2];

// Numbers in the file always use the point: the "C" numeric conventions for
// this thread while a setup file is read or written.
class CNumbers {
public:
    CNumbers() {
        c_ = newlocale(LC_NUMERIC_MASK, "C", static_cast<locale_t>(0));
        if (c_) old_ = uselocale(c_);
    }
    ~CNumbers() {
        if (c_) {
            uselocale(old_);
            freelocale(c_);
        }
    }
    CNumbers(const CNumbers &) = delete;
    CNumbers &operator=(const CNumbers &) = delete;

private:
    locale_t c_ = static_cast<locale_t>(0);
    locale_t old_ = static_cast<locale_t>(0);
};

int tagOf[SK_COUNT];
bool tagsReady = false;

void prepareTags() {
    if (!sharedLineBuffer) initTextTagLengths();
    if (tagsReady) return;
    for (int k = 0; k < SK_COUNT; ++k)
        tagOf[k] = k == SK_WEFT_DENSITY_HTML_2 ? kTagWeftDensityHtml2 : findTextTag(kSetupKeys[k].key);
    tagsReady = true;
}

// Reads the next line into the shared line buffer.
void nextLine(SetupReadState &st) {
    st.lineNumber++;
    st.cont = readTrimmedLine(st.file, st.cont, sharedLineBuffer, &st.value);
}

// A key matched: the line is consumed whether its value was good or not.
void consume(SetupReadState &st, bool good) {
    if (!good) {
        if (!st.quiet) reportSetupError(st.lineNumber);
        st.badLines++;
    }
    st.matched = 1;
    nextLine(st);
}

bool startsWithEnd(const char *line) { return strncmp(line, "#END", 4) == 0; }

bool pathExists(const char *p) {
    struct stat sb;
    return p && stat(p, &sb) == 0;
}

// A text value as one line: a newline inside would split the line.
std::string oneLine(const char *s) {
    std::string t = s ? s : "";
    size_t cut = t.find_first_of("\r\n");
    if (cut != std::string::npos) t.resize(cut);
    return t;
}

void freePreservedPathLines() {
    for (auto &l : preservedPathLines) {
        free(l);
        l = nullptr;
    }
}

void applyInt(int k, int t, SetupReadState &st) {
    SetupValue &v = setupValues[k];
    switch (k) {
    case SK_FONT_SMALL_PT:
    case SK_FONT_NORMAL_PT:
        t /= 10;  // the file holds tenths of a point
        break;
    case SK_PROGRAM_MODE:
        // Out of -1..2: the user mode becomes 0, and reading ends there.
        if (t < -1 || t > 2) {
            t = 0;
            if (!st.quiet) reportSetupError(st.keyLine);
            st.badLines++;
            st.cont = 0;
        }
        break;
    case SK_SCREEN_X_DPI:
    case SK_SCREEN_Y_DPI:
        // The file holds thousandths of a dot per inch (1000 in both: the
        // screen is measured): a value no screen has, such as a "96" typed
        // by hand, is refused by name and the value held is kept. Mended,
        // where the file's value would be taken as it is: 0 divides by zero
        // in the screen's size, and any value outside 10 to 1000 dots per
        // inch (the range the units page takes) gives the interface's fonts
        // a resolution of a few dots per inch or none ("*Xft.dpi: 0" for a
        // "96"), so that no text of the program can be read.
        if (t != 1000 && (t < 10000 || t > 1000000)) {
            if (!st.quiet)
                printf("Error in configuration file at line %d: %s%d is no screen resolution (dots per inch times "
                       "1000, 10000 to 1000000, or 1000 to measure the screen); %d is kept\n",
                       st.keyLine, kSetupKeys[k].key, t, v.i[0]);
            // Said by name, and not a line that could not be read: the file
            // is not damaged for it (a save leaves the line out).
            st.refused++;
            if (!st.quiet) refusedScreenLine[k == SK_SCREEN_Y_DPI] = true;
            return;
        }
        break;
    case SK_CLEAR_ICON_CACHE_DAYS:
        *getIconCacheDays() = t;
        break;
    case SK_BROWSE_IMAGE_DISPLAY:
        setImageBrowseDisplay(t);
        break;
    case SK_BROWSE_IMAGE_SORT:
        *getImageBrowseSortRef() = t;
        break;
    case SK_BROWSE_WEAVE_SORT:
        *getWeaveBrowseSortRef() = t;
        break;
    case SK_BROWSE_FABRIC_SORT:
        *getFabricBrowseSortRef() = t;
        break;
    case SK_MULTI_PROCESSOR_SUPPORT:
        if (t == 0) t = 1;
        break;
    default:
        break;
    }
    v.i[0] = t;
}

void applyImageFormat(const char *value) {
    std::string low = value;
    for (char &c : low) c = static_cast<char>(tolower(static_cast<unsigned char>(c)));
    int found = -1;
    for (int i = 0; i < 4; ++i)
        if (strstr(kImageFormatNames[i], low.c_str())) found = i;
    if (found < 0) return;  // no match: the format stays
    imageExportFormat = found;
    setSetupStr(SK_IMAGE_FORMAT, kImageFormatNames[found]);
}

// Typed read of key k into temporaries, with the key's own actions; stores
// only a good value.
void readKey(int k, SetupReadState &st) {
    const int tag = tagOf[k];
    SetupValue &v = setupValues[k];
    switch (kSetupKeys[k].type) {
    // An integer, pair, triple or real pair that does not parse has been
    // said (with its line); reading ends there.
    case SetupType::I: {
        int t = v.i[0];
        if (readIntKey(tag, &t, st)) {
            if (st.lastGood) applyInt(k, t, st);
            else st.cont = 0;
        }
        break;
    }
    case SetupType::I2: {
        int t[2] = {v.i[0], v.i[1]};
        if (readIntPairKey(tag, t, st)) {
            if (st.lastGood) v.i[0] = t[0], v.i[1] = t[1];
            else st.cont = 0;
        }
        break;
    }
    case SetupType::I3: {
        int t[3] = {v.i[0], v.i[1], v.i[2]};
        if (readIntTripleKey(tag, t, st)) {
            if (st.lastGood) {
                if (k != SK_XFT_STATUS) v.i[0] = t[0];  // XFT_STATUS: the first number is dropped
                v.i[1] = t[1];
                v.i[2] = t[2];
            } else {
                st.cont = 0;
            }
        }
        break;
    }
    case SetupType::R: {
        double t = v.r[0];
        if (readFloatKey(tag, &t, st) && st.lastGood) v.r[0] = t;
        break;
    }
    case SetupType::R2: {
        double t[2] = {v.r[0], v.r[1]};
        if (readFloatPairKey(t, st)) {
            if (st.lastGood) v.r[0] = t[0], v.r[1] = t[1];
            else st.cont = 0;
        }
        break;
    }
    case SetupType::S: {
        char *t = nullptr;
        if (readStringKey(tag, &t, st) && st.lastGood) {
            if (k == SK_IMAGE_FORMAT)
                applyImageFormat(t);
            else
                setSetupStr(SetupKey(k), t);
        }
        free(t);
        break;
    }
    case SetupType::P: {
        char t[kSetupPathSize];
        if (readPathKey(tag, t, st) && st.lastGood) setSetupPath(SetupKey(k), t);
        break;
    }
    }
}

// Reading passes over the keys from `first` to `last` (the whole table, or
// the HTML option block); returns 1 when "#END" was reached.
int readPasses(SetupReadState &st, bool htmlOnly) {
    char *line = sharedLineBuffer;
    while (st.cont) {
        st.matched = 0;
        if (line[0] != '#') {  // a blank or bad line: said, and reading ends there
            reportSetupError(st.lineNumber);
            st.badLines++;
            st.cont = 0;
            return 0;
        }
        if (htmlOnly)
            readHtmlOptionKeys(st);
        else
            for (int k = 0; k < SK_COUNT && st.cont; ++k) {
                if (k == SK_COLOR_LETTERS) {
                    readHtmlOptionKeys(st);
                    k = SK_WEAVING_PRICE_UNIT;
                    continue;
                }
                readKey(k, st);
            }
        if (!st.cont) break;
        if (startsWithEnd(line)) return 1;
        if (st.matched) continue;
        nextLine(st);  // a key that is not in the table, or a comment
        if (st.cont && startsWithEnd(line)) return 1;
    }
    return 0;
}

void writeKey(FILE *f, int k) {
    const char *tag = copyTextTag(tagOf[k]);
    const SetupValue &v = setupValues[k];
    const int sw = screenWidthPixels, sh = screenHeightPixels;
    // Lines written only under a condition.
    switch (k) {
    case SK_PRINTER_NAME_PRINTCAP:
        if (!v.s || !v.s[0]) return;
        break;
    case SK_PRINT_OTHER_DST:
        if (setupInt(SK_PRINT_TO_FILE) == 0 || setupInt(SK_PRINT_FILE_DST) != 3) return;
        break;
    case SK_FTP_IMPORT_XML_GZIP:
        if (setupInt(SK_FTP_IMPORT_XML) == 0) return;
        break;
    case SK_FTP_IMPORT_XML_DIR:
        if (!v.s || !v.s[0]) return;
        break;
    default:
        if (k >= SK_DEF_SIZE_FSB && k <= SK_DEF_SIZE_CARD_PREVIEW) {
            if (kSetupKeys[k].type == SetupType::I2) {
                if (v.i[0] < 100 || v.i[0] > sw || v.i[1] < 100 || v.i[1] > sh) return;
            } else if (v.i[0] < 100 || v.i[0] > sh) {
                return;
            }
        }
        break;
    }
    switch (kSetupKeys[k].type) {
    case SetupType::I: {
        int n = v.i[0];
        switch (k) {
        case SK_FONT_SMALL_PT:
        case SK_FONT_NORMAL_PT: n *= 10; break;
        case SK_HIGH_QUALITY_SIMULATION: n = simulationQualitySwitch(0) + 2 * simulationQualitySwitch(1); break;
        case SK_CLEAR_ICON_CACHE_DAYS: n = *getIconCacheDays(); break;
        case SK_BROWSE_IMAGE_SORT: n = *getImageBrowseSortRef(); break;
        case SK_BROWSE_WEAVE_SORT: n = *getWeaveBrowseSortRef(); break;
        case SK_BROWSE_FABRIC_SORT: n = *getFabricBrowseSortRef(); break;
        case SK_BROWSE_WITH_FILTER: n = getImageBrowseFilterFlag(); break;
        case SK_BROWSE_IMAGE_DISPLAY: n = getImageBrowseDisplay(); break;
        default: break;
        }
        fprintf(f, "%s%d\n", tag, n);
        break;
    }
    case SetupType::I2: fprintf(f, "%s%d %d\n", tag, v.i[0], v.i[1]); break;
    case SetupType::I3:
        fprintf(f, "%s%d %d %d\n", tag, k == SK_XFT_STATUS ? 1 : v.i[0], v.i[1], v.i[2]);
        break;
    case SetupType::R: fprintf(f, "%s%.2f\n", tag, v.r[0]); break;
    case SetupType::R2: fprintf(f, "%s%.2f %.2f\n", tag, v.r[0], v.r[1]); break;
    case SetupType::S: {
        std::string t = k == SK_IMAGE_FORMAT ? imageFormatName(imageExportFormat) : oneLine(v.s);
        fprintf(f, "%s%s\n", tag, t.c_str());
        break;
    }
    case SetupType::P: {
        std::string t;
        if (!isPathKey(SetupKey(k)))
            t = oneLine(v.path.c_str());
        else if ((k == SK_PATH_FABRIC || k == SK_PATH_COLORS || k == SK_PATH_LOOM) && pathExists(v.path.c_str()))
            t = oneLine(v.path.c_str());
        else
            t = oneLine(directoryOfPath(v.path.c_str()));
        fprintf(f, "%s%s\n", tag, t.c_str());
        break;
    }
    }
}

void checkFonts() {
    const SetupWriteLinks &l = setupWriteLinks;
    if (!l.fontCoversTestCharacters) return;
    const char *print = setupStr(SK_FONT_PRINT_XFT) ? setupStr(SK_FONT_PRINT_XFT) : "";
    if (!l.fontCoversTestCharacters(print, printFontItalic(), printFontBold()) && l.runCommand) l.runCommand(265);
    const char *screen = setupStr(SK_FONT_XFT) ? setupStr(SK_FONT_XFT) : "";
    if (!l.fontCoversTestCharacters(screen, screenFontItalic(), screenFontBold())) {
        if (l.runCommand) l.runCommand(267);
        restartAfterSave = 1;
    }
}

bool isRoot() {
    unsigned uid = setupWriteLinks.effectiveUid ? setupWriteLinks.effectiveUid() : geteuid();
    return uid == 0;
}

}  // namespace

int setupTextTag(SetupKey k) {
    prepareTags();
    return tagOf[k];
}

bool isPathKey(SetupKey k) { return k >= SK_PATH_WARP && k <= SK_PATH_PRICE; }

const char *imageFormatName(int index) { return kImageFormatNames[index >= 0 && index < 4 ? index : 0]; }

SetupKey windowSizeKey(int index) { return SetupKey(SK_DEF_SIZE_FSB + index); }

std::string setupReadName;
int setupFirstBadLine = 0;

int reportSetupError(int lineNumber) {
    // The file is named: a user with setup files in several places could
    // not tell which one was damaged.
    if (setupReadName.empty())
        printf("Error in configuration file at line %d!\n", lineNumber);
    else
        printf("Error in configuration file %s at line %d!\n", setupReadName.c_str(), lineNumber);
    if (!setupFirstBadLine) setupFirstBadLine = lineNumber;
    return 0;
}

// ---- typed readers ------------------------------------------------------

namespace {
// Common head of the typed readers: false when the line does not carry `tag`.
bool keyHere(int tag, SetupReadState &st) {
    if (!st.cont || !matchTextTag(sharedLineBuffer, tag)) return false;
    st.keyLine = st.lineNumber;
    if (!st.value) st.value = sharedLineBuffer + strlen(sharedLineBuffer);
    return true;
}
int finish(SetupReadState &st, bool good) {
    st.lastGood = good;
    consume(st, good);
    return 1;
}
}  // namespace

int readIntKey(int tag, int *dst, SetupReadState &st) {
    if (!keyHere(tag, st)) return 0;
    int a;
    bool good = sscanf(st.value, "%d", &a) == 1;
    if (good) *dst = a;
    return finish(st, good);
}

int readIntPairKey(int tag, int *dst, SetupReadState &st) {
    if (!keyHere(tag, st)) return 0;
    int a, b;
    int n = sscanf(st.value, "%d %d", &a, &b);
    if (n == 1) b = a;  // a single number sets both
    bool good = n >= 1;
    if (good) dst[0] = a, dst[1] = b;
    return finish(st, good);
}

int readIntTripleKey(int tag, int *dst, SetupReadState &st) {
    if (!keyHere(tag, st)) return 0;
    int a, b, c;
    bool good = sscanf(st.value, "%d %d %d", &a, &b, &c) == 3;
    if (good) dst[0] = a, dst[1] = b, dst[2] = c;
    return finish(st, good);
}

int readFloatKey(int tag, double *dst, SetupReadState &st) {
    if (!keyHere(tag, st)) return 0;
    *dst = static_cast<float>(atof(st.value));  // no number reads as 0, without a message
    return finish(st, true);
}

int readFloatPairKey(double *dst, SetupReadState &st) {
    if (!keyHere(setupTextTag(SK_SIMULATION_HTML_SIZE), st)) return 0;
    float a, b;
    bool good = sscanf(st.value, "%f %f", &a, &b) == 2;
    if (good) dst[0] = a, dst[1] = b;
    return finish(st, good);
}

int readStringKey(int tag, char **dst, SetupReadState &st) {
    if (!keyHere(tag, st)) return 0;
    *dst = strdup(st.value);
    return finish(st, *dst != nullptr);
}

int readPathKey(int tag, char *dst, SetupReadState &st) {
    if (!keyHere(tag, st)) return 0;
    size_t n = strlen(st.value);
    bool good = n < kSetupPathSize;  // a longer path is refused, never cut
    if (good) memcpy(dst, st.value, n + 1);
    return finish(st, good);
}

// ---- reading and writing ------------------------------------------------

int readHtmlOptionKeys(SetupReadState &st) {
    prepareTags();
    CNumbers c;
    for (int k = SK_COLOR_LETTERS; k <= SK_WEAVING_PRICE_UNIT && st.cont; ++k) readKey(k, st);
    return st.cont;
}

int readHtmlOptionKeys(FILE *file, char **value, int *lineNumber) {
    SetupReadState st;
    st.file = file;
    st.value = value ? *value : nullptr;
    st.lineNumber = lineNumber ? *lineNumber : 1;
    int r = readHtmlOptionKeys(st);
    if (value) *value = st.value;
    if (lineNumber) *lineNumber = st.lineNumber;
    return r;
}

int readSetupFile(FILE *file) {
    prepareTags();
    CNumbers c;
    SetupReadState st;
    st.file = file;
    refusedScreenLine[0] = refusedScreenLine[1] = false;
    setupValues[SK_HIGH_QUALITY_SIMULATION].i[0] = 0;  // a file without the key turns both switches off
    st.cont = readTrimmedLine(file, 1, sharedLineBuffer, &st.value);
    int done = st.cont ? readPasses(st, false) : 0;
    setupReadBadLines = st.badLines;
    return done;
}

namespace {

// The value holds `least` to `most` numbers (integers that fit an int, or
// finite reals) separated by blanks, and nothing else.
bool wholeNumbers(const char *value, bool integers, int least, int most) {
    int count = 0;
    const char *p = value;
    for (;;) {
        while (*p == ' ' || *p == '\t') ++p;
        if (!*p) break;
        char *end = nullptr;
        errno = 0;
        if (integers) {
            const long v = strtol(p, &end, 10);
            if (end == p || errno || v < INT_MIN || v > INT_MAX) return false;
        } else {
            const double v = strtod(p, &end);
            if (end == p || errno || !std::isfinite(v)) return false;
        }
        p = end;
        if (*p && *p != ' ' && *p != '\t') return false;
        ++count;
    }
    return count >= least && count <= most;
}

// What a value of the type must be, for the refusal.
const char *expectedValue(SetupType t) {
    switch (t) {
    case SetupType::I: return "an integer";
    case SetupType::I2: return "one or two integers";
    case SetupType::I3: return "three integers";
    case SetupType::R: return "a number";
    case SetupType::R2: return "two numbers";
    case SetupType::S: return "a text of one line";
    case SetupType::P: return "a path of at most 511 bytes";
    }
    return "a value";
}

bool valueOfType(SetupType t, const char *value) {
    switch (t) {
    case SetupType::I: return wholeNumbers(value, true, 1, 1);
    case SetupType::I2: return wholeNumbers(value, true, 1, 2);
    case SetupType::I3: return wholeNumbers(value, true, 3, 3);
    case SetupType::R: return wholeNumbers(value, false, 1, 1);
    case SetupType::R2: return wholeNumbers(value, false, 2, 2);
    case SetupType::S: return true;
    case SetupType::P: return strlen(value) < kSetupPathSize;
    }
    return false;
}

}  // namespace

bool applySetupAssignment(const char *text, std::string *error) {
    std::string reason;
    const std::string line = text ? text : "";
    const std::string assignment = line.compare(0, 1, "#") == 0 ? line.substr(1) : line;
    const size_t eq = assignment.find('=');
    SetupKey k = SK_COUNT;
    if (assignment.find_first_of("\r\n") != std::string::npos)
        reason = "a setting is one line: " + line;
    else if (eq == std::string::npos || eq == 0)
        reason = "not KEY=VALUE: " + line;
    else if ((k = findSetupKey(assignment.substr(0, eq + 1).c_str())) == SK_COUNT)
        reason = "unknown setting " + assignment.substr(0, eq + 1);
    if (reason.empty()) {
        prepareTags();
        CNumbers c;
        const SetupKeyDef &def = kSetupKeys[k];
        const char *value = assignment.c_str() + eq + 1;
        if (!valueOfType(def.type, value)) {
            reason = std::string("bad value \"") + value + "\" for " + def.key + " (" + expectedValue(def.type) + ")";
        } else {
            // The setup file's own reader on the one line; a value it refuses
            // (PROGRAM_MODE= out of range) leaves the numbers as they were.
            int beforeI[3];
            double beforeR[2];
            std::copy(setupValues[k].i, setupValues[k].i + 3, beforeI);
            std::copy(setupValues[k].r, setupValues[k].r + 2, beforeR);
            std::string fileLine = "#" + assignment + "\n";
            FILE *f = fmemopen(fileLine.data(), fileLine.size(), "r");
            if (!f) {
                reason = "no memory for " + line;
            } else {
                SetupReadState st;
                st.file = f;
                st.quiet = true;
                st.cont = readTrimmedLine(f, 1, sharedLineBuffer, &st.value);
                readKey(k, st);
                fclose(f);
                if (st.badLines || st.refused || !st.matched) {
                    std::copy(beforeI, beforeI + 3, setupValues[k].i);
                    std::copy(beforeR, beforeR + 2, setupValues[k].r);
                    reason = std::string("bad value \"") + value + "\" for " + def.key;
                }
            }
        }
    }
    if (reason.empty()) return true;
    if (error) *error = reason;
    return false;
}

void writeHtmlOptionKeys(FILE *file) {
    prepareTags();
    if (unitSystem() == 2) syncMixedUnitsMask(1);
    CNumbers c;
    for (int k = SK_COLOR_LETTERS; k <= SK_WEAVING_PRICE_UNIT; ++k) writeKey(file, k);
}

void writeSetupFile(FILE *file) {
    prepareTags();
    if (setupWriteLinks.collectWidgetValues) setupWriteLinks.collectWidgetValues();
    checkFonts();
    {
        CNumbers c;
        bool preserved = false;
        for (auto *l : preservedPathLines) preserved = preserved || l;
        preserved = preserved && savePathsFlag == 0;
        bool pathsDone = false;
        for (int k = 0; k < SK_COUNT; ++k) {
            if (k == SK_COLOR_LETTERS) {
                writeHtmlOptionKeys(file);
                k = SK_WEAVING_PRICE_UNIT;
                continue;
            }
            if (preserved && isPathKey(SetupKey(k))) {
                if (!pathsDone)
                    for (auto *l : preservedPathLines)
                        if (l) fprintf(file, "%s%s", l, l[0] && l[strlen(l) - 1] == '\n' ? "" : "\n");
                pathsDone = true;
                continue;
            }
            writeKey(file, k);
        }
        fputs(textTagEnd(), file);
    }
    freePreservedPathLines();
    // The settings take effect elsewhere.
    handSettingsToPrintLibrary();
    setOpenWithPaintProgram(setupInt(SK_OPEN_WITH_PICTOLUME));
    if (setupWriteLinks.updateWeaveMenus) setupWriteLinks.updateWeaveMenus(0);
}

bool writeHtmlOptionsFile(const std::string &path) {
    qbase::AtomicFile af;
    FILE *f = af.open(path, 0600, qbase::ModeRule::Exact);
    if (!f) {
        perror(path.c_str());
        return false;
    }
    writeHtmlOptionKeys(f);
    fputs(textTagEnd(), f);
    return af.commit();
}

int readHtmlOptionsFile(const std::string &path) {
    FILE *f = qbase::fopenRegularFile(path, "r");
    if (!f) return 0;
    prepareTags();
    CNumbers c;
    SetupReadState st;
    st.file = f;
    st.cont = readTrimmedLine(f, 1, sharedLineBuffer, &st.value);
    int done = st.cont ? readPasses(st, true) : 0;
    fclose(f);
    return done;
}

// ---- saving ---------------------------------------------------------------

void collectPreservedPathLines(const std::string &path) {
    prepareTags();
    freePreservedPathLines();
    FILE *f = qbase::fopenRegularFile(path, "r");
    if (!f) return;
    char *line = nullptr;
    size_t cap = 0;
    int n = 0;
    while (getline(&line, &cap, f) > 0) {
        for (int k = SK_PATH_WARP; k <= SK_PATH_PRICE; ++k) {
            if (!matchTextTag(line, tagOf[k])) continue;
            if (n < kPreservedPathSlots) preservedPathLines[n++] = strdup(line);
            break;
        }
    }
    free(line);
    fclose(f);
}

std::string setupKeptAsideText;

namespace {

// Mend: a ~/.velmor that was a link (to another of the user's files, or to
// a system file) was replaced by a regular file holding that file's text,
// without a word. A link is written through only to a file of the user's
// beside it; anything else that cannot be used as a setup file is renamed
// aside, and said, before the new file takes its place.
struct SetupTarget {
    std::string write;  // the file the save replaces
    std::string cause;  // why the file there is kept aside (empty: it is not)
};

SetupTarget setupTargetOf(const std::string &velmor, bool damagedLinesToo) {
    const qbase::KeptFileCheck c = qbase::checkKeptFile(velmor);
    SetupTarget t{c.target, c.usable ? std::string() : c.cause};
    if (damagedLinesToo && c.usable && c.present && setupReadBadLines > 0 && setupFilePath == velmor)
        t.cause = "lines of it could not be read at start";
    return t;
}

bool keepSetupAside(const SetupTarget &t, const std::string &velmor) {
    setupKeptAsideText.clear();
    if (t.cause.empty()) return true;
    const std::string aside = qbase::keepAside(velmor);
    if (aside.empty()) {
        const int why = errno;
        printf("Setup file %s not saved: it cannot be used (%s) and cannot be renamed aside (%s)\n", velmor.c_str(),
               t.cause.c_str(), strerror(why));
        errno = why;
        return false;
    }
    setupKeptAsideText = "The setup file " + velmor + " could not be used (" + t.cause + "): it is kept as " + aside + ".";
    printf("%s\n", setupKeptAsideText.c_str());
    if (setupFilePath == velmor) setupReadBadLines = 0;
    return true;
}

}  // namespace

SetupSaveResult saveSetupFile(const std::string &home) {
    if (isRoot()) {
        printf("Running as root, setup not saved\n");
        fflush(stdout);
        return SetupSaveResult::RefusedAsRoot;
    }
    const std::string velmor = home + "/.velmor";
    const SetupTarget kept = setupTargetOf(velmor, true);
    const std::string target = kept.write;
    if (savePathsFlag == 0 && kept.cause.empty()) collectPreservedPathLines(target);
    if (!keepSetupAside(kept, velmor)) {
        const int why = errno;
        freePreservedPathLines();
        errno = why;
        return SetupSaveResult::NoTemporaryFile;
    }
    qbase::AtomicFile af;
    FILE *f = af.open(target, 0600, qbase::ModeRule::Exact);  // the file holds FTP passwords: never open to others
    if (!f) {
        const int why = errno;
        perror(target.c_str());
        freePreservedPathLines();
        errno = why;
        return SetupSaveResult::NoTemporaryFile;
    }
    writeSetupFile(f);
    if (setupWriteLinks.beforeCommit) setupWriteLinks.beforeCommit(f);
    // A write that failed shows at the flush, with its cause.
    errno = 0;
    fflush(f);
    int why = errno;
    if (!af.commit()) {
        if (!why) why = errno;
        printf("Setup file %s not saved\n", target.c_str());
        errno = why;
        return SetupSaveResult::WriteFailed;
    }
    return SetupSaveResult::Saved;
}

SetupSaveResult rememberFabricPath(const std::string &home, const char *fabricPath) {
    const std::string velmor = home + "/.velmor";
    const SetupTarget kept = setupTargetOf(velmor, false);
    // One that cannot be used is not copied: a full save keeps it aside.
    if (!kept.cause.empty() || !pathExists(velmor.c_str())) return saveSetupFile(home);
    setupKeptAsideText.clear();
    const std::string target = kept.write;
    if (isRoot()) {
        printf("Running as root, setup not saved\n");
        fflush(stdout);
        return SetupSaveResult::RefusedAsRoot;
    }
    prepareTags();
    FILE *in = qbase::fopenRegularFile(target, "r");
    if (!in) {
        const int why = errno;
        perror(target.c_str());
        errno = why;
        return SetupSaveResult::WriteFailed;
    }
    qbase::AtomicFile af;
    FILE *out = af.open(target, 0600, qbase::ModeRule::Exact);  // a private temporary name beside the file
    if (!out) {
        const int why = errno;
        perror(target.c_str());
        fclose(in);
        errno = why;
        return SetupSaveResult::NoTemporaryFile;
    }
    const char *path = fabricPath ? fabricPath : "";
    std::string value = pathExists(path) ? path : directoryOfPath(path);
    // A write that fails while copying (a full disk) keeps its cause for
    // the caller: the buffer may have gone out before the commit.
    errno = 0;
    char *line = nullptr;
    size_t cap = 0;
    ssize_t n;
    while ((n = getline(&line, &cap, in)) > 0) {
        if (matchTextTag(line, tagOf[SK_PATH_FABRIC]))
            fprintf(out, "%s%s\n", copyTextTag(tagOf[SK_PATH_FABRIC]), oneLine(value.c_str()).c_str());
        // Mended: a screen resolution refused at the start (a "96" typed by
        // hand) was copied back at every quit, and refused again at every
        // start. Left out, the next start measures the screen.
        else if ((refusedScreenLine[0] && matchTextTag(line, tagOf[SK_SCREEN_X_DPI])) ||
                 (refusedScreenLine[1] && matchTextTag(line, tagOf[SK_SCREEN_Y_DPI])))
            continue;
        else
            fwrite(line, 1, static_cast<size_t>(n), out);
    }
    free(line);
    bool readOk = !ferror(in);
    fclose(in);
    if (setupWriteLinks.beforeCommit) setupWriteLinks.beforeCommit(out);
    if (!readOk) {
        af.abort();
        printf("Setup file %s not saved\n", target.c_str());
        return SetupSaveResult::WriteFailed;
    }
    fflush(out);
    int why = ferror(out) ? errno : 0;
    errno = 0;
    if (!af.commit()) {
        if (!why) why = errno;
        printf("Setup file %s not saved\n", target.c_str());
        errno = why;
        return SetupSaveResult::WriteFailed;
    }
    return SetupSaveResult::Saved;
}

int restartProgramAfterSave() {
    qbase::ProcessResult r = qbase::runProgram({"./quillo", "-nosplash"});
    return r.started ? 0 : -1;
}
