// The TECH file reader: the head keywords up to the patterns, the warp and
// weft patterns with their colour tables, the weave and the keywords of the
// tail, into a fabric snapshot.
#include "fabric/tech_file.h"

#include <clocale>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "colour/colour_match.h"
#include "colour/colour_tables.h"
#include "colour/yarns.h"
#include "fabric/colour_lines.h"
#include "fabric/properties_helpers.h"
#include "fabric/snapshot_ops.h"
#include "fabric_common/text_tags.h"
#include "fabric/weave_file.h"
#include "fabric/weft_blanket.h"
#include "fabric/yarn_file.h"
#include "qload.h"
#include "motifc/textutil.h"
#include "qbase/openfile.h"

namespace {

bool matchesTechFile(const char *line, const char *keyword) {
    const int tag = findTextTag(keyword);
    return tag >= 0 && matchTextTag(line, tag);
}

// The value after the first "=", its line end cut.
std::string valueOfTechFile(const char *line) {
    const char *eq = std::strchr(line, '=');
    std::string v = eq ? eq + 1 : "";
    if (!v.empty() && v.back() == '\n') v.pop_back();
    return v;
}

long numberOf(const char *line) { return std::strtol(valueOfTechFile(line).c_str(), nullptr, 10); }

// One line into the buffer; false at the end of the file.
bool nextLineTechFile(FILE *s, char *line) {
    char *value = nullptr;
    return readTrimmedLine(s, 1, line, &value) != 0;
}

// A whole line without its line end.
std::string lineText(const char *line) {
    std::string t = line;
    if (!t.empty() && t.back() == '\n') t.pop_back();
    if (!t.empty() && t.back() == '\r') t.pop_back();
    return t;
}

// A pattern type line: kept only when it is -1..2.
void readPatternType(FILE *s, char *line, SnapshotPattern *p) {
    if (!nextLineTechFile(s, line)) return;
    char *end = nullptr;
    const long t = std::strtol(line, &end, 10);
    if (end != line && t >= -1 && t <= 2) p->type = int8_t(t);
}

struct NumericLocale {
    std::string saved;
    NumericLocale() {
        const char *l = std::setlocale(LC_NUMERIC, nullptr);
        saved = l ? l : "C";
        std::setlocale(LC_NUMERIC, "C");
    }
    ~NumericLocale() { std::setlocale(LC_NUMERIC, saved.c_str()); }
};

// The variable patterns of the head, each taken at its first line.
struct PatternKeyword {
    const char *keyword;
    int slot;
};
constexpr PatternKeyword kPatternKeywords[] = {
    {"VAR_WEFT_DENSITY=", 3}, {"VAR_WARP_TENSION=", 4}, {"VAR_LOOM_SPEED=", 5}, {"VAR_SELVEDGES=", 6},
    {"TERRY=", 7},            {"PILE_HEIGHT=", 8},      {"TENSION_PILE=", 9},   {"TENSION_GROUND=", 10},
};
struct FlagKeyword {
    const char *keyword;
    unsigned flag;
};
constexpr FlagKeyword kHeadFlags[] = {
    {"WB_FABRICS=", kTechWeftBlanket},
    {"WRINKLE_FILE=", kTechWrinkle},
    {"OVERPRINT_HOLE=", kTechOverprintHole},
    {"DOUBLE_WEFT_INSERTION=", kTechDoubleWeft},
};

}  // namespace

int isFabricFile(const char *path) {
    if (!path) return 0;
    FILE *f = qbase::fopenRegularFile(path, "rb");
    if (!f) return 0;
    initTextTagLengths();
    std::vector<char> line(kLineBufferSize, 0);
    const int r = nextLineTechFile(f, line.data()) && matchTextTag(line.data(), kTagFabricHeader) ? 1 : 0;
    std::fclose(f);
    return r;
}

namespace {

int readSnapshotStream(FILE *s, const char *path, FabricSnapshot *snap, bool plainToo, bool *tech = nullptr);

int readSnapshotFile(const char *path, FabricSnapshot *snapshot, bool plainToo) {
    if (!path || !snapshot) return 0;
    FILE *f = qbase::fopenRegularFile(path, "rb");
    if (!f) return 0;
    bool tech = false;
    const int r = readSnapshotStream(f, path, snapshot, plainToo, &tech);
    std::fclose(f);
    // Only a TECH file this reader cannot follow is taken for no fabric; an
    // ordinary fabric it cannot follow is just not read here.
    return r < 0 && !tech ? 0 : r;
}

}  // namespace

int readTechFile(const char *path, FabricSnapshot *snapshot) { return readSnapshotFile(path, snapshot, false); }

int readFabricSnapshotFile(const char *path, FabricSnapshot *snapshot) {
    return readSnapshotFile(path, snapshot, true);
}

int readTechStream(FILE *s, const char *path, FabricSnapshot *snap) { return readSnapshotStream(s, path, snap, false); }

namespace {

int readSnapshotStream(FILE *s, const char *path, FabricSnapshot *snap, bool plainToo, bool *techOut) {
    if (!s || !snap) return 0;
    initTextTagLengths();
    NumericLocale numeric;
    std::vector<char> buffer(kLineBufferSize, 0);
    char *line = buffer.data();
    if (!nextLineTechFile(s, line) || !matchTextTag(line, kTagFabricHeader)) return 0;
    uint8_t seen[kSnapshotPatternSlots] = {};
    for (SnapshotPattern &p : snap->patterns) {
        p.text.clear();
        p.sequence.clear();
        p.type = -1;
    }
    snap->denting.clear();
    snap->regulator.clear();
    int dentingAccepted = 0, regulatorAccepted = 0;
    // A fabric without the TECH line has the same body: its densities
    // follow the third line, with no count line after them.
    if (!nextLineTechFile(s, line)) return 0;
    const bool tech = std::strncmp(line, "TECH", 4) == 0;
    if (techOut) *techOut = tech;
    if (!tech && !plainToo) return 0;
    if (!nextLineTechFile(s, line) || line[0] != '#') return -1;
    int status = 1;
    snap->flags = 0;
    snap->imageWidth = snap->imageHeight = 0;
    snap->imageColorCount = 0;
    for (YarnRecord &y : snap->yarns) {
        freeYarn(&y, 1);
        resetYarnRecord(&y);
    }
    // Densities in the file are per 10 cm; the count line's second number
    // is the snapshot's TECH count.
    float warp = 0, weft = 0;
    if (std::fscanf(s, "%f %f", &warp, &weft) == 2 && std::isfinite(warp) && std::isfinite(weft)) {
        snap->warpDensity = warp / 10;
        snap->weftDensity = weft / 10;
    } else {
        snap->warpDensity = snap->weftDensity = 0;
    }
    int first = 0;
    unsigned count = 0;
    float unused[7];
    snap->techCount = tech && std::fscanf(s, "%d %u %f %f %f %f %f %f %f", &first, &count, &unused[0], &unused[1],
                                  &unused[2], &unused[3], &unused[4], &unused[5], &unused[6]) >= 2
                          ? count
                          : 0;

    // The yarns' colours go through a whole thread-colour table (the yarn
    // reader writes every colour step); the snapshot keeps colours 0..49.
    std::vector<ColorEntry> yarnColours(size_t(kThreadColorSlots), ColorEntry{});
    int utf8 = 0;
    long coupe = 0;
    bool atEnd = std::feof(s) != 0;
    while (!atEnd) {
        if (!nextLineTechFile(s, line)) {
            atEnd = true;
            break;
        }
        if (matchesTechFile(line, "DENTING=")) {
            if (!dentingAccepted) {
                snap->denting = valueOfTechFile(line);
                dentingAccepted = isSpacingText(snap->denting.c_str());
            }
        } else if (matchesTechFile(line, "REGULATOR=")) {
            if (!regulatorAccepted) {
                snap->regulator = valueOfTechFile(line);
                regulatorAccepted = isSpacingText(snap->regulator.c_str());
            }
        } else if (matchesTechFile(line, "COUPE_LENGTH_SIM=")) {
            if (coupe == 0) coupe = numberOf(line);
        } else if (matchesTechFile(line, "UTF8=")) {
            // The texts of the yarns and colour tables are UTF-8 already.
            utf8 = 1;
        } else if (matchesTechFile(line, "Y_DEF=")) {
            // The reader leaves the line after the yarns in the buffer; a
            // failed yarn fails the read.
            int yarnStatus = 1;
            if (!readYarnLine(line, &yarnStatus, 1, 0, -1, snap->yarns, yarnColours.data(), 250, 0, s, utf8))
                status = 0;
        } else {
            for (const PatternKeyword &k : kPatternKeywords)
                if (matchesTechFile(line, k.keyword)) {
                    // The keyword text is taken with its line end.
                    if (!seen[k.slot]) takeSnapshotKeywordText((lineText(line) + "\n").c_str(), snap, seen, k.slot);
                    if (k.slot == 3) snap->flags |= kTechVarWeftDensity;
                }
            for (const FlagKeyword &k : kHeadFlags)
                if (matchesTechFile(line, k.keyword)) snap->flags |= uint16_t(k.flag);
        }
        if (std::strncmp(line, "# osnova", 8) == 0) break;
    }
    for (int i = 0; i < kSnapshotColours; ++i) copyColorEntry(&yarnColours[size_t(i)], &snap->colours[i]);
    for (ColorEntry &c : yarnColours) {
        std::free(c.name);
        std::free(c.code);
    }

    // The two lines after "# osnova", then the warp and the weft.
    nextLineTechFile(s, line);
    nextLineTechFile(s, line);
    readPatternType(s, line, &snap->patterns[0]);
    if (nextLineTechFile(s, line)) snap->patterns[0].text = lineText(line);
    if (nextLineTechFile(s, line) && (matchTextTag(line, kTagBarve) || matchTextTag(line, kTagColors))) {
        if (!readColorSection(0, snap->colours, s, utf8)) status = 0;
        nextLineTechFile(s, line);
    }
    readPatternType(s, line, &snap->patterns[1]);
    if (nextLineTechFile(s, line)) {
        snap->patterns[1].text = lineText(line);
        if (snap->patterns[1].text.find_first_of("yY") != std::string::npos) snap->flags |= kTechWeftHasY;
    }
    if (nextLineTechFile(s, line)) {
        if (!matchTextTag(line, kTagBarve) && !matchTextTag(line, kTagColors))
            seekBackOverLine(s, line);
        else if (!readColorSection(1, snap->colours, s, utf8))
            status = 0;
    }
    if (status == 1) status = readBindingSection(&snap->weave, s, 1, 0) ? 1 : 0;

    // The tail: the design image's size and colours, the conversion type and
    // the colourways.
    int imageColours = 0;
    bool imageSkipped = false, conversionSeen = false;
    while (status == 1 && nextLineTechFile(s, line)) {
        if (matchesTechFile(line, "IMAGE_X=")) {
            if (snap->imageWidth == 0) snap->imageWidth = int(numberOf(line));
        } else if (matchesTechFile(line, "IMAGE_Y=")) {
            if (snap->imageHeight == 0) snap->imageHeight = int(numberOf(line));
        } else if (matchesTechFile(line, "IMAGE_COLOR=")) {
            if (snap->imageWidth != 0 && !imageSkipped) ++imageColours;
        } else if (matchesTechFile(line, "IMAGE_COMPRESS=")) {
            if (snap->imageWidth != 0) {
                status = skipCompressedData(valueOfTechFile(line).c_str(), s) ? 1 : 0;
                imageSkipped = true;
            }
        } else if (matchesTechFile(line, "CONVERSION_TYPE=")) {
            if (!conversionSeen) {
                const long t = numberOf(line);
                if (t == 4 || t == 5) snap->flags |= kTechConversion45;
                conversionSeen = true;
            }
        } else if (matchesTechFile(line, "VARIANTS=")) {
            snap->flags |= kTechVariants;
        }
    }
    if (snap->imageWidth != 0 && snap->imageHeight == 0) snap->imageHeight = snap->imageWidth;
    if (coupe != 0 && unsigned(coupe) < unsigned(snap->weave.matrix.width)) snap->flags |= kTechCoupeShort;
    if (imageColours > 0)
        snap->imageColorCount = uint8_t(imageColours > 255 ? 255 : imageColours);
    else if (snap->imageWidth != 0)
        snap->flags |= kTechImageWithoutColours;

    if (status == 1 && decodeSnapshotPatterns(snap, seen, dentingAccepted, regulatorAccepted, 1)) {
        snap->dentingNumeric = dentingAccepted != 0;
        snap->regulatorNumeric = regulatorAccepted != 0;
        for (int toPrint : {1, 0}) {
            matchColorsToDevice(snap->colours, snap->usedColors[0], toPrint);
            matchColorsToDevice(snap->colours + 25, snap->usedColors[1], toPrint);
        }
        setColorPixels(snap->colours, snap->usedColors[0]);
        setColorPixels(snap->colours + 25, snap->usedColors[1]);
        snap->fileName = path ? fileNameOfPath(path) : "";
        return status;
    }
    return -1;
}

}  // namespace
