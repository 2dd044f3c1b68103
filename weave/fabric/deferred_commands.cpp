// Deferred commands, the export wait and the small text helpers of the
// tool commands.
#include "fabric/shell_commands.h"

#include <cstring>
#include <ctime>

#include <sys/stat.h>

#include "motifc/textutil.h"
#include "qbase/process.h"
#include "simulation/render/thread_positions.h"
#include "simulation/view/view_state.h"
#include "weave_editor/xt_types.h"

void applyToWeaveCB(Widget w, XtPointer client, XtPointer call);

int runShellCommandWith(const std::string &command, const std::vector<std::string> &files) {
    return runShellCommand(command.c_str(), files);
}

// Takes ownership of the heap-allocated record in clientData and deletes it after the run, so a
// record must be scheduled only once.
void runCommandLaterCB(void *clientData, unsigned long *) {
    auto *deferred = static_cast<DeferredCommand *>(clientData);
    if (!deferred) return;
    if (deferred->background) {
        // Started in the background; reaped by reapShellCommands.
        startShellCommand(deferred->command.c_str(), deferred->files);
    } else {
        runShellCommandWith(deferred->command, deferred->files);
    }
    delete deferred;
}

ExportWaitTable exportWaitTable;
// One counter serves whichever table is waiting, so two waits at the same time would use up each
// other's tries.
int exportWaitTries = 0;
int exportTo3dLibrary = 0;

namespace {
long systemClock() { return long(std::time(nullptr)); }
void noTimer(unsigned long, void (*)(void *, unsigned long *), void *) {}
}  // namespace

void (*armExportTimer)(unsigned long, void (*)(void *, unsigned long *), void *) = noTimer;
long (*exportClock)() = systemClock;

void waitForExportFilesCB(void *clientData, unsigned long *) {
    auto *table = static_cast<ExportWaitTable *>(clientData);
    if (!table) return;
    std::printf("command %s\n", table->entries[0].c_str());
    bool fresh = false;
    for (int i = 1; i <= 5; ++i) {
        const std::string &path = table->entries[i];
        if (path.empty()) continue;
        std::printf("file %d %s\n", i, path.c_str());
        struct stat st;
        // With a modification time of 1000 the test passes at clock 1019 and fails at 1020, so an
        // old file does not pass merely by existing.
        if (::stat(path.c_str(), &st) == 0)
            fresh = exportClock() - long(st.st_mtime) < 20;
        else
            fresh = false;
    }
    ++exportWaitTries;
    // The count is raised before this test, so the fortieth call goes on to the command even
    // without a fresh file.
    if (!fresh && exportWaitTries < 40) {
        armExportTimer(500, waitForExportFilesCB, table);
        return;
    }
    const std::string &back = table->entries[2];
    if (!back.empty() && exportTo3dLibrary && back.find("Orbisole3D") != std::string::npos &&
        back.find(".back.") != std::string::npos) {
        // The modified flag is put back afterwards, so applying the weave here leaves it as it
        // was.
        const uint8_t modified = fabricModified;
        applyToWeaveCB(nullptr, const_cast<char *>("0"), nullptr);
        fabricModified = modified;
    }
    if (table->arguments.empty()) {
        runShellCommand(table->entries[0].c_str());
    } else {
        startBrowserCommand(table->entries[0].c_str(), table->arguments.front());
    }
    // Cleared only now because the command and path above still point into these strings; the next
    // wait starts with an empty table and a zero count.
    for (auto &e : table->entries) e.clear();
    table->arguments.clear();
    exportWaitTries = 0;
}

// Returns either the static buffer, which the next call overwrites, or the caller's own pointer
// when a text under 30 characters has no blank. "satin weave" gives "satin"; a longer text without
// an early blank is cut to 30 characters.
const char *firstWordOfName(const char *text) {
    static char buffer[31];
    if (!text) return "";
    std::strncpy(buffer, text, 30);
    buffer[30] = 0;
    if (char *blank = std::strchr(buffer, ' ')) {
        *blank = 0;
        return buffer;
    }
    return std::strlen(text) >= 30 ? buffer : text;
}

// Drops the zero before the decimal point: "0.25" is written as ".25" and "-0.25" as "-.25", while
// "1.25" stays whole.
void writeCompactFloat(FILE *stream, int decimals, double value) {
    const char *t = formatFloat(value, decimals);
    if (std::strncmp(t, "0.", 2) == 0) {
        std::fputs(t + 1, stream);
    } else if (std::strncmp(t, "-0.", 3) == 0) {
        std::fputc('-', stream);
        std::fputs(t + 2, stream);
    } else {
        std::fputs(t, stream);
    }
}
