/*
 * Holds the rules behind the yarn fields, working directly on the yarn table and the current
 * colour. The fields act on the record fieldYarn() returns, which is entry 50 when no thread
 * colour is current, so callers get a valid record in either case. Changes to one yarn's unit or
 * size test currentIsThreadColour() first, which keeps entry 50 out of them. Counts stay stored in
 * Nm and are converted for display.
 */
#include "colour/yarn_fields.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "colour/colour_links.h"
#include "colour/colour_tables.h"
#include "colour/yarns.h"
#include "fabric/small_imports.h"
#include "shell/settings_logic.h"

int currentCountUnit = 1;

bool currentIsThreadColour() {
    return currentColorKind == kThreadColor && currentColorIndex >= 0 && currentColorIndex < kThreadColors;
}

YarnRecord &fieldYarn() { return yarnTable[currentIsThreadColour() ? currentColorIndex : 50]; }

void chooseCountUnit(int unit) {
    if (unit < 0 || unit >= kCountUnits) return;
    currentCountUnit = unit;
    if (currentIsThreadColour()) yarnTable[currentColorIndex].countUnit = uint8_t(unit);
    if (currentColorKind == kBackgroundColor)
        for (int i = 0; i <= 50; ++i) yarnTable[i].countUnit = uint8_t(unit);
}

double countFieldValue(const YarnRecord &yarn) {
    // The stored count is per ply unless the final count is linked in and set. countTyped in the
    // window code undoes these two steps in reverse order, so both must change together.
    const double v = convertCountFromNm(yarn.countUnit, yarn.count);
    if (colourLinks.finalYarnCount && *colourLinks.finalYarnCount) return v;
    return v * pliesFactor(yarn.countUnit, std::max<int>(1, yarn.plies));
}

void applyYarnModel(YarnRecord &yarn, int model) {
    if (model < 0 || model > 5) return;
    yarn.model = uint8_t(model);
    // Model 4 leaves the steps alone, and models 1 to 3 keep a number above 2. currentStep returns
    // to 0 with model 0 because a single step is left.
    if (model == 0) {
        yarn.colorSteps = 1;
        yarn.currentStep = 0;
    } else if (model <= 3 && yarn.colorSteps < 2) {
        yarn.colorSteps = 2;
    } else if (model == 5) {
        yarn.colorSteps = 6;
    }
}

// Example: model 2 with 4 steps and one fibre shows mouline, correlation and randomize, 4
// quantities and 4 metallic flags, one fibre drop-down and no percentage, since a single fibre
// needs no share.
YarnModelFields yarnModelFields(const YarnRecord &y) {
    YarnModelFields f{};
    const int m = y.model, steps = y.colorSteps;
    f.effectLength = m == 3 && steps >= 2;
    f.mouline = m == 2 && steps >= 3;
    f.melange = m == 1 && steps >= 3;
    f.randomize = m != 0;
    f.stretch = m == 4 || m == 5;
    f.stepsSensitive = m != 0;
    f.correlation = (m == 1 || m == 2) && steps >= 2;
    f.quantities = steps < 2 || m == 5 ? 0 : std::min(steps, 6);
    const int fibres = std::clamp<int>(y.fibreCount, 1, 5);
    f.percents = fibres < 2 ? 0 : fibres;
    f.fibres = fibres;
    f.metallic = m == 5 ? 0 : std::clamp(steps, 1, 6);
    return f;
}

// "  CO Cotton" gives "CO". Text without a later blank is taken whole, so a bare typed code works
// as well.
std::string fibreCodeOfText(const char *text) {
    if (!text) return "";
    while (*text == ' ') ++text;
    const char *end = std::strchr(text, ' ');
    return end ? std::string(text, size_t(end - text)) : std::string(text);
}

const char *fibreCodeName(const char *code) {
    if (!code) return nullptr;
    for (int i = 0; i < fibreCodes.count; ++i) {
        const CodeName &c = fibreCodes.items[i];
        if (c.code && std::strcmp(c.code, code) == 0) return c.name;
    }
    return nullptr;
}

void fibreHelpColumns(bool byName, std::string columns[4]) {
    std::vector<const CodeName *> list;
    for (int i = 0; i < fibreCodes.count; ++i)
        if (fibreCodes.items[i].code) list.push_back(&fibreCodes.items[i]);
    auto text = [](const char *s) { return s ? s : ""; };
    // Missing texts compare as empty strings, and equal keys keep their order in the code list.
    std::stable_sort(list.begin(), list.end(), [&](const CodeName *a, const CodeName *b) {
        const int c = byName ? std::strcmp(text(a->name), text(b->name)) : std::strcmp(text(a->code), text(b->code));
        return c < 0;
    });
    // With an odd number the first half gets the extra entry: 7 codes split into 4 and 3. A code
    // and its name each add one line, which keeps the paired columns level.
    const size_t half = (list.size() + 1) / 2;
    for (int i = 0; i < 4; ++i) columns[i].clear();
    for (size_t i = 0; i < list.size(); ++i) {
        const int pair = i < half ? 0 : 2;
        columns[pair] += std::string(text(list[i]->code)) + " \n";
        columns[pair + 1] += std::string(text(list[i]->name)) + "\n";
    }
}

bool stepYarnSize(int action) {
    const bool up = action == 0 || action == 2 || action == 3 || action == 4;
    int first = 0, last = -1;
    switch (action) {
    case 0:
    case 1:
        if (!currentIsThreadColour()) return false;
        first = last = currentColorIndex;
        break;
    case 2:
    case 5: first = 0, last = 24; break;
    case 3:
    case 6: first = 25, last = 49; break;
    case 4:
    case 7: first = 0, last = 49; break;
    default: return false;
    }
    bool changed = false;
    for (int i = first; i <= last; ++i) {
        float &f = yarnTable[i].diameterFactor;
        // The limit is tested before the step, so 39.5 still becomes 40.5 and then stays.
        if (up && f < 40) f += 1, changed = true;
        else if (!up && f > 2) f -= 1, changed = true;
    }
    return changed;
}
