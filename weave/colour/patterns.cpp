#include "colour/patterns.h"

PatternRecord patternRecords[kPatternRecords];
int patternFeatureFlags[11] = {};
int blanketMode = 0;
std::string patternFieldTexts[11];
int applyPatternCalls = 0;

std::string getPatternFieldText(int n) {
    if (n < 0 || n > 10) return "1a";
    return patternFieldTexts[n].empty() ? std::string("1a") : patternFieldTexts[n];
}

void setPatternFieldText(int n, const char *text) {
    if (n < 0 || n > 10) return;
    patternFieldTexts[n] = text ? text : "";
}

void setPatternFromText(int side, const char *text) {
    if (side != 0 && side != 1) return;
    patternFieldTexts[side] = text ? text : "";
}

void applyPatternCB(Widget, XtPointer, XtPointer) { ++applyPatternCalls; }
