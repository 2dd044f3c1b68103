/*
 * Puts a footer before and a header after the picks of the current weave, each with a text label
 * and separator picks, or writes the two as separate cards or fabrics. buildHeaderFooter copies
 * the weave state into a KeptWeave and lists the new picks in a Block; makeWeave turns that list
 * into the current weave, and restoreWeave puts the copy back. Labels are rasterised with
 * Fontconfig and FreeType into an image of one byte per pixel, which also serves print text drawn
 * into a pixel band.
 */
#include "jacquard/header_footer.h"

#include <ft2build.h>
#include FT_FREETYPE_H
#include <fontconfig/fontconfig.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>

#include "colour/pattern_notation.h"
#include "colour/patterns.h"
#include "fabric/fabric_paths.h"
#include "fabric/fabric_state.h"
#include "iconio/qiconio.h"
#include "jacquard/card_writer.h"
#include "jacquard/loom_card.h"
#include "jacquard/loom_layout.h"
#include "shell/setupfile.h"
#include "shell/setupkeys.h"
#include "simulation/render/thread_positions.h"
#include "weave_editor/basic_weaves.h"
#include "weave_editor/thread_ops.h"
#include "weave_editor/weave_change.h"
#include "weave_editor/weave_state.h"

// Index 0 weaves the letters, 1 the box behind them, 2 the separator picks. An entry without bits
// counts as not given.
WeaveEntry headerFooterWeaves[3];
// The band pressed last, 0 to 2; it is the partner of the next swap or copy.
int headerFooterBand = 0;
HeaderFooterSettings headerFooter;
HeaderFooterUi headerFooterUi;
std::string labelFontPattern = "DejaVu Sans:bold";

namespace {

// Upper bound on picks; makeWeave takes strictly fewer.
constexpr int kMostPicks = 65533;
constexpr uint8_t kStartColour = 25;
// Zero means that no first press is waiting for its second.
std::time_t lastPressTime = 0;

// The weft colours of a colour text (weft codes 25..49); empty for an empty
// or refused text.
std::vector<uint8_t> coloursOfText(const std::string &text) {
    std::vector<uint8_t> seq;
    if (text.find_first_not_of(" \t") == std::string::npos) return seq;
    constexpr int kScratch = 14;
    if (!checkPatternText(text.c_str(), kScratch, false) || decodePatternText(text.c_str(), kScratch, 1, kMostPicks) <= 0)
        return seq;
    // The runs stand in the shared decodedRuns, so they are expanded here before another text is
    // decoded. A run of colour 2 and length 3 becomes 27, 27, 27.
    for (size_t r = 0; r < decodedRuns.colors.size() && r < decodedRuns.lengths.size(); ++r)
        for (int k = 0; k < decodedRuns.lengths[r] && seq.size() < size_t(kMostPicks); ++k)
            seq.push_back(uint8_t(25 + decodedRuns.colors[r] % 25));
    return seq;
}

// Null stands for a weave that was not given, so callers can choose their fallback and tiledBit
// never divides by a zero size.
const BitMatrix *weaveOf(int k) {
    const BitMatrix &m = headerFooterWeaves[k].matrix;
    return m.bits && m.width > 0 && m.height > 0 ? &m : nullptr;
}

// x and y must not be negative, since % would keep the sign.
int tiledBit(const BitMatrix *m, int x, int y) { return getMatrixBit(m, x % m->width, y % m->height); }

// What the kept weave was, for the new weft rows.
struct KeptWeave {
    BitMatrix weave;
    int ends = 0, picks = 0, shafts = 0;
    std::vector<uint8_t> colours;     // one per pick
    std::vector<uint8_t> sequence;    // the weft colour sequence itself
    std::vector<uint8_t> groupStart;  // one per pick, empty without marks
    std::vector<uint8_t> groupBits;   // the record's bits as they were
    std::vector<int32_t> threading;
};

// One pick of the new weft: a design row (>= 0) or a separator pick (-1 -
// index within its separator block).
struct NewPick {
    int row;
    uint8_t colour;
    uint8_t groupStart;
};

// Picks are in weave order, index 0 being the lowest y, and label positions are indices into the
// same list.
struct Block {
    std::vector<NewPick> picks;
    // The label: text, first pick, picks, alignment, direction.
    struct Label {
        std::string text;
        int position = 0, picks = 0, alignment = 0, direction = 0;
    };
    std::vector<Label> labels;
};

// The index is stored as -1 - i, so pick 0 is -1 and pick 3 is -4; makeWeave gets it back with the
// same formula. Each separator pick starts a group, so labels and marks treat it as a full pick.
void addSeparator(Block &b, int n, const std::string &colourText) {
    const std::vector<uint8_t> c = coloursOfText(colourText);
    for (int i = 0; i < n; ++i)
        b.picks.push_back(NewPick{-1 - i, c.empty() ? kStartColour : c[size_t(i) % c.size()], 1});
}

// Takes n successive design rows, wrapping round the repeat, so a part may be longer than the
// weave.
void addRows(Block &b, const KeptWeave &k, int n, int firstRow, const std::string &colourText) {
    const std::vector<uint8_t> c = coloursOfText(colourText);
    const int P = k.picks;
    for (int i = 0; i < n; ++i) {
        // The second modulo folds negative rows back: with P = 10, row -1 gives -1, then 9. The
        // sum is made in 64 bits so that it cannot overflow.
        const int row = int(((int64_t(firstRow) + i) % P + P) % P);
        // Colours from the text count from the start of the block, while the kept colours stay
        // with their design row.
        const uint8_t colour = !c.empty() ? c[size_t(i) % c.size()]
                               : k.colours.empty() ? kStartColour : k.colours[size_t(row) % k.colours.size()];
        b.picks.push_back(NewPick{row, colour, k.groupStart.empty() ? uint8_t(1) : k.groupStart[size_t(row)]});
    }
}

// Makes the block's picks the current weave `width` ends wide, with its
// colours, group marks and labels.
bool makeWeave(const KeptWeave &k, const Block &b, int width) {
    // The size checks and the allocation come before the current weave is touched, so a false
    // return leaves it as it was. An empty block is refused too.
    const int T = int(b.picks.size());
    if (T < 1 || T >= kMostPicks || width < 1) return false;
    BitMatrix m;
    if (!allocMatrix(&m, width, T)) return false;
    // The end map: the old ends, then repeated.
    std::vector<int32_t> endMap(size_t(std::max(width, k.ends)));
    for (int j = 0; j < k.ends; ++j) endMap[size_t(j)] = j;
    if (width > k.ends) extendTableAvoidModulo(endMap.data(), k.ends, width, int(sizeof(int32_t)));
    const BitMatrix *sep = weaveOf(2);
    for (int y = 0; y < T; ++y) {
        const NewPick &p = b.picks[size_t(y)];
        if (p.row >= 0) {
            for (int x = 0; x < width; ++x)
                if (getMatrixBit(&k.weave, endMap[size_t(x)], p.row)) setMatrixBit(&m, x, y, 1);
        } else if (sep) {
            // Without a separator weave these picks get no bits set.
            for (int x = 0; x < width; ++x)
                if (tiledBit(sep, x, -1 - p.row)) setMatrixBit(&m, x, y, 1);
        }
    }
    std::vector<uint8_t> groupStart;
    bool anyGroup = false;
    for (const NewPick &p : b.picks) anyGroup = anyGroup || !p.groupStart;
    // The table stays empty when each pick starts a group, which drawHeaderFooterLabel takes as
    // leave to draw on all label picks.
    if (anyGroup)
        for (const NewPick &p : b.picks) groupStart.push_back(p.groupStart);
    for (const Block::Label &l : b.labels)
        drawHeaderFooterLabel(&m, groupStart, l.text, l.position, l.picks, l.alignment, l.direction);
    WeaveDraftState &st = weaveState;
    // The labels are already drawn by now, so the finished matrix goes in at one stroke and m is
    // left with the former one.
    swapMatrices(&st.weave, &m);
    st.ends = width;
    st.picks = T;
    st.weave.width = width;
    st.weave.height = T;
    st.shafts = width;
    if (resizeThreadColorSequence(1, T))
        for (int y = 0; y < T; ++y) patternRecords[1].sequence[size_t(y)] = b.picks[size_t(y)].colour;
    rebuildPatternText(1);
    ThreadPositionRecord &r = threadPositions[1];
    // A weave without marks keeps its dent record untouched. Otherwise the bits are cleared first,
    // since the loop sets bits but does not clear any.
    if (!k.groupStart.empty()) {
        std::fill(r.groupStartBits.begin(), r.groupStartBits.end(), 0);
        for (int y = 0; y < T; ++y)
            if (b.picks[size_t(y)].groupStart) r.setGroupBit(y);
        updateDentingText(1, T);
    }
    // Comes last, when matrix, sizes, colours and group marks agree with each other.
    weaveChanged(0);
    updateWindowTitle(nullptr, 1);
    return true;
}

// Undoes makeWeave and the cleared threading. The swap leaves the built weave in k, so this works
// once per KeptWeave.
void restoreWeave(KeptWeave &k) {
    WeaveDraftState &st = weaveState;
    swapMatrices(&st.weave, &k.weave);
    st.ends = k.ends;
    st.picks = k.picks;
    st.shafts = k.shafts;
    st.weave.width = k.ends;
    st.weave.height = k.picks;
    std::copy(k.threading.begin(), k.threading.end(), st.threading.begin());
    // The colour sequence as it was (its own length, which need not be the
    // picks).
    const std::vector<uint8_t> &colours = k.sequence.empty() ? k.colours : k.sequence;
    if (resizeThreadColorSequence(1, int(colours.size())))
        std::copy(colours.begin(), colours.end(), patternRecords[1].sequence.begin());
    rebuildPatternText(1);
    // Empty when the weave had no marks; makeWeave then left the record alone and there is nothing
    // to put back.
    if (!k.groupBits.empty()) {
        threadPositions[1].groupStartBits = k.groupBits;
        updateDentingText(1, k.picks);
    }
    weaveChanged(0);
}

// A path without a slash gives ".". For "/x" the result is empty, which still joins correctly
// because callers add the "/" themselves.
std::string fabricFolder() {
    const char *path = setupPath(SK_PATH_FABRIC);
    const std::string p = path ? path : "";
    const size_t slash = p.rfind('/');
    return slash == std::string::npos ? std::string(".") : p.substr(0, slash);
}

// Leaves loomCardName and the shown name at the new value; finishBuild sets them back.
bool writeCard(const std::string &name) {
    loomCardName = name;
    if (headerFooterUi.setCardName) headerFooterUi.setCardName(name.c_str());
    if (writeCardCB(nullptr, const_cast<char *>("0"), nullptr)) return true;
    std::printf("card %s not written: %s\n", name.c_str(), cardWriterRefusal());
    return false;
}

}  // namespace

void freeHeaderFooterWeaves() {
    for (WeaveEntry &e : headerFooterWeaves) freeWeaveEntry(&e);
}

// With one repeat the body is the whole weave once; bodyPicks counts only when repeats is zero or
// less.
void headerFooterSetUp() {
    freeHeaderFooterWeaves();
    HeaderFooterSettings &h = headerFooter;
    h.headerPicks = h.footerPicks = 200;
    h.headerSeparator = h.footerSeparator = 4;
    h.headerLabel = h.footerLabel = 70;
    h.firstPick = 1;
    h.repeats = 1;
    h.bodyPicks = 0;
}

// Returns true when a second plain press of button 1 on the same band comes within two seconds:
// presses at 100 and 102 count, at 100 and 103 do not.
bool headerFooterPress(int band, int button, bool shift, std::time_t now) {
    band = std::clamp(band, 0, 2);
    bool browse = false;
    if (button == 1 && !shift) {
        browse = band == headerFooterBand && lastPressTime != 0 && now - lastPressTime <= 2;
        // Cleared after a pair, so that a third quick press begins a new pair instead of
        // completing another.
        lastPressTime = browse ? 0 : now;
    } else if (button == 2 || (button == 1 && shift)) {
        swapWeaveEntries(&headerFooterWeaves[headerFooterBand], &headerFooterWeaves[band]);
    } else if (button == 3) {
        copyWeaveEntry(&headerFooterWeaves[headerFooterBand], &headerFooterWeaves[band]);
    }
    // Set after the swap or copy, which still need the previously selected band.
    headerFooterBand = band;
    redrawHeaderFooterPreview();
    return browse;
}

void redrawHeaderFooterPreview() {
    if (headerFooterUi.redrawPreview) headerFooterUi.redrawPreview();
}

LabelImage renderLabelImage(const std::string &text, int pixelSize, int width) {
    return renderFontImage(labelFontPattern, text, pixelSize, width);
}

// Failure to find or open the font gives an empty image, so callers must test its size. Library
// and face are static and unlocked: one face is kept and reloaded when the pattern changes, and
// calls must not overlap in different threads.
LabelImage renderFontImage(const std::string &fontPattern, const std::string &text, int pixelSize, int width) {
    LabelImage image;
    static FT_Library library = nullptr;
    static FT_Face face = nullptr;
    static std::string facePattern;
    if (!library && FT_Init_FreeType(&library) != 0) return image;
    // After a failed load the face is null, so the next call tries again even with the same
    // pattern.
    if (!face || facePattern != fontPattern) {
        if (face) FT_Done_Face(face), face = nullptr;
        facePattern = fontPattern;
        FcPattern *pattern = FcNameParse(reinterpret_cast<const FcChar8 *>(fontPattern.c_str()));
        if (!pattern) return image;
        // Both substitutions have to precede the match, which expects a completed pattern.
        FcConfigSubstitute(nullptr, pattern, FcMatchPattern);
        FcDefaultSubstitute(pattern);
        FcResult result;
        FcPattern *match = FcFontMatch(nullptr, pattern, &result);
        FcPatternDestroy(pattern);
        FcChar8 *file = nullptr;
        int index = 0;
        if (match && FcPatternGetString(match, FC_FILE, 0, &file) == FcResultMatch) {
            FcPatternGetInteger(match, FC_INDEX, 0, &index);
            if (FT_New_Face(library, reinterpret_cast<const char *>(file), index, &face) != 0) face = nullptr;
        }
        // The file name belongs to the match, so this must wait until the face has been opened.
        if (match) FcPatternDestroy(match);
        if (!face) return image;
    }
    if (width < 1 || FT_Set_Pixel_Sizes(face, 0, FT_UInt(std::clamp(pixelSize, 1, 4096))) != 0) return image;
    // FreeType metrics are in 64ths of a pixel. The descender is normally negative and the shift
    // rounds down, so -300 becomes -5 and gives 5 rows below the baseline.
    const int ascent = int(face->size->metrics.ascender >> 6), descent = int(-(face->size->metrics.descender >> 6));
    image.width = width;
    image.height = std::max(1, ascent + descent);
    image.ascent = ascent;
    try {
        image.pixels.assign(size_t(image.width) * size_t(image.height), 0);
    } catch (const std::bad_alloc &) {
        return LabelImage();
    }
    int penX = 0;
    // UTF-8 into code points.
    for (size_t i = 0; i < text.size();) {
        unsigned c = static_cast<unsigned char>(text[i]);
        // The lead byte tells how many bytes follow, and the mask strips its length bits. C3 A9
        // gives 3, then 3 * 64 + 0x29 = 0xE9. A sequence cut off by the end of the text keeps what
        // it has so far.
        int extra = c >= 0xf0 ? 3 : c >= 0xe0 ? 2 : c >= 0xc0 ? 1 : 0;
        if (extra) c &= 0x3fu >> extra;
        ++i;
        for (; extra > 0 && i < text.size(); --extra, ++i) c = (c << 6) | (static_cast<unsigned char>(text[i]) & 0x3f);
        // A character that cannot be loaded is left out and takes no width.
        if (FT_Load_Char(face, c, FT_LOAD_RENDER | FT_LOAD_TARGET_MONO | FT_LOAD_MONOCHROME) != 0) continue;
        const FT_GlyphSlot g = face->glyph;
        const FT_Bitmap &bm = g->bitmap;
        for (unsigned y = 0; y < bm.rows; ++y)
            for (unsigned x = 0; x < bm.width; ++x) {
                // bitmap_top is measured upwards from the baseline, which lies at row ascent,
                // hence the subtraction. Ink beyond the image is clipped.
                const int px = penX + g->bitmap_left + int(x), py = ascent - g->bitmap_top + int(y);
                if (px < 0 || px >= image.width || py < 0 || py >= image.height) continue;
                const uint8_t *row = bm.buffer + ptrdiff_t(y) * bm.pitch;
                // In a mono bitmap the leftmost pixel is the highest bit: x = 10 is byte 1, shift
                // 5. Other bitmaps are cut at half intensity.
                const bool on = bm.pixel_mode == FT_PIXEL_MODE_MONO ? (row[x >> 3] >> (7 - (x & 7))) & 1 : row[x] >= 128;
                if (on) image.pixels[size_t(py) * size_t(image.width) + size_t(px)] = 1;
            }
        penX += int(g->advance.x >> 6);
    }
    // The sum of the advances, not the inked extent, so leading and trailing spaces count. Text
    // wider than the image is cut.
    image.textWidth = std::clamp(penX, 0, image.width);
    return image;
}

// Returns the text's width in pixels, or 0 when there is nothing to draw; with a null band it only
// measures. y is the baseline, and pixels outside the band are clipped.
int drawPrintTextWithoutDisplay(uint8_t *band, int stride, int bandWidth, int bandRows, int x, int y, int height,
                                const char *text, uint8_t colour) {
    if (!text || !*text || height < 2) return 0;
    const char *family = setupStr(SK_FONT_PRINT_XFT) ? setupStr(SK_FONT_PRINT_XFT) : "Serif";
    std::string pattern = family;
    pattern += printFontBold() ? ":bold" : ":medium";
    pattern += printFontItalic() ? ":slant=italic" : ":slant=roman";
    // Wide enough for any glyph run of the text at this height.
    const size_t length = std::strlen(text);
    // Two heights per byte plus a margin, computed in size_t and capped at 65536: height 20 and 5
    // bytes give 216.
    const int width = int(std::min<size_t>(size_t(height) * 2 * length + 16, 1u << 16));
    const LabelImage image = renderFontImage(pattern, text, height, width);
    if (image.pixels.empty() || image.textWidth <= 0) return 0;
    if (band) {
        const int top = y - image.ascent;
        for (int py = 0; py < image.height; ++py) {
            const int by = top + py;
            if (by < 0 || by >= bandRows) continue;
            for (int px = 0; px < image.textWidth; ++px) {
                const int bx = x + px;
                if (bx < 0 || bx >= bandWidth) continue;
                if (image.at(px, py)) band[size_t(by) * size_t(stride) + size_t(bx)] = colour;
            }
        }
    }
    return image.textWidth;
}

// Changes the bits of picks position to position + picks - 1, cut at the weave's height. One image
// column is one end, and the image rows are stretched over the label's picks.
void drawHeaderFooterLabel(BitMatrix *weave, const std::vector<uint8_t> &groupStart, const std::string &text,
                           int position, int picks, int alignment, int direction) {
    if (position < 0) {
        std::printf("drawHFlabel: textPos can't be negative:%d\n", position);
        return;
    }
    if (!weave || !weave->bits || picks < 1 || position >= weave->height) return;
    const int W = weave->width;
    const double warp = fabricProperties.warpDensity, weft = fabricProperties.weftDensity;
    // Missing densities fall back to 1 instead of dividing by zero.
    const double ratio = warp > 0 && weft > 0 ? weft / warp : 1.0;
    const int size = std::max(10, int(picks * ratio));
    // The spaces leave a margin on both sides, which the box weave fills as well.
    const std::string shown = " " + text + " ";
    const LabelImage image = renderLabelImage(shown, size, W);
    if (image.width < 1 || image.height < 1) return;
    const int tw = image.textWidth;
    if (tw < 1) return;
    // The copies of the text across the weave: their offsets.
    std::vector<int> offsets;
    if (alignment == 3) {
        const LabelImage blank = renderLabelImage(" ", size, W);
        // The step is at least 2, so the loop ends even if the blank has no width.
        const int step = tw + std::max(1, blank.textWidth);
        for (int x = 0; x < W; x += step) offsets.push_back(x);
    } else {
        // With 400 ends and a text of 100, alignment 1 starts at end 150, 2 at 300 and other
        // values at 0.
        offsets.push_back(alignment == 1 ? std::max(0, (W - tw) / 2) : alignment == 2 ? std::max(0, W - tw) : 0);
    }
    const BitMatrix *textWeave = weaveOf(0), *boxWeave = weaveOf(1);
    const int last = std::min(position + picks, weave->height);
    for (int y = position; y < last; ++y) {
        // With group marks the label shows on picks that start a group; the others keep the ground
        // weave.
        if (!groupStart.empty() && (size_t(y) >= groupStart.size() || !groupStart[size_t(y)])) continue;
        const int j = y - position;  // label pick
        // Directions 0 and 1 take the image's top row for the label's last pick.
        const int fromTop = direction <= 1 ? picks - 1 - j : j;
        // With 35 image rows on 70 picks each row serves two picks: fromTop 69 gives row 34. The
        // product is made in 64 bits.
        const int iy = std::clamp(int(int64_t(fromTop) * image.height / picks), 0, image.height - 1);
        for (int off : offsets)
            for (int i = 0; i < tw; ++i) {
                const int x = off + i;
                if (x >= W) break;
                // Odd directions mirror the text from side to side, independently of the vertical
                // choice above.
                const int ix = direction & 1 ? tw - 1 - i : i;
                // The box goes in first and the letters over it. Both tile from end 0 of the weave
                // and the label's first pick, so repeated copies of the text share one continuous
                // pattern.
                if (boxWeave) setMatrixBit(weave, x, y, tiledBit(boxWeave, x, j));
                if (!image.at(ix, iy)) continue;
                if (textWeave) setMatrixBit(weave, x, y, tiledBit(textWeave, x, j));
                else setMatrixBit(weave, x, y, !getMatrixBit(weave, x, y));
            }
    }
}

int separatorWeaveSize() {
    // The weft grouping's first group (its signed size) sets the diagonal.
    const ThreadPositionRecord &r = threadPositions[1];
    const int n = r.patternCount > 0 ? int(r.pattern[0]) : 0;
    return std::max(2, std::abs(n));
}

// Mode 0 makes footer, body and header one current weave. The other modes write footer and header
// on their own and bring the old weave back. Returns 0 when the build is refused.
int buildHeaderFooter() {
    HeaderFooterSettings &h = headerFooter;
    WeaveDraftState &st = weaveState;
    if (headerFooterUi.readTexts) headerFooterUi.readTexts();
    const int P = st.picks, E = st.ends;
    // Leaves before finishBuild, so the three weaves are kept.
    if (P < 1 || E < 1 || !st.weave.bits) return 0;
    const bool same = h.footerAsHeader != 0;
    const int Hp = std::max(h.headerPicks, 0), Hs = std::max(h.headerSeparator, 0);
    const int Fp = same ? Hp : std::max(h.footerPicks, 0), Fs = same ? Hs : std::max(h.footerSeparator, 0);
    // A label is never taller than the part it stands in.
    const int Hl = std::min(Hp, std::max(h.headerLabel, 0));
    const int Fl = std::min(Fp, std::max(same ? h.headerLabel : h.footerLabel, 0));
    const int s = h.firstPick;
    // Repeats win over a pick count: 3 repeats of 200 picks make 600, and bodyPicks is read only
    // when repeats is not positive.
    const int64_t B = h.repeats > 0 ? int64_t(h.repeats) * P : std::max<int64_t>(h.bodyPicks, 0);
    const std::string &headerText = h.text[0];
    const std::string &footerText = same ? h.text[0] : h.text[1];
    const std::string &headerColours = h.colours[0];
    const std::string &footerColours = same ? h.colours[0] : h.colours[1];
    const std::string &footerSeparatorColours = same ? h.separatorColours[0] : h.separatorColours[1];
    const int footerPlacement = same ? h.placement[0] : h.placement[1];
    const int footerAlignment = same ? h.alignment[0] : h.alignment[1];
    const int footerDirection = same ? h.direction[0] : h.direction[1];
    // 1. The names to come back to.
    const std::string keptCard = loomCardName;
    const char *fabricPath = setupPath(SK_PATH_FABRIC);
    std::string fabricName = fabricPath ? fabricPath : "";
    if (const size_t slash = fabricName.rfind('/'); slash != std::string::npos) fabricName.erase(0, slash + 1);
    fabricName = hideFileExtension(fabricName.c_str(), hideExtensions);
    const std::string folder = fabricFolder();
    // The later returns all pass through here, so the card name and fabric path are put back and
    // the three weaves freed on failure as well as success.
    auto finishBuild = [&](int result) {
        loomCardName = keptCard;
        if (headerFooterUi.setCardName) headerFooterUi.setCardName(keptCard.c_str());
        if (!fabricName.empty()) setSetupPath(SK_PATH_FABRIC, (folder + "/" + fabricName).c_str());
        freeHeaderFooterWeaves();
        if (headerFooterUi.redisplay) headerFooterUi.redisplay();
        redrawHeaderFooterPreview();
        return result;
    };
    // The totals first, so that nothing changes for a build that cannot be.
    const int64_t total0 = int64_t(Fs) + Fp + B + Hp + Hs;
    // One weave has to hold everything in mode 0, for example 4 + 200 + 600 + 200 + 4 = 1008
    // picks; in the other modes each part is a weave of its own. The bound matches makeWeave.
    if (h.mode == 0 ? total0 >= kMostPicks : (int64_t(Fs) + Fp >= kMostPicks || int64_t(Hp) + Hs >= kMostPicks)) {
        std::printf("header and footer: %lld picks are too many\n", static_cast<long long>(total0));
        return finishBuild(0);
    }
    // 2. The body's card first; the new width.
    if (h.mode == 1) writeCard(keptCard);
    const int width = h.mode == 0 ? E : std::max(countWeaveHooks(), 100);
    // 3. The separator weave.
    if (!weaveOf(2)) makeBasicWeave(&headerFooterWeaves[2].matrix, 100 + separatorWeaveSize());
    // 4, 5. The weave as it was.
    saveUndoSnapshot();
    KeptWeave k;
    try {
        k.ends = E;
        k.picks = P;
        k.shafts = st.shafts;
        k.threading.assign(st.threading.begin(), st.threading.end());
        const PatternRecord &w = patternRecords[1];
        // The count and the stored length may differ, so the smaller one bounds the copy.
        if (w.threadCount > 0 && !w.sequence.empty())
            k.sequence.assign(w.sequence.begin(), w.sequence.begin() + std::min<int>(w.threadCount, int(w.sequence.size())));
        for (int y = 0; y < P; ++y)
            k.colours.push_back(k.sequence.empty() ? kStartColour : k.sequence[size_t(y) % k.sequence.size()]);
        const ThreadPositionRecord &r = threadPositions[1];
        // Left empty without a weft grouping; each new pick then counts as a group start.
        if (r.patternCount > 0 && !r.singleGroupOne()) {
            k.groupBits = r.groupStartBits;
            for (int y = 0; y < P; ++y) k.groupStart.push_back(uint8_t(r.getGroupBit(y)));
        }
    } catch (const std::bad_alloc &) {
        return finishBuild(0);
    }
    if (!allocMatrix(&k.weave, E, std::min(P, kMostPicks))) return finishBuild(0);
    copyMatrixRect(&k.weave, &st.weave, 0, 0, E, std::min(P, kMostPicks));
    // The first change to the weave state itself. The threading is already in k, so from here on
    // leaving without the new weave needs restoreWeave.
    clearThreadingRange(0, width);
    auto footerBlock = [&](Block &b) {
        addSeparator(b, Fs, footerSeparatorColours);
        // Chosen so that the footer runs into the body. With first pick 1, P = 10 and Fp = 4 it is
        // 9996 % 10 = 6: rows 6 to 9, then body row 0. The added 1000 repeats keep usual values
        // positive, and addRows folds the rest.
        addRows(b, k, Fp, int((1 + 1000LL * P - s - Fp) % P), footerColours);
        // With 4 separator picks, 200 footer picks and a label of 70 this gives 134 beside the
        // body, 69 in the middle and 4 beside the separator.
        const int pos = footerPlacement == 0 ? Fs + Fp - Fl : footerPlacement == 1 ? Fs + (Fp - Fl) / 2 : Fs;
        if (Fl > 0) b.labels.push_back({footerText, pos, Fl, footerAlignment, footerDirection});
    };
    auto headerBlock = [&](Block &b) {
        const int start = int(b.picks.size());
        addRows(b, k, Hp, s - 1, headerColours);
        addSeparator(b, Hs, h.separatorColours[0]);
        const int T = int(b.picks.size());
        (void)start;
        // Counted back from the end of the block, since in mode 0 footer and body lie before it.
        // Placement 0 again means the last rows, which here adjoin the separator and not the body.
        const int pos = h.placement[0] == 0 ? T - Hs - Hl : h.placement[0] == 1 ? T - Hs - (Hp + Hl) / 2 : T - Hp - Hs;
        if (Hl > 0) b.labels.push_back({headerText, pos, Hl, h.alignment[0], h.direction[0]});
    };
    if (h.mode == 0) {
        Block b;
        footerBlock(b);
        for (int64_t i = 0; i < B; ++i) {
            const int row = int(i % P);
            // The body's colours run on through the colour sequence, which
            // need not divide the picks.
            const uint8_t colour = k.sequence.empty() ? kStartColour : k.sequence[size_t(i % int64_t(k.sequence.size()))];
            b.picks.push_back(NewPick{row, colour, k.groupStart.empty() ? uint8_t(1) : k.groupStart[size_t(row)]});
        }
        headerBlock(b);
        // A refused weave was not swapped in, but the threading has been cleared, so the restore
        // is still needed.
        if (!makeWeave(k, b, width)) {
            restoreWeave(k);
            return finishBuild(0);
        }
        return finishBuild(1);
    }
    // Modes 1 and 2: the footer and the header as files of their own.
    auto writePart = [&](const char *suffix) {
        if (h.mode == 1) {
            writeCard(keptCard + suffix);
        } else {
            setSetupPath(SK_PATH_FABRIC, (folder + "/" + fabricName + suffix).c_str());
            if (!headerFooterUi.saveFabric || !headerFooterUi.saveFabric()) std::printf("fabric %s%s not saved\n", fabricName.c_str(), suffix);
        }
    };
    Block footer;
    footerBlock(footer);
    // A part with no picks is refused by makeWeave and so gets no file.
    if (makeWeave(k, footer, width)) writePart("-footer");
    Block header;
    headerBlock(header);
    // Built from k like the footer, so it does not depend on the weave the footer left behind.
    if (makeWeave(k, header, width)) writePart("-header");
    const int format = loomLayout.cardFormat;
    if (h.mode == 1 && (format == 5 || format == 6 || format == 7)) {
        // The controller's execution list: footer, body, header.
        if (headerFooterUi.restartMultiImageList) headerFooterUi.restartMultiImageList();
        const std::string names[3] = {keptCard + "-footer", keptCard, keptCard + "-header"};
        const char *list[3] = {names[0].c_str(), names[1].c_str(), names[2].c_str()};
        const int repeats[3] = {1, h.repeats, 1};
        // The body was not part of the size check in this mode, so its count is capped before it
        // is narrowed to int.
        const int picks[3] = {Fs + Fp, int(std::min<int64_t>(B, kMostPicks)), Hp + Hs};
        if (headerFooterUi.setRows) headerFooterUi.setRows(3, list, h.repeats > 0 ? repeats : picks, picks);
        // The same writer produces the list when the format is switched for one call; the format
        // is put back afterwards whether or not the call succeeds.
        loomLayout.cardFormat = format == 7 ? 100 : 101;
        // The header's card left its own name here.
        loomCardName = keptCard;
        if (!writeCardCB(nullptr, const_cast<char *>("0"), nullptr))
            std::printf("execution list of %s not written: %s\n", keptCard.c_str(), cardWriterRefusal());
        loomLayout.cardFormat = format;
    }
    // The current weave is still the last part that was made.
    restoreWeave(k);
    return finishBuild(1);
}
