/*
 * Checks a WIF draft on disk for entries that contradict its own declarations and puts the result
 * into words. The file is read once, split into section, key and value, and kept as a list of
 * lines, beside the set of sections present and the yes/no announcements of [contents]. The sizes
 * are gathered from that list before its entries are tested against them, and the announcements
 * are then compared with the sections found. The text builder takes the finished fault list and
 * needs no file.
 */
#include "fabric/wif_faults.h"

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <algorithm>
#include <map>
#include <set>
#include "qbase/openfile.h"

const char *message(int n);

namespace {

std::string trimmed(std::string s) {
    while (!s.empty() && std::isspace((unsigned char)s.back())) s.pop_back();
    size_t i = 0;
    while (i < s.size() && std::isspace((unsigned char)s[i])) ++i;
    return s.substr(i);
}

std::string lower(std::string s) {
    // The cast matters: tolower on a negative char, as bytes above 127 can be, is undefined.
    for (char &c : s) c = char(std::tolower((unsigned char)c));
    return s;
}

// The numbers of a value "1,6,7" (a blank or anything else ends one).
std::vector<long> numbersOf(const std::string &value) {
    std::vector<long> out;
    const char *p = value.c_str();
    while (*p) {
        char *end = nullptr;
        const long n = std::strtol(p, &end, 10);
        // strtol stands still where no number starts, so one character is skipped to keep the loop
        // moving. Signs count: "1-3" gives 1 and -3.
        if (end == p) {
            ++p;
            continue;
        }
        out.push_back(n);
        p = end;
    }
    return out;
}

// One line that is neither blank, comment nor header. Without an "=" the whole line is the key and
// the value is empty; text keeps the original case for messages.
struct Line {
    std::string section;  // lower-case, without brackets
    std::string key, value, text;
};

}  // namespace

// Only the first 65536 bytes are searched, and a header must fill its line apart from surrounding
// blanks and letter case.
bool looksLikeWif(const std::string &path) {
    FILE *f = qbase::fopenRegularFile(path, "rb");
    if (!f) return false;
    std::string head(65536, '\0');
    head.resize(std::fread(head.data(), 1, head.size(), f));
    std::fclose(f);
    size_t at = 0;
    while (at < head.size()) {
        size_t end = head.find_first_of("\r\n", at);
        if (end == std::string::npos) end = head.size();
        const std::string line = lower(trimmed(head.substr(at, end - at)));
        if (line == "[wif]" || line == "[contents]") return true;
        at = end + 1;
    }
    return false;
}

// A file that cannot be opened gives an empty list, just as one without faults does.
std::vector<WifFault> findWifFaults(const std::string &path) {
    std::vector<WifFault> faults;
    FILE *f = qbase::fopenRegularFile(path, "rb");
    if (!f) return faults;
    std::vector<Line> lines;
    std::set<std::string> present;
    std::map<std::string, bool> announced;
    std::string section;
    char buf[4096];
    std::string pending;
    // Lines end in LF, CR LF or CR alone.
    auto take = [&](std::string raw) {
        raw = trimmed(raw);
        if (raw.empty() || raw[0] == ';') return;
        if (raw[0] == '[') {
            const size_t close = raw.find(']');
            // For "[Color Table] x" the bracket is at 12, so 11 characters from position 1 give
            // "color table". Without a closing bracket the rest of the line is the name.
            section = lower(raw.substr(1, close == std::string::npos ? std::string::npos : close - 1));
            present.insert(section);
            return;
        }
        const size_t eq = raw.find('=');
        Line l{section, lower(trimmed(raw.substr(0, eq))), eq == std::string::npos ? "" : trimmed(raw.substr(eq + 1)),
               raw};
        if (section == "contents") {
            const std::string v = lower(l.value);
            announced[l.key] = v.rfind("yes", 0) == 0 || v.rfind("1", 0) == 0 || v.rfind("on", 0) == 0 ||
                               v.rfind("true", 0) == 0;
        }
        lines.push_back(l);
    };
    size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, f)) > 0)
        for (size_t i = 0; i < n; ++i) {
            // CR LF ends a line twice; the second, empty one is dropped by take.
            if (buf[i] == '\n' || buf[i] == '\r') {
                take(pending);
                // Characters past 100000 in a line are dropped, which bounds the memory a file
                // without line ends can take.
                pending.clear();
            } else if (pending.size() < 100000) {
                pending += buf[i];
            }
        }
    // The last line may have no line end after it.
    take(pending);
    std::fclose(f);

    // Gathered in a pass of their own because a size may stand after the entries it limits. Shafts
    // or treadles left at 0 mean no upper limit.
    long shafts = 0, treadles = 0, entries = 0, tableSize = 0;
    for (const Line &l : lines) {
        if (l.section == "weaving" && l.key == "shafts") shafts = std::atol(l.value.c_str());
        if (l.section == "weaving" && l.key == "treadles") treadles = std::atol(l.value.c_str());
        if (l.section == "color palette" && l.key == "entries") entries = std::atol(l.value.c_str());
        if (l.section == "color table") tableSize = std::max(tableSize, std::atol(l.key.c_str()));
    }
    // Declared entries win over the highest key of the table: keys 1, 2 and 5 without entries give
    // 5.
    const long colours = entries > 0 ? entries : tableSize;
    // The count comes first so that the lookup by [] does not insert a key that was never
    // announced.
    auto has = [&](const char *s) { return announced.count(s) && announced[s] && present.count(s); };
    auto upper = [](std::string s) {
        for (char &c : s) c = char(std::toupper((unsigned char)c));
        return s;
    };
    auto place = [&](const Line &l) { return "[" + upper(l.section) + "] " + l.text; };
    for (const Line &l : lines) {
        bool bad = false;
        const std::vector<long> v = numbersOf(l.value);
        // An empty value takes the default; text that is no entry at all
        // ("...") the reader passes over.
        if (v.empty() || l.key.empty() || !std::isdigit((unsigned char)l.key[0])) {
            if (!((l.section == "warp" || l.section == "weft") && l.key == "color")) continue;
        }
        const long key = std::atol(l.key.c_str());
        if (l.section == "threading" || l.section == "liftplan") {
            // 0 passes. With 8 shafts, "5=1,9" is a fault because of the 9, and gives one entry
            // however many of its numbers are bad.
            for (long s : v) bad = bad || s < 0 || (shafts > 0 && s > shafts);
        } else if (l.section == "tieup") {
            // In a tie-up the key is the treadle and the values are shafts, so both are checked.
            bad = key < 1 || (treadles > 0 && key > treadles);
            for (long s : v) bad = bad || s < 0 || (shafts > 0 && s > shafts);
        } else if (l.section == "treadling") {
            for (long t : v) bad = bad || t < 0 || (treadles > 0 && t > treadles);
        } else if (l.section == "warp colors" || l.section == "weft colors") {
            bad = has("color table") && (v[0] < 1 || v[0] > colours);
        } else if ((l.section == "warp" || l.section == "weft") && l.key == "color") {
            // A palette index, or a colour written out as r,g,b.
            bad = has("color table") && v.size() == 1 && (v[0] < 1 || v[0] > colours);
        }
        if (bad) faults.push_back({WifFault::OutOfRange, place(l)});
    }
    // Sections announced but not there, and what the interlacing needs.
    auto missing = [&](const char *s) { faults.push_back({WifFault::MissingSection, "[" + upper(s) + "]"}); };
    for (const char *s : {"threading", "tieup", "treadling", "liftplan", "color table", "warp colors", "weft colors"})
        if (announced.count(s) && announced[s] && !present.count(s)) missing(s);
    auto says = [&](const char *s) { return announced.count(s) && announced[s]; };
    if (!says("liftplan")) {
        // Without a lift plan, threading, tie-up and treadling together
        // define the cloth.
        const bool any = says("threading") || says("tieup") || says("treadling");
        // Sections announced but absent were reported above; this adds those not announced, so
        // none is named twice.
        for (const char *s : {"threading", "tieup", "treadling"})
            if (any && !says(s)) missing(s);
        if (!any) missing("liftplan");
    }
    // Colours named without a table to take them from.
    if ((has("warp colors") || has("weft colors")) && !present.count("color table") && !says("color table"))
        missing("color table");
    return faults;
}

// No faults give an empty text. With five faults and most at 3, the heading is followed by three
// lines and "...".
std::string wifFaultText(const std::vector<WifFault> &faults, size_t most) {
    if (faults.empty()) return {};
    std::string text = message(1290);
    for (size_t i = 0; i < faults.size() && i < most; ++i)
        text += std::string("\n") + message(faults[i].kind == WifFault::MissingSection ? 1291 : 1292) + " " +
                faults[i].where;
    if (faults.size() > most) text += "\n...";
    return text;
}
