// The stored pattern library (see pattern_library.h).
#include "colour/pattern_library.h"

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <numeric>

#include "colour/pattern_notation.h"
#include "colour/patterns.h"
#include "fabric/fabric_sections.h"
#include "fabric/library_files.h"
#include "fabric/load_dispatch.h"
#include "fabric_common/text_tags.h"
#include "shell/setupkeys.h"
#include "shell/texthelpers.h"
#include "weave_editor/bit_matrix.h"
#include "weave_editor/shell_services.h"

// Holds the stored patterns of one folder in memory and serves lookup, naming, sorting, listing
// and loading from them. scanPatternLibrary replaces the entries as a whole, and
// patternLibraryOrder holds indexes into them, so sorting never moves an entry. Looking up a
// pattern or asking for a side's next name also scans, which makes indexes and rows kept from
// before meaningless. Stored texts are decoded through pattern record 14, whose contents are
// overwritten each time.
std::vector<StoredPatternEntry> patternLibrary;
std::vector<int> patternLibraryOrder;
std::string patternLibraryFolder;
void (*hidePatternBrowser)() = nullptr;

namespace {

// The root folder is treated apart so that the path does not begin with two slashes.
std::string joinPath(const std::string &folder, const std::string &name) {
    if (folder.empty() || folder == "/") return "/" + name;
    return folder + "/" + name;
}

// The side's sequence as relative codes.
std::vector<uint8_t> relativeSequence(int side) {
    // Takes no more threads than both the count and the stored sequence cover. The remainder by 25
    // removes the side's offset, so weft code 28 becomes 3 and warp code 3 stays 3.
    const PatternRecord &r = patternRecords[side];
    const int n = std::min<int>(r.threadCount, int(r.sequence.size()));
    std::vector<uint8_t> out(size_t(std::max(0, n)));
    for (int i = 0; i < n; ++i) out[size_t(i)] = uint8_t(r.sequence[size_t(i)] % 25);
    return out;
}

// The text is set as pending first, and the pattern action then decodes it into the scratch
// record. The result is reduced to codes 0..24 so that it can be compared directly with
// relativeSequence.
std::vector<uint8_t> decodeScratch(const std::string &text) {
    PatternRecord &s = patternRecords[14];
    s.mirrorMode = -1;
    setPendingPatternText(text.c_str());
    applyPatternAction(26, -1);
    std::vector<uint8_t> out;
    for (int i = 0; i < s.threadCount && i < int(s.sequence.size()); ++i) out.push_back(uint8_t(s.sequence[size_t(i)] % 25));
    return out;
}

// The message hook may be unset or return null; an empty text then stands in, so the result can
// always be appended to a string.
const char *messageOf(int n) {
    const char *t = patternMessageText ? patternMessageText(n) : nullptr;
    return t ? t : "";
}

}  // namespace

std::string patternLibraryDirectory(int side) {
    const char *path = setupPath(side ? SK_PATH_WEFT_PATTERN : SK_PATH_WARP_PATTERN);
    const std::string p = path ? path : "";
    const size_t slash = p.rfind('/');
    // Only the part before the last slash counts: "/lib/warp/000001" gives "/lib/warp". A path
    // without a slash gives the current folder, and "/000001" gives an empty name, which the scan
    // takes as the root.
    return slash == std::string::npos ? "." : p.substr(0, slash);
}

int scanPatternLibrary(const std::string &directory, int side) {
    patternLibrary.clear();
    patternLibrary.shrink_to_fit();
    patternLibraryOrder.clear();
    patternLibraryFolder = directory.empty() ? "/" : directory;
    DIR *dir = opendir(patternLibraryFolder.c_str());
    // A folder that cannot be opened leaves an empty library, since the old entries are already
    // gone.
    if (!dir) return 0;
    // The reader works in the shared line buffer (made once).
    if (!sharedLineBuffer) initTextTagLengths();
    // Room set aside to avoid repeated growth, not a limit on the number of files.
    patternLibrary.reserve(1000);
    while (const dirent *e = readdir(dir)) {
        // Skips just "." and ".."; other names starting with a dot go on to the checks below.
        if (e->d_name[0] == '.' && (!e->d_name[1] || (e->d_name[1] == '.' && !e->d_name[2]))) continue;
        const std::string path = joinPath(patternLibraryFolder, e->d_name);
        struct stat st;
        // stat follows symbolic links, so a link to a regular file is accepted.
        if (stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode) || access(path.c_str(), R_OK) != 0) continue;
        PatternLibraryEntry read;
        if (!readStoredPatternFile(path.c_str(), &read, side)) continue;
        StoredPatternEntry entry;
        entry.name = e->d_name;
        entry.text = read.text;
        entry.modified = st.st_mtime;
        entry.hash = read.hash;
        entry.threads = read.threads;
        entry.colors = read.flags;
        patternLibrary.push_back(std::move(entry));
    }
    closedir(dir);
    patternLibrary.shrink_to_fit();
    // The order starts as the directory order, so rows are valid even before the first sort.
    patternLibraryOrder.resize(patternLibrary.size());
    std::iota(patternLibraryOrder.begin(), patternLibraryOrder.end(), 0);
    return int(patternLibrary.size());
}

// With 000001, 000002 and 000005 stored, the first-free setting gives 000003 and otherwise the
// name after the last, 000006, is taken. The search starts at the smallest name present, so a gap
// before it is not filled.
std::string nextStoredPatternName() {
    std::vector<std::string> names;
    for (const auto &e : patternLibrary) names.push_back(e.name);
    std::sort(names.begin(), names.end());
    auto successor = [](const std::string &name) {
        // The counter is raised in place, so the copy has a spare character besides the
        // terminating zero.
        std::vector<char> buffer(name.size() + 2, '\0');
        std::memcpy(buffer.data(), name.c_str(), name.size());
        incrementNameCounter(buffer.data());
        return std::string(buffer.data());
    };
    if (names.empty()) return successor("000000");
    if (!setupInt(SK_USE_FIRST_FREE_CODE_XML)) return successor(names.back());
    for (size_t i = 0; i < names.size(); ++i) {
        const std::string next = successor(names[i]);
        // A gap shows when the next sorted name is not the successor. The last name has nothing to
        // compare with, so its successor is returned.
        if (i + 1 == names.size() || names[i + 1] != next) return next;
    }
    return successor(names.back());
}

std::string nextStoredPatternName(int side) {
    scanPatternLibrary(patternLibraryDirectory(side), side);
    return nextStoredPatternName();
}

int findPatternInLibrary(const std::string &directory, int side, const std::vector<uint8_t> &sequence,
                         uint32_t hash, int colorsInUse) {
    // Hash, thread count and colours are compared first because decoding a text is dearer. The
    // decoded sequence still decides, since different sequences can share a hash. The index
    // returned holds until the next scan.
    scanPatternLibrary(directory, side);
    for (size_t i = 0; i < patternLibrary.size(); ++i) {
        const StoredPatternEntry &e = patternLibrary[i];
        if (e.hash != hash || e.threads != int(sequence.size()) || e.colors != uint8_t(colorsInUse)) continue;
        if (decodeScratch(e.text) == sequence) return int(i);
    }
    return -1;
}

const char *findStoredPattern(int side) {
    // Keeps the name alive after return; the pointer holds only until the next successful lookup.
    static std::string found;
    if (side != 0 && side != 1) return nullptr;
    const PatternRecord &r = patternRecords[side];
    if (r.threadCount <= 0) return nullptr;
    const uint32_t hash = threadSequenceHash(side);
    // The browser goes before the lookup, because the scan replaces the entries its rows stand
    // for.
    if (hidePatternBrowser) hidePatternBrowser();
    const int i = findPatternInLibrary(patternLibraryDirectory(side), side, relativeSequence(side), hash, r.colorsInUse);
    if (i < 0) return nullptr;
    found = patternLibrary[size_t(i)].name;
    return found.c_str();
}

void sortPatternLibrary(int column) {
    auto &o = patternLibraryOrder;
    const auto &e = patternLibrary;
    // Starting again from directory order makes ties come out the same whatever the previous sort
    // was.
    o.resize(e.size());
    std::iota(o.begin(), o.end(), 0);
    auto byName = [&](int a, int b) { return e[size_t(a)].name < e[size_t(b)].name; };
    switch (column) {
    case 1:
        std::stable_sort(o.begin(), o.end(), [&](int a, int b) { return e[size_t(a)].text < e[size_t(b)].text; });
        break;
    case 2:
        // Equal thread counts are ordered by colours and then by name: 24 threads with 2 colours
        // come before 24 with 3, and both before 32.
        std::stable_sort(o.begin(), o.end(), [&](int a, int b) {
            const auto &x = e[size_t(a)], &y = e[size_t(b)];
            if (x.threads != y.threads) return x.threads < y.threads;
            if (x.colors != y.colors) return x.colors < y.colors;
            return x.name < y.name;
        });
        break;
    case 3:
        std::stable_sort(o.begin(), o.end(), [&](int a, int b) {
            const auto &x = e[size_t(a)], &y = e[size_t(b)];
            if (x.colors != y.colors) return x.colors < y.colors;
            if (x.threads != y.threads) return x.threads < y.threads;
            return x.name < y.name;
        });
        break;
    case 4:
        std::stable_sort(o.begin(), o.end(),
                         [&](int a, int b) { return e[size_t(a)].modified > e[size_t(b)].modified; });
        break;
    default: std::stable_sort(o.begin(), o.end(), byName); break;
    }
}

std::string patternLibraryListText(int side) {
    std::string out;
    out += messageOf(40);
    out += '|';
    out += messageOf(side ? 98 : 97);
    out += '|';
    out += messageOf(50);
    out += '|';
    out += messageOf(695);
    out += '|';
    out += messageOf(194);
    out += '\n';
    // Rows follow the sort order, so row n of the text is the entry that loadStoredPattern finds
    // at position n.
    for (int i : patternLibraryOrder) {
        const StoredPatternEntry &e = patternLibrary[size_t(i)];
        char date[64] = "";
        std::tm tm{};
        // When the time cannot be converted, the date cell stays empty and the row keeps its five
        // cells.
        if (localtime_r(&e.modified, &tm)) std::strftime(date, sizeof date, "%d.%b.%Y %H:%M", &tm);
        std::string text = e.text.substr(0, 100);
        // The list's own separators may not come from a file.
        std::string name = e.name;
        // Only the copies for the list are changed; the entry keeps its real name, which loading
        // needs for the path.
        for (std::string *s : {&name, &text})
            for (char &c : *s)
                if (c == '|' || c == '\n') c = ' ';
        out += name + "|" + text + "|" + std::to_string(e.threads) + "|" + std::to_string(unsigned(e.colors)) + "|" +
               date + "\n";
    }
    return out;
}

bool loadStoredPattern(int side, int row) {
    // The row counts in the sorted order, so it must be translated through patternLibraryOrder
    // before an entry is reached.
    if (row < 0 || row >= int(patternLibraryOrder.size())) {
        beep();
        return false;
    }
    const StoredPatternEntry &e = patternLibrary[size_t(patternLibraryOrder[size_t(row)])];
    const std::string path = joinPath(patternLibraryFolder, e.name);
    return loadFileByType(path.c_str(), side ? 41 : 40) > 0;
}

const BitMatrix &libraryPreviewWeave(int side) {
    static BitMatrix weaves[2];
    BitMatrix &m = weaves[side & 1];
    // A matrix without bits is made on demand, so a failed allocation is tried again at the next
    // call, and until then the matrix comes back without bits.
    if (!m.bits && allocMatrix(&m, 2, 2)) {
        setMatrixBit(&m, 0, 0, 1);
        setMatrixBit(&m, 1, 1, 1);
    }
    return m;
}
