// Sectional warping: warper table, section analysis, row pictures and the
// warping page.
#include "simulation/report/warp_sections.h"

#include "colour/colour_tables.h"
#include "colour/patterns.h"
#include "colour/yarns.h"
#include "fabric/fabric_state.h"
#include "fabric/window_titles.h"
#include "shell/config.h"
#include "shell/setupkeys.h"
#include "shell/texthelpers.h"
#include "shell/units.h"
#include "simulation/report/consumption.h"
#include "simulation/report/report_text.h"
#include "simulation/print/image_export.h"

#include <qprint.h>

#include <X11/Xlib.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

// Divides the warp into sections, counts how often each cone is used, finds sections that can be
// warped from another section's cones, and presents this as pictures and an HTML page. The
// analysis, the pictures and the page share one list with a colour index per thread and one set of
// section rows, so thread positions agree between them. The page builder runs the analysis itself
// and then reads warpSectionAnalysis. Thread positions start at 0 inside the code, while section
// numbers start at 1.
WarpSectionAnalysis warpSectionAnalysis;
// When set, the cone tables follow one another with line breaks instead of sitting in an outer
// table.
bool coneTablesStacked = false;
bool coneNumbersShown = false;
// Called once per run, before the first page reads any values.
void (*warpSectionsFirstPageHook)() = nullptr;
void (*warpSectionsErrorHook)(const char *) = nullptr;
void (*warpSectionsPageRefresh)() = nullptr;

namespace {

using report_text::appendf;
using report_text::msg;

std::string escWarpSections(const std::string &t) { return escapeHtml(t.c_str()); }

// Integer brightness with weights out of 1024, where 512 rounds the result. White comes to 254 and
// black to 0; text on a colour turns black above 128.
int greyWarpSections(const ColorEntry &e) { return (305 * e.screenR + 510 * e.screenG + 205 * e.screenB + 512) >> 10; }

// Gives null without a colour table or for an index outside 0 to 24, so callers need a fallback
// colour.
const ColorEntry *warpColourEntry(int k) {
    return ThreadColorTable && k >= 0 && k < 25 ? &ThreadColorTable[k] : nullptr;
}

int sectionCount() { return std::clamp(fabricProperties.numberOfWarpSections, 0, kWarpSections); }

bool boldWarpSections() { return setupInt(SK_BOLD_HTML) != 0; }
// Leaves the tag open so that callers can add attributes; they must write the '>' themselves and
// finish with cellClose, which picks the matching tag.
const char *cellOpen() { return boldWarpSections() ? "<th" : "<td"; }
const char *cellClose() { return boldWarpSections() ? "</th>" : "</td>"; }

// The folder part of a path ("." without one).
std::string folderOf(const std::string &p) {
    const size_t slash = p.rfind('/');
    if (slash == std::string::npos) return ".";
    // A file directly under the root keeps "/" as its folder rather than an empty text.
    return slash == 0 ? "/" : p.substr(0, slash);
}
std::string saveName() {
    std::string p = windowTitleState.fabricPath;
    const size_t slash = p.rfind('/');
    if (slash != std::string::npos) p = p.substr(slash + 1);
    const size_t dot = p.rfind('.');
    // Removes the last extension alone, so "cloth.v2.x" becomes "cloth.v2". A name that starts
    // with its only dot is kept whole.
    if (dot != std::string::npos && dot > 0) p = p.substr(0, dot);
    return p.empty() ? std::string("fabric") : p;
}

// Takes the yarn's name or else its count, then adds the first colour text found: the code, the
// colour name, or the name in the colour table. The text is not escaped here; the page does that.
std::string yarnDescription(int k) {
    const YarnRecord &y = yarnOfColour(k);
    std::string t = y.name && *y.name ? y.name : (yarnCountText(&y) ? yarnCountText(&y) : "");
    const char *colour = y.colorCode && *y.colorCode ? y.colorCode : y.colorName;
    if (!colour || !*colour) {
        const ColorEntry *e = warpColourEntry(k);
        colour = e && e->name ? e->name : "";
    }
    if (*colour) t += std::string(t.empty() ? "" : " ") + colour;
    return t;
}

}  // namespace

// Gives the place in threading order of the cell at row r and column j in a group of a columns and
// b rows. Cases 0 to 3 run along rows and 4 to 7 along columns, each from a different corner. With
// 3 columns and 2 rows, the cell at row 1, column 0 is 3 in case 1, 5 in case 0 and 1 in case 7.
int coneIndex(int d, int a, int b, int r, int j) {
    int q = 0;
    switch (d & 7) {
        case 0: q = a * r + (a - 1 - j); break;
        case 1: q = a * r + j; break;
        case 2: q = a * b - a * r - 1 - j; break;
        case 3: q = a * b - a - a * r + j; break;
        case 4: q = b * j + b - 1 - r; break;
        case 5: q = a * b - r - 1 - b * j; break;
        case 6: q = a * b - b + r - b * j; break;
        case 7: q = b * j + r; break;
    }
    // Cells inside the group give 0 to a * b - 1 without this; it stops a negative index for
    // arguments outside it.
    return std::max(q, 0);
}

// Counts one side; the colour list holds this many threads at each end. It is 0 when selvedges are
// not sectioned.
int sectionedSelvedgeThreads() {
    return fabricProperties.warpIncludeSelvedges && patternRecords[2].threadCount > 0 ? patternRecords[2].threadCount
                                                                                       : 0;
}

// Lays out selvedge, warp ends, selvedge: 2 selvedge threads and 10 ends give 14 entries. Each
// entry is below 25, which lets callers index their tables per colour directly.
std::vector<uint8_t> sectionedWarpColours() {
    const PatternRecord &w = patternRecords[0], &sel = patternRecords[2];
    const int s = sectionedSelvedgeThreads();
    const int ends = std::max(totalWarpEnds, 0);
    std::vector<uint8_t> c(size_t(ends) + 2 * size_t(s), 0);
    auto selColour = [&](int t) {
        return t < int(sel.sequence.size()) ? uint8_t(sel.sequence[size_t(t)] % 25) : uint8_t(0);
    };
    // Both sides take the selvedge sequence in the same order, not mirrored. Threads beyond a
    // short sequence get colour 0.
    for (int t = 0; t < s; ++t) c[size_t(t)] = c[size_t(s + ends + t)] = selColour(t);
    const size_t R = w.sequence.size();
    // Repeats the warp sequence over all ends; an empty sequence leaves them at colour 0 and
    // avoids a modulo by zero.
    for (int e = 0; e < ends && R > 0; ++e) c[size_t(s + e)] = uint8_t(w.sequence[size_t(e) % R] % 25);
    return c;
}

WarpSection warpSectionRow(int i) {
    if (i < 0 || i >= kWarpSections) return WarpSection{};
    const WarpSection &s = fabricProperties.warpSections[i];
    // A row with both values at 0 counts as unset and gets defaults, keeping its q. Reading rows
    // through this function gives the analysis, the pictures and the page the same defaults.
    if (s.p == 0 && s.r == 0) return WarpSection{300, s.q, 1, 0};
    return s;
}

std::array<WarpSection, kWarpSections> warpSectionRows() {
    std::array<WarpSection, kWarpSections> rows;
    for (int i = 0; i < kWarpSections; ++i) rows[size_t(i)] = warpSectionRow(i);
    return rows;
}

// Builds the result locally and publishes it at the end. Without sections or threads the stored
// analysis is cleared, so no earlier result remains.
void analyseWarpSections() {
    WarpSectionAnalysis &a = warpSectionAnalysis;
    const int M = sectionCount();
    const std::vector<uint8_t> colour = sectionedWarpColours();
    const int N = int(colour.size());
    if (M == 0 || N == 0) {
        a = WarpSectionAnalysis{};
        return;
    }
    WarpSectionAnalysis r;
    const auto rows = warpSectionRows();
    // Section numbers to rows, first threads of rows.
    std::vector<int> rowOfSection(size_t(M) + 2, -1);
    int section = 1;
    long long thread = 0;
    for (int i = 0; i < kWarpSections; ++i) {
        // Two sections of 100 threads followed by another row give that row first section 3 and
        // first thread 200.
        r.firstSection[i] = section;
        // Held at the last thread, so a row that starts beyond the warp still has a valid index.
        r.firstThread[i] = int(std::min<long long>(thread, N - 1));
        // Sections above M are not entered, which also keeps the index inside the vector.
        for (int k = 0; k < rows[i].r && section + k <= M; ++k) rowOfSection[size_t(section + k)] = i;
        section += rows[i].r;
        thread += (long long)rows[i].r * std::max(rows[i].p, 0);
    }
    std::vector<uint8_t> use(size_t(N), 0);
    std::vector<uint8_t> freeCone(size_t(N), 0);
    // Stops at 255 instead of wrapping round to a small count.
    auto add = [&](int pos, int n) { use[size_t(pos)] = uint8_t(std::min(255, use[size_t(pos)] + n)); };
    long long p = 0;
    int sectionNo = 0;
    for (int i = 0; i < kWarpSections && p < N && sectionNo < M; ++i) {
        const int count = rows[i].r;
        // The row that reaches the end of the warp gets the threads that are left: with 250
        // threads, a row of 100 starting at 200 has 50.
        const int n = int(std::min<long long>(std::max(rows[i].p, 0), N - p));
        const int reuse = rows[i].s;
        if (reuse == 0 || reuse > M || rowOfSection[size_t(reuse)] < 0) {
            // Repeated sections run from the cones of the first one, so each cone is counted once
            // per repeat and the later threads get no cones of their own.
            for (int k = 0; k < n; ++k) add(int(p) + k, count);
        } else {
            const int j = rowOfSection[size_t(reuse)];
            const int q = r.firstThread[j];
            const int e = rows[j].p;
            const int qEnd = int(std::min<long long>((long long)q + e, N));
            // Only sections of equal length can match as a whole; a row cut short by the end of
            // the warp fails this test.
            if (n == e && q < N) {
                bool same = qEnd - q == n, back = qEnd - q == n;
                for (int k = 0; k < n && (same || back); ++k) {
                    const uint8_t mine = colour[size_t(p + k)];
                    if (same && (q + k >= N || colour[size_t(q + k)] != mine)) same = false;
                    if (back && (q + n - 1 - k >= N || colour[size_t(q + n - 1 - k)] != mine)) back = false;
                }
                r.identical[i] = same;
                // A symmetrical section matches both ways and is reported as identical, so the two
                // flags are never both set.
                r.reversed[i] = !same && back;
            }
            // Offers the cones of the other row's first section. Each can be taken once per row,
            // so two threads cannot claim the same cone.
            for (int t = std::min(q, N); t < qEnd; ++t) freeCone[size_t(t)] = 1;
            for (int k = 0; k < n; ++k) {
                const uint8_t mine = colour[size_t(p + k)];
                int found = -1;
                for (int t = std::min(q, N); t < qEnd; ++t)
                    if (freeCone[size_t(t)] && colour[size_t(t)] == mine) {
                        found = t;
                        break;
                    }
                // Takes the first free cone of the same colour. If the other section is A A B and
                // this one A B B, two threads match and the last B needs a cone of its own.
                if (found >= 0) {
                    freeCone[size_t(found)] = 0;
                    ++r.matched[i];
                    add(found, count);
                } else {
                    add(int(p) + k, count);
                }
            }
            // Clears the cones left over, so they are not on offer to a later row that names
            // another section.
            for (int t = std::min(q, N); t < qEnd; ++t) freeCone[size_t(t)] = 0;
        }
        // Moves past all repeats. After a shortened row this reaches the end of the warp and the
        // loop stops.
        p += (long long)n * count;
        sectionNo += count;
    }
    for (int t = 0; t < N; ++t) {
        const int u = use[size_t(t)];
        // Uses from 1 to 99 are tabulated. Threads at 0 draw on another thread's cone.
        if (u < 1 || u > 99) continue;
        ++r.coneUse[u].cones;
        ++r.coneUse[u].perColour[colour[size_t(t)]];
    }
    // Counts the different numbers of use that occur; the page writes its cone table when there is
    // at least one.
    for (const ConeUseEntry &e : r.coneUse) r.coneUseEntries += e.cones > 0;
    a = r;
}

// Draws one pixel per thread across and one horizontal band per section of the row, as three bytes
// per pixel. Bad arguments give a black or empty buffer and set uniform to false.
std::vector<uint8_t> drawWarpSectionRow(int row, int width, int height, bool *uniform) {
    std::vector<uint8_t> px(size_t(std::max(width, 0)) * size_t(std::max(height, 0)) * 3, 0);
    if (uniform) *uniform = false;
    if (row < 0 || row >= kWarpSections || width <= 0 || height <= 0) return px;
    const std::vector<uint8_t> colour = sectionedWarpColours();
    const long long N = (long long)colour.size();
    const auto rows = warpSectionRows();
    const WarpSection &ws = rows[size_t(row)];
    // A row without repeats is still drawn, as a single band.
    const int count = std::max<int>(ws.r, 1), ends = std::max(ws.p, 0);
    long long first = 0;
    // Sums in 64 bits, because repeats times threads over the rows before it can exceed an int.
    for (int i = 0; i < row; ++i) first += (long long)rows[size_t(i)].r * std::max(rows[size_t(i)].p, 0);
    auto threadsOf = [&](int sec) {
        const long long start = first + (long long)sec * ends;
        // Negative when the section starts beyond the warp; the clamp turns that into 0 threads.
        return int(std::clamp<long long>(N - start, 0, ends));
    };
    for (int y = 0; y < height; ++y) {
        const int sec = int((long long)count * y / height);
        const long long start = first + (long long)sec * ends;
        const int have = threadsOf(sec);
        uint8_t *line = px.data() + size_t(y) * size_t(width) * 3;
        for (int x = 0; x < width; ++x) {
            uint8_t *o = line + size_t(x) * 3;
            if (x < have) {
                const ColorEntry *e = warpColourEntry(colour[size_t(start + x)]);
                if (e) o[0] = e->screenR, o[1] = e->screenG, o[2] = e->screenB;
            } else if ((x + y) % 2 == 0) {
                o[0] = o[1] = o[2] = 255;
            } else if (x < ends) {
                // Threads the section lacks show as a red and white check, and the space past its
                // width as a black and white one.
                o[0] = 255;
            }
        }
    }
    if (uniform) {
        bool same = true;
        for (int sec = 0; sec < count && same; ++sec) {
            // This must precede the comparison: it ensures that the section is complete, so the
            // reads below stay inside the colour list.
            if (threadsOf(sec) != ends) same = false;
            for (int x = 0; x < ends && same && sec > 0; ++x)
                same = colour[size_t(first + (long long)sec * ends + x)] == colour[size_t(first + x)];
        }
        *uniform = same && ends > 0;
    }
    return px;
}

// A stored value as the page shows it: in the unit its label names, with
// the decimals of that unit.
static std::string warpSectionsFieldText(int field, int labelField, double stored) {
    // The label field decides the unit, while the conversion and the decimals come from the
    // value's own field.
    const int metric = fieldIsMetric(labelField);
    char b[64];
    snprintf(b, sizeof b, "%.*f", metric ? unitFieldLimits(field).decimalsMetric : unitFieldLimits(field).decimalsImperial,
             unitFieldToShown(field, stored, metric, currentUnitContext(field)));
    return b;
}

std::string warpReedText() { return warpSectionsFieldText(33, 20, fabricProperties.warpReedNumber); }

namespace {

// One section image beside the saved fabric; false when it cannot be made.
bool writeSectionImage(int row, const std::string &path) {
    const int width = currentWarper().width;
    // The height of 20 is repeated in the size test and in the call that writes the file; all
    // three must change together.
    std::vector<uint8_t> rgb = drawWarpSectionRow(row, width, 20, nullptr);
    if (rgb.size() < size_t(std::max(width, 0)) * 20 * 3) return false;
    return printRgbToFile(path.c_str(), rgb.data(), width, 20, "PNG");
}

// Cell of one cone of the layout.
void coneCell(std::string &out, int thread, int colourOf, bool exists, bool window) {
    char number[32] = "";
    // Numbers count threads from 1 over the whole warp, selvedges included, not within the
    // section.
    if (coneNumbersShown && exists) snprintf(number, sizeof number, "<br>%d", thread + 1);
    // Places without a thread are still written, so the table keeps its rows and columns. The
    // window's X is white on white and cannot be seen.
    if (!exists) {
        if (coneNumbersShown)
            appendf(out, window ? "<td bgcolor=\"white\"><font color=\"black\">-%s</font></td>" : "<td><font color=\"black\">-%s</font></td>", "");
        else
            appendf(out, window ? "<td bgcolor=\"white\"><font color=\"white\">X%s</font></td>" : "<td><font color=\"white\">X%s</font></td>", "");
        return;
    }
    const ColorEntry *e = warpColourEntry(colourOf);
    const int r = e ? e->screenR : 0, g = e ? e->screenG : 0, b = e ? e->screenB : 0;
    const char letter = char('A' + colourOf);
    // Dark colours, and threads without a colour entry, which are drawn black, get a white letter.
    if (!e || greyWarpSections(*e) <= 128)
        appendf(out, "<td bgcolor=\"#%02x%02x%02x\"><font color=\"white\">%c%s</font></td>", r, g, b, letter, number);
    else if (window)
        appendf(out, "<td bgcolor=\"#%02x%02x%02x\"><font color=\"black\">%c%s</font></td>", r, g, b, letter, number);
    else
        appendf(out, "<td bgcolor=\"#%02x%02x%02x\">%c%s</td>", r, g, b, letter, number);
}

// Fills creels and their groups in order with the n threads starting at p, and stops opening
// groups once all are placed. The last group is drawn in full, with empty places.
void coneLayout(std::string &out, const std::vector<uint8_t> &colour, int p, int n, int direction, bool window) {
    const WarperRecord &w = currentWarper();
    // A direction beyond the warper's list wraps round, and a warper without directions uses 0.
    const int d = w.directionCount ? w.directions[direction % w.directionCount] : 0;
    if (!coneTablesStacked) out += "<br><TABLE border=0 cellspacing=2><tr>\n";
    int t = 0;  // running thread index inside the section
    for (unsigned c = 0; c < std::min(w.creels, 5u) && t < n; ++c) {
        const CreelRecord &cr = w.creel[c];
        if (!coneTablesStacked) out += "<td>\n";
        appendf(out, "%s<TABLE border=0 cellspacing=1>\n", coneTablesStacked ? "<br>" : "");
        appendf(out, "<tr>%s>%s%s", cellOpen(), escWarpSections(cr.name).c_str(), cellClose());
        for (unsigned g = 0; g < std::min(cr.groups, 50u) && t < n; ++g) {
            const int a = cr.columns[g], b = cr.rows[g];
            out += "<td>\n<TABLE border=1 cellspacing=0 cellpadding=1 rowpadding=0>\n";
            for (int r = 0; r < b; ++r) {
                out += "<tr>";
                for (int j = 0; j < a; ++j) {
                    const int idx = t + coneIndex(d, a, b, r, j);
                    // Both limits must hold before the colour is read: the place must belong to
                    // the section and its thread to the warp.
                    const bool exists = idx < n && p + idx < int(colour.size());
                    coneCell(out, p + idx, exists ? colour[size_t(p + idx)] : 0, exists, window);
                }
                out += "</tr>\n";
            }
            out += "</TABLE>\n";
            // A group takes up all its places: one of 10 columns and 8 rows holds 0 to 79, and the
            // next starts at 80.
            t += a * b;
        }
        out += "</TABLE>\n";
    }
    if (!coneTablesStacked) out += "</TABLE>\n";
}

std::string lastPage;

}  // namespace

// The returned text is replaced by the next call. With window at 0, building the page can also
// write section images to the fabric's folder.
const std::string &buildWarpSectionsHtml(int document, int head, int details, int window) {
    static bool first = true;
    if (first) {
        first = false;
        if (warpSectionsFirstPageHook) warpSectionsFirstPageHook();
    }
    const FabricProperties &f = fabricProperties;
    std::string out;
    out.reserve(16 * 1024);
    if (document)
        out += "<HTML>\n<HEAD><META HTTP-EQUIV=\"Content-Type\" CONTENT=\"text/html; charset=UTF-8\">\n</HEAD>\n<BODY>\n";
    if (head) {
        if (!f.warpCode.empty()) appendf(out, "<H1>%s</H1>\n", escWarpSections(f.warpCode).c_str());
        if (f.twoWarpBeams) appendf(out, "<br><H1>%s</H1>\n", escWarpSections(f.warp2Code).c_str());
    }
    if (!window && setupInt(SK_WARP_SIM_HTML)) {
        const std::string link = encodeFileLink(saveName().c_str(), 0, setupInt(SK_ENCODE_UNSAFE_HTML));
        appendf(out, "<IMG SRC=\"%s.png\" ALT=\"warp simulation\"><br>\n", escWarpSections(link).c_str());
    }
    const int s = sectionedSelvedgeThreads();
    appendf(out, "%s: %d", msg(78), totalWarpEnds);
    // Shows the sum with both selvedges, such as 1000 + 2x20 = 1040.
    if (s > 0) appendf(out, " + 2x%d = %d", s, totalWarpEnds + 2 * s);
    const int M = sectionCount();
    if (details) {
        if (!f.warpNotes.empty()) appendf(out, "\n<br>%s", escWarpSections(f.warpNotes).c_str());
        appendf(out, "\n<br>%s: %d", msg(871), M);
        appendf(out, "\n<br>%s (%s/%.2f %s): %s", msg(176), msg(172), setupReal(SK_REED_UNIT), fieldIsMetric(20) ? "cm" : "in",
                escWarpSections(warpReedText()).c_str());
        appendf(out, "\n<br>%s: %s", msg(99), escWarpSections(f.warpDenting).c_str());
        appendf(out, "\n<br>%s (%s): %s", msg(1016), fieldIsMetric(27) ? "cm" : "in",
                warpSectionsFieldText(19, 27, f.warpBeamWidth).c_str());
    }
    // Has to run before the analysis is read, since the colours or sections may have changed since
    // the last page.
    analyseWarpSections();
    const WarpSectionAnalysis &a = warpSectionAnalysis;
    const std::vector<uint8_t> colour = sectionedWarpColours();
    const int N = int(colour.size());
    const char *co = cellOpen(), *cc = cellClose();
    if (a.coneUseEntries > 0) {
        const int metric = fieldIsMetric(34);
        out += "<br><TABLE border=1 cellspacing=0 cellpadding=1 rowpadding=0>\n";
        appendf(out, "<tr>%s valign=center rowspan=2>%s%s%s>%s%s", co, msg(883), cc, co, msg(876), cc);
        for (int u = 1; u < 100; ++u)
            if (a.coneUse[u].cones) appendf(out, "%s>%d%s", co, u, cc);
        appendf(out, "<tr>%s>%s (%s)%s", co, msg(60), unitNameYdM(metric), cc);
        const double perMetre = metric ? 1.0 : 1.0 / 0.9144;
        for (int u = 1; u < 100; ++u)
            if (a.coneUse[u].cones) {
                // The yarn length each cone must supply, from a warp length in metres: 2 uses of
                // 100 metres need 200.00 metres or 218.72 yards.
                const double v = u * consumption.warpLength * perMetre;
                if (std::isfinite(v))
                    appendf(out, "%s>%.2f%s", co, v, cc);
                else
                    appendf(out, "%s>\xe2\x80\x94%s", co, cc);
            }
        bool used[25] = {};
        for (uint8_t c : colour) used[c] = true;
        for (int k = 0; k < 25; ++k) {
            if (!used[k]) continue;
            const ColorEntry *e = warpColourEntry(k);
            const int r = e ? e->screenR : 0, g = e ? e->screenG : 0, b = e ? e->screenB : 0;
            appendf(out, "<tr>%s colspan=2 bgcolor=\"#%02x%02x%02x\"><font color=\"#%06x\">%c: %s</font>%s", co, r, g, b,
                    e && greyWarpSections(*e) > 128 ? 0u : 0xffffffu, 'A' + k, escWarpSections(yarnDescription(k)).c_str(), cc);
            for (int u = 1; u < 100; ++u)
                if (a.coneUse[u].cones) appendf(out, "<td>%u</td>", unsigned(a.coneUse[u].perColour[k]));
        }
        out += "</TABLE>\n";
    }
    if (M > 0 && f.firstWarpFromCreel == 0) {
        const auto rows = warpSectionRows();
        long long p = 0;
        int k = 1;
        bool stop = false;
        // Must step through rows, threads and sections as the analysis does, because its results
        // are looked up by row.
        for (int i = 0; i < kWarpSections && p < N && k <= M && !stop; ++i) {
            const int m = rows[i].r;
            if (m == 0) continue;
            const int n = int(std::min<long long>(std::max(rows[i].p, 0), N - p));
            char suffix[16] = "";
            if (m >= 2) snprintf(suffix, sizeof suffix, "-%d", k + m - 1);
            // For sections 3 to 5 of 100 threads after the first 200, this writes "3-5: 100 x 3
            // (201 - 500)".
            appendf(out, "<br>%d%s: %d x %u (%lld - %lld)\n", k, suffix, n, unsigned(m), p + 1, p + (long long)m * n);
            // The whole section can run from another one's cones, so no cone layout is written for
            // it below.
            const bool whole = a.identical[i] || a.reversed[i];
            if (rows[i].s) {
                if (whole)
                    appendf(out, " %s %u - %s\n", msg(885), unsigned(rows[i].s), msg(a.identical[i] ? 898 : 897));
                else
                    appendf(out, " %s %u - %u %s\n", msg(885), unsigned(rows[i].s), a.matched[i], msg(876));
            }
            if (!window && setupInt(SK_WARP_SECTION_IMAGE_HTML)) {
                char file[64];
                // Numbered by row, not by section, so several sections in one row share an image.
                snprintf(file, sizeof file, "-%02d.png", i + 1);
                const std::string path = folderOf(windowTitleState.fabricPath) + "/" + saveName() + file;
                if (!writeSectionImage(i, path)) {
                    if (warpSectionsErrorHook) warpSectionsErrorHook(msg(41));
                    // A failed image ends the section list, but the page is still closed and
                    // returned.
                    stop = true;
                    break;
                }
                const std::string link = encodeFileLink(path.c_str(), 0, setupInt(SK_ENCODE_UNSAFE_HTML));
                appendf(out, "<br><IMG SRC=\"%s\" ALT=\"warp section %d\">\n", escWarpSections(link).c_str(), i + 1);
            }
            // The window shows the layout regardless of the setting, which applies to saved pages.
            if (!whole && (window || setupInt(SK_CONE_LAYOUT_HTML)) && n > 0)
                coneLayout(out, colour, int(p), n, rows[i].q, window);
            p += (long long)n * std::max(m, 0);
            k += m;
        }
    }
    if (document) out += "</BODY>\n</HTML>\n";
    lastPage = std::move(out);
    return lastPage;
}
