// The weft blanket block of the properties section: the blanket's own
// keywords, its two weaves and its entries ("WB_FABRIC=" i ...).
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "colour/colour_match.h"
#include "colour/patterns.h"
#include "fabric/colour_lines.h"
#include "fabric/current_file.h"
#include "fabric/fabric_state.h"
#include "fabric/properties_helpers.h"
#include "fabric/properties_keywords.h"
#include "fabric/snapshot_ops.h"
#include "fabric_common/text_tags.h"
#include "fabric/weave_file.h"
#include "fabric/weft_blanket.h"
#include "simulation/render/thread_positions.h"
#include "simulation/view/view_state.h"

namespace {

const char *valueOfWeftBlanketSection(const char *line) {
    // The result points into `line` itself, so it holds only until the next line is read into that
    // buffer; callers parse or copy it first. A line without "=" gives an empty text.
    const char *eq = std::strchr(line, '=');
    return eq ? eq + 1 : "";
}

// A keyword of the shared tag table, or one of the blanket's own (its two
// load options), matched as "#" and the keyword.
bool matchesWeftBlanketSection(const char *line, const char *keyword) {
    // The shared table goes first; only a keyword it does not know is compared as text, and then
    // as a prefix, so the value may follow directly.
    const int tag = findTextTag(keyword);
    if (tag >= 0) return matchTextTag(line, tag);
    return line && line[0] == '#' && std::strncmp(line + 1, keyword, std::strlen(keyword)) == 0;
}

bool intValueWeftBlanketSection(const char *line, int *out) {
    const char *v = valueOfWeftBlanketSection(line);
    char *end = nullptr;
    const long n = std::strtol(v, &end, 10);
    // No digits at all, or a number outside the limits, leaves *out untouched. Text after the
    // number is ignored, so "12 x" gives 12.
    if (end == v || n < -2147483647L || n > 2147483647L) return false;
    *out = int(n);
    return true;
}

// Parses a spacing text through the scratch side of the thread positions
// (the side the weft-density levels use), which keeps its text and record.
// Gives the positions and the repeat length. Reading another file's spacing
// (the fabric browser's scan) leaves the open fabric's modified mark as it
// was: the scratch side's own change rule would otherwise set it.
void parseScratchSpacing(const std::string &text, std::vector<int> *positions, int *length) {
    positions->clear();
    *length = 0;
    // Side 3 is shared state, so both its text and its whole record are copied before the parse
    // and put back after it. An early return between the two would leave the scratch side holding
    // the snapshot's spacing.
    ThreadPositionRecord &r = threadPositions[3];
    const std::string savedText = getSpacingText(3);
    const ThreadPositionRecord saved = r;
    const uint8_t wasModified = fabricModified;
    setSpacingText(3, text);
    updateThreadSpacing(3);
    const int n = r.patternCount;
    // The record needs one start more than it has groups: starts 0 to n-1 are the positions, and
    // start n, where the next repeat would begin, is the length. With starts 0, 3, 10 and a count
    // of 2, the positions are 0 and 3 and the length is 10.
    if (n > 0 && size_t(n) < r.groupStart.size()) {
        positions->assign(r.groupStart.begin(), r.groupStart.begin() + n);
        *length = r.groupStart[size_t(n)];
    }
    r = saved;
    setSpacingText(3, savedText);
    // Comes last because the restoring setSpacingText can touch the mark just as the first call
    // can.
    if (fabricModified != wasModified) setFabricModified(wasModified);
}

// The snapshot's denting count and regulator repeat, mask and count from the
// accepted texts; 1, none, 0, 1 and 1 otherwise.
void decodeSnapshotSpacing(FabricSnapshot *e, int dentingAccepted, int regulatorAccepted) {
    // The defaults are set first, so a text that is refused, empty or without positions leaves the
    // values of an entry without spacing, not those of an earlier decode.
    e->regulatorLength = 1;
    e->regulatorMask.clear();
    e->regulatorMaskBytes = 0;
    e->regulatorCount = 1;
    e->dentingCount = 1;
    std::vector<int> positions;
    int length = 0;
    if (dentingAccepted && !e->denting.empty()) {
        parseScratchSpacing(e->denting, &positions, &length);
        if (!positions.empty()) e->dentingCount = int(positions.size());
    }
    if (regulatorAccepted && !e->regulator.empty()) {
        parseScratchSpacing(e->regulator, &positions, &length);
        if (!positions.empty() && length > 0) {
            e->regulatorCount = int(positions.size());
            e->regulatorLength = length;
            // Rounded up to whole bytes. For length 10 and positions 0 and 3 there are 2 bytes:
            // the listed threads give 0x90 0x00, and the inversion below turns them into 0x6F
            // 0xFF. The unused bits behind the last thread end up set too, so readers must stop at
            // regulatorLength.
            e->regulatorMaskBytes = (length + 7) / 8;
            e->regulatorMask.assign(size_t(e->regulatorMaskBytes), 0);
            for (int p : positions)
                if (p >= 0 && p < length) e->regulatorMask[size_t(p >> 3)] |= uint8_t(0x80 >> (p & 7));
            for (uint8_t &b : e->regulatorMask) b = uint8_t(~b);
        }
    }
}

}  // namespace

void readWeftLayout(const char *letters, int versions, int yarns, FabricSnapshot *entry, bool *exactForm) {
    const size_t n = std::strlen(letters);
    // Checked before the division below and before any row is written; on a bad number neither the
    // entry nor *exactForm changes.
    if (versions < 1 || versions > kSnapshotVersions) return;
    const bool exact = yarns > 0 && n == size_t(versions) * size_t(yarns);
    if (exactForm) *exactForm = exact;
    // With 2 versions and 3 yarns, "abcabd" has exactly 6 letters and gives the rows "abc" and
    // "abd". Seven letters are not exact: 7 / 2 gives rows of 3, and the last letter is not read.
    const size_t row = exact ? size_t(yarns) : n / size_t(versions);
    uint32_t used = 0;
    for (int v = 0; v < versions; ++v)
        for (size_t k = 0; k < row && k < 25; ++k) {
            // The row's full length is the step between versions even when it exceeds 25; only the
            // letters stored are limited.
            const char c = letters[size_t(v) * row + k];
            if (c >= 'a' && c <= 'y') {
                entry->weftLayout[v][k] = uint8_t(c - 'a');
                used |= 1u << (c - 'a');
            }
        }
    // Counts different colours over all versions, one bit per letter: "abcabd" gives 4.
    entry->weftColoursInUse = __builtin_popcount(used);
}

int decodeSnapshotPatterns(FabricSnapshot *e, const uint8_t *seen, int dentingAccepted, int regulatorAccepted,
                           int compact) {
    if (!e) return 0;
    int ok = 1;
    decodeSnapshotSpacing(e, dentingAccepted, regulatorAccepted);
    for (int slot = 0; slot <= 10; ++slot) {
        if (slot == 2) continue;
        SnapshotPattern &p = e->patterns[slot];
        // The warp and weft slots are decoded even without a text, so that an empty one is
        // reported as a failure; an empty text in a higher slot is just skipped.
        const bool wanted = slot < 2 || (seen ? seen[slot] != 0 : !p.text.empty());
        if (!wanted) continue;
        p.sequence.clear();
        if (p.text.empty()) {
            if (slot < 2) ok = 0;
            continue;
        }
        // A weft inserted double is decoded with every second letter of a
        // pair blanked.
        std::string text = p.text;
        // Works on the local copy, so the entry keeps its text as it was read.
        if (slot == 1 && (e->flags & 0x0400)) blankSecondLetters(text.data());
        setPendingPatternText(text.c_str());
        applyPatternAction(26, -1);
        // Each text is decoded through the same shared record, so its result has to be stored in
        // the snapshot before the next slot overwrites it.
        const PatternRecord &r = patternRecords[14];
        // The failure is remembered but the loop goes on, so the other slots still get their
        // sequences.
        if (r.threadCount <= 0) {
            ok = 0;
            continue;
        }
        if (compact) {
            // Colour numbers within the side, the used ones first.
            storePatternInSnapshot(slot, r, e, slot < 2 ? 1 : 0);
            continue;
        }
        p.sequence.assign(r.sequence.begin(), r.sequence.begin() + std::min<size_t>(size_t(r.threadCount), r.sequence.size()));
    }
    if (compact) {
        e->warpColourCount = e->usedColors[0];
        e->weftColourCount = e->usedColors[1];
        return ok;
    }
    // Colours: the highest colour of each side's sequence.
    int warp = 0, weft = 0;
    // The count is the highest number plus one, not the number of different colours: a sequence
    // using only 0 and 4 gives 5. The remainder brings weft numbers from 25 up back into their
    // side, so 27 counts as 2 and gives 3.
    for (uint8_t c : e->patterns[0].sequence) warp = std::max(warp, (c % 25) + 1);
    for (uint8_t c : e->patterns[1].sequence) weft = std::max(weft, (c % 25) + 1);
    e->warpColourCount = warp;
    e->weftColourCount = weft;
    return ok;
}

int readWeftBlanketBlock(FILE *stream, char *line, int apply, int *result, bool *exactForm) {
    // `line` holds the current, not yet consumed line throughout. Each step below tests it and
    // calls next() only when it has used it, so an unknown keyword stays for the caller. Once
    // `more` is false the buffer must not be tested again.
    WeftBlanket &b = weftBlanket;
    char *value = nullptr;
    bool more = true;
    auto next = [&] {
        if (!readTrimmedLine(stream, 1, line, &value)) more = false;
        return more;
    };
    struct IntRow {
        const char *keyword;
        int min, max;
        int *target;
    } const head[] = {
        {"WB_FABRICS=", 1, 80, &b.fabrics},   {"WB_YARNS=", 1, 24, &b.yarns},
        {"WB_WEAVE_X=", 0, 65533, &b.weaveWidth}, {"WB_TITLE=", 0, 1, &b.titles},
        {"WB_TITLE_POSITION=", 0, 1, &b.titlePosition}, {"WB_DOUBLE_WEFT_COLORS=", 0, 1, &b.doubleWeftColours},
        {"WB_QUARTER_TURN=", 0, 1, &b.quarterTurn},
    };
    // One pass over the table: each keyword may be missing, but those present must come in this
    // order. A value out of range is reported and its line still consumed, so reading stays in
    // step.
    for (const IntRow &r : head) {
        if (!more || !matchesWeftBlanketSection(line, r.keyword)) continue;
        int n;
        if (intValueWeftBlanketSection(line, &n)) {
            if (n < r.min || n > r.max)
                *result = 0;
            else if (apply)
                *r.target = n;
            if (r.target == &b.fabrics && apply) {
                b.exists = true;
                b.builtEnds = b.builtPicks = -1;
            }
        }
        next();
    }
    if (more && matchesWeftBlanketSection(line, "WB_SEPARATION=")) {
        if (apply) b.separation = valueOfWeftBlanketSection(line);
        next();
    }
    if (more && matchesWeftBlanketSection(line, "WB_PATTERN=")) {
        if (apply) {
            b.pattern = valueOfWeftBlanketSection(line);
            b.ownPattern = 1;
        }
        next();
    }
    for (int k = 0; k < 2 && more; ++k) {
        int n;
        // The number must equal the position, 0 for the separation and then 1 for the titles;
        // anything else ends this part with the line unread.
        if (!matchesWeftBlanketSection(line, "WEAVE_NO=") || !intValueWeftBlanketSection(line, &n) || n != k) break;
        if (!readWeaveEntry(&b.referenceWeave(k), stream, 1)) *result = 0;
        next();
    }
    while (more && matchesWeftBlanketSection(line, "WB_FABRIC=")) {
        int i;
        // Tested before the entry is touched. The count is at most 80, so an accepted index stays
        // among the fabrics and cannot reach the two reference entries behind them.
        if (!intValueWeftBlanketSection(line, &i) || i < 0 || i >= b.fabrics) {
            *result = 0;
            return more ? 1 : 0;
        }
        FabricSnapshot &e = b.entries[i];
        next();
        const IntRow rows[] = {
            {"WB_VERSIONS=", 1, 32, &e.versions}, {"WB_WEFTS=", 1, 65533, &e.wefts},
            {"WB_X_OFFSET=", 1, 65533, &e.offsetX}, {"WB_Y_OFFSET=", 1, 65533, &e.offsetY},
            {"WB_CONTINUE=", 0, 1, &e.continueFlag}, {"WB_MIRROR_X=", 0, 1, &e.mirrorX},
            {"WB_MIRROR_Y=", 0, 1, &e.mirrorY},   {"WB_INVERT=", 0, 1, &e.invert},
        };
        for (const IntRow &r : rows) {
            if (!more || !matchesWeftBlanketSection(line, r.keyword)) continue;
            int n;
            if (intValueWeftBlanketSection(line, &n)) {
                if (n < r.min || n > r.max) {
                    *result = 0;
                } else if (apply) {
                    *r.target = n;
                    if (r.target == &e.versions) {
                        // Settings left from an earlier read are dropped here, as the entry's
                        // lines need not repeat those that are off. This relies on the versions
                        // row standing first in the table: the flags' own lines come later and set
                        // them again.
                        e.continueFlag = e.mirrorX = e.mirrorY = e.invert = 0;
                        e.customTextFlag = 0;
                        e.customText.clear();
                    }
                }
            }
            next();
        }
        if (more && matchesWeftBlanketSection(line, "WB_CUSTOM_TEXT=")) {
            if (apply && b.titles) {
                e.customText = valueOfWeftBlanketSection(line);
                e.customTextFlag = 1;
            }
            next();
        }
        if (more && matchesWeftBlanketSection(line, "WB_WEFT_LAYOUT=")) {
            bool exact = false;
            // Needs the versions of this entry and the blanket's yarn number, both read from
            // earlier lines, to tell the two forms apart.
            if (apply) readWeftLayout(valueOfWeftBlanketSection(line), e.versions, b.yarns, &e, &exact);
            if (exact && exactForm) *exactForm = true;
            next();
        }
        if (more && matchesWeftBlanketSection(line, "WEAVE_NO=")) {
            int k;
            // The same keyword has two forms: with a number it names the entry to copy, without
            // one the entry's own weave follows in the stream. Only a lower index is accepted,
            // since later entries have not been read yet.
            if (intValueWeftBlanketSection(line, &k)) {
                // A copy of an earlier entry: its other lines up to the file name are not read.
                if (k < 0 || k >= i) {
                    *result = 0;
                    return more ? 1 : 0;
                }
                copyFabricSnapshot(&e, &b.entries[k]);
                // Stopping at the next "WB_FABRIC=" as well keeps a copy without a file name from
                // swallowing the entry after it.
                while (next() && !matchesWeftBlanketSection(line, "WB_FILENAME=") && !matchesWeftBlanketSection(line, "WB_FABRIC=")) {
                }
            } else {
                if (!readWeaveEntry(&e.weave, stream, 1)) *result = 0;
                next();
            }
        }
        bool patternsRead = false;
        while (more && matchesWeftBlanketSection(line, "WB_PATTERN=")) {
            patternsRead = true;
            int p, t;
            // A pattern takes two lines: slot and type on the first, the text on the second. The
            // numbers are parsed before next() overwrites the buffer, and the text line is
            // consumed even when they are invalid.
            const bool ok = std::sscanf(valueOfWeftBlanketSection(line), "%d %d", &p, &t) == 2 && p >= 0 && p < kSnapshotPatternSlots &&
                            t >= -1 && t <= 2;
            if (!next()) break;
            if (ok) {
                e.patterns[p].type = int8_t(t);
                e.patterns[p].text = line;
                if (!e.patterns[p].text.empty() && e.patterns[p].text.back() == '\n') e.patterns[p].text.pop_back();
            } else {
                *result = 0;
            }
            next();
        }
        if (more && matchesWeftBlanketSection(line, "WB_DENTING=")) {
            e.denting = valueOfWeftBlanketSection(line);
            e.dentingNumeric = isNumericPatternText(e.denting.c_str());
            next();
        }
        if (more && matchesWeftBlanketSection(line, "WB_REGULATOR=")) {
            e.regulator = valueOfWeftBlanketSection(line);
            e.regulatorNumeric = isNumericPatternText(e.regulator.c_str());
            next();
        }
        bool ownData = false;
        if (more && matchesWeftBlanketSection(line, "WB_DENSITY=")) {
            ownData = true;
            // Each density that reads is taken; one that does not keeps its value.
            float a, d;
            const int got = std::sscanf(valueOfWeftBlanketSection(line), "%f %f", &a, &d);
            if (got >= 1 && std::isfinite(a)) e.warpDensity = a;
            if (got == 2 && std::isfinite(d)) e.weftDensity = d;
            // Must run before the colour lines: the file gives no number for them, so how many to
            // read comes from the colours found in the pattern texts just stored.
            decodeSnapshotPatterns(&e, nullptr, e.dentingNumeric, e.regulatorNumeric, 0);
            // One colour line per warp colour, then per weft colour; a second
            // run of weft colours replaces the first.
            auto colourLines = [&](int first, int count) {
                for (int k = 0; k < count && more; ++k) {
                    // Reads before it parses, so the density line or the last colour line is still
                    // current on entry and the last parsed one on return; hence the extra next()
                    // after the two runs.
                    if (!next()) break;
                    if (!parseColorLine(line, &e.colours[first + k], fabricProperties.utf8)) *result = 0;
                }
            };
            colourLines(0, e.warpColourCount);
            colourLines(25, e.weftColourCount);
            next();
            // Keyword lines start with "#", so any other line here is taken as the start of the
            // second weft run. It goes back to the stream because colourLines fetches its own
            // first line.
            if (more && line[0] != '#' && e.weftColourCount > 0) {
                unreadLine(stream, line);
                colourLines(25, e.weftColourCount);
                next();
            }
        }
        for (int side = 0; side < 2 && more; ++side) {
            const int count = side ? e.weftColourCount : e.warpColourCount;
            // The lines do not name their side; the order decides. With 2 warp and 3 weft colours,
            // the first two lines fill yarns 0 and 1 and the next three fill 25 to 27.
            for (int k = 0; k < count && more && matchesWeftBlanketSection(line, "WB_YARN_COUNT_UNIT="); ++k) {
                float yc;
                int unit, plies = 1;
                const int got = std::sscanf(valueOfWeftBlanketSection(line), "%f %d %d", &yc, &unit, &plies);
                if (got >= 2 && std::isfinite(yc)) {
                    YarnRecord &y = e.yarns[side * 25 + k];
                    y.count = yc;
                    y.countUnit = uint8_t(unit);
                    y.plies = uint8_t(got == 3 ? plies : 1);
                } else {
                    *result = 0;
                }
                next();
            }
        }
        // An entry without densities and colours of its own still has the
        // thread sequences of its pattern texts; its colour counts stay.
        if (!ownData && patternsRead) {
            // Decoding overwrites both counts with those of the texts, so they are saved around
            // the call.
            const int warp = e.warpColourCount, weft = e.weftColourCount;
            decodeSnapshotPatterns(&e, nullptr, e.dentingNumeric, e.regulatorNumeric, 0);
            e.warpColourCount = warp;
            e.weftColourCount = weft;
        }
        // The entry's colours matched to screen and printer.
        if (ownData) {
            for (int toPrint : {1, 0}) {
                matchColorsToDevice(e.colours, e.warpColourCount, toPrint);
                matchColorsToDevice(e.colours + 25, e.weftColourCount, toPrint);
            }
        }
        if (more && matchesWeftBlanketSection(line, "WB_FILENAME=")) {
            // The path in UTF-8, as the other texts of the section.
            const std::string text = convertedFabricText(valueOfWeftBlanketSection(line), fabricProperties.utf8);
            const char *v = text.c_str();
            // The first character is the file flag and the path starts after it; a text of three
            // characters or fewer leaves the entry's file as it is. If the path cannot be
            // resolved, the text from the fourth character on is kept.
            if (std::strlen(v) > 3) {
                e.fileFlag = v[0] == '1';
                const auto path = resolveFabricRelativePath(v + 1, currentFile.fileName);
                e.path = path ? *path : std::string(v + 3);
                // An entry that brought its own densities and colours only needs the name behind
                // the last slash; for the others the follow-up mark records that the blanket has
                // files to deal with.
                if (ownData) {
                    const size_t slash = e.path.rfind('/');
                    e.fileName = slash == std::string::npos ? e.path : e.path.substr(slash + 1);
                } else {
                    fabricFollowUp.blanketFiles = 1;
                }
            }
            next();
        }
    }
    return more ? 1 : 0;
}
