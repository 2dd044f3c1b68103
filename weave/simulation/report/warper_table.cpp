// The warper table: the sectional warping machines and their creels, read
// from the warper file at start-up or built in.
#include "simulation/report/warp_sections.h"

#include "fabric/fabric_state.h"
#include "shell/messages.h"
#include "shell/setupkeys.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include "qbase/openfile.h"

// Holds the table of warping machines and fills it from a text file or from a fixed fallback. At
// start-up initWarpSectionTable tries the file, whose text parseWarperText works through one line
// at a time, and builds the fallback only if the table is still empty. Both ways of filling set
// names, directions and group sizes but no cone sums, so computeCreelSums has to run afterwards.
// The chosen index is kept in the fabric's properties, not here, and may lie outside the table;
// currentWarper brings it into range.
WarperRecord warperTable[kMaxWarpers];
int warperCount = 0;

namespace {

// A null text becomes an empty one, because a std::string must not be assigned from null.
const char *msg(int n) {
    const char *t = message(n);
    return t ? t : "";
}

std::string folderOf(const std::string &p) {
    const size_t slash = p.rfind('/');
    if (slash == std::string::npos) return ".";
    return slash == 0 ? "/" : p.substr(0, slash);
}

}  // namespace

int &currentWarperIndex() { return fabricProperties.warperNumber; }

// Wraps the stored index into the table without changing it: with 3 warpers, index 4 gives 1 and
// index -1 gives 2. An empty table is filled first, so the modulo never divides by zero.
const WarperRecord &currentWarper() {
    int i = currentWarperIndex();
    if (warperCount <= 0) makeBuiltInWarper(), computeCreelSums();
    if (i < 0 || i >= warperCount) i = ((i % warperCount) + warperCount) % warperCount;
    return warperTable[i];
}

// Clears the whole table first, so earlier warpers are lost and the sums stay 0 until
// computeCreelSums runs.
void makeBuiltInWarper() {
    for (WarperRecord &w : warperTable) w = WarperRecord{};
    WarperRecord &w = warperTable[0];
    w.name = msg(952);
    w.directionCount = 2;
    w.directions[0] = 1;
    w.directions[1] = 2;
    w.creels = 2;
    for (int c = 0; c < 2; ++c) {
        w.creel[c].name = c ? "B" : "A";
        w.creel[c].groups = 1;
        w.creel[c].columns[0] = 24;
        w.creel[c].rows[0] = 7;
    }
    warperCount = 1;
}

// Cone positions restart at 0 in each creel. Groups of 24 x 7 and 10 x 5 give firstCone 0 and 168,
// conesAfter 50 and 0, and a coneCount of 218. Width is reset before adding, so the call can be
// repeated.
void computeCreelSums() {
    for (int i = 0; i < kMaxWarpers; ++i) {
        WarperRecord &w = warperTable[i];
        w.width = 0;
        for (unsigned c = 0; c < std::min(w.creels, 5u); ++c) {
            CreelRecord &cr = w.creel[c];
            const unsigned g = std::min(cr.groups, 50u);
            int total = 0;
            for (unsigned k = 0; k < g; ++k) total += cr.columns[k] * cr.rows[k];
            int before = 0;
            for (unsigned k = 0; k < g; ++k) {
                cr.firstCone[k] = before;
                before += cr.columns[k] * cr.rows[k];
                cr.conesAfter[k] = total - before;
            }
            cr.coneCount = total;
            w.width += total;
        }
    }
}

// The variable line holds the line not yet used: each step tests it and calls next() only once it
// has been accepted, which lets an optional key be absent.
int parseWarperText(const std::string &text) {
    std::istringstream in(text);
    std::string line;
    auto next = [&]() -> bool {
        while (std::getline(in, line)) {
            while (!line.empty() && (line.back() == '\r' || line.back() == ' ' || line.back() == '\t')) line.pop_back();
            size_t s = line.find_first_not_of(" \t");
            line = s == std::string::npos ? "" : line.substr(s);
            return true;
        }
        line.clear();
        return false;
    };
    // Counts a file leaves out keep the values the table had; the warpers
    // read before an error keep theirs.
    WarperRecord table[kMaxWarpers];
    for (int i = 0; i < kMaxWarpers; ++i) table[i] = warperTable[i];
    int announced = 0, done = 0;
    // Only finished warpers are copied back, and the count never drops: if a table of 3 meets an
    // error after one warper, entry 0 is replaced and the count stays 3.
    auto keepDone = [&]() {
        for (int i = 0; i < done; ++i) warperTable[i] = table[i];
        warperCount = std::max(warperCount, done);
    };
    auto fail = [&]() {
        std::printf("quillo - %s\n", line.c_str());
        keepDone();
        return 0;
    };
    auto value = [&](const char *key, std::string *out) {
        const std::string k = std::string("#") + key;
        if (line.compare(0, k.size(), k) != 0) return false;
        *out = line.substr(k.size());
        return true;
    };
    // Writes *out only on success, so a missing or out-of-range number leaves the caller's default
    // in place.
    auto number = [&](const char *key, int lo, int hi, int *out) {
        std::string v;
        if (!value(key, &v)) return false;
        char *end = nullptr;
        const long n = std::strtol(v.c_str(), &end, 10);
        if (end == v.c_str() || n < lo || n > hi) return false;
        *out = int(n);
        return true;
    };
    // The second test keeps a key line such as "#WARPER_NAME=" from passing as the heading.
    if (!next() || line.compare(0, 7, "#WARPER") != 0 || line.compare(0, 8, "#WARPER_") == 0) return fail();
    next();
    if (!number("NUM_WARPERS=", 1, 4, &announced)) return fail();
    next();
    for (int w = 0; w < announced; ++w) {
        WarperRecord &r = table[w];
        if (!value("WARPER_NAME=", &r.name)) return fail();
        next();
        int dirs = 0;
        if (!number("NUM_DIRECTIONS=", 1, 8, &dirs)) return fail();
        r.directionCount = uint8_t(dirs);
        static const char *const codes[8] = {"LD", "RD", "LU", "RU", "UR", "UL", "DL", "DR"};
        for (int d = 0; d < dirs; ++d) {
            next();
            // The stored code is the position in codes, so "ru" becomes 3. A line matching none of
            // them stays 0, the same as "LD".
            r.directions[d] = 0;
            for (int c = 0; c < 8 && line.size() >= 2; ++c)
                if (std::toupper(line[0]) == codes[c][0] && std::toupper(line[1]) == codes[c][1]) r.directions[d] = uint8_t(c);
        }
        next();
        // Without a NUM_CREELS line the earlier count stands, at least 1, and the current line is
        // then tried as the creel name.
        int creels = std::max(int(r.creels), 1);
        if (number("NUM_CREELS=", 1, 5, &creels)) next();
        r.creels = unsigned(creels);
        bool ended = false;
        for (int c = 0; c < creels; ++c) {
            CreelRecord &cr = r.creel[c];
            if (!value("CREEL_NAME=", &cr.name)) {
                // A file that ends between creels shortens the warper: with 3 creels expected and
                // 2 read, c is 2 and creels becomes 2. The first creel may not be missing.
                if (in.eof() && line.empty() && c > 0) {
                    r.creels = unsigned(c);
                    ended = true;
                    break;
                }
                return fail();
            }
            bool more = next();
            int blocks = int(cr.groups);
            if (more && number("NUM_CREEL_BLOCKS=", 1, 50, &blocks)) more = next();
            cr.groups = unsigned(blocks);
            for (int b = 0; b < blocks; ++b) {
                // The end of the file inside a creel completes the warper.
                if (!more && line.empty()) {
                    ended = true;
                    break;
                }
                int a = 0, h = 0;
                // "24x7" means 24 columns and 7 rows.
                if (std::sscanf(line.c_str(), "%dx%d", &a, &h) != 2 || a < 1 || a > 100 || h < 1 || h > 100)
                    return fail();
                cr.columns[b] = a;
                cr.rows[b] = h;
                more = next();
            }
            if (ended) break;
        }
        // A warper cut short by the end of the file counts as done, yet the result is still 0 if
        // further warpers were announced.
        ++done;
        if (ended) break;
    }
    if (done != announced) {
        keepDone();
        return 0;
    }
    // Unlike keepDone, full success clears the entries after the last one read and may lower the
    // count.
    for (int i = 0; i < kMaxWarpers; ++i) warperTable[i] = i < done ? table[i] : WarperRecord{};
    warperCount = done;
    return 1;
}

int readWarperFile() {
    const char *p = setupPath(SK_PATH_WARP);
    // The last part of the path is dropped, so "/a/b/c" leads to "/a/b/.warper"; an unset path
    // leads to the current folder.
    const std::string path = folderOf(p && *p ? p : "./x") + "/.warper";
    std::string text;
    if (!qbase::readRegularFile(path, text)) return 0;
    return parseWarperText(text);
}


void initWarpSectionTable() {
    // A file that failed after some warpers keeps those.
    if (!readWarperFile() && warperCount <= 0) makeBuiltInWarper();
    // The q values index the direction list of a warper, so they restart along with the table.
    for (WarpSection &s : fabricProperties.warpSections) s.q = 0;
    fabricProperties.warpIncludeSelvedges = 1;
    currentWarperIndex() = 0;
    computeCreelSums();
}
