#include "shell/cmdline.h"

#include <cstring>
#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>

StartupArgs parseStartupArgs(int argc, const char *const *argv, const std::string &cwd) {
    StartupArgs a;
    if (argc >= 3 && argv) {
        const char *cand = argv[argc - 2];
        struct stat st;
        if (cand && *cand && access(cand, R_OK) == 0 && stat(cand, &st) == 0 && !S_ISDIR(st.st_mode)) {
            a.givenName = cand;
            a.startFile = cand[0] == '/' || cwd.empty() ? std::string(cand) : cwd + "/" + cand;
        }
        for (int i = argc - 2; i < argc; ++i) {
            if (strcmp(argv[i], "-nosplash") == 0) a.noSplash = true;
            if (strcmp(argv[i], "-server") == 0) a.server = true;
        }
    }
    return a;
}

bool isCompressedStartName(const std::string &name) {
    return name.size() >= 6 && strcasecmp(name.c_str() + name.size() - 3, ".gz") == 0;
}
