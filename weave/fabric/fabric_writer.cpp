// The weave and fabric writers: the inverses of the section readers.
#include "fabric/fabric_writer.h"
#include "fabric/viewer_textures.h"
#include "fabric/image_exports.h"

#include <sys/stat.h>
#include <zlib.h>

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "colour/colour_tables.h"
#include "colour/patterns.h"
#include "colour/pattern_notation.h"
#include "colour/variants.h"
#include "colour/yarns.h"
#include "fabric/conversion_settings.h"
#include "fabric/fabric_state.h"
#include "fabric/fabric_xml.h"
#include "fabric/name_templates.h"
#include "fabric/properties_keywords.h"
#include "fabric/save_files.h"
#include "fabric/save_formats.h"
#include "fabric/yarn_file.h"
#include "fabric/weave_file.h"
#include "fabric/weft_blanket.h"
#include "jacquard/card_formats.h"
#include "jacquard/design_image.h"
#include "jacquard/loom_layout.h"
#include "shell/units.h"
#include "jacquard/loom_weaves.h"
#include "qbase/safefile.h"
#include "shell/setupkeys.h"
#include "simulation/render/thread_positions.h"
#include "weave_editor/float_stats.h"
#include "weave_editor/weave_state.h"

std::string floatText(float v) {
    char buf[128];
    const auto r = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::fixed);
    return r.ec == std::errc() ? std::string(buf, r.ptr) : std::string("0");
}

namespace {

bool put(FILE *out, const std::string &s) { return std::fwrite(s.data(), 1, s.size(), out) == s.size(); }

bool keyLine(FILE *out, const char *keyword, const std::string &value) {
    return put(out, std::string("#") + keyword + value + "\n");
}

// "#KEY=count\n" and the deflated bytes (a zlib stream, as the reader and
// any zlib tool read it). The level is a choice: 3. The slowest level took
// 6.6 s for the 12 MB design block of a 4000 x 3000 design, and a save of
// such a fabric kept the program busy for 10 s; level 3 deflates it in a
// quarter of a second, the block about a fifth larger.
constexpr int kBlockDeflateLevel = 3;
// The copy of the open fabric that an open keeps until the new file has
// read (read back only if that fails, in the same session) takes the
// fastest level: it was a whole slow save at every open.
int blockDeflateLevel = kBlockDeflateLevel;

bool zBlock(FILE *out, const char *keyword, const std::vector<uint8_t> &bytes) {
    uLongf size = compressBound(uLong(bytes.size()));
    std::vector<uint8_t> packed(size);
    if (compress2(packed.data(), &size, bytes.data(), uLong(bytes.size()), blockDeflateLevel) != Z_OK) return false;
    return keyLine(out, keyword, std::to_string(size)) && std::fwrite(packed.data(), 1, size, out) == size;
}

// Rows most significant bit first, (width + 7) / 8 bytes a row.
std::vector<uint8_t> rowBytes(const BitMatrix &m, int width, int height) {
    const size_t stride = size_t(width + 7) / 8;
    std::vector<uint8_t> out(stride * size_t(std::max(height, 0)), 0);
    // The matrix keeps its rows in this order already: whole bytes are
    // copied, the columns past its width left 0.
    const int columns = std::min(width, m.width), rows = std::min(height, m.height);
    if (!m.bits || columns <= 0) return out;
    const size_t whole = size_t(columns) / 8;
    for (int y = 0; y < rows; ++y) {
        const uint8_t *from = m.bits + size_t(y) * size_t(m.bytesPerRow);
        uint8_t *to = out.data() + size_t(y) * stride;
        std::memcpy(to, from, whole);
        if (columns % 8) to[whole] = uint8_t(from[whole] & (0xff00 >> (columns % 8)));
    }
    return out;
}

std::string dateText(const char *day, const char *month, const char *year) {
    if (std::strlen(day) != 2 || std::strlen(month) != 2 || std::strlen(year) != 4) return {};
    return std::string(day) + "." + month + "." + year;
}

// True when the threading and lifting plan draw exactly the weave.
bool draftDrawsWeave(const WeaveDraftState &st) {
    if (st.shafts < 1 || st.shafts >= kMaxShafts || st.shafts > 255) return false;
    if (!st.liftingPlan.bits || st.liftingPlan.width < st.shafts || st.liftingPlan.height < st.picks) return false;
    for (int e = 0; e < st.ends; ++e) {
        const int t = st.threading[size_t(e)];
        if (t < 0 || t >= st.shafts) return false;
        for (int p = 0; p < st.picks; ++p) {
            const int w = st.weave.bits && e < st.weave.width && p < st.weave.height ? getMatrixBit(&st.weave, e, p) : 0;
            if (w != getMatrixBit(&st.liftingPlan, t, p)) return false;
        }
    }
    return true;
}

// The plan block: bit s x picks + k is shaft s on pick picks - 1 - k.
std::vector<uint8_t> planBytes(const BitMatrix &plan, int shafts, int picks) {
    std::vector<uint8_t> out(size_t(int64_t(shafts) * picks / 8 + 1), 0);
    for (int s = 0; s < shafts; ++s)
        for (int k = 0; k < picks; ++k)
            if (getMatrixBit(&plan, s, picks - 1 - k)) {
                const int64_t n = int64_t(s) * picks + k;
                out[size_t(n >> 3)] |= uint8_t(1 << (n & 7));
            }
    return out;
}

// An L, a or b value stored as hundredths, written so that the reader's
// scaling (the float times 100, cut towards zero) gives it back.
std::string hundredths(int v) {
    if (v == 0) return "0";
    char buf[32];
    std::snprintf(buf, sizeof buf, "%.3f", (v + (v > 0 ? 0.5 : -0.5)) / 100.0);
    return buf;
}

bool isSet(const ColorEntry &c) {
    static const ColorEntry empty = {};
    return c.name || c.code || c.L || c.a || c.b || c.screenR || c.screenG || c.screenB || c.printR || c.printG ||
           c.printB || std::memcmp(&c, &empty, sizeof c) != 0;
}

// A stream into memory, for pieces that are compared before they are
// written.
struct MemoryStream {
    char *data = nullptr;
    size_t size = 0;
    FILE *file = open_memstream(&data, &size);
    ~MemoryStream() {
        if (file) std::fclose(file);
        std::free(data);
    }
    std::string text() {
        if (!file || std::fflush(file) != 0) return {};
        return std::string(data, size);
    }
};

}  // namespace

// A colour line: screen and print triples, L a b, code and name.
std::string colourLineText(const ColorEntry &c) {
    char buf[96];
    std::snprintf(buf, sizeof buf, "%d %d %d %d %d %d ", c.screenR, c.screenG, c.screenB, c.printR, c.printG,
                  c.printB);
    return buf + hundredths(c.L) + " " + hundredths(c.a) + " " + hundredths(c.b) + "\x01" + (c.code ? c.code : "") +
           "\x01" + (c.name ? c.name : "") + "\n";
}

// A counted colour table of one side: the colours up to the last one set.
bool writeColourTable(FILE *out, int side) {
    int count = 0;
    for (int i = 0; i < 25; ++i)
        if (ThreadColorTable && isSet(ThreadColorTable[side * 25 + i])) count = i + 1;
    if (!count) return true;
    std::string text = "# Colors\n" + std::to_string(count) + "\n";
    for (int i = 0; i < count; ++i) text += colourLineText(ThreadColorTable[side * 25 + i]);
    return put(out, text);
}

std::string yarnDefinitionText(const YarnRecord &y, const std::string &letters, const ColorEntry *colours,
                               int slot) {
    std::string t = "#Y_DEF=" + letters + "\n";
    auto text = [&](const char *key, const char *v) {
        if (v) t += std::string("#") + key + v + "\n";
    };
    auto real = [&](const char *key, float v) { t += std::string("#") + key + floatText(v) + "\n"; };
    auto num = [&](const char *key, int v) { t += std::string("#") + key + std::to_string(v) + "\n"; };
    text("Y_CODE=", y.code);
    text("Y_NAME=", y.name);
    text("Y_CCODE=", y.colorCode);
    text("Y_CNAME=", y.colorName);
    num("COUNT_UNIT=", y.countUnit);
    real("Y_COUNT=", y.count);
    real("Y_DIM_FACTOR=", y.diameterFactor);
    num("Y_VARIATION=", y.variation);
    real("Y_TWIST_M=", y.twist);
    real("Y_TWIST_CONTRACTION=", y.twistContraction);
    num("Y_PLY=", y.plies);
    real("Y_PRICE=", y.price);
    if (y.twistDirection == 'S' || y.twistDirection == 'Z' || y.twistDirection == '0')
        t += std::string("#Y_TWIST_S=") + char(y.twistDirection) + "\n";
    num("Y_COLORS=", y.colorSteps);
    num("Y_LENGTH=", y.effectLength);
    num("Y_MODEL=", y.model);
    if (colours) {
        // The colour of each step with its quantity.
        for (int step = 0; step < 6; ++step) {
            const ColorEntry &c = colours[step * 250 + slot];
            // A step quantity is read after its colour only.
            if (!isSet(c)) continue;
            t += "#Y_COLOR=" + std::to_string(step) + " " + colourLineText(c);
            t += "#Y_COL_QUANT=" + std::to_string(step) + " " + std::to_string(y.stepQuantities[step]) + "\n";
        }
    }
    num("Y_MOULINE_COLORS=", y.moulineColors);
    num("Y_MELANGE_COLORS=", y.melangeColors);
    num("Y_CORRELATION=", y.correlation);
    num("Y_RANDOMIZE=", y.randomize);
    num("Y_TRANSPARENCY=", y.transparency);
    num("Y_STRETCH=", y.stretch);
    num("Y_HAIR_LENGTH=", y.hairLength);
    if (y.hairProbability) num("Y_HAIR_PROBABILITY=", y.hairProbability);
    num("Y_LUSTER=", y.luster);
    num("Y_METALLIC_ZOOM=", y.metallicZoom);
    for (int i = 0; i < 6; ++i)
        if (y.stepMetallic[i]) t += "#Y_METALLIC=" + std::to_string(i) + " " + std::to_string(y.stepMetallic[i]) + "\n";
    for (int i = 0; i < y.fibreCount && i < 5; ++i)
        t += "#Y_FIBRE=" + std::to_string(y.fibrePercent[i]) + (y.fibreNames[i] ? std::string(" ") + y.fibreNames[i] : "") +
             "\n";
    if (y.effectTable && y.effectEntries > 0) {
        // The effect table as it is held (base colours 6: no remapping).
        const uLong size = uLong(y.effectEntries) * kEffectEntryBytes;
        uLongf packedSize = compressBound(size);
        std::vector<uint8_t> packed(packedSize);
        if (compress2(packed.data(), &packedSize, y.effectTable, size, Z_BEST_COMPRESSION) == Z_OK) {
            t += "#Y_BASE_MAX_COLORS=6\n#Y_CUSTOM_IMAGE=" + std::to_string(y.effectSamples) + " " +
                 std::to_string(y.effectEntries) + " " + std::to_string(packedSize) + "\n";
            t.append(reinterpret_cast<const char *>(packed.data()), packedSize);
        }
    }
    return t + "#Y_END\n";
}

bool writeWeaveSection(FILE *out, bool trailer) {
    const WeaveDraftState &st = weaveState;
    bool ok = put(out, "#BINDING\n");
    if (!st.weaveName.empty()) ok = ok && keyLine(out, "BFNAME=", st.weaveName);
    const bool draft = draftDrawsWeave(st);
    ok = ok && keyLine(out, "DIM=", std::to_string(st.ends) + " " + std::to_string(st.picks) + "," +
                                        std::to_string(st.shafts));
    // The denting and the regulator as their fields show them.
    const std::string denting = getSpacingText(0), regulator = getSpacingText(1);
    const std::pair<const char *, const std::string *> texts[] = {
        {"BCOMMENT=", &st.comment}, {"DENTING=", &denting}, {"REGULATOR=", &regulator},
        {"BWARP_LAYOUT=", &st.warpLayout}, {"BWEFT_LAYOUT=", &st.weftLayout}};
    for (const auto &[key, text] : texts)
        if (!text->empty()) ok = ok && keyLine(out, key, *text);
    if (st.warpLayers != 1 || st.weftLayers != 1) {
        ok = ok && keyLine(out, "XTHREAD=", std::to_string(st.warpLayers));
        ok = ok && keyLine(out, "YTHREAD=", std::to_string(st.weftLayers));
    }
    const std::string date = dateText(st.day, st.month, st.year);
    if (!date.empty()) ok = ok && keyLine(out, "BINPDATE=", date);
    if (!st.draftingCode.empty()) ok = ok && keyLine(out, "DRAFTING_CODE=", st.draftingCode);
    if (draft) {
        std::vector<uint8_t> threading(size_t(st.ends));
        for (int e = 0; e < st.ends; ++e) threading[size_t(e)] = uint8_t(st.threading[size_t(e)]);
        ok = ok && zBlock(out, "HARNUNDS=", threading);
        ok = ok && zBlock(out, "BUTMAP=", planBytes(st.liftingPlan, st.shafts, st.picks));
    } else {
        ok = ok && zBlock(out, "BETMAP=", rowBytes(st.weave, st.ends, st.picks));
    }
    ok = ok && put(out, "#END\n");
    if (!trailer || !ok) return ok;
    const FabricProperties &f = fabricProperties;
    ok = ok && keyLine(out, "SELVEDGE_SHAFT_POS=", std::to_string(f.selvedgeShaftPos));
    ok = ok && keyLine(out, "SELVEDGE_SHAFT_FROM_GROUND=", std::to_string(f.selvedgeShaftFromGround));
    ok = ok && keyLine(out, "GROUND_SELVEDGE_SHAFT_POS=", std::to_string(f.groundSelvedgeShaftPos));
    ok = ok && keyLine(out, "ELONAGATE_SELVEDGE=", std::to_string(loomLayout.elongateSelvedge));
    for (int slot : {0, 5, 10}) {
        if (!loomWeaves[slot].matrix.bits) break;
        ok = ok && keyLine(out, "WEAVE_NO=", std::to_string(slot)) && writeWeaveEntry(out, loomWeaves[slot], slot);
    }
    return ok;
}

bool writeWeaveEntry(FILE *out, const WeaveEntry &entry, int slot) {
    const BitMatrix &m = entry.matrix;
    bool ok = put(out, "#BINDING\n");
    if (entry.name) ok = ok && keyLine(out, "BFNAME=", entry.name);
    // The selvedge weaves keep their threading beside them.
    const int32_t *threading = slot == 0 ? selvedgeThreading[0] : slot == 5 ? selvedgeThreading[1] : nullptr;
    int shafts = entry.shafts > 0 ? entry.shafts : m.width;
    bool threaded = threading && m.width <= kSelvedgeEnds;
    for (int e = 0; threaded && e < m.width; ++e) threaded = threading[e] >= 0 && threading[e] < shafts;
    ok = ok && keyLine(out, "DIM=", std::to_string(m.width) + " " + std::to_string(m.height) + "," +
                                        std::to_string(shafts));
    if (entry.regulator) ok = ok && keyLine(out, "REGULATOR=", entry.regulator);
    if (entry.threadsX != 1 || entry.threadsY != 1) {
        ok = ok && keyLine(out, "XTHREAD=", std::to_string(entry.threadsX));
        ok = ok && keyLine(out, "YTHREAD=", std::to_string(entry.threadsY));
    }
    const std::string date = dateText(entry.day, entry.month, entry.year);
    if (!date.empty()) ok = ok && keyLine(out, "BINPDATE=", date);
    if (threaded) {
        std::string list = "#HARNENDS=\n";
        for (int e = 0; e < m.width; ++e) list += std::to_string(threading[e]) + (e + 1 < m.width ? " " : "\n");
        ok = ok && put(out, list);
    }
    ok = ok && zBlock(out, "BETMAP=", rowBytes(m, m.width, m.height));
    return ok && put(out, "#END\n");
}

// The price section inside a fabric file ("PRICE" and its values; the
// tailoring value only with the pieces length, as the reader takes it).
bool writePriceSection(FILE *out) {
    const FabricPrice &p = fabricProperties.price;
    std::string t = "#PRICE\n";
    auto real = [&](const char *key, float v) { t += std::string("#") + key + floatText(v) + "\n"; };
    real("P_WARPING=", p.warping);
    real("P_SIZING=", p.sizing);
    real("P_WEAVING=", p.weaving);
    real("P_DARNING_RAW=", p.darningRaw);
    real("P_PIECE_DYEING=", p.pieceDyeing);
    real("P_FINISHING=", p.finishing);
    real("P_DARNING_FINISHED=", p.darningFinished);
    real("P_TRANSPORT=", p.transport);
    if (fabricProperties.priceTailoring) {
        real("P_PIECES_LENGTH=", p.piecesLength);
        real("P_TAILORING=", p.tailoring);
    }
    real("P_RAW_MARGIN=", p.rawMargin);
    real("P_OPERATING_MARGIN=", p.operatingMargin);
    real("P_COMMERCIAL_MARGIN=", p.commercialMargin);
    real("P_FINANCING=", p.financing);
    real("P_PROVISIONS=", p.provisions);
    return put(out, t);
}

// The densities line, each density the shortest text that reads back as
// the same float. The reader takes 100 and 100 for 350 and 350 (files of
// old that left the densities unset say so), so a fabric that really has 100
// and 100 gets its weft density written 2 float steps above 100: it reads
// back as 100 and 100.000015 and is saved so from then on. A TECH file keeps
// its densities as they are.
std::string densitiesText(float warp, float weft, bool tech) {
    if (!tech && std::fabs(warp - 100.0f) < 0.00001f && std::fabs(weft - 100.0f) < 0.00001f)
        weft = std::nextafter(std::nextafter(100.0f, 200.0f), 200.0f);
    return floatText(warp) + " " + floatText(weft) + "\n";
}

// A path stored relative to the folder of the file being written ("NN/"
// and the levels up from that folder, as the reader resolves it); empty for
// a path that is not absolute.
std::string pathForFabric(const std::string &path) {
    if (path.empty() || path[0] != '/') return {};
    const size_t slash = fabricWritePath.rfind('/');
    std::string dir = slash == std::string::npos ? std::string() : fabricWritePath.substr(0, slash);
    int levels = 0;
    while (levels < 99 && path.compare(0, dir.size() + 1, dir + "/") != 0) {
        const size_t up = dir.rfind('/');
        dir = up == std::string::npos ? std::string() : dir.substr(0, up);
        ++levels;
    }
    char buf[8];
    std::snprintf(buf, sizeof buf, "%02d", levels);
    return buf + path.substr(dir.size());
}

// The stored rows of the design image packed to its bits per pixel (the
// inverse of the reader's unpacking; 1, 2 and 4 bits least significant
// first), the rows that repeat another left out.
std::vector<uint8_t> packedDesignRows(const DesignImage &im, int bpp) {
    std::vector<uint8_t> rows;
    for (int y = 0; y < im.height; ++y) {
        if (!im.rowRepeats.empty() && im.rowRepeats[size_t(y)] != 0) continue;
        const uint8_t *r = im.pixels.data() + size_t(y) * size_t(im.bytesPerRow);
        rows.insert(rows.end(), r, r + im.bytesPerRow);
    }
    if (bpp == 8) return rows;
    const int perByte = 8 / bpp;
    std::vector<uint8_t> out((rows.size() * size_t(bpp) + 7) / 8, 0);
    for (size_t i = 0; i < rows.size(); ++i)
        out[i / size_t(perByte)] |= uint8_t((rows[i] & ((1 << bpp) - 1)) << (bpp * int(i % size_t(perByte))));
    return out;
}

// The weft blanket block of the properties: its keywords, its two weaves and
// every entry in full (no entry is written as a copy of another).
bool writeWeftBlanket(FILE *out) {
    const WeftBlanket &b = weftBlanket;
    if (!b.exists) return true;
    std::string t;
    auto num = [&](const char *key, int v, int min, int max) {
        if (v >= min && v <= max) t += std::string("#") + key + std::to_string(v) + "\n";
    };
    num("WB_FABRICS=", b.fabrics, 1, kBlanketFabrics);
    num("WB_YARNS=", b.yarns, 1, 24);
    num("WB_WEAVE_X=", b.weaveWidth, 0, 65533);
    num("WB_TITLE=", b.titles, 0, 1);
    num("WB_TITLE_POSITION=", b.titlePosition, 0, 1);
    num("WB_DOUBLE_WEFT_COLORS=", b.doubleWeftColours, 0, 1);
    num("WB_QUARTER_TURN=", b.quarterTurn, 0, 1);
    if (!b.separation.empty()) t += "#WB_SEPARATION=" + b.separation + "\n";
    if (b.ownPattern) t += "#WB_PATTERN=" + b.pattern + "\n";
    bool ok = put(out, t);
    for (int k = 0; k < kBlanketReferences && ok && b.referenceWeave(k).matrix.bits; ++k)
        ok = keyLine(out, "WEAVE_NO=", std::to_string(k)) && writeWeaveEntry(out, b.referenceWeave(k), -1);
    // Each entry's lines between "WB_FABRIC=" and "WB_FILENAME=".
    const int count = std::min(b.fabrics, kBlanketFabrics);
    std::vector<std::string> bodies(size_t(std::max(count, 0)));
    auto bodyOf = [&](const FabricSnapshot &e) {
        t.clear();
        num("WB_VERSIONS=", e.versions, 1, kSnapshotVersions);
        num("WB_WEFTS=", e.wefts, 1, 65533);
        num("WB_X_OFFSET=", e.offsetX, 1, 65533);
        num("WB_Y_OFFSET=", e.offsetY, 1, 65533);
        num("WB_CONTINUE=", e.continueFlag, 0, 1);
        num("WB_MIRROR_X=", e.mirrorX, 0, 1);
        num("WB_MIRROR_Y=", e.mirrorY, 0, 1);
        num("WB_INVERT=", e.invert, 0, 1);
        if (e.customTextFlag && b.titles) t += "#WB_CUSTOM_TEXT=" + e.customText + "\n";
        // The weft layout in its exact form: versions rows of the yarns.
        std::string layout;
        for (int v = 0; v < e.versions && v < kSnapshotVersions; ++v)
            for (int k = 0; k < b.yarns && k < 25; ++k) layout += char('a' + std::min<int>(e.weftLayout[v][k], 24));
        if (!layout.empty()) t += "#WB_WEFT_LAYOUT=" + layout + "\n";
        // An empty "WEAVE_NO=" value: the entry's own weave follows.
        if (e.weave.matrix.bits) {
            MemoryStream weave;
            ok = weave.file && put(weave.file, "#WEAVE_NO=\n") && writeWeaveEntry(weave.file, e.weave, -1);
            t += weave.text();
        }
        for (int p = 0; p < kSnapshotPatternSlots; ++p)
            if (!e.patterns[p].text.empty())
                t += "#WB_PATTERN=" + std::to_string(p) + " " + std::to_string(e.patterns[p].type) + "\n" +
                     e.patterns[p].text + "\n";
        if (!e.denting.empty()) t += "#WB_DENTING=" + e.denting + "\n";
        if (!e.regulator.empty()) t += "#WB_REGULATOR=" + e.regulator + "\n";
        const bool own = e.warpDensity != 0 || e.weftDensity != 0 || e.warpColourCount > 0 || e.weftColourCount > 0;
        if (own) {
            char buf[64];
            t += "#WB_DENSITY=" + floatText(e.warpDensity) + " " + floatText(e.weftDensity) + "\n";
            for (int k = 0; k < e.warpColourCount && k < 25; ++k) t += colourLineText(e.colours[k]);
            for (int k = 0; k < e.weftColourCount && k < 25; ++k) t += colourLineText(e.colours[25 + k]);
            // The yarn counts of each side up to its last one given.
            for (int side = 0; side < 2; ++side) {
                const int n = std::min(side ? e.weftColourCount : e.warpColourCount, 25);
                int last = 0;
                for (int k = 0; k < n; ++k)
                    if (e.yarns[side * 25 + k].count != 0) last = k + 1;
                for (int k = 0; k < last; ++k) {
                    const YarnRecord &y = e.yarns[side * 25 + k];
                    std::snprintf(buf, sizeof buf, " %d %d\n", y.countUnit, y.plies);
                    t += "#WB_YARN_COUNT_UNIT=" + floatText(y.count) + buf;
                }
            }
        }
        return t;
    };
    for (int i = 0; i < count && ok; ++i) bodies[size_t(i)] = bodyOf(b.entries[i]);
    // Entries as the reset leaves them are not written.
    static const FabricSnapshot blank;
    const std::string blankBody = bodyOf(blank);
    for (int i = 0; i < count && ok; ++i) {
        const FabricSnapshot &e = b.entries[i];
        if (bodies[size_t(i)] == blankBody && e.path.empty()) continue;
        t = "#WB_FABRIC=" + std::to_string(i) + "\n";
        // An entry whose fabric comes from its file (its name is not the
        // file's: its data are a copy) and that equals an earlier one is
        // written as a copy of that one, as it was read.
        int copyOf = -1;
        const size_t slash = e.path.rfind('/');
        const std::string base = slash == std::string::npos ? e.path : e.path.substr(slash + 1);
        if (!e.path.empty() && e.fileName != base)
            for (int j = 0; j < i && copyOf < 0; ++j)
                if (bodies[size_t(j)] == bodies[size_t(i)]) copyOf = j;
        t += copyOf >= 0 ? "#WEAVE_NO=" + std::to_string(copyOf) + "\n" : bodies[size_t(i)];
        const std::string stored = pathForFabric(e.path);
        if (!stored.empty()) t += "#WB_FILENAME=" + std::string(e.fileFlag == 1 ? "1" : "0") + stored + "\n";
        ok = put(out, t);
    }
    return ok;
}

// The design image section: from "IMAGE_TYPE=" to the compressed pixels.
bool writeDesignImageSection(FILE *out) {
    const DesignImage &im = designImage;
    if (!im.loaded || im.width < 1 || im.height < 1 || im.imageType < 0 || im.imageType > 2) return true;
    const int bpp = im.bitsPerPixel == 1 || im.bitsPerPixel == 2 || im.bitsPerPixel == 4 ? im.bitsPerPixel : 8;
    std::string t;
    auto num = [&](const char *key, int v) { t += std::string("#") + key + std::to_string(v) + "\n"; };
    num("IMAGE_TYPE=", im.imageType);
    num("IMAGE_X=", im.width);
    num("IMAGE_Y=", im.height);
    num("IMAGE_BPP=", bpp);
    bool ok = put(out, t);
    t.clear();
    const bool repeats = im.rowRepeats.size() == size_t(im.height) &&
                         std::any_of(im.rowRepeats.begin(), im.rowRepeats.end(), [](int v) { return v != 0; });
    if (repeats) {
        std::vector<uint8_t> table;
        for (int v : im.rowRepeats) {
            table.push_back(uint8_t(v));
            table.push_back(uint8_t(v >> 8));
        }
        ok = ok && zBlock(out, "LINES_REPEAT=", table);
    }
    num("IMAGE_X_DPI=", im.dpiX);
    num("IMAGE_Y_DPI=", im.dpiY);
    num("JAC_WEAVE_X=", im.jacquardWeaveWidth);
    num("JAC_WEAVE_Y=", im.jacquardWeaveHeight);
    if (im.divisionX >= 0 && im.divisionX <= 19) num("JAC_DIV_X=", im.divisionX);
    if (im.divisionY >= 0 && im.divisionY <= 19) num("JAC_DIV_Y=", im.divisionY);
    const std::string stored = pathForFabric(im.fileName);
    if (!stored.empty()) t += "#IMAGE_FNAME=" + stored + "\n";
    num("CUT_FLOAT_IMAGE_BORDER=", im.cutFloatImageBorder ? 1 : 0);
    // The float classes and limits as the weave editor holds them now.
    t += "#FLOAT_TYPE=" + std::to_string(warpFloatMode) + " " + std::to_string(weftFloatMode) + "\n#FLOAT_LIMITS=";
    static const int kFour[] = {0, 1, 32, 33};
    const bool four = warpFloatMode == 0 && weftFloatMode == 0;
    for (int i = 0; i < (four ? 4 : kFloatLimitCount); ++i)
        t += (i ? " " : "") + std::to_string(floatLimits[four ? kFour[i] : i]);
    t += "\n";
    // The design colours, each with its use count.
    const int colours = !DesignPalette ? 0 : im.imageType == 1 ? std::clamp(im.designColorCount, 0, 256)
                                           : im.imageType == 0 ? 2 : 0;
    for (int n = 0; n < colours; ++n) {
        std::string c = colourLineText(DesignPalette[n]);
        c.pop_back();
        t += "#IMAGE_COLOR=" + std::to_string(n) + "\x01" + c + "\n" + std::to_string(im.useCounts[n]) + "\n";
    }
    ok = ok && put(out, t);
    return ok && zBlock(out, "IMAGE_COMPRESS=", packedDesignRows(im, bpp));
}

// The conversion settings ("CONVERSION" ... "END") with the weave of each
// design colour, as the reader takes them back.
bool writeConversionSettings(FILE *out) {
    const ConversionSettings &c = conversionSettings;
    const JacquardAssignment &ja = jacquardAssignment;
    const DesignImage &im = designImage;
    std::string t = "#CONVERSION\n";
    auto num = [&](const char *key, int v) { t += std::string("#") + key + std::to_string(v) + "\n"; };
    auto ranged = [&](const char *key, int v, int min, int max) {
        if (v >= min && v <= max) num(key, v);
    };
    num("CONVERSION_TYPE=", c.conversionType);
    ranged("JAC_INSTANT_CONVERT=", c.instantConvert, 0, 1);
    ranged("JAC_FIX_FLOATS=", c.fixFloats, 0, 1);
    ranged("JAC_KEEP_WEAVE_SIZE=", c.keepWeaveSize, 0, 1);
    ranged("DENSITY_FROM_IMAGE=", c.densityFromImage, 0, 1);
    ranged("RESIZE_ONLY_ON_GROUND=", c.resizeOnlyOnGround, 0, 1);
    ranged("JAC_FIX_SATIN=", c.fixSatin, 0, 1);
    ranged("MJ_WEAVE_SIZE=", c.weaveSizeMenu, 0, 3);
    if (c.jacquardSystem[1] >= 1 && c.jacquardSystem[1] <= 50)
        t += "#JAC_SYSTEM=" + std::to_string(c.jacquardSystem[0]) + " " + std::to_string(c.jacquardSystem[1]) + "\n";
    if (c.pointTieOn) t += "#JAC_POINT_TIE=" + c.pointTie + "\n";
    ranged("JAC_SELVEDGE=", c.selvedgeWidth, 1, 999);
    ranged("JAC_SELVEDGE_RIGHT_OFFSET=", c.rightSelvedgeOffset, 1, 999);
    ranged("EXTRA_WW_SYSTEM=", c.extraWeftWishSystems, 1, 16);
    ranged("ALWAYS_WW=", c.alwaysWeftWish, 0, 16);
    ranged("MINIMUM_WW=", c.minimumWeftWish, 1, 16);
    ranged("REGULATOR_WW=", c.regulatorWeftWish, 0, 1);
    if (c.groundWeftWish.size() > 1) t += "#GROUND_WW=" + c.groundWeftWish + "\n";
    if (!c.groundPatternWeftWish.empty()) t += "#GROUND_PATTERN_WW=" + c.groundPatternWeftWish + "\n";
    // "SKIP_WW=" sets both values, "SKIP_BACK_WW=" the first again.
    ranged("SKIP_WW=", c.skipWeftWish2, 0, 99);
    ranged("SKIP_GROUND_WW=", c.skipGroundWeftWish, 0, 99);
    ranged("SKIP_BACK_WW=", c.skipWeftWish, 0, 999);
    ranged("CLEAR_LENGTH_WW=", c.clearLength, 0, 999);
    ranged("CLEAR_BACK_WW=", c.clearBack, 0, 999);
    ranged("ATTACH_WW=", c.attachWeftWish, 3, 65533);
    ranged("PROTECT_WW=", c.conversionType == 8 ? c.protectWeftWish8 : c.protectWeftWish, 0, 99);
    ranged("SKIP_GROUND_ALWAYS=", c.skipGroundAlways, 0, 1);
    ranged("JAC_FALSE_FRINGE=", c.falseFringe, 0, 1);
    ranged("COUPE_LENGTH=", c.coupeLength, 10, 9999);
    ranged("JAC_COUPE_KEEP_GROUND=", c.coupeKeepGround, 0, 1);
    ranged("JAC_COUPE_ON_FACE=", c.coupeOnFace, 0, 1);
    ranged("JAC_COUPE_PROTECT_ALWAYS=", c.coupeProtectAlways, 0, 1);
    ranged("JAC_DOUBLE_COUPE=", c.doubleCoupe, 0, 1);
    ranged("JAC_DOUBLE_COUPE_EXCHANGE=", c.doubleCoupeExchange, 0, 9);
    ranged("JAC_SHADE_FLIP=", c.shadeFlip, 0, 1);
    ranged("SHADE_DOUBLE=", c.doubleShade, 0, 1);
    ranged("JAC_DOUBLE_OFF_X=", c.doubleOffset, 0, 99);
    if (std::any_of(std::begin(c.shadeCurve), std::end(c.shadeCurve), [](int v) { return v != 0; })) {
        t += "#JAC_SHADE_CURVE=4\n";
        for (int i = 0; i < 8; ++i) t += std::to_string(c.shadeCurve[i]) + (i < 7 ? " " : "\n");
    }
    ranged("JAC_SHADE_NOISE=", c.shadeNoise, 0, 99);
    if (c.shadeDither >= 0 && c.shadeDither <= 1)
        t += "#JAC_SHADE_DITHER=" + std::to_string(c.shadeDither) + " " + std::to_string(c.shadeDither2) + "\n";
    ranged("JAC_SHADE_REINFORCE=", c.shadeReinforce, 0, 1);
    ranged("JAC_FLAT_TO_FLAT=", c.flatToFlat, 0, 1);
    ranged("JAC_WARP_WEFT_COLOR_RATIO=", c.warpWeftColorRatio, 1, 99);
    t += "#JAC_SHADE_SHIFT=" + std::to_string(c.shadeShift[0]) + " " + std::to_string(c.shadeShift[1]) + "\n";
    if (c.blanketWeaves[1] >= 1 && c.blanketWeaves[1] <= 100)
        t += "#JAC_WB_NUM_WEAVES=" + std::to_string(c.blanketWeaves[0]) + " " + std::to_string(c.blanketWeaves[1]) +
             "\n";
    ranged("JAC_WB_TITLE_HEIGHT=", c.blanketTitleHeight, 0, 100);
    if (c.blanketTitleFlag) t += "#JAC_WB_TITLE=" + c.blanketTitle + "\n";
    num("JAC_SELECTED_WEAVE=", im.currentColor);
    const size_t order = c.savedOrder.size() / 3;
    if (order >= 2 && order <= 256) {
        t += "#JAC_WEAVE_ORDER=" + std::to_string(order) + "\n";
        for (size_t i = 0; i < order; ++i)
            t += std::to_string(c.savedOrder[i * 3]) + " " + std::to_string(c.savedOrder[i * 3 + 1]) + " " +
                 std::to_string(c.savedOrder[i * 3 + 2]) + "\n";
    }
    bool ok = put(out, t);
    // Each colour's weave under the colour's screen value (the reader finds
    // the colour by it); pages in order, so that a colour's later pages
    // come after its first.
    for (int slot = 0; slot < kAssignmentSlots && ok; ++slot) {
        const WeaveEntry &w = ja.weaveEntries[slot];
        if (!w.matrix.bits) continue;
        // The palette index of the colour at the slot's position.
        const int colour = im.imageType == 1 ? paletteAtPosition(slot % kAssignmentPage) : slot % kAssignmentPage;
        int r = 1, g = 1, b = 1;
        if (DesignPalette) {
            r = DesignPalette[colour].screenR;
            g = DesignPalette[colour].screenG;
            b = DesignPalette[colour].screenB;
        }
        ok = keyLine(out, "WEAVE_NO=", std::to_string(r) + " " + std::to_string(g) + " " + std::to_string(b)) &&
             writeWeaveEntry(out, w, -1);
        if (ok && ja.slotWeftLetter[slot])
            ok = keyLine(out, "WEAVE_WEFT_WISH=", std::string(1, decodeWeftLetter(ja.slotWeftLetter[slot])));
    }
    return ok && put(out, "#END\n");
}

// The thread colours a colour pattern (warp, weft or selvedge) uses; every
// colour of a side whose pattern has no threads yet, and with `all` every
// colour.
std::array<bool, 50> threadColoursInUse(bool all) {
    std::array<bool, 50> used{};
    for (int side = 0; side < 2; ++side)
        if (all || patternRecords[side].threadCount <= 0)
            for (int n = 0; n < 25; ++n) used[size_t(side * 25 + n)] = true;
    for (int r = 0; r < 3 && !all; ++r) {
        const PatternRecord &p = patternRecords[r];
        for (int i = 0; i < p.threadCount && size_t(i) < p.sequence.size(); ++i)
            if (p.sequence[size_t(i)] < 50) used[p.sequence[size_t(i)]] = true;
    }
    return used;
}

// The colourway header and the colourways, each yarn given in full.
bool writeColourways(FILE *out, bool *written) {
    const FabricColourways &c = fabricColourways;
    std::string t;
    if (c.type != 1 && c.type >= 0 && c.type <= 3) t += "#VARIANTS_TYPE=" + std::to_string(c.type) + "\n";
    if (c.protect >= 1 && c.protect <= 500) t += "#VAR_PROTECT=" + std::to_string(c.protect) + "\n";
    if (c.numberingFlag == 1) t += "#VAR_DUMMY0=1\n";
    const int count = int(variantTable.size());
    if (count >= 1 && count <= 500 && (c.count > 1 || c.table)) {
        YarnRecord reset{};
        resetYarnRecord(&reset);
        const std::string resetText = yarnDefinitionText(reset, "A", nullptr, 0);
        std::vector<ColorEntry> steps(size_t(6 * 250));
        const std::array<bool, 50> used = threadColoursInUse(false);
        t += "#VARIANTS=" + std::to_string(count) + "\n";
        for (int v = 0; v < count; ++v) {
            const VariantRecord &r = *variantTable[size_t(v)];
            if (!r.name.empty()) t += "#VAR_NAME=" + r.name + "\n";
            if (!r.note.empty()) t += "#VAR_NOTE=" + r.note + "\n";
            if (r.firstWeft >= 1 && r.firstWeft <= 65533) t += "#VAR_FIRST_WEFT=" + std::to_string(r.firstWeft) + "\n";
            if (r.weftCount >= 1 && r.weftCount <= 10000000)
                t += "#VAR_NUM_WEFTS=" + std::to_string(r.weftCount) + "\n";
            t += "#VAR_SELECTED=" + std::to_string(r.selected ? 1 : 0) + "\n";
            // The current colourway is the fabric as shown: the colours the
            // patterns use are the fabric's own (the views store them there
            // at each redraw; a program without views never does).
            const bool current = v == c.current;
            for (int y = 0; y < kVariantYarns; ++y) {
                const YarnRecord &yarn = r.yarns[y];
                const int yarnSteps = std::clamp(int(yarn.colorSteps), 1, kVariantColourSteps);
                auto colour = [&](int k) -> const ColorEntry * {
                    if (current && used[size_t(y)] && ThreadColorTable)
                        return &ThreadColorTable[threadColorSlot(0, k, 0, y)];
                    return r.colors ? &r.colors[k * 50 + y] : nullptr;
                };
                // Mended: a yarn as the reset leaves it was left out with its
                // colours, so a colourway of other colours on the fabric's
                // own yarns (the usual colourway) came back from the file in
                // the fabric's colours. The reader starts every colourway
                // from the fabric's colours, so such a yarn is written when
                // a pattern uses its colour and the colourway's colours of it
                // are not the fabric's.
                bool otherColours = false;
                for (int k = 0; k < yarnSteps && used[size_t(y)] && count > 1 && ThreadColorTable; ++k)
                    otherColours = otherColours ||
                                   !colorEntriesEqual(colour(k), &ThreadColorTable[threadColorSlot(0, k, 0, y)]);
                if (!otherColours && yarnDefinitionText(yarn, "A", nullptr, 0) == resetText) continue;
                for (int k = 0; k < kVariantColourSteps; ++k)
                    steps[size_t(k * 250)] = colour(k) ? *colour(k) : ColorEntry{};
                t += "#VAR_YARN=" + std::to_string(y) + " -1\n" + yarnDefinitionText(yarn, "A", steps.data(), 0);
            }
            t += "#END\n";
        }
    }
    *written = !t.empty();
    return t.empty() || put(out, t);
}

namespace {

// The count of the 25 yarns of a side when they all share it, else 1 (a
// count of 1 leaves the reader's yarn counts alone).
float sharedYarnCount(int side) {
    const float c = yarnTable[side * 25].count;
    for (int y = 1; y < 25; ++y)
        if (yarnTable[side * 25 + y].count != c) return 1.0f;
    return c;
}

// Whether the reader gives every yarn the counts of the TECH line.
bool techCountsApply() {
    return std::fabs(sharedYarnCount(0) - 1.0f) > 0.001f && std::fabs(sharedYarnCount(1) - 1.0f) > 0.001f;
}

// The nine technical numbers of a TECH file, in the order its readers scan.
std::string techLineText() {
    const FabricProperties &f = fabricProperties;
    const int selvedge = patternRecords[2].threadCount > 0 ? patternRecords[2].threadCount : 0;
    std::string t = std::to_string(selvedge) + " " + std::to_string(f.totalWarpThreads);
    // Values 3 and 7 as unit fields 31 and 30 hold them (the user may have
    // changed them since the load).
    const double *length = unitFieldValue(31), *density = unitFieldValue(30);
    for (float v : {length ? float(*length) : f.techField31, sharedYarnCount(0), sharedYarnCount(1),
                    float(f.widthInReed), density ? float(*density) : f.techDensity30, float(f.takeUp),
                    float(f.lossWarp)})
        t += " " + floatText(v);
    return t + "\n";
}

}  // namespace

bool writeFabricFile(FILE *out) { return writeFabricFile(out, false); }

unsigned fabricFilesWritten = 0;

bool writeFabricFile(FILE *out, bool tech) {
    ++fabricFilesWritten;
    const FabricProperties &f = fabricProperties;
    bool ok;
    // The properties keywords follow the densities (and the TECH line)
    // straight away.
    if (tech)
        ok = put(out, "# Fabric\nTECH\n#\n" + densitiesText(f.warpDensity, f.weftDensity, true) + techLineText());
    else
        ok = put(out, "# Fabric\n#\n#\n" + densitiesText(f.warpDensity, f.weftDensity, false));
    ok = ok && writePropertyKeywords(out) && writeWeftBlanket(out);
    if (ok && setupInt(SK_SAVE_PRICE)) ok = writePriceSection(out);
    if (ThreadColorTable && isSet(ThreadColorTable[kBackgroundSlot]))
    {
        // The reader cuts the value's last character as the end of the name.
        std::string colour = colourLineText(ThreadColorTable[kBackgroundSlot]);
        colour.insert(colour.size() - 1, " ");
        ok = ok && put(out, "#BACKCOLOR=" + colour);
    }
    if (patternRecords[2].threadCount > 0) ok = ok && keyLine(out, "SELVEDGE_PATTERN=", patternFieldText(2));
    // The yarns of the thread colours that differ from the reset record.
    YarnRecord reset{};
    resetYarnRecord(&reset);
    std::string resetText[2];
    for (int side = 0; side < 2; ++side) {
        // The counts of a TECH line, when its reader applies them, are the
        // counts the yarns read back with.
        YarnRecord r = reset;
        if (tech && techCountsApply()) r.count = sharedYarnCount(side);
        resetText[side] = yarnDefinitionText(r, "A", nullptr, 0);
    }
    // Without "SAVE_UNUSED_YARNS=" only the yarns of colours that a colour
    // pattern (warp, weft or selvedge) uses; a side whose pattern has no
    // threads yet keeps all its yarns.
    const bool all = setupInt(SK_SAVE_UNUSED_YARNS) != 0;
    const std::array<bool, 50> used = threadColoursInUse(all);
    for (int n = 0; n < 50 && ok; ++n) {
        if (!all && !used[n]) continue;
        const std::string letters(1, char(n < 25 ? 'A' + n : 'a' + n - 25));
        const std::string t = yarnDefinitionText(yarnTable[n], letters, ThreadColorTable, n);
        if (yarnDefinitionText(yarnTable[n], "A", nullptr, 0) == resetText[n / 25]) continue;
        ok = put(out, t);
    }
    // The free line before the patterns.
    ok = ok && put(out, "# osnova\n0\n");
    for (int side = 0; side < 2 && ok; ++side) {
        // The pattern type is the side's mirror as the pattern window has it.
        ok = put(out, "#\n" + std::to_string(int(patternRecords[side].mirrorMode)) + "\n" + patternFieldText(side) + "\n");
        ok = ok && writeColourTable(out, side);
    }
    ok = ok && writeWeaveSection(out, false);
    const int slots[3] = {0, 5, 10};
    for (int j = 0; j < fabricReaderSettings.saveSelvedgeInFabric && j < 3 && ok; ++j) {
        if (!loomWeaves[slots[j]].matrix.bits) break;
        ok = keyLine(out, "WEAVE_NO=", std::to_string(slots[j])) &&
             writeWeaveEntry(out, loomWeaves[slots[j]], slots[j]);
    }
    // A loaded design image is always kept, with its conversion settings.
    if (ok && designImage.loaded) ok = writeDesignImageSection(out) && writeConversionSettings(out);
    bool colourways = false;
    if (ok) ok = writeColourways(out, &colourways);
    const bool layout = setupInt(SK_SAVE_LOOM_LAYOUT_IN_FABRIC) != 0;
    if (ok && layout) ok = writeLoomLayoutSection(out);
    // The colourway parts are followed by one more line.
    if (ok && colourways && !layout) ok = put(out, "#\n");
    return ok;
}

bool writeLoomLayoutSection(FILE *out) {
    const LoomLayoutSettings &L = loomLayout;
    const std::pair<const char *, int> rows[] = {
        {"NO_HOOKS=", L.hooks},
        {"JAC_DST=", loomOutput.destination},
        {"WEFT_BYTES=", L.weftBytes},
        {"DROP_WIRE_ROWS=", L.dropWireRows},
        {"SELVEDGE_SHUFFLE=", L.selvedgeShuffle},
        {"PLAIN_WEAVE_ON_SKIPPED_HOOKS=", L.plainWeaveOnSkippedHooks},
        {"IDLE_WEAVE_ON_FRINGE=", L.idleWeaveOnFringe},
        {"WEFT_BYTES_FIRST=", L.weftBytesFirst},
        {"RAISE_UNUSED_JAC=", L.raiseUnused},
        {"REPEAT_FIRST_JAC=", L.repeatFirst},
        {"DO_GZIP_JAC=", L.gzip},
        {"DO_DOS_JAC=", L.dosLineEnds},
        {"JAC_MAX_WEFT_SELECTORS=", L.maxWeftSelectors},
        {"ELONAGATE_SELVEDGE=", L.elongateSelvedge},
        {"FIL_COUPE_SELVEDGE=", L.filCoupeSelvedge},
        {"PLAIN_WEAVE_SELVEDGE3=", L.plainWeaveSelvedge3},
        {"JAC_PRE_SELECT=", L.preSelect},
        {"JAC_PRE_SELECT_SPEED=", L.preSelectSpeed},
        {"FRINGE_SPEED_CAM=", L.fringeSpeedCam},
        {"GROUND_SHAFTS_CAM=", L.groundShaftsCam},
        {"INVERT_REGULATOR=", L.invertRegulator},
        {"INVERT_JAC_WEAVE=", L.invertWeave},
        {"JAC_DESIGN_TYPE=", L.designType},
        {"BONAS_LINE_PADDING=", L.linePadding},
        {"JAC_MULTI_FLOPPY_INDEPENDENT_FILES=", L.multiFloppyIndependentFiles},
        {"ELONGATE_INDIVISIBLE_SELVEDGE=", L.elongateIndivisibleSelvedge},
        {"MIRROR_DOBBY=", L.mirrorDobby},
        {"SELVEDGE_SHAFTS_LAST_CAM=", L.selvedgeShaftsLast},
        {"DOBBY_FORMAT_OPT=", L.dobbyFormatOption},
        {"EIGHT_DENSITIES_1858=", L.eightDensities},
        {"JAC_TOP_BOTTOM_EDGE=", L.topEdge},
        {"T_JAC_BOTTOM_EDGE=", L.bottomEdge},
        {"JAC_FRINGE=", L.fringe},
        {"JAC_CUT_MARK=", L.cutMark},
        {"CUT_MARK_SPEED_CAM=", L.cutMarkSpeedCam},
        {"JAC_CENTER_FRINGE=", L.centerFringe},
    };
    std::string t = "#LOOM_LAYOUT\n";
    for (const auto &[key, value] : rows) t += std::string("#") + key + std::to_string(value) + "\n";
    if (!loomOutput.otherDestination.empty()) t += "#JAC_OTHER_DST=" + loomOutput.otherDestination + "\n";
    const std::pair<const char *, const std::string *> texts[] = {
        {"WEAVE_SHUFFLE=", &L.weaveShuffle}, {"JC5_ZONES=", &L.zones}, {"SIGNAL_THREADS=", &L.signalThreads}};
    for (const auto &[key, text] : texts)
        if (!text->empty()) t += std::string("#") + key + *text + "\n";
    // The format is stored as the full name of the one now selected, the
    // first format too: a layout read after one at another format then
    // comes back at its own.
    t += "#CAM_FORMAT=" + std::string(getCurrentCardFormatFullName()) + "\n";
    auto layout = [](const LayoutRow *r) {
        std::string s;
        for (int i = 0; i < kLayoutRows && r[i].count > 0; ++i)
            s += (s.empty() ? "" : " ") + std::to_string(r[i].count) + char('A' + r[i].letter);
        return s;
    };
    const std::string weft = layout(L.weftLayout), hooks = layout(L.hookLayout);
    if (!weft.empty()) t += "#WEFT_LAYOUT=" + weft + "\n";
    if (!hooks.empty()) t += "#HOOK_LAYOUT=" + hooks + "\n";
    bool ok = put(out, t);
    // The loom's own weaves (the selvedge weaves are the fabric's).
    for (int n = 1; n < kLoomWeaveCount && ok; ++n) {
        if (n == 5 || n == 10 || n == kLoomScratchSlot || !loomWeaves[n].matrix.bits) continue;
        ok = keyLine(out, "WEAVE_NO=", std::to_string(n)) && writeWeaveEntry(out, loomWeaves[n], n);
    }
    return ok && put(out, "#END\n");
}

bool writeStoredPattern(FILE *out, int side) {
    // The values of the record at the time of storing, so that a lookup of
    // the same sequence finds this file again.
    if (side != 0 && side != 1) return false;
    const std::string text = patternUnitIsLength() ? getPatternFieldText(side) : patternFieldText(side);
    // The record follows the text being stored (a text set without the
    // apply path has not been laid out yet).
    if (!text.empty() && checkPatternText(text.c_str(), side, false) &&
        decodePatternText(text.c_str(), side, 1, kPatternThreadLimit))
        rebuildThreadSequence(side);
    const PatternRecord &r = patternRecords[side];
    return put(out, "#WW_CRC=" + std::to_string(threadSequenceHash(side)) + " " + std::to_string(r.threadCount) +
                        " " + std::to_string(unsigned(r.colorsInUse)) + "\n#WW_PATTERN=" + text + "\n");
}

std::string threadingFileText() {
    const WeaveDraftState &st = weaveState;
    std::string list;
    for (int e = 0; e < st.ends; ++e) {
        const int32_t shaft = st.threading[size_t(e)];
        if (shaft < 0 || shaft >= st.shafts) return {};
        if (e) list += ' ';
        list += std::to_string(shaft);
    }
    if (list.empty()) return {};
    // The reader wants at least three characters in the number line.
    while (list.size() < 3) list += ' ';
    return "#HARNENDS=\n" + list + "\n";
}

bool writeYarnFile(FILE *out, int colour) {
    if (colour < 0 || colour >= 50) return false;
    return put(out, yarnDefinitionText(yarnTable[colour], "A", ThreadColorTable, colour));
}

int currentSaveColour = -1;

FILE *openDesignOutput(qbase::AtomicFile &file, const std::string &target) {
    if (setupInt(SK_FIX_WRITE_PERMISSIONS)) return file.open(target, 0666, qbase::ModeRule::Exact);
    return file.open(target, qbase::newFileMode());
}

bool hasFileWriter(int type) {
    switch (type) {
    case 0: case 1: case 2: case 4: case 5: case 12: case 15: case 17: case 20: case 21: case 23: case 27: case 28:
    case 29: case 32: case 40: case 41:
        return true;
    default: return viewerExportNamesItself(type) || codeListNameOfType(type) != nullptr;
    }
}

bool writeFabricCopy(const std::string &target, const std::string &asIfAt) {
    takeSelvedgeSettings();
    qbase::AtomicFile file;
    FILE *out = file.open(target, 0600, qbase::ModeRule::Exact);
    if (!out) return false;
    const std::string writingAt = fabricWritePath;
    fabricWritePath = asIfAt.empty() ? target : asIfAt;
    blockDeflateLevel = Z_BEST_SPEED;
    const bool ok = writeFabricFile(out);
    blockDeflateLevel = kBlockDeflateLevel;
    fabricWritePath = writingAt;
    if (!ok) {
        file.abort();
        return false;
    }
    return file.commit();
}

int writeFileByType(const std::string &target, int type) {
    takeSelvedgeSettings();
    if (viewerExportNamesItself(type)) return writeViewerExport(target, type);
    if ((type == 1 || type == 5) && saveWeaveFormat != 0) return writeWeaveFormatFile(target, saveWeaveFormat);
    if (type == 2) return writeColourFile(target, saveColourFormat);
    // The image exports write through the print library's writers, which
    // replace the target only once the file is whole.
    if (type == 17) return saveYarnImage(target);
    if (type == 20) return saveDesignImage(target);
    if (type == 29) return saveTexture(target);
    const bool codeList = codeListNameOfType(type) != nullptr;
    if (!hasFileWriter(type)) return -2;
    if (type == 12 && (currentSaveColour < 0 || currentSaveColour >= 50)) return -2;
    // A threading file has a shaft for every end.
    const std::string threading = type == 27 ? threadingFileText() : std::string();
    if (type == 27 && threading.empty()) {
        saveRefusalText = "an end without a shaft";
        return -2;
    }
    // The fabric page comes from the report, which only the program links.
    if (type == 15 && !fabricPageHtml) return -2;
    qbase::AtomicFile file;
    FILE *out = openDesignOutput(file, target);
    fabricWritePath = target;
    if (!out) return -1;
    bool ok = false;
    switch (type) {
    case 0: ok = writeFabricFile(out); break;
    case 28: ok = writeFabricFile(out, true); break;
    case 1:
    case 5: ok = writeWeaveSection(out, fabricReaderSettings.saveSelvedgeInWeave != 0); break;
    case 27: ok = std::fwrite(threading.data(), 1, threading.size(), out) == threading.size(); break;
    case 12: ok = writeYarnFile(out, currentSaveColour); break;
    case 23: ok = writeLoomLayoutSection(out); break;
    case 40:
    case 41: ok = writeStoredPattern(out, type - 40); break;
    case 4: ok = writeFabricXml(out); break;
    // Choice: the three HTML page kinds (15, 21, 32) write the one fabric
    // page the program builds.
    case 15:
    case 21:
    case 32: {
        const std::string page = fabricPageHtml();
        ok = !page.empty() && std::fwrite(page.data(), 1, page.size(), out) == page.size();
        break;
    }
    default: ok = codeList && writeCodeListXml(out, type); break;
    }
    if (!ok) {
        file.abort();
        return 0;
    }
    return file.commit() ? 1 : 0;
}
