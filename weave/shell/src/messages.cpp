/*
 * Holds the program's numbered texts in one table, filled from a text file chosen by suffix and
 * read back by number. readMessageFile frees the old texts once the new file is open, so pointers
 * got from message() do not survive a reload. textOfCode builds on message() but returns a string
 * of its own, with a suffix or dots added.
 */
#include "shell/messages.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include "qbase/openfile.h"

char *messageTable[kMessageCount];

namespace {
int gLastMessage = -1;
}  // namespace

int lastMessageNumber() { return gLastMessage; }

namespace {
void storeEntry(int number, const std::string &text) {
    // A repeated number is reported and the later text wins; an empty earlier text counts as none.
    if (messageTable[number] && messageTable[number][0])
        printf("dual text entry %d\n%s\n", number, messageTable[number]);
    free(messageTable[number]);
    messageTable[number] = strdup(text.c_str());
}
}  // namespace

bool readMessageFile(const char *commonDir, const char *suffix) {
    if (!suffix || !*suffix) return false;
    std::string path = std::string(commonDir ? commonDir : ".") + "/weave." + suffix;
    FILE *f = qbase::fopenRegularFile(path, "r");
    if (!f) return false;
    // Done only after the open succeeded, so a failed open leaves the old texts in use.
    for (auto &e : messageTable) {
        free(e);
        e = strdup("");
    }
    bool ok = true;
    int number = -1, last = -1;
    bool inEntry = false, firstLine = false;
    std::string text;
    char *line = nullptr;
    size_t cap = 0;
    ssize_t len;
    // Whole lines are read, however long (no line is cut into pieces).
    while ((len = getline(&line, &cap, f)) >= 0) {
        // The line after a header is text even when it begins with '#'.
        if (firstLine) {
            text.assign(line, static_cast<size_t>(len));
            firstLine = false;
            continue;
        }
        if (len > 0 && line[0] == '#') {
            // An entry is stored only when the next '#' line arrives, so the last text needs a
            // closing one.
            if (inEntry) {
                if (!text.empty()) text.pop_back();  // the final line end
                storeEntry(number, text);
            }
            int n;
            // "%4d": at most four characters of number; a line without one
            // keeps the previous number.
            if (sscanf(line + 1, "%4d", &n) == 1) number = n;
            if (number < 0 || number >= kMessageCount) {
                printf("Text index %d out of range!\n", number);
                ok = false;
                inEntry = false;
                break;
            }
            if (number > last) last = number;
            inEntry = true;
            firstLine = true;
            text.clear();
            continue;
        }
        if (inEntry) text.append(line, static_cast<size_t>(len));
    }
    free(line);
    fclose(f);
    gLastMessage = last;
    for (int i = 0; i < last; ++i)
        if (!messageTable[i][0]) printf("missing message %d\n", i);
    return ok;
}

const char *message(int n) {
    if (n < 0 || n >= kMessageCount || !messageTable[n]) return "";
    return messageTable[n];
}

std::string textOfCode(int code, bool dots) {
    static const char *const suffixes[10] = {"", "", " X", " Y", " XY", " (%)", " 1", " 2", " 8", " (mm)"};
    if (code < 0) return dots ? "..." : "";
    // Code 5012, when not below kTextCodeMessages, gives message 12 and then " (%)", since 5012 /
    // 1000 is 5.
    int n = code < kTextCodeMessages ? code : code % 1000;
    std::string s = message(n);
    if (code >= 2000 && code <= 9999) s += suffixes[code / 1000];
    if (dots) s += "...";
    return s;
}
