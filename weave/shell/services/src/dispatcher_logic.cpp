// The dispatcher's logic without X: the stores of the table, the toggle
// groups, level-row counters, and the actions that are plain computation.
#include "shell/dispatcher.h"

#include "shell/config.h"
#include "shell/messages.h"
#include "shell/settings_logic.h"
#include "shell/setupfile.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

// Turns command numbers into changes of settings, and computes the paths, texts, bytes and sizes
// that other actions need. A number becomes a table row through commandRow, commandValue finds the
// integer behind that row, and storeCommandValue changes it in place. These stores write straight
// to setupValues or to the row's own variable, and optionToggleState reads the same kind of
// places. Toggle group members must be registered before toggleGroupIndex can find them. The
// remaining functions keep no state between calls.
const char *const kMakerWebAddress = "https://www.quillmark.example/";


const CommandRow *commandRow(int number) {
    return number >= 0 && number < kCommandCount ? &kCommandTable[number] : nullptr;
}

// A row's own variable wins over its settings key, and SK_COUNT marks a row without a key. Only a
// Toggle uses arg as the element index, since for Bit and Set it is the bit number or the new
// value, so those work on element 0.
int *commandValue(const CommandRow &row) {
    if (row.var) return row.var;
    if (row.key == SK_COUNT) return nullptr;
    int index = row.kind == CommandKind::Toggle ? std::clamp(row.arg, 0, 2) : 0;
    return &setupValues[row.key].i[index];
}

// Returns false when the row has no integer behind it or its kind stores nothing, and then nothing
// has changed.
bool storeCommandValue(const CommandRow &row) {
    int *v = commandValue(row);
    if (!v) return false;
    switch (row.kind) {
    case CommandKind::Toggle:
        *v = *v == 0 ? 1 : 0;
        return true;
    // Flips one bit and leaves the others: with arg 3, a value of 5 becomes 13, and a second call
    // gives 5 again.
    case CommandKind::Bit:
        *v ^= 1 << row.arg;
        return true;
    case CommandKind::Set:
        *v = row.arg;
        return true;
    default:
        return false;
    }
}

// ---- toggle groups and level rows ------------------------------------------------
const void *toggleGroups[2][kToggleGroupSize];
int toggleGroupCounts[2];

bool registerToggleGroupMember(int group, const void *widget) {
    if (group < 0 || group > 1 || toggleGroupCounts[group] >= kToggleGroupSize) return false;
    // Members keep the order of registration, so that order decides the index toggleGroupIndex
    // returns. Duplicates are not filtered, and a lookup finds the first.
    toggleGroups[group][toggleGroupCounts[group]++] = widget;
    return true;
}

int toggleGroupIndex(int group, const void *widget) {
    // Unfilled slots hold null, so without the widget test a null widget would match the first
    // free slot.
    if (group < 0 || group > 1 || !widget) return -1;
    for (int i = 0; i < kToggleGroupSize; i++)
        if (toggleGroups[group][i] == widget) return i;
    return -1;
}

int levelRegistrationCounts[5];

int levelRegistrationKind(int command) {
    switch (command) {
    case 43: return 0;
    case 37: return 1;
    case 191: return 2;
    case 193: return 3;
    case 222: return 4;
    default: return -1;
    }
}

// ---- manuals ----------------------------------------------------------------------
std::string manualDocumentPath(int command, const char *messagesFile) {
    const char *name = nullptr, *code = nullptr;
    switch (command) {
    case 1: name = "quillo-%s.pdf", code = manualLanguageCode(messagesFile); break;
    case 2: name = "quillo-shortcuts-%s.pdf", code = shortcutsLanguageCode(messagesFile); break;
    case 240: name = "quillo-quickdobby-%s.pdf", code = quickGuideLanguageCode(messagesFile); break;
    case 241: name = "quillo-quickjacquard-%s.pdf", code = quickGuideLanguageCode(messagesFile); break;
    default: return "";
    }
    char buf[128];
    snprintf(buf, sizeof buf, name, code);
    return std::string("../pdf/") + buf;
}

std::string manualTarget(const std::string &path, bool readable) {
    if (readable) return path;
    // The part cut off includes "quillo-", so an unreadable "../pdf/quillo-shortcuts-en.pdf"
    // becomes the web address followed by "shortcuts-en.pdf". A path without this prefix is
    // appended whole.
    const std::string prefix = "../pdf/quillo-";
    std::string rest = path.compare(0, prefix.size(), prefix) == 0 ? path.substr(prefix.size()) : path;
    return kMakerWebAddress + rest;
}

// ---- texture size -------------------------------------------------------------------
int textureSizeExponent(int width, int height) {
    // The result is the smallest power of two that holds one and a half times the longer side,
    // kept between 5 and 14. For 300 x 200, v is 450 and the result is 9, since 256 is too small
    // and 512 is enough.
    long v = long(1.5 * std::max(width, height));
    if (v <= 32) return 5;
    int k = 6;
    while (k < 14 && (1L << k) < v) k++;
    return k;
}

// ---- colour swatches ------------------------------------------------------------------
std::vector<uint8_t> swatchGif(uint8_t r, uint8_t g, uint8_t b) {
    std::vector<uint8_t> gif = {'G', 'I', 'F', '8', '9', 'a',  // signature
                                1,   0,   1,   0,              // logical screen 1 x 1
                                0x90, 0, 0,                    // two-entry global table, background, aspect
                                r,   g,   b,   0,   0,   0,    // colour table
                                0x2C, 0, 0,  0,   0,   1,   0,   1, 0, 0,  // image 1 x 1 at 0, 0
                                2,   2,   0x04, 0x01, 0,       // code size, one sub-block, terminator
                                0x3B};
    return gif;
}

std::string swatchFileName(const std::string &name, const std::string &code) {
    std::string n = name;
    if (!code.empty()) n += " " + code;
    // A "/" in the name or code becomes "_": mended, because a colour named
    // "wool/silk" would otherwise point the swatch file into another folder
    // (outside text used unsafely as a path).
    std::replace(n.begin(), n.end(), '/', '_');
    return n + ".gif";
}

std::string swatchDirectory(const std::string &texturesPath, const std::string &colourTableFile) {
    size_t slash = texturesPath.rfind('/');
    std::string dir = slash == std::string::npos ? "." : texturesPath.substr(0, slash);
    size_t s2 = colourTableFile.rfind('/');
    std::string file = s2 == std::string::npos ? colourTableFile : colourTableFile.substr(s2 + 1);
    std::string joined = dir + "/" + file;
    // Drops the last four characters whatever they are, which suits a dot and three letters:
    // "a/b/tex" with "x/colours.txt" gives "a/b/colours".
    return joined.size() > 4 ? joined.substr(0, joined.size() - 4) : joined;
}

// ---- process-count benchmark -------------------------------------------------------------
int bestProcessCount(int online, const std::function<double(int)> &measure,
                     const std::function<void(int, double)> &report, double *speedUp) {
    int n = std::clamp(online, 1, 32);
    // The first run always becomes the best so far, however long it takes:
    // mended, because with a fixed ceiling (1000 seconds) a machine where
    // every run took longer would find no best and leave the process count
    // undefined.
    double best = 1e30, last = 0;
    int bestN = n;
    for (;;) {
        double t = measure(n);
        last = t;
        if (report) report(n, t);
        bool setBest = false;
        // Counts run downwards, so accepting an equal time prefers the smaller process count.
        if (t <= best) {
            best = t;
            bestN = n;
            setBest = true;
        }
        if (n == 1) break;
        // Steps down by one while times stay within 1.5 times the best, otherwise jumps to 1. With
        // 10 s at 4, 12 s at 3 and 16 s at 2, the next run is 1.
        if (setBest || t <= 1.5 * best)
            n = n - 1;
        else
            n = 1;
    }
    // The loop ends only after a run with one process, so last is the single-process time: 30 s
    // against a best of 10 s gives 3.
    if (speedUp) *speedUp = best > 0 ? last / best : 0;
    return bestN;
}

// ---- weft-density pick marks ------------------------------------------------------------
std::vector<uint8_t> weftDensityPickMarks(int picks, const std::vector<uint8_t> &pattern, const int counts[9],
                                          const unsigned char *const masks[9]) {
    // One bit per pick, highest bit first, rounded up to whole bytes: 9 picks take 2 bytes.
    std::vector<uint8_t> marks(size_t(std::max(picks, 0) + 7) / 8, 0);
    size_t n = pattern.size();
    if (n == 0 || picks <= 1) return marks;
    auto level = [&](int i) { return int(pattern[size_t(i) % n]) % 9; };
    // Pick 0 is never marked, so the walk starts at pick 1 with the counter already one step into
    // the mask.
    int counter = 1;
    for (int i = 1; i < picks; i++) {
        int lv = level(i);
        // A new level starts its mask from bit 0. This also keeps the counter below the count of
        // the current level, so a mask needs only that many bits.
        if (lv != level(i - 1)) counter = 0;
        int r = counts[lv];
        if (r > 1 && masks[lv]) {
            if (masks[lv][counter >> 3] & (0x80 >> (counter & 7))) marks[size_t(i) >> 3] |= uint8_t(0x80 >> (i & 7));
            counter = (counter + 1) % r;
        }
    }
    return marks;
}

// ---- information text --------------------------------------------------------------------
std::string programInformationText(int command, bool sharedImage, bool serverPixmaps) {
    char buf[2048];
    snprintf(buf, sizeof buf, "%s %dbits %s\n%s %s   MIT-SHM: %s   Pixmaps: %s\n%s %dx%d\n%s\n", productName, 32,
             versionTag, __DATE__, __TIME__, message(sharedImage ? 656 : 657), message(serverPixmaps ? 656 : 657),
             message(470), 65533, 65533, message(1));
    // The closing message is appended outside the fixed buffer, so its length cannot cause
    // truncation.
    return std::string(buf) + message(command == 127 ? 500 : 3);
}

// ---- option toggles ------------------------------------------------------------------------
int optionToggleState(const OptionToggle &t) {
    int v = t.var ? *t.var : setupValues[t.key].i[t.index];
    // A negative bit asks whether the whole value is non-zero. Otherwise one bit is read: a value
    // of 6 gives 1 for bit 1 and 0 for bit 0.
    return t.bit < 0 ? (v != 0) : ((v >> t.bit) & 1);
}
