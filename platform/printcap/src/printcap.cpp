#include "printcap/printcap.h"
#include "qbase/openfile.h"

#include <cstdio>
#include <cstring>

const std::vector<std::string> &systemPrintcapFiles() {
    static const std::vector<std::string> files = {"/etc/printcap", "/etc/printcap.cups", "/etc/cups/printcap",
                                                   "/var/run/cups/printcap"};
    return files;
}

std::vector<std::string> printcapQueues(const std::vector<std::string> &files, size_t limit) {
    std::vector<std::string> queues;
    FILE *f = nullptr;
    for (const std::string &name : files.empty() ? systemPrintcapFiles() : files)
        if ((f = qbase::fopenRegularFile(name, "r"))) break;
    if (!f) return queues;
    char line[5001];
    bool newEntry = true;
    while (queues.size() < limit && std::fgets(line, sizeof line, f)) {
        size_t n = std::strlen(line);
        const bool complete = n > 0 && line[n - 1] == '\n';
        if (complete) line[--n] = 0;
        if (line[0] == '#') continue;
        const bool startsEntry = newEntry;
        // A long line read in pieces goes on in the same entry.
        newEntry = complete && !(n > 0 && line[n - 1] == '\\');
        if (!startsEntry) continue;
        const char *p = line;
        while (*p == ' ' || *p == '\t') ++p;
        const char *colon = std::strchr(p, ':');
        if (!colon) continue;
        // Mend: a '|' ends the name only before the first ':'; a '|' inside
        // the capabilities (after the name's ':') is not part of the name, and
        // taking it would give a queue name with a capability text in it.
        const char *bar = std::strchr(p, '|');
        const char *end = bar && bar < colon ? bar : colon;
        queues.emplace_back(p, size_t(end - p));
    }
    std::fclose(f);
    return queues;
}
