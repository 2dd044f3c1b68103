#include "colour/variants.h"

#include "colour/colour_tables.h"
#include "colour/patterns.h"
#include "colour/yarns.h"
#include "fabric/fabric_state.h"
#include "fabric/yarn_file.h"

std::vector<std::unique_ptr<VariantRecord>> variantTable;

namespace {

constexpr int kVariantColours = kVariantColourSteps * kVariantYarns;

void copyWhole(const VariantRecord *from, VariantRecord *to) {
    for (int y = 0; y < kVariantYarns; ++y) copyYarn(&from->yarns[y], &to->yarns[y]);
    for (int k = 0; k < kVariantColours; ++k) copyColorEntry(&from->colors[k], &to->colors[k]);
    to->name = from->name;
    to->note = from->note;
    to->firstWeft = from->firstWeft;
    to->weftCount = from->weftCount;
    to->selected = from->selected;
}

}  // namespace

VariantRecord::~VariantRecord() { freeVariant(this); }

void resetVariant(VariantRecord *r) {
    r->firstWeft = 1;
    r->weftCount = 0;
    r->selected = 0;
    if (r->colors) freeColorEntries(r->colors, kVariantColours);
    r->colors = newColorEntries(kVariantColours);
    for (YarnRecord &y : r->yarns) {
        freeYarn(&y, 1);
        resetYarnRecord(&y);
    }
    r->name.clear();
    r->note.clear();
}

void freeVariant(VariantRecord *r) {
    if (r->colors) freeColorEntries(r->colors, kVariantColours);
    r->colors = nullptr;
    for (YarnRecord &y : r->yarns) freeYarn(&y, 1);
    r->name.clear();
    r->note.clear();
    r->selected = 0;
}

void rebuildVariantTable() {
    FabricColourways &c = fabricColourways;
    int count = c.count < 1 ? 1 : c.count > kMaxVariants ? kMaxVariants : c.count;
    if (int(variantTable.size()) == count) return;
    while (int(variantTable.size()) > count) variantTable.pop_back();
    while (int(variantTable.size()) < count) {
        auto r = std::make_unique<VariantRecord>();
        resetVariant(r.get());
        if (!variantTable.empty()) copyWhole(variantTable.back().get(), r.get());
        variantTable.push_back(std::move(r));
    }
    c.table = true;
    if (c.current >= count) c.current = count - 1;
}

void switchVariant(int n, int) {
    if (n < 0 || n >= int(variantTable.size())) return;
    fabricColourways.current = n;
}

void countYarnColors(VariantRecord *r, int y) {
    if (!r || y < 0 || y >= kVariantYarns) return;
    // The steps the yarn block gave ("Y_COLORS="), within 1..6.
    uint8_t &steps = r->yarns[y].colorSteps;
    if (steps < 1) steps = 1;
    if (steps > kVariantColourSteps) steps = kVariantColourSteps;
}

void clearVariantChanged() {
    if (!variantTable.empty()) variantTable[0]->changed = false;
}

void copyWarpColorsToAllVariants() {
    if (!ThreadColorTable) return;
    for (auto &r : variantTable)
        for (int k = 0; k < 25; ++k) {
            copyYarn(&yarnTable[k], &r->yarns[k]);
            copyColorEntry(&ThreadColorTable[k], &r->colors[k]);
        }
}

bool variantColourTakesPart(int colour) {
    if (colour < 0 || colour > 48) return false;
    return patternRecords[colour < 25 ? 0 : 1].colorThreadCounts[colour % 25] > 0;
}

namespace {

VariantRecord *currentVariantRecord() {
    const int n = fabricColourways.current;
    if (!ThreadColorTable || n < 0 || n >= int(variantTable.size()) || !variantTable[size_t(n)]->colors) return nullptr;
    return variantTable[size_t(n)].get();
}

int stepsOf(const YarnRecord &y) { return y.colorSteps < 1 ? 1 : y.colorSteps > 6 ? 6 : y.colorSteps; }

void colourIntoFabric(const VariantRecord *r, int k) {
    copyYarn(&r->yarns[k], &yarnOfColour(k));
    for (int s = 0; s < stepsOf(r->yarns[k]); ++s)
        copyColorEntry(&r->colors[s * kVariantYarns + k], &ThreadColorTable[threadColorSlot(0, s, 0, k)]);
}

void colourIntoVariant(VariantRecord *r, int k) {
    copyYarn(&yarnOfColour(k), &r->yarns[k]);
    for (int s = 0; s < stepsOf(yarnOfColour(k)); ++s)
        copyColorEntry(&ThreadColorTable[threadColorSlot(0, s, 0, k)], &r->colors[s * kVariantYarns + k]);
}

}  // namespace

void loadColorsFromVariant() {
    VariantRecord *r = currentVariantRecord();
    if (!r) return;
    for (int k = 0; k < 25; ++k) {
        if (!variantColourTakesPart(k)) continue;
        colourIntoFabric(r, k);
        if (fabricColourways.type == 3) {
            copyYarn(&r->yarns[k], &r->yarns[k + 25]);
            for (int s = 0; s < stepsOf(r->yarns[k]); ++s)
                copyColorEntry(&r->colors[s * kVariantYarns + k], &r->colors[s * kVariantYarns + k + 25]);
        }
    }
    for (int k = 25; k < 49; ++k)
        if (variantColourTakesPart(k)) colourIntoFabric(r, k);
}

void saveColorsToVariant() {
    VariantRecord *r = currentVariantRecord();
    if (!r) return;
    for (int k = 0; k < 49; ++k)
        if (variantColourTakesPart(k)) colourIntoVariant(r, k);
}
