// The weave and fabric writers: the inverses of the section readers.
#include "fabric/fabric_writer.h"

#include <sys/stat.h>
#include <zlib.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "colour/colour_tables.h"
#include "colour/patterns.h"
#include "colour/yarns.h"
#include "fabric/fabric_state.h"
#include "fabric/name_templates.h"
#include "fabric/properties_keywords.h"
#include "fabric/save_files.h"
#include "fabric/save_formats.h"
#include "fabric/yarn_file.h"
#include "fabric/weave_file.h"
#include "jacquard/loom_layout.h"
#include "jacquard/loom_weaves.h"
#include "qbase/safefile.h"
#include "shell/setupkeys.h"
#include "weave_editor/weave_state.h"

namespace {

bool put(FILE *out, const std::string &s) { return std::fwrite(s.data(), 1, s.size(), out) == s.size(); }

bool keyLine(FILE *out, const char *keyword, const std::string &value) {
    return put(out, std::string("#") + keyword + value + "\n");
}

// "#KEY=count\n" and the deflated bytes.
bool zBlock(FILE *out, const char *keyword, const std::vector<uint8_t> &bytes) {
    uLongf size = compressBound(uLong(bytes.size()));
    std::vector<uint8_t> packed(size);
    if (compress2(packed.data(), &size, bytes.data(), uLong(bytes.size()), Z_BEST_COMPRESSION) != Z_OK) return false;
    return keyLine(out, keyword, std::to_string(size)) && std::fwrite(packed.data(), 1, size, out) == size;
}

// Rows most significant bit first, (width + 7) / 8 bytes a row.
std::vector<uint8_t> rowBytes(const BitMatrix &m, int width, int height) {
    const size_t stride = size_t(width + 7) / 8;
    std::vector<uint8_t> out(stride * size_t(height), 0);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            if (m.bits && x < m.width && y < m.height && getMatrixBit(&m, x, y))
                out[size_t(y) * stride + size_t(x) / 8] |= uint8_t(0x80 >> (x % 8));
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
    char buf[64];
    auto text = [&](const char *key, const char *v) {
        if (v) t += std::string("#") + key + v + "\n";
    };
    auto real = [&](const char *key, float v) {
        std::snprintf(buf, sizeof buf, "#%s%.9g\n", key, double(v));
        t += buf;
    };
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
    const std::pair<const char *, const std::string *> texts[] = {
        {"BCOMMENT=", &st.comment}, {"DENTING=", &st.denting}, {"REGULATOR=", &st.regulator},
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
    ok = ok && keyLine(out, "SELVEDGE_SHAFT_POS=", std::to_string(fabricReaderSettings.selvedgeShaftPos));
    ok = ok && keyLine(out, "SELVEDGE_SHAFT_FROM_GROUND=", std::to_string(f.selvedgeShaftFromGround));
    ok = ok && keyLine(out, "GROUND_SELVEDGE_SHAFT_POS=", std::to_string(f.groundSelvedgeShaftPos));
    ok = ok && keyLine(out, "ELONAGATE_SELVEDGE=", std::to_string(f.elongateSelvedge));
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

bool writeFabricFile(FILE *out) {
    const FabricProperties &f = fabricProperties;
    char buf[96];
    std::snprintf(buf, sizeof buf, "%.9g %.9g\n", double(float(f.warpDensity)), double(float(f.weftDensity)));
    bool ok = put(out, std::string("# Fabric\n#\n#\n") + buf + "#\n");
    ok = ok && writePropertyKeywords(out);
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
    const std::string resetText = yarnDefinitionText(reset, "A", nullptr, 0);
    for (int n = 0; n < 50 && ok; ++n) {
        const std::string letters(1, char(n < 25 ? 'A' + n : 'a' + n - 25));
        const std::string t = yarnDefinitionText(yarnTable[n], letters, ThreadColorTable, n);
        if (yarnDefinitionText(yarnTable[n], "A", nullptr, 0) == resetText) continue;
        ok = put(out, t);
    }
    // The free line before the patterns.
    ok = ok && put(out, "# osnova\n0\n");
    for (int side = 0; side < 2 && ok; ++side) {
        ok = put(out, "#\n" + std::to_string(f.patternType[side]) + "\n" + patternFieldText(side) + "\n");
        ok = ok && writeColourTable(out, side);
    }
    ok = ok && writeWeaveSection(out, false);
    const int slots[3] = {0, 5, 10};
    for (int j = 0; j < fabricReaderSettings.saveSelvedgeInFabric && j < 3 && ok; ++j) {
        if (!loomWeaves[slots[j]].matrix.bits) break;
        ok = keyLine(out, "WEAVE_NO=", std::to_string(slots[j])) &&
             writeWeaveEntry(out, loomWeaves[slots[j]], slots[j]);
    }
    if (ok && setupInt(SK_SAVE_LOOM_LAYOUT_IN_FABRIC)) ok = writeLoomLayoutSection(out);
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
    if (!L.cardFormatName.empty()) t += "#CAM_FORMAT=" + L.cardFormatName + "\n";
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
    const FabricProperties &f = fabricProperties;
    const uint32_t stored = side ? f.weftPatternHash : f.warpPatternHash;
    const uint32_t hash = stored ? stored : threadSequenceHash(side);
    return put(out, "#WW_CRC=" + std::to_string(hash) + " " + std::to_string(patternRecords[side].threadCount) +
                        " 0\n#WW_PATTERN=" + patternFieldText(side) + "\n");
}

bool writeYarnFile(FILE *out, int colour) {
    if (colour < 0 || colour >= 50) return false;
    return put(out, yarnDefinitionText(yarnTable[colour], "A", ThreadColorTable, colour));
}

int currentSaveColour = -1;

int writeFileByType(const std::string &target, int type) {
    if (type == 1 && saveWeaveFormat != 0) return writeWeaveFormatFile(target, saveWeaveFormat);
    if (type == 2) return writeColourFile(target, saveColourFormat);
    if (type != 0 && type != 1 && type != 40 && type != 41 && type != 12 && type != 23) return -2;
    if (type == 12 && (currentSaveColour < 0 || currentSaveColour >= 50)) return -2;
    struct stat sb;
    const mode_t mode = ::stat(target.c_str(), &sb) == 0 ? (sb.st_mode & 07777) : 0644;
    qbase::AtomicFile file;
    FILE *out = file.open(target, mode);
    fabricWritePath = target;
    if (!out) return -1;
    bool ok = false;
    switch (type) {
    case 0: ok = writeFabricFile(out); break;
    case 1: ok = writeWeaveSection(out, fabricReaderSettings.saveSelvedgeInWeave != 0); break;
    case 12: ok = writeYarnFile(out, currentSaveColour); break;
    case 23: ok = writeLoomLayoutSection(out); break;
    case 40:
    case 41: ok = writeStoredPattern(out, type - 40); break;
    }
    if (!ok) {
        file.abort();
        return 0;
    }
    return file.commit() ? 1 : 0;
}
