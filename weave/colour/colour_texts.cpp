/*
 * Builds the texts that describe a colour: the lines of the yarn label, the tool tip and the short
 * label in the thread strip. buildYarnLabelText finds the current entry, fills the shared
 * yarnLabelLines and the two match-error texts, and then calls redrawYarnLabels so that the
 * display reads finished texts. The tool tip and strip functions take a colour number, return
 * their own strings and leave the shared label untouched. Thread shares come from the pattern
 * records, so these must be up to date first.
 */
#include "colour/colour_texts.h"

#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "colour/colour_editor.h"
#include "colour/colour_links.h"
#include "colour/colour_match.h"
#include "colour/colour_tables.h"
#include "colour/patterns.h"
#include "colour/yarns.h"
#include "fabric/palette_files.h"
#include "motifc/textutil.h"

const char *message(int n);

char yarnLabelLines[kYarnLabelLines][kYarnLabelLineSize];
std::string screenErrorLabelText, printErrorLabelText;
// May stay null, in which case the texts are built without a redraw.
void (*redrawYarnLabels)() = nullptr;

namespace {

// Names and codes may be null, which must not reach a %s.
const char *orEmpty(const char *text) { return text ? text : ""; }

void setLine(int line, const char *format, ...) __attribute__((format(printf, 2, 3)));
// Longer text is cut to the line size and still terminated. The line number is not checked.
void setLine(int line, const char *format, ...) {
    va_list args;
    va_start(args, format);
    vsnprintf(yarnLabelLines[line], kYarnLabelLineSize, format, args);
    va_end(args);
}

// 0..24 give A to Y and 25..49 give a to y.
char threadLetter(int colour) { return colour < 25 ? char('A' + colour) : char('a' + colour - 25); }

// "A", or "A 25%" when the colour has threads.
std::string letterAndShare(int colour) {
    std::string text(1, threadLetter(colour));
    const std::string share = threadShareText(colour);
    if (!share.empty()) text += " " + share + "%";
    return text;
}

const char *twistUnitName() { return colourLinks.fieldIsMetric(7) ? "m" : "in"; }

// The palette colour's name and code lines.
void paletteNameLines(const ColorEntry &e) {
    // The header is dereferenced at once, so colourLinks.paletteHeader must be set before a
    // palette colour is labelled.
    const PaletteHeader &paletteHeader = *colourLinks.paletteHeader;
    if (!e.name && !e.code) return;
    const char *caption = orEmpty(paletteHeader.codePrefix);
    const char *suffix = orEmpty(showPrintColors ? paletteHeader.printSuffix : paletteHeader.screenSuffix);
    // Code first unless the palette puts its names first (as its grid does).
    if (!paletteHeader.nameFirst) {
        setLine(1, "%s%s %s%s", caption, orEmpty(e.code), orEmpty(e.name), suffix);
    } else {
        setLine(1, "%s%s%s", caption, orEmpty(e.name), suffix);
        setLine(2, "%s", orEmpty(e.code));
    }
}

}  // namespace

// Returns null for a missing table or an index out of range. A thread colour's number serves
// directly as its slot, which is the base colour of its first step.
const ColorEntry *currentLabelEntry() {
    const int i = currentColorIndex;
    switch (currentColorKind) {
    case kPaletteColor:
        return PaletteWindowColors && i >= 0 && i < paletteColorCount ? &PaletteWindowColors[i] : nullptr;
    case kThreadColor: return ThreadColorTable && i >= 0 && i < kThreadColors ? &ThreadColorTable[i] : nullptr;
    case kBackgroundColor: return ThreadColorTable ? &ThreadColorTable[kBackgroundSlot] : nullptr;
    default: return imageOrColourwayEntry(currentColorKind, i);
    }
}

// The share is of the threads on the colour's own side: 30 of 120 gives 25 percent. No threads
// gives an empty text, which callers use to leave out the percent sign, and also avoids a division
// by zero.
std::string threadShareText(int colour) {
    if (colour < 0 || colour >= kThreadColors) return {};
    const PatternRecord &side = patternRecords[colour < 25 ? 0 : 1];
    const int threads = side.colorThreadCounts[colour % 25];
    if (threads <= 0 || side.threadCount <= 0) return {};
    return formatFloat(100.0 * threads / side.threadCount, 2);
}

// Errors are in hundredths, so 123 adds ": 1.23" to the caption. An unmatched colour shows the
// caption alone.
std::string matchErrorText(int captionMessage, int error) {
    if (error == kNotMatched) return message(captionMessage);
    char text[64];
    snprintf(text, sizeof text, ": %.2f", error / 100.0);
    return message(captionMessage) + std::string(text);
}

std::vector<std::string> fibreCompositionTexts(const YarnRecord &yarn) {
    const int count = yarn.fibreCount > 5 ? 5 : yarn.fibreCount;
    int sum = 0;
    // Only named fibres count towards the sum, and the shares are taken from that sum rather than
    // from 100: two fibres with 40 each show 50% each.
    for (int f = 0; f < count; ++f)
        if (yarn.fibreNames[f] && *yarn.fibreNames[f]) sum += yarn.fibrePercent[f];
    std::vector<std::string> texts;
    for (int f = 0; f < count; ++f) {
        const char *name = yarn.fibreNames[f];
        if (!name || !*name) {
            // The placeholder keeps the texts in step with the fibre numbers.
            texts.push_back("/");
            continue;
        }
        std::string text;
        // A fibre that makes up the whole sum needs no percentage; with no
        // percentages at all there is nothing to divide by.
        if (sum > 0 && yarn.fibrePercent[f] != sum) {
            char pct[16];
            // Rounded to whole numbers with at least two digits, so 5 shows as "05%". The shown
            // values need not add up to 100: three equal parts give 33 each.
            snprintf(pct, sizeof pct, "%02d%% ", int(std::trunc(100.0 * yarn.fibrePercent[f] / sum + 0.5)));
            text = pct;
        }
        text += std::string(name) + " ";
        if (const char *listed = colourLinks.fibreListText ? colourLinks.fibreListText(name) : nullptr)
            text += listed;
        texts.push_back(text);
    }
    return texts;
}

// Quantities are relative, not percentages: with 1 and 3 the second step has a share of 75. A step
// out of range or an empty sum gives "0%".
std::string stepShareText(const YarnRecord &yarn, int step) {
    const int steps = yarn.colorSteps > 6 ? 6 : yarn.colorSteps;
    int sum = 0;
    for (int s = 0; s < steps; ++s) sum += yarn.stepQuantities[s];
    if (step < 0 || step >= steps || sum <= 0) return "0%";
    return std::string(formatFloat(100.0 * yarn.stepQuantities[step] / sum, 1)) + "%";
}

// Choice: the yarn label and the tool tip name a model as the model menu does
// (yarnModel1..5 in the yarn window's resources). Messages 299, 300 and 301
// name colour blankets, and 550 is the stem of the HTML-options file name, so
// no message can carry the model's name for both uses.
const char *yarnModelName(int model) {
    static const char *const names[] = {"", "Melange", "Mouline", "Effect", "Drawn effect", "Image"};
    return model >= 1 && model <= 5 ? names[model] : "";
}

// A grey value of 128 still takes white text, 129 does not.
bool labelTextIsWhite(const ColorEntry &e) {
    return showPrintColors ? greyValueOfRGB(e.printR, e.printG, e.printB) < 129
                           : greyValueOfRGB(e.screenR, e.screenG, e.screenB) < 129;
}

void buildYarnLabelText() {
    // All lines are cleared first because each kind of colour fills just some of them; otherwise
    // text of the previous colour would remain.
    for (auto &line : yarnLabelLines) line[0] = 0;
    const ColorEntry *entry = currentLabelEntry();
    const int index = currentColorIndex;
    if (entry) {
        switch (currentColorKind) {
        case kPaletteColor:
            setLine(0, "%d", index + 1);
            paletteNameLines(*entry);
            if (entry->name || entry->code) setLine(3, "%s", orEmpty(colourLinks.paletteHeader->copyright));
            break;
        case kThreadColor: {
            setLine(0, "%s", letterAndShare(index).c_str());
            // The last thread colour, 49, gets message 274 in place of yarn data.
            if (index == kThreadColors - 1) {
                setLine(1, "%s", message(274));
                break;
            }
            const YarnRecord &yarn = yarnOfColour(index);
            setLine(1, "%s", orEmpty(entry->name));
            setLine(2, "%s", orEmpty(entry->code));
            setLine(3, "%s %s", orEmpty(yarn.code), orEmpty(yarn.colorCode));
            setLine(4, "%s", orEmpty(yarn.colorName));
            setLine(5, "%s", yarnCountText(&yarn));
            setLine(6, "%s /%s", yarnTwistText(&yarn), twistUnitName());
            setLine(7, "%s", yarnModelName(yarn.model));
            break;
        }
        case kBackgroundColor:
            setLine(0, "#: %s", message(35));
            setLine(1, "%s", orEmpty(entry->name));
            setLine(2, "%s", orEmpty(entry->code));
            break;
        default:
            setLine(0, "%d", index + 1);
            setLine(1, "%s", orEmpty(entry->name));
            setLine(2, "%s", orEmpty(entry->code));
            break;
        }
    }
    // Without an entry the lines stay empty, but the match errors are still shown, taken from the
    // editor's copy.
    const ColorEntry &shown = entry ? *entry : currentColorCopy;
    screenErrorLabelText = matchErrorText(149, shown.screenError);
    printErrorLabelText = matchErrorText(223, shown.printError);
    if (redrawYarnLabels) redrawYarnLabels();
}

// A number outside the thread colours gives the text also used for the background. The tip
// otherwise runs from share, count and twist to model, colour steps and fibres.
std::string colorTipText(int colour) {
    if (colour < 0 || colour >= kThreadColors) return message(35);
    if (colour == kThreadColors - 1) return std::string("y: ") + message(274) + "\n" + message(49);
    std::string tip = std::string(1, threadLetter(colour)) + ": " + message(colour < 25 ? 48 : 49);
    const std::string share = threadShareText(colour);
    if (!share.empty()) tip += " " + share + "%";
    const YarnRecord &yarn = yarnOfColour(colour);
    tip += "\n" + std::string(yarnCountText(&yarn));
    tip += "\n" + std::string(yarnTwistText(&yarn));
    if (yarn.model != 0) tip += "\n" + std::string(yarnModelName(yarn.model));
    const int steps = yarn.colorSteps > 6 ? 6 : yarn.colorSteps;
    if (ThreadColorTable)
        for (int s = 0; s < steps; ++s) {
            const ColorEntry &step = ThreadColorTable[threadColorSlot(0, s, 0, colour)];
            // Steps without name and code add no line, so the tip can list fewer steps than the
            // yarn has.
            if (!step.name && !step.code) continue;
            tip += "\n" + std::string(orEmpty(step.name)) + " " + orEmpty(step.code);
        }
    for (const std::string &fibre : fibreCompositionTexts(yarn)) tip += "\n" + fibre;
    return tip;
}

// The colour must be in 0..49, as it is not checked. Colour 27, used and active in a blanket of
// two sections, gives "c*+".
std::string threadStripLabel(int colour) {
    const int side = colour < 25 ? 0 : 1, k = colour % 25;
    std::string s(1, char(side ? 'a' + k : 'A' + k));
    const PatternRecord &p = patternRecords[side];
    bool used = p.colorThreadCounts[k] > 0;
    // Kind 11 holds the second weft colour of each pick.
    if (side == 1) used = used || patternRecords[11].colorThreadCounts[k] > 0;
    if (used) s += '*';
    if (side == 0 && patternRecords[2].colorThreadCounts[k] > 0) s += '|';
    // The sign appears when the blanket uses the colour and has at least two sections; '-' marks a
    // colour that is used but not active.
    if (p.blanketColorUsed[k] && p.sectionCount >= 2) s += p.blanketActiveColorUsed[k] ? '+' : '-';
    return s;
}
