/*
 * Reads customer lists from line-based XML files into malloc-owned arrays of code and name pairs
 * or of plain values, kept by list name until the program ends. An import empties the list, opens
 * the file, checks its three head lines when the list is named, then gives each "<Value>" line to
 * a parser that cuts it in place and stores decoded copies. The array doubles when full and is
 * trimmed to the count at the end. A failure after the emptying leaves no items and count 0; texts
 * for the user go into the caller's report.
 */
#include "fabric/small_imports.h"

#include <charconv>
#include <cstdlib>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include <sys/stat.h>

#include "qload.h"
#include "shell/setupkeys.h"
#include "qbase/openfile.h"

const char *message(int n);

namespace {

constexpr int kStartRoom = 500;
// Code list files under 100 bytes count as having no list at all; value lists are not measured.
constexpr long kMinimumCodeFile = 100;

}  // namespace

// Set after reading and before the array is trimmed, so it tells the room reached, not the number
// of entries.
int customerImportRoom = 0;
CodeNameList fibreCodes{nullptr, 0};

namespace {

const CustomerList kLists[] = {
    {8, "VelmorCustomerImport", true, 603},  {10, "VelmorFinishingImport", true, 629},
    {12, "VelmorSeasonImport", true, 225},   {14, "VelmorDesigners", false, 537},
    {15, "VelmorFinishingBits", false, 0},   {16, "VelmorFabricTypeBits", false, 0},
    {17, "VelmorFabricStatus", true, 628},   {18, "VelmorDivisionImport", true, 615},
};

// Frees as many entries as count says, so count must be set before a partly read list is released.
// The struct itself stays and can be filled again.
void releaseCodes(CodeNameList *list) {
    for (int i = 0; list->items && i < list->count; ++i) {
        std::free(list->items[i].code);
        std::free(list->items[i].name);
    }
    std::free(list->items);
    list->items = nullptr;
    list->count = 0;
}

void releaseValues(StringList *list) {
    for (int i = 0; list->items && i < list->count; ++i) std::free(list->items[i]);
    std::free(list->items);
    list->items = nullptr;
    list->count = 0;
}

// A setting that names a directory is used as it stands; otherwise its last part is cut, so
// "/data/xml/list.xml" gives "/data/xml". No slash, or no setting, gives ".". For "/list" the
// result is empty, and the slash added by listPath still makes a path in the root directory.
std::string folderOf(const char *setting) {
    std::string path = setting ? setting : "";
    struct stat st;
    if (!path.empty() && stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) return path;
    const size_t slash = path.rfind('/');
    return slash == std::string::npos ? "." : path.substr(0, slash);
}

std::string listPath(const char *name) { return folderOf(setupPath(SK_PATH_XML)) + "/" + name + ".xml"; }

// A null message becomes an empty text, because adding a null pointer to a std::string is
// undefined.
const char *messageText(int n) {
    const char *m = message(n);
    return m ? m : "";
}

// Room for `room` entries of `size` bytes, the part past `used` zero-filled.
template <typename T>
bool grow(T **items, int used, int room) {
    // The result goes into its own pointer: when realloc fails the old block is still valid, and
    // *items must keep it so that the caller can release it.
    T *bigger = static_cast<T *>(std::realloc(*items, size_t(room) * sizeof(T)));
    if (!bigger) return false;
    std::memset(bigger + used, 0, size_t(room - used) * sizeof(T));
    *items = bigger;
    return true;
}

// The entries of the file's "<Value>" lines; `parse` takes one line.
template <typename T, typename Parse>
int readEntries(FILE *s, T **items, int *count, int *room, int *errors, Parse parse) {
    std::vector<char> line(100001);
    while (fgetsDosMac(line.data(), int(line.size()), s)) {
        // Lines without the tag, such as the closing root tag, are passed over and not counted as
        // errors.
        if (!std::strstr(line.data(), "<Value>")) continue;
        if (*count >= *room) {
            // Entry 501 doubles the room from 500 to 1000. The limit keeps the doubled number
            // within an int.
            if (*room > (1 << 28) || !grow(items, *room, *room * 2)) return 0;
            *room *= 2;
        }
        // The parser writes string ends into the line, so the error message needs a copy made
        // before.
        std::string kept = line.data();
        // A rejected line leaves count as it was, and the next accepted one takes the same
        // element.
        if (parse(line.data(), &(*items)[*count])) {
            ++*count;
        } else {
            std::printf("Import error %s\n", kept.c_str());
            ++*errors;
        }
    }
    return 1;
}

// With count 0 nothing is done, since realloc to size 0 may free the block and return null, which
// would look like a failure. The importers free the block of an empty list themselves.
template <typename T>
bool shrink(T **items, int count) {
    if (count <= 0) return true;
    T *smaller = static_cast<T *>(std::realloc(*items, size_t(count) * sizeof(T)));
    if (!smaller) return false;
    *items = smaller;
    return true;
}

std::string resultText(const char *name, int read, int errors) {
    std::string text = std::string(name) + "\n" + messageText(747) + " " + std::to_string(read);
    if (errors) text += "\n" + std::to_string(errors) + " " + messageText(432);
    return text;
}

void headError(const char *name, const std::string &path, ImportReport *report) {
    const std::string text = std::string(name) + " XML " + messageText(291) + ": " + path;
    if (report)
        report->error = text;
    else
        std::printf("%s\n", text.c_str());
}

}  // namespace

// Numbers 8, 10 and 12 also stand for the number after them: 13 finds the entry of 12, while 15
// finds its own.
const CustomerList *customerListOf(int clientData) {
    for (const CustomerList &l : kLists)
        if (clientData == l.clientData || (clientData == l.clientData + 1 && l.clientData <= 12)) return &l;
    return nullptr;
}

// An unknown name gets an empty list at its first request. Entries of a std::map do not move when
// others are added, so the returned pointer stays valid and may be kept.
CodeNameList *customerCodeList(const char *name) {
    static std::map<std::string, CodeNameList> lists;
    auto it = lists.find(name);
    if (it == lists.end()) it = lists.emplace(name, CodeNameList{nullptr, 0}).first;
    return &it->second;
}

StringList *customerValueList(const char *name) {
    static std::map<std::string, StringList> lists;
    auto it = lists.find(name);
    if (it == lists.end()) it = lists.emplace(name, StringList{nullptr, 0}).first;
    return &it->second;
}

// Uses up three lines, so the entries are read from the fourth on. Each comparison looks at the
// start of the line: the DOCTYPE line may go on after the name, and the ">" in the root tag is
// what rules out a longer name with the same beginning.
int isXmlDocumentOf(FILE *s, const char *name) {
    std::vector<char> line(100001);
    if (!fgetsDosMac(line.data(), int(line.size()), s)) return 0;
    const char *head = line.data();
    // A UTF-8 byte order mark is skipped; 8 is its three bytes plus the five of "<?xml".
    if (std::strncmp(head, "\xEF\xBB\xBF", 3) == 0 && std::strlen(head) >= 8) head += 3;
    if (std::strncmp(head, "<?xml", 5) != 0) return 0;
    if (!fgetsDosMac(line.data(), int(line.size()), s)) return 0;
    const std::string doctype = std::string("<!DOCTYPE ") + name;
    if (std::strncmp(line.data(), doctype.c_str(), doctype.size()) != 0) return 0;
    if (!fgetsDosMac(line.data(), int(line.size()), s)) return 0;
    const std::string root = std::string("<") + name + ">";
    return std::strncmp(line.data(), root.c_str(), root.size()) == 0;
}

void appendUtf8(std::string &out, unsigned long code) {
    if (code < 0x80) {
        out += char(code);
    } else if (code < 0x800) {
        out += char(0xC0 | (code >> 6));
        out += char(0x80 | (code & 0x3F));
    } else if (code < 0x10000) {
        // The euro sign, 0x20AC, becomes E2 82 AC: the top 4 bits, then twice 6 bits.
        out += char(0xE0 | (code >> 12));
        out += char(0x80 | ((code >> 6) & 0x3F));
        out += char(0x80 | (code & 0x3F));
    } else {
        out += char(0xF0 | (code >> 18));
        out += char(0x80 | ((code >> 12) & 0x3F));
        out += char(0x80 | ((code >> 6) & 0x3F));
        out += char(0x80 | (code & 0x3F));
    }
}


// One pass from left to right, and decoded characters are not looked at again: "&amp;lt;" gives
// "&lt;" and not "<".
std::string xmlUnescaped(const std::string &in) {
    static const struct {
        const char *name;
        char c;
    } named[] = {{"amp;", '&'}, {"lt;", '<'}, {"gt;", '>'}, {"quot;", '"'}, {"apos;", '\''}};
    std::string out;
    out.reserve(in.size());
    for (size_t i = 0; i < in.size(); ++i) {
        if (in[i] != '&') {
            out += in[i];
            continue;
        }
        bool done = false;
        for (const auto &e : named) {
            const size_t n = std::strlen(e.name);
            if (in.compare(i + 1, n, e.name) == 0) {
                out += e.c;
                // Leaves i on the semicolon; the loop's own step moves past it.
                i += n;
                done = true;
                break;
            }
        }
        if (!done && i + 2 < in.size() && in[i + 1] == '#') {
            const bool hex = in[i + 2] == 'x' || in[i + 2] == 'X';
            const size_t start = i + (hex ? 3 : 2);
            const size_t semi = in.find(';', start);
            unsigned long code = 0;
            // At least one and at most 8 digits are taken, which keeps the number within 32 bits
            // even in hexadecimal.
            if (semi != std::string::npos && semi > start && semi - start <= 8) {
                const auto r = std::from_chars(in.data() + start, in.data() + semi, code, hex ? 16 : 10);
                // Parsing must end exactly at the semicolon, so "&#12a;" stays as text. Zero is
                // refused, as it would end the C string early, and so are the surrogates, which
                // are no characters of their own.
                if (r.ptr == in.data() + semi && code > 0 && code <= 0x10FFFF && (code < 0xD800 || code > 0xDFFF)) {
                    appendUtf8(out, code);
                    i = semi;
                    done = true;
                }
            }
        }
        if (!done) out += '&';
    }
    return out;
}

// The line is cut at "</Name>" before "</Code>" is looked for, so the code has to be closed ahead
// of that point; a line with the name first is rejected. "<Code>A1</Code><Name>Red &amp;
// blue</Name>" gives "A1" and "Red & blue".
int parseCodeNameLine(char *line, CodeName *pair) {
    char *code = std::strstr(line, "<Code>");
    char *name = std::strstr(line, "<Name>");
    char *nameEnd = std::strstr(line, "</Name>");
    if (!code || !name || !nameEnd) return 0;
    *nameEnd = '\0';
    char *codeEnd = std::strstr(line, "</Code>");
    if (!codeEnd) return 0;
    *codeEnd = '\0';
    // Entities are decoded after the cutting, so a decoded "<" cannot be taken for a tag. The
    // copies belong to the list and are freed by releaseCodes.
    pair->code = strdup(xmlUnescaped(code + 6).c_str());
    pair->name = strdup(xmlUnescaped(name + 6).c_str());
    return pair->code && pair->name;
}

int parseValueLine(char *line, char **value) {
    char *start = std::strstr(line, "<Value>");
    if (!start) return 0;
    char *end = std::strstr(start, "</Value>");
    if (!end) return 0;
    *end = '\0';
    *value = strdup(xmlUnescaped(start + 7).c_str());
    return *value != nullptr;
}

// Fetching from the import server: the loom network's.
int fetchImportFile(const char *name, int viaFtp, std::string *report);

// The old entries are gone before the file is looked at, so a return of 0 means an empty list, not
// the former one.
int importCodeListXml(CodeNameList *list, const char *name, const char *path, int fetch, ImportReport *report) {
    if (!list) return 0;
    releaseCodes(list);
    int room = kStartRoom;
    list->items = static_cast<CodeName *>(std::calloc(size_t(room), sizeof(CodeName)));
    if (!list->items) return 0;
    std::string file;
    // A fetch that failed is told in the information dialog; the list there
    // was (kept or restored by the fetch) is still read.
    std::string fetchFailure;
    if (path) {
        file = path;
    } else {
        file = listPath(name);
        if (fetch) {
            const size_t slash = file.rfind('/');
            fetchImportFile(file.c_str() + (slash == std::string::npos ? 0 : slash + 1), setupInt(SK_FTP_IMPORT_XML),
                            &fetchFailure);
            // Set here already because the returns below leave the report as it is; a successful
            // read puts this text in front of its own result.
            if (!fetchFailure.empty() && report) {
                report->info = fetchFailure;
                report->shown = true;
            }
        }
    }
    const char *listName = name ? name : "";
    struct stat st;
    if (stat(file.c_str(), &st) != 0 || st.st_size < kMinimumCodeFile) {
        releaseCodes(list);
        return 0;
    }
    FILE *s = qbase::fopenRegularFile(file, "rb");
    if (!s) {
        if (fetch && report) report->error = std::string(messageText(144)) + "\n" + file;
        releaseCodes(list);
        return 0;
    }
    // The start-up list of fibres is read by path and names no list: its
    // head is taken from its own third line.
    if (name && !isXmlDocumentOf(s, name)) {
        headError(listName, file, report);
        std::fclose(s);
        releaseCodes(list);
        return 0;
    }
    int count = 0, errors = 0;
    const int ok = readEntries(s, &list->items, &count, &room, &errors, parseCodeNameLine);
    std::fclose(s);
    // Set before the checks below, so that a failed read frees the texts already stored.
    list->count = count;
    customerImportRoom = room;
    if (!ok || !shrink(&list->items, count)) {
        releaseCodes(list);
        return 0;
    }
    // A list without entries still counts as read: it returns 1 with null items.
    if (count == 0) {
        std::free(list->items);
        list->items = nullptr;
    }
    if (report) {
        report->info = (fetchFailure.empty() ? "" : fetchFailure + "\n\n") + resultText(listName, count, errors);
        report->shown = errors > 0 || fetch;
    }
    return 1;
}

// Works as importCodeListXml does, but has no fetch and needs a name. A file that cannot be opened
// gives 0 with no text in the report; a wrong head does set the error.
int importValueListXml(StringList *list, const char *name, ImportReport *report) {
    if (!list || !name) return 0;
    releaseValues(list);
    int room = kStartRoom;
    list->items = static_cast<char **>(std::calloc(size_t(room), sizeof(char *)));
    if (!list->items) return 0;
    const std::string file = listPath(name);
    FILE *s = qbase::fopenRegularFile(file, "rb");
    if (!s) {
        releaseValues(list);
        return 0;
    }
    if (!isXmlDocumentOf(s, name)) {
        headError(name, file, report);
        std::fclose(s);
        releaseValues(list);
        return 0;
    }
    int count = 0, errors = 0;
    const int ok = readEntries(s, &list->items, &count, &room, &errors, parseValueLine);
    std::fclose(s);
    list->count = count;
    if (!ok || !shrink(&list->items, count)) {
        releaseValues(list);
        return 0;
    }
    if (count == 0) {
        std::free(list->items);
        list->items = nullptr;
    }
    if (report) {
        report->info = resultText(name, count, errors);
        report->shown = errors > 0;
    }
    return 1;
}
