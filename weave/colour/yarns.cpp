/*
 * Holds the yarn table, converts counts between units, writes the count and twist texts, and
 * copies, swaps, frees and compares yarn records. Counts are stored in Nm, so the texts convert
 * from it to the yarn's own unit. A record owns its name strings and its effect table on the heap,
 * so records are duplicated through copyYarn rather than by plain assignment. swapYarns builds on
 * copyYarn and on freeYarn, which releases its temporary record.
 */
#include "colour/yarns.h"

#include "colour/colour_links.h"
#include "motifc/textutil.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <initializer_list>

YarnRecord yarnTable[kYarnRecords];

// Every number gives a usable reference, but all numbers out of range share record 50, so a write
// through one shows up for the others.
YarnRecord &yarnOfColour(int n) { return yarnTable[n >= 0 && n < kThreadColors ? n : 50]; }

int yarnHasFlaggedEffect(int colour) {
    if (colour < 0 || colour >= 50) return 0;
    const YarnRecord &y = yarnTable[colour];
    // A colorSteps of 0 still looks at the first step, and a value above 6 stops after six.
    const int steps = std::clamp(int(y.colorSteps), 1, 6);
    for (int i = 0; i < steps; ++i)
        if (y.stepMetallic[i]) return 1;
    return 0;
}

const char *const countUnitNames[kCountUnits] = {"tex", "Nm",  "NeC", "NeW", "Np",   "Ny",
                                                  "NeL", "NeS", "Td",  "Run", "dtex", "YPP"};

namespace {
// Per unit: direct (the value divides the constant) and the two constants.
struct CountUnit {
    bool direct;
    // For direct units both constants are equal, since dividing the constant by the value is its
    // own inverse. For the others they are rounded reciprocals, such as 1.69336 and 0.590541.
    double toNm, fromNm;
};
// The rows follow the order of countUnitNames; a record's countUnit indexes both tables, so they
// must change together.
constexpr CountUnit kUnits[kCountUnits] = {
    {true, 1000, 1000},          {false, 1, 1},
    {false, 1.69336, 0.590541},  {false, 1.12891, 0.885812},
    {false, 1.7500875, 0.5714},  {false, 0.516072, 1.93771},
    {false, 0.604772, 1.65352},  {true, 29.0291, 29.0291},
    {true, 9000, 9000},          {false, 3.2252862, 0.31005},
    {true, 10000, 10000},        {false, 0.0020159077012, 496.05444},
};

const char *unitName(int unit) { return unit >= 0 && unit < kCountUnits ? countUnitNames[unit] : ""; }

char *dupText(const char *s) { return s ? strdup(s) : nullptr; }
// Copies before it frees, so source may be the very string that target holds.
void replaceText(char *&target, const char *source) {
    char *copy = dupText(source);
    free(target);
    target = copy;
}

// Two null texts are equal, but a null and an empty text differ.
bool sameTextYarns(const char *x, const char *y) { return (!x && !y) || (x && y && strcmp(x, y) == 0); }
}  // namespace

// For example, 20 tex gives 1000 / 20 = 50 Nm, and 30 NeC gives 30 * 1.69336 = 50.8 Nm.
double convertCountUnit(float x, int unit) {
    if (x < 0.00001f || unit < 0 || unit >= kCountUnits) return 0;
    const CountUnit &u = kUnits[unit];
    return u.direct ? u.toNm / x : x * u.toNm;
}

double convertCountFromNm(int unit, float x) {
    if (x < 0.00001f || unit < 0 || unit >= kCountUnits) return 0;
    const CountUnit &u = kUnits[unit];
    const double d = u.direct ? u.fromNm / x : x * u.fromNm;
    const double n = std::floor(d + 0.5);
    // The thousandth is relative to the value: 50.8008 Nm is 29.99996 NeC and becomes 30. Below
    // 0.5 the nearest whole number is 0, which never passes the test, so small counts are not
    // lost.
    return std::fabs(n - d) * 1000 < d ? n : d;
}

// Turns the count of the whole yarn into that of one ply. With two plies, 40 tex becomes 20 and 25
// Nm becomes 50, as direct units fall and the others rise when the yarn gets finer.
double pliesFactor(int unit, int plies) {
    if (unit == 0 || unit == 7 || unit == 8 || unit == 10) return 1.0 / plies;
    if (unit >= 1 && unit <= 11) return plies;
    return 1;
}

const char *yarnCountText(const YarnRecord *yarn) {
    static char text[128];
    text[0] = 0;
    if (!yarn) return text;
    const int u = yarn->countUnit;
    const double d = convertCountFromNm(u, yarn->count);
    if (*colourLinks.finalYarnCount) {
        snprintf(text, sizeof text, "%s %s", formatFloat(d, 2), unitName(u));
    } else {
        const char *s = formatFloat(d * pliesFactor(u, yarn->plies), 2);
        // Nm puts the plies before the count, as in 2/50; the other units put them after it, as in
        // 20/2 tex.
        if (u == 1)
            snprintf(text, sizeof text, "%u/%s %s", unsigned(yarn->plies), s, "Nm");
        else
            snprintf(text, sizeof text, "%s/%u %s", s, unsigned(yarn->plies), unitName(u));
    }
    return text;
}

const char *yarnTwistText(const YarnRecord *yarn) {
    static char text[128];
    text[0] = 0;
    if (!yarn) return text;
    if (yarn->twistDirection == '0') return strcpy(text, "0");
    char value[64] = "";
    if (yarn->twist > 0) {
        // Without the metric setting the twist is scaled by the metres in an inch, so 1000 shows
        // as 25.4.
        const double t = colourLinks.fieldIsMetric(7) ? yarn->twist : yarn->twist * 0.0254;
        snprintf(value, sizeof value, "%s", formatFloat(t, 2));
    }
    if (*colourLinks.finalYarnCount)
        snprintf(text, sizeof text, "%s %c/%u", value, yarn->twistDirection, unsigned(yarn->plies));
    else
        snprintf(text, sizeof text, "%s %c", value, yarn->twistDirection);
    return text;
}

// For models other than 4 and 5 the destination keeps its own table, samples and entries. The
// destination must be a valid or zeroed record, because its old strings are freed.
void copyYarn(const YarnRecord *from, YarnRecord *to) {
    if (!from || !to || from == to) return;
    int samples = to->effectSamples, entries = to->effectEntries;
    uint8_t *table = to->effectTable;
    if (from->model == 4 || from->model == 5) {
        // A custom table is copied; without a source table (or memory) the
        // destination has none and no entries.
        free(table);
        table = nullptr;
        samples = from->effectSamples;
        entries = 0;
        if (from->effectTable && from->effectEntries > 0) {
            const size_t bytes = size_t(from->effectEntries) * kEffectEntryBytes;
            table = static_cast<uint8_t *>(malloc(bytes));
            if (table) {
                memcpy(table, from->effectTable, bytes);
                entries = from->effectEntries;
            } else {
                colourLinks.showErrorMessage(kMessageOutOfMemory);
            }
        }
    }
    // Saves the destination's pointers, because the assignment below overwrites them with the
    // source's. Without this the old strings would leak and both records would own the same
    // memory.
    char *strings[9] = {to->code, to->name, to->colorCode, to->colorName, to->fibreNames[0],
                        to->fibreNames[1], to->fibreNames[2], to->fibreNames[3], to->fibreNames[4]};
    *to = *from;
    to->effectSamples = samples;
    to->effectEntries = entries;
    to->effectTable = table;
    to->code = strings[0];
    to->name = strings[1];
    to->colorCode = strings[2];
    to->colorName = strings[3];
    for (int i = 0; i < 5; ++i) to->fibreNames[i] = strings[4 + i];
    // Only now do the strings change, each freed and replaced by a duplicate of the source's.
    for (int i = 0; i < 5; ++i) replaceText(to->fibreNames[i], from->fibreNames[i]);
    replaceText(to->code, from->code);
    replaceText(to->name, from->name);
    replaceText(to->colorCode, from->colorCode);
    replaceText(to->colorName, from->colorName);
}

void swapYarns(YarnRecord *a, YarnRecord *b) {
    if (!a || !b || a == b) return;
    // Zeroed, so copyYarn finds only null pointers to free in it. Tables of models other than 4
    // and 5 are not carried over by the swap.
    YarnRecord t{};
    copyYarn(a, &t);
    copyYarn(b, a);
    copyYarn(&t, b);
    freeYarn(&t, 1);
}

// The pointers are nulled, so a second call does no harm. With freeTable 0 the table and its entry
// count stay usable.
void freeYarn(YarnRecord *yarn, int freeTable) {
    if (!yarn) return;
    for (char **s : {&yarn->code, &yarn->name, &yarn->colorCode, &yarn->colorName}) {
        free(*s);
        *s = nullptr;
    }
    for (char *&s : yarn->fibreNames) {
        free(s);
        s = nullptr;
    }
    if (freeTable) {
        free(yarn->effectTable);
        yarn->effectTable = nullptr;
        yarn->effectEntries = 0;
    }
    yarn->variation = 0;
    yarn->fibreCount = 1;
}

// Returns the first difference in the order of the codes, so a result of 5 does not say whether
// the price differs too. Code, name and colour texts are not compared.
int compareYarns(const YarnRecord *y, const YarnRecord *p) {
    // The tolerance is absolute: with 0.01, counts of 50 and 50.005 are equal.
    auto differs = [](float a, float b, double by) { return std::fabs(double(a) - double(b)) > by; };
    if (differs(y->diameter, p->diameter, 0.01) || differs(y->count, p->count, 0.01) ||
        differs(y->diameterFactor, p->diameterFactor, 0.01) || differs(y->twist, p->twist, 0.01) ||
        differs(y->twistContraction, p->twistContraction, 1e-7) || y->variation != p->variation ||
        y->moulineColors != p->moulineColors || y->melangeColors != p->melangeColors ||
        y->correlation != p->correlation || y->plies != p->plies || y->model != p->model ||
        y->colorSteps != p->colorSteps || y->effectLength != p->effectLength || y->randomize != p->randomize ||
        y->twistDirection != p->twistDirection)
        return 1;
    // The step counts are equal here, so only quantities of steps in use are compared.
    for (int i = 0; i < y->colorSteps && i < 6; ++i)
        if (y->stepQuantities[i] != p->stepQuantities[i]) return 1;
    if (y->stretch != p->stretch) return 2;
    if (y->transparency != p->transparency) return 3;
    if (y->hairLength != p->hairLength) return 4;
    if (y->hairProbability != p->hairProbability) return 5;
    if (y->luster != p->luster) return 6;
    if (differs(y->price, p->price, 0.01)) return 7;
    if (y->fibreCount != p->fibreCount) return 8;
    const int fibres = y->fibreCount < 5 ? y->fibreCount : 5;
    for (int i = 0; i < fibres; ++i)
        if (y->fibrePercent[i] != p->fibrePercent[i]) return 9;
    for (int i = 0; i < fibres; ++i)
        if (!sameTextYarns(y->fibreNames[i], p->fibreNames[i])) return 10;
    return 0;
}
