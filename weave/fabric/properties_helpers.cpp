/*
 * Works out three things for the fabric's property lines: the stream position before a line
 * already read, the full path behind a stored relative one, and the colour table behind a string
 * of shade letters. The path and shade steps work on text alone and leave the stream as it is.
 */
#include "fabric/properties_helpers.h"

#include <cstring>

int unreadLine(FILE *stream, const char *line) {
    if (!stream || !line) return 0;
    const long n = long(std::strlen(line));
    return std::fseek(stream, -n, SEEK_CUR) == 0 ? 1 : 0;
}

int seekBackOverLine(FILE *stream, const char *line) { return unreadLine(stream, line); }

std::optional<std::string> resolveFabricRelativePath(const char *stored, const std::string &currentPath) {
    if (!stored || std::strlen(stored) < 4) return std::nullopt;
    if (stored[0] < '0' || stored[0] > '9' || stored[1] < '0' || stored[1] > '9') return std::nullopt;
    if (!std::strchr(stored, '/')) return std::nullopt;
    const int levels = (stored[0] - '0') * 10 + (stored[1] - '0');
    const size_t slash = currentPath.rfind('/');
    std::string dir = slash == std::string::npos ? std::string() : currentPath.substr(0, slash);
    for (int i = 0; i < levels; ++i) {
        const size_t up = dir.rfind('/');
        dir = up == std::string::npos ? std::string() : dir.substr(0, up);
    }
    // The two digits are dropped and the slash after them stays as the separator. With "/w/fab/x"
    // as the current path, "01/up.png" climbs from "/w/fab" to "/w" and gives "/w/up.png".
    return dir + (stored + 2);
}

void readShadeMap(const char *value, int side, int shades, std::vector<uint8_t> *map) {
    if (!map) return;
    map->assign(50 * kShadeMapStride, kNoShade);
    if (!value || shades < 2 || shades > kShadeMapStride) return;
    const size_t n = std::strlen(value);
    const size_t groups = n / size_t(shades);
    int lower = 0;
    if (side == 1 && groups > 0) {
        bool allHigh = true;
        for (size_t g = 0; g < groups; ++g)
            for (int k = 1; k < shades; ++k)
                if (static_cast<unsigned char>(value[g * shades + k]) < 'U') allHigh = false;
        if (allHigh) lower = 20;
    }
    const int offset = side == 1 ? 25 : 0;
    for (size_t g = 0; g < groups; ++g) {
        const char *group = value + g * shades;
        const int base = group[0] - 'A';
        if (base < 0 || base > 24) continue;
        for (int k = 1; k < shades; ++k) {
            // In a weft map whose shade letters are all high, "U" counts as "A": 85 - 20 - 65 is
            // 0, stored as 25. One lower shade letter anywhere keeps "U" at 20, stored as 45.
            const int c = static_cast<unsigned char>(group[k]) - lower - 'A';
            if (c < 0 || c > 24) continue;
            (*map)[size_t(base + offset) * kShadeMapStride + k] = uint8_t(c + offset);
        }
    }
}
