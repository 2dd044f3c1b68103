#include "jacquard/loom_list.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <cstring>

#include "qbase/safefile.h"
#include "shell/messages.h"
#include "shell/setupkeys.h"
#include "qbase/openfile.h"

std::vector<LoomListRecord> loomRecords;
std::vector<int> sendListMap;

// Every loom address is split into host and folder at its first "/" (the
// loom list's reading); the transfer changes into that folder. Taking the
// address unchanged as the host would fail every address that names a folder.
std::string loomHost(const std::string &address) {
    const size_t slash = address.find('/');
    return slash == std::string::npos ? address : address.substr(0, slash);
}

std::string loomAddressFolder(const std::string &address) {
    const size_t slash = address.find('/');
    return slash == std::string::npos ? std::string() : address.substr(slash + 1);
}

std::string loomListPath() {
    const std::string loom = setupPath(SK_PATH_LOOM);
    const size_t slash = loom.rfind('/');
    return (slash == std::string::npos ? std::string(".") : loom.substr(0, slash)) + "/.looms";
}

namespace {

// One text field from `p` on: a quoted field runs to the next quote, any
// other to the next white space. False when the line ends first.
bool takeField(const char *&p, std::string &out) {
    while (*p && std::isspace(static_cast<unsigned char>(*p))) ++p;
    if (!*p) return false;
    if (*p == '"') {
        const char *end = std::strchr(p + 1, '"');
        if (!end) return false;
        out.assign(p + 1, end);
        p = end + 1;
        return true;
    }
    const char *start = p;
    while (*p && !std::isspace(static_cast<unsigned char>(*p))) ++p;
    out.assign(start, p);
    return true;
}

bool parseLine(const char *line, LoomListRecord &r) {
    const char *p = line;
    std::string *fields[7] = {&r.name, &r.address, &r.user, &r.password, &r.folder, &r.cardFormat, &r.seventh};
    for (std::string *f : fields)
        if (!takeField(p, *f)) return false;
    while (*p && std::isspace(static_cast<unsigned char>(*p))) ++p;
    if (!std::isdigit(static_cast<unsigned char>(*p))) return false;
    long value = 0;
    for (; std::isdigit(static_cast<unsigned char>(*p)); ++p) {
        value = value * 10 + (*p - '0');
        if (value > 65533) return false;
    }
    r.number = int(value);
    return true;
}

std::string asciiA(const char *text) {
    std::string s = text ? text : "";
    for (char &c : s)
        if (static_cast<unsigned char>(c) == 0xE4) c = 'a';
    return s;
}

// A cell as the file can hold it: no quotes, no line ends.
std::string fileCell(const std::string &cell) {
    std::string s;
    for (char c : cell)
        if (c != '"' && c != '\n' && c != '\r') s += c;
    return s;
}

}  // namespace

namespace {

// One line of at most 999 characters. The rest of a longer line is passed
// over: it is never read as a line of its own (the tail of a long comment
// would otherwise become a loom).
bool readLine(FILE *f, char (&line)[1000]) {
    if (!std::fgets(line, sizeof line, f)) return false;
    const size_t len = std::strlen(line);
    if (len == sizeof line - 1 && line[len - 1] != '\n')
        for (int c = std::fgetc(f); c != EOF && c != '\n'; c = std::fgetc(f)) {
        }
    return true;
}

}  // namespace

std::vector<LoomListRecord> parseLoomList(FILE *f) {
    std::vector<LoomListRecord> out;
    char line[1000];
    if (!readLine(f, line)) return out;  // the header
    while (int(out.size()) < kMaxLooms && readLine(f, line)) {
        const size_t len = std::strlen(line);
        if (line[0] == '#' || len < 15 || len > 150) continue;
        LoomListRecord r;
        if (parseLine(line, r)) out.push_back(std::move(r));
    }
    return out;
}

bool readLoomListFile(const std::string &path, std::vector<LoomListRecord> &records) {
    FILE *f = qbase::fopenRegularFile(path, "r");
    if (!f) return false;
    records = parseLoomList(f);
    std::fclose(f);
    return true;
}

std::vector<std::string> loomColumnTitles() {
    // The address, login and password titles are messages 1337..1339 (1154,
    // 686, 687 and 1155 hold other labels: "Correction", "Derived" ...); the
    // folder's is 133.
    return {message(34), message(1337), message(1338), message(1339), message(133), message(525), message(573), message(572)};
}

std::vector<std::string> loomRecordCells(const LoomListRecord &r) {
    return {r.name, r.address, r.user, r.password, r.folder, r.cardFormat, r.seventh, std::to_string(r.number)};
}

bool loomRecordFromCells(const std::vector<std::string> &cells, LoomListRecord &r) {
    auto cell = [&](size_t i) { return i < cells.size() ? fileCell(cells[i]) : std::string(); };
    r.name = cell(0);
    r.address = cell(1);
    r.user = cell(2);
    r.password = cell(3);
    r.folder = cell(4);
    r.cardFormat = cell(5);
    r.seventh = cell(6);
    const std::string n = cell(7);
    long value = 0;
    for (char c : n) {
        if (std::isspace(static_cast<unsigned char>(c))) continue;
        if (!std::isdigit(static_cast<unsigned char>(c))) return false;
        value = value * 10 + (c - '0');
        if (value > 65533) return false;
    }
    r.number = int(value);
    return true;
}

bool writeLoomListFile(const std::string &path, const std::vector<LoomListRecord> &records) {
    // The list holds passwords: never readable by others.
    const mode_t mode = 0600;
    struct stat st;
    if (stat(path.c_str(), &st) == 0 && access(path.c_str(), W_OK) == 0)
        if (!qbase::copyFileAtomically(path, path + ".old", mode, qbase::ModeRule::Exact)) return false;
    qbase::AtomicFile out;
    FILE *f = out.open(path, mode, qbase::ModeRule::Exact);
    if (!f) return false;
    std::fprintf(f, "# LOOM NETWORK CONFIGURATION\n# lines starting with # are comments\n#\n#");
    const std::vector<std::string> titles = loomColumnTitles();
    for (size_t i = 0; i < titles.size(); ++i) std::fprintf(f, "%s%s", i ? "\t" : "", titles[i].c_str());
    std::fputc('\n', f);
    for (const LoomListRecord &r : records) {
        const std::vector<std::string> cells = loomRecordCells(r);
        for (int i = 0; i < 7; ++i) std::fprintf(f, "\"%s\"\t", fileCell(cells[size_t(i)]).c_str());
        std::fprintf(f, "%d\n", r.number);
    }
    return out.commit();
}

std::vector<SendListEntry> sendListEntries(const std::vector<LoomListRecord> &records, const char *formatFullName) {
    std::vector<SendListEntry> out;
    const bool all = formatFullName == nullptr;
    const std::string full = asciiA(formatFullName);
    std::string other;
    if (!full.empty() && (full.back() == '5' || full.back() == '6')) {
        other = full;
        other.back() = full.back() == '5' ? '6' : '5';
    }
    for (size_t i = 0; i < records.size(); ++i) {
        const LoomListRecord &r = records[i];
        if (!all && r.cardFormat.size() >= 4) {
            const std::string cf = asciiA(r.cardFormat.c_str());
            if (full.find(cf) == std::string::npos && (other.empty() || other.find(cf) == std::string::npos)) continue;
        }
        std::string text = r.name + "\t" + r.address + "\t" + r.folder;
        if (all) text += "\t" + r.cardFormat;
        out.push_back({text, int(i)});
    }
    return out;
}

std::vector<int> networkLoomRecords(const std::vector<LoomListRecord> &records) {
    std::vector<int> out;
    for (size_t i = 0; i < records.size(); ++i)
        if (!loomIsFolder(records[i])) out.push_back(int(i));
    return out;
}
