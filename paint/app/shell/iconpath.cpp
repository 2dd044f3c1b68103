/*
 * Builds an icon's path from its name; a missing file is reported but does not fail the call.
 */
#include "iconpath.h"

#include <cstdio>
#include <unistd.h>

QString iconFilePath(const char *name)
{
    char path[4096];
    const int n = std::snprintf(path, sizeof path, "../common/icons/%s.png", name ? name : "");
    // The terminator takes one byte, so 4095 characters fit.
    if (n < 0 || n >= int(sizeof path)) return QString();
    if (access(path, F_OK) != 0) {
        std::printf("missing icon %s\n", path);
        std::fflush(stdout);
    }
    return QString::fromLocal8Bit(path);
}
