// The weft blanket page of the fabric report.
#include "simulation/report/weft_blanket_page.h"

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <vector>

#include "colour/colourways.h"
#include "colour/length_units.h"
#include "colour/weft_blanket_build.h"
#include "fabric/fabric_state.h"
#include "fabric/weft_blanket.h"
#include "shell/messages.h"
#include "shell/setupkeys.h"
#include "shell/texthelpers.h"
#include "simulation/report/fabric_report.h"

namespace {

// Builds the weft blanket page as one HTML string: a few heading lines, then a table of the
// blanket's fabrics with their picks, length, titles and yarn letters. buildWeftBlanketHtml drives
// everything and appends through a printf-style helper, while the small functions above it each
// supply the text of one cell or line. A setup switch chooses between one table row per fabric and
// one per line of a fabric. Fabric names and titles are escaped before they are inserted, and one
// title counter runs through all fabrics.
void appendfWeftBlanketPage(std::string &out, const char *format, ...) __attribute__((format(printf, 2, 3)));
void appendfWeftBlanketPage(std::string &out, const char *format, ...) {
    va_list a, b;
    va_start(a, format);
    // The first vsnprintf only measures and uses up its argument list, so the real formatting
    // needs a copy.
    va_copy(b, a);
    const int n = std::vsnprintf(nullptr, 0, format, a);
    va_end(a);
    if (n > 0) {
        // One extra byte takes the terminating zero, which is not appended to out.
        std::vector<char> buffer(size_t(n) + 1);
        std::vsnprintf(buffer.data(), buffer.size(), format, b);
        out.append(buffer.data(), size_t(n));
    }
    va_end(b);
}

std::string escWeftBlanketPage(const std::string &s) { return escapeHtml(s.c_str()); }

// Null becomes an empty text because the result is passed to %s.
const char *msgWeftBlanketPage(int n) {
    const char *m = message(n);
    return m ? m : "";
}

std::string fileNameOf(const std::string &path) {
    const size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// The colours of one line: the entry's weft colours in use.
int coloursPerLine(const FabricSnapshot &e) {
    std::vector<bool> used(24, false);
    int n = 0;
    // n ends as the highest used colour plus one, not the number of different colours: a sequence
    // of 0, 4, 4 gives 5. Values from 24 up are ignored.
    for (uint8_t v : e.patterns[1].sequence)
        if (v < 24 && !used[v]) used[v] = true, n = std::max(n, int(v) + 1);
    return std::clamp(std::max(n, e.weftColoursInUse), 0, 25);
}

// One letter per weft colour, wrapped by the yarn count: layout value 5 with 4 yarns gives 1,
// hence 'b'. The lower clamp of 1 keeps the modulo from dividing by zero.
std::string letters(const FabricSnapshot &e, int line) {
    const int yarns = std::clamp(weftBlanket.yarns, 1, kBlanketMaxYarns);
    std::string s;
    for (int c = 0; c < coloursPerLine(e); ++c) s += char('a' + e.weftLayout[line][c] % yarns);
    return s;
}

// The title of a line, expanded; empty when titles do not apply.
std::string titleOf(const FabricSnapshot &e, int line, int *count) {
    // Returns before the counter is touched, so fabrics without titles use up no number.
    if (!weftBlanket.titles || !e.customTextFlag || e.customText.empty()) return "";
    char buffer[kTitleBufferSize];
    // Custom text longer than the buffer is cut here, before the codes are expanded.
    std::snprintf(buffer, sizeof buffer, "%s", e.customText.c_str());
    expandNumberTemplate(buffer, line, (*count)++);
    expandTitleCodes(buffer, fileNameOf(e.path).c_str(), nullptr);
    return buffer;
}

// The result is finished HTML, since the dash is an entity; escaping it again would show the
// entity's source text.
std::string lengthText(int entry, int picks, int unit) {
    const int repeat = blanketEntryRepeat(entry);
    // Mend: a length that cannot be worked out shows a dash rather than a
    // made-up figure such as 0.0 or inf.
    if (!lengthIsDefined(picks, unit, repeat)) return "&mdash;";
    char text[64];
    std::snprintf(text, sizeof text, "%.1f", countToLengthText(entry, picks, unit));
    return text;
}

// The parameter text is a message number, used as the label before the weave's size and name.
void referenceLine(std::string &out, int text, int entry) {
    const WeaveEntry &w = blanketWeave(entry);
    appendfWeftBlanketPage(out, "%s: %ux%u %s<br>\n", msgWeftBlanketPage(text), unsigned(w.matrix.width), unsigned(w.matrix.height),
            escWeftBlanketPage(w.name ? w.name : "").c_str());
}

// A weave counts as present only when it has bits and neither dimension is zero.
bool inUse(int entry) {
    const WeaveEntry &w = blanketWeave(entry);
    return w.matrix.bits && w.matrix.width > 0 && w.matrix.height > 0;
}

}  // namespace

std::string buildWeftBlanketHtml(int withTitle) {
    std::string out;
    out.reserve(4096);
    // Has to come before blanketSizes is read for the size line below.
    computeBlanketSize();
    if (withTitle) appendfWeftBlanketPage(out, "<H1>%s %s</H1>\n", msgWeftBlanketPage(312), escWeftBlanketPage(templateTitleText(1)).c_str());
    appendfWeftBlanketPage(out, "%s: %dx%d<br>\n", msgWeftBlanketPage(6), blanketSizes.ends, blanketSizes.picks);
    if (inUse(kBlanketSeparationEntry) && !weftBlanket.separation.empty()) {
        appendfWeftBlanketPage(out, "%s: %s<br>\n", msgWeftBlanketPage(553), escWeftBlanketPage(weftBlanket.separation).c_str());
        referenceLine(out, 68, kBlanketSeparationEntry);
        // Nested on purpose of layout: the title weave is listed only when the separation lines
        // are shown too.
        if (inUse(kBlanketTitleEntry) && weftBlanket.titles) referenceLine(out, 238, kBlanketTitleEntry);
    }
    const int unit = setupInt(SK_VAR_LENGTH_UNIT);
    out += "<TABLE border=1 cellspacing=0 cellpadding=1 rowpadding=0>\n";
    appendfWeftBlanketPage(out, "<tr align=center><th>%s<th>%s<th>%s<br>(%s)<th>%s<th>%s\n", msgWeftBlanketPage(152), msgWeftBlanketPage(968), msgWeftBlanketPage(60),
            escWeftBlanketPage(lengthUnitLabel(unit)).c_str(), msgWeftBlanketPage(459), msgWeftBlanketPage(239));
    const bool repeatLines = setupInt(SK_WB_REPEAT_LINES_HTML) != 0;
    // Runs on across fabrics: with 2 and then 3 titled lines, the first fabric gets 0 and 1, the
    // second 2 to 4. Both layouts call titleOf once per line in the same order, so the numbers
    // agree.
    int titles = 0;
    const int entries = std::clamp(weftBlanket.fabrics, 1, kBlanketFabrics);
    for (int i = 0; i < entries; ++i) {
        const FabricSnapshot &e = blanketEntry(i);
        const std::string name = escWeftBlanketPage(fileNameOf(e.path));
        const int picks = std::max(0, e.wefts);
        // At least one line is assumed, so even a fabric with no versions gets a row.
        const int lines = std::clamp(e.versions, 1, kSnapshotVersions);
        const std::string length = lengthText(i, picks, unit);
        if (!repeatLines) {
            appendfWeftBlanketPage(out, "<tr align=right><td>%s<td>%d<td>%s<td>", name.c_str(), picks, length.c_str());
            // Repeats titleOf's own condition, so that an untitled fabric leaves an empty cell
            // instead of a stack of line breaks.
            if (weftBlanket.titles && e.customTextFlag && !e.customText.empty())
                for (int l = 0; l < lines; ++l)
                    appendfWeftBlanketPage(out, "%s%s", escWeftBlanketPage(titleOf(e, l, &titles)).c_str(), l + 1 < lines ? "<br>" : "");
            out += "<td>";
            for (int l = 0; l < lines; ++l) appendfWeftBlanketPage(out, "%s%s", letters(e, l).c_str(), l + 1 < lines ? "<br>" : "");
            out += "\n";
        } else {
            for (int l = 0; l < lines; ++l) {
                appendfWeftBlanketPage(out, "<tr align=right><td>%s<td>%d<td>%s<td>%s", name.c_str(), picks, length.c_str(),
                        escWeftBlanketPage(titleOf(e, l, &titles)).c_str());
                out += "<td><TABLE border=1 cellspacing=0 cellpadding=1 rowpadding=0><tr>";
                // Each letter gets its own cell in a nested table. Closing cell and row tags are
                // left out, which HTML permits.
                for (char c : letters(e, l)) appendfWeftBlanketPage(out, "<td>%c", c);
                out += "</TABLE>\n";
            }
        }
    }
    out += "</TABLE>\n";
    return out;
}
