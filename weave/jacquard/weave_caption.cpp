// The weave picture's caption in the weave browser: its lines and colour.
#include <algorithm>
#include <cstdio>
#include <cstring>

#include "jacquard/loom_weaves.h"
#include "jacquard/weave_icon.h"
#include "simulation/report/fabric_report.h"

// Each line carries its own number: a missing name leaves 1 unused, while the size stays at 2 and
// the chosen third line at 3.
std::vector<WeaveCaptionLine> weaveCaptionLines(const WeaveEntry &e, int thirdChoice, int picking, int options,
                                                const char *subfolder) {
    std::vector<WeaveCaptionLine> lines;
    char text[128];
    if (e.name && *e.name) lines.push_back({1, e.name});
    const unsigned W = unsigned(std::max(e.matrix.width, 0)), H = unsigned(std::max(e.matrix.height, 0));
    std::string size = (std::snprintf(text, sizeof text, "%ux%u", W, H), text);
    if (e.shafts < 100 && unsigned(e.shafts) != W && !picking) size += (std::snprintf(text, sizeof text, ";%u", unsigned(e.shafts)), text);
    // One thread each way adds nothing; threadsY 2 with threadsX 1 appends " 2/1".
    if (e.threadsX + e.threadsY > 2)
        size += (std::snprintf(text, sizeof text, " %u/%u", unsigned(e.threadsY), unsigned(e.threadsX)), text);
    lines.push_back({2, size});
    bool third = true;
    switch (thirdChoice) {
    case 1:
        std::snprintf(text, sizeof text, "%.2f", e.rowInterlacing / 100.0);
        lines.push_back({3, text});
        // The values are held in hundredths. Row 250 and column 300 give "2.50 3.00 2.75", the
        // last being their mean, hence the division by 200; equal values print once.
        if (e.columnInterlacing != e.rowInterlacing) {
            std::snprintf(text, sizeof text, " %.2f %.2f", e.columnInterlacing / 100.0,
                          (e.rowInterlacing + e.columnInterlacing) / 200.0);
            lines.back().text += text;
        }
        break;
    case 2: {
        // Zero floats are replaced before the comparison, so two zeros count as equal and give a
        // single value.
        const int row = e.rowFloat ? e.rowFloat : 65533, column = e.columnFloat ? e.columnFloat : 65533;
        if (row == column)
            lines.push_back({3, countOrDashes(row)});
        else
            lines.push_back({3, std::string(countOrBars(column)) + " " + countOrDashes(row)});
        break;
    }
    case 3:
        // The precisions cap how many characters are read, so a field filled to its full width
        // needs no terminator.
        std::snprintf(text, sizeof text, "%.2s-%.2s-%.4s", e.day, e.month, e.year);
        lines.push_back({3, text});
        break;
    default: third = false; break;
    }
    // One line per path part, numbered from 3 when there is no third line. Empty parts are
    // skipped: "/a//b" gives "a" and "b".
    if ((options & 8) && subfolder && *subfolder) {
        int line = third ? 4 : 3;
        const char *p = subfolder + (*subfolder == '/' ? 1 : 0);
        while (*p) {
            const char *slash = std::strchr(p, '/');
            const size_t n = slash ? size_t(slash - p) : std::strlen(p);
            if (n) lines.push_back({line++, std::string(p, n)});
            p += n + (slash ? 1 : 0);
        }
    }
    return lines;
}

// True when the output does not hold whole repeats: a weave 8 wide in 100 ends leaves 4 over. The
// size test also keeps the remainders from dividing by zero.
bool weaveCaptionRed(int picking, int weaveWidth, int weaveHeight, int outputWidth, int outputHeight) {
    if (!picking || weaveWidth < 1 || weaveHeight < 1) return false;
    return outputWidth % weaveWidth != 0 || outputHeight % weaveHeight != 0;
}
