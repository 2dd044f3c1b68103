/*
 * Gives the current folder and turns a relative path into an absolute one with its folder part
 * resolved; what cannot be resolved is returned merely joined.
 */
#include "qbase/paths.h"

#include <climits>
#include <cstdlib>
#include <unistd.h>

namespace qbase {

std::string currentFolder()
{
    char buffer[PATH_MAX];
    return getcwd(buffer, sizeof buffer) ? std::string(buffer) : std::string();
}

std::string absoluteFrom(const std::string &folder, const std::string &path)
{
    if (path.empty() || path[0] == '/' || folder.empty()) return path;
    std::string joined = folder;
    if (joined.back() != '/') joined += '/';
    joined += path;
    const size_t slash = joined.rfind('/');
    std::string name = joined.substr(slash + 1);
    // These endings name a folder and not an entry in it, so the whole path is resolved.
    if (name.empty() || name == "." || name == "..") {
        char *real = realpath(joined.c_str(), nullptr);
        if (!real) return joined;
        std::string out(real);
        free(real);
        return out;
    }
    // Resolving the folder alone keeps a link in the last place as a link and lets the file itself
    // be missing.
    char *real = realpath(joined.substr(0, slash + 1).c_str(), nullptr);
    if (!real) return joined;
    std::string out(real);
    free(real);
    if (out.back() != '/') out += '/';
    return out + name;
}

}  // namespace qbase
