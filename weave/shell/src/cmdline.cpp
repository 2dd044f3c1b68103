/*
 * Reads a start file and two switches from the last two arguments, the file being the one before
 * last. A file that cannot be used is reported with its cause and a message number instead of
 * being opened. With fewer than three arguments the result keeps its defaults.
 */
#include "shell/cmdline.h"

#include <cerrno>
#include <cstring>
#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>

#include "qbase/paths.h"

StartupArgs parseStartupArgs(int argc, const char *const *argv, const std::string &cwd) {
    StartupArgs a;
    if (argc >= 3 && argv) {
        const char *cand = argv[argc - 2];
        struct stat st;
        const std::string absolute = qbase::absoluteFrom(cwd, cand ? cand : "");
        if (cand && *cand && access(cand, R_OK) == 0 && stat(cand, &st) == 0 && !S_ISDIR(st.st_mode)) {
            a.givenName = cand;
            a.startFile = absolute;
        } else if (cand && *cand && cand[0] != '-' &&
                   (strcmp(argv[argc - 1], "-nosplash") == 0 || strcmp(argv[argc - 1], "-server") == 0) &&
                   (argc == 3 || argv[argc - 3][0] != '-')) {
            // The user named a file that cannot be opened: say so.
            a.refusedFile = absolute;
            // Asks again so that errno belongs to this call when it is read on the next line.
            // Message 144 means not found, 147 not a regular file, and 159 a regular file that was
            // still refused.
            const bool found = stat(cand, &st) == 0;
            a.refusedErrno = !found ? errno : S_ISDIR(st.st_mode) ? EISDIR : !S_ISREG(st.st_mode) ? 0
                                                                          : access(cand, R_OK) != 0 ? errno : 0;
            a.refusedMessage = !found ? 144 : !S_ISREG(st.st_mode) ? 147 : 159;
        }
        for (int i = argc - 2; i < argc; ++i) {
            if (strcmp(argv[i], "-nosplash") == 0) a.noSplash = true;
            if (strcmp(argv[i], "-server") == 0) a.server = true;
        }
    }
    return a;
}

bool isCompressedStartName(const std::string &name) {
    // At least three characters must stand before the ending: "abc.gz" passes, "ab.gz" does not.
    // Case is ignored.
    return name.size() >= 6 && strcasecmp(name.c_str() + name.size() - 3, ".gz") == 0;
}
