// qfabric [--set KEY=VALUE]... KIND FILE [KIND FILE]...
//
// Configures itself as the weaving program does (built-in setup values, the
// setup file, the message file), reads each FILE with the reader of KIND into
// the one program state and prints what the program then holds.
#include <climits>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include <unistd.h>

#include "colour/colour_tables.h"
#include "fabric/colour_lines.h"
#include "fabric/current_file.h"
#include "fabric/dobby_program.h"
#include "fabric/text_tags.h"
#include "fabric/yarn_file.h"
#include "colour/yarns.h"
#include "fabric/weave_file.h"
#include "jacquard/loom_weaves.h"
#include "shell/config.h"
#include "shell/setupkeys.h"
#include "weave_editor/weave_state.h"

namespace {

int usage() {
    std::fputs("usage: qfabric [--set KEY=VALUE]... KIND FILE [KIND FILE]...\n"
               "kinds: weave lifting threading denting dobby yarn colours\n",
               stderr);
    return 2;
}

bool applySetting(const std::string &assignment) {
    const size_t eq = assignment.find('=');
    if (eq == std::string::npos) return false;
    const std::string key = assignment.substr(0, eq + 1);
    const std::string value = assignment.substr(eq + 1);
    const SetupKey k = findSetupKey(key.c_str());
    if (k == SK_COUNT) return false;
    switch (kSetupKeys[k].type) {
    case SetupType::I:
        setSetupInt(k, std::atoi(value.c_str()));
        break;
    case SetupType::S:
        setSetupStr(k, value.c_str());
        break;
    case SetupType::P:
        setSetupPath(k, value.c_str());
        break;
    default:
        return false;
    }
    return true;
}

std::string absolutePath(const std::string &path) {
    if (!path.empty() && path[0] == '/') return path;
    char cwd[PATH_MAX];
    if (!getcwd(cwd, sizeof cwd)) return path;
    return std::string(cwd) + "/" + path;
}

std::string baseName(const std::string &path) {
    const size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// A C-quoted text ("" when absent).
std::string quoted(const char *text) {
    std::string out = "\"";
    for (const char *p = text ? text : ""; *p; ++p) {
        const unsigned char c = static_cast<unsigned char>(*p);
        if (c == '"' || c == '\\') {
            out += '\\';
            out += char(c);
        } else if (c < 0x20 || c == 0x7f) {
            char buf[8];
            std::snprintf(buf, sizeof buf, "\\%03o", c);
            out += buf;
        } else {
            out += char(c);
        }
    }
    return out + "\"";
}

bool colourSet(const ColorEntry &c) {
    static const ColorEntry empty = {};
    return c.name || c.code || std::memcmp(&c.L, &empty.L, sizeof(ColorEntry) - offsetof(ColorEntry, L)) != 0;
}

int readYarnFile() {
    // As a yarn file is read: one block, single-yarn mode.
    char *value = nullptr;
    currentFile.status = readTrimmedLine(currentFile.stream, 1, sharedLineBuffer, &value);
    if (!currentFile.status) return 0;
    return readYarnSection(sharedLineBuffer, &currentFile.status, 1, 1, -1, yarnTable, ThreadColorTable, 250, 0,
                           currentFile.stream, 0);
}

std::string text(const char *t) { return t ? t : ""; }

// One line per field that differs from the reset record.
void dumpYarn(int n, const YarnRecord &y, const YarnRecord &r) {
    auto str = [&](const char *key, const char *a, const char *b) {
        if (text(a) != text(b) || (a == nullptr) != (b == nullptr)) std::printf("yarn %d %s%s\n", n, key, text(a).c_str());
    };
    auto num = [&](const char *key, int a, int b) {
        if (a != b) std::printf("yarn %d %s%d\n", n, key, a);
    };
    auto real = [&](const char *key, float a, float b) {
        if (a != b) std::printf("yarn %d %s%.9g\n", n, key, double(a));
    };
    auto six = [&](const char *key, const uint8_t *a, const uint8_t *b) {
        if (std::memcmp(a, b, 6) != 0)
            std::printf("yarn %d %s%d %d %d %d %d %d\n", n, key, a[0], a[1], a[2], a[3], a[4], a[5]);
    };
    str("Y_CODE=", y.code, r.code);
    str("Y_NAME=", y.name, r.name);
    str("Y_CCODE=", y.colorCode, r.colorCode);
    str("Y_CNAME=", y.colorName, r.colorName);
    num("COUNT_UNIT=", y.countUnit, r.countUnit);
    real("Y_COUNT=", y.count, r.count);
    real("Y_DIM_FACTOR=", y.diameterFactor, r.diameterFactor);
    num("Y_VARIATION=", y.variation, r.variation);
    real("Y_TWIST_M=", y.twist, r.twist);
    real("Y_TWIST_CONTRACTION=", y.twistContraction, r.twistContraction);
    num("Y_PLY=", y.plies, r.plies);
    real("Y_PRICE=", y.price, r.price);
    if (y.twistDirection != r.twistDirection) std::printf("yarn %d Y_TWIST_S=%c\n", n, y.twistDirection);
    num("Y_COLORS=", y.colorSteps, r.colorSteps);
    num("Y_LENGTH=", y.effectLength, r.effectLength);
    num("Y_MODEL=", y.model, r.model);
    six("Y_COL_QUANT=", y.stepQuantities, r.stepQuantities);
    num("Y_MOULINE_COLORS=", y.moulineColors, r.moulineColors);
    num("Y_MELANGE_COLORS=", y.melangeColors, r.melangeColors);
    num("Y_CORRELATION=", y.correlation, r.correlation);
    num("Y_RANDOMIZE=", y.randomize, r.randomize);
    num("Y_TRANSPARENCY=", y.transparency, r.transparency);
    num("Y_STRETCH=", y.stretch, r.stretch);
    num("Y_HAIR_LENGTH=", y.hairLength, r.hairLength);
    num("Y_HAIR_PROBABILITY=", y.hairProbability, r.hairProbability);
    num("Y_LUSTER=", y.luster, r.luster);
    num("Y_METALLIC_ZOOM=", y.metallicZoom, r.metallicZoom);
    six("Y_METALLIC=", y.stepMetallic, r.stepMetallic);
    bool fibres = y.fibreCount != r.fibreCount;
    for (int i = 0; i < 5; ++i)
        fibres = fibres || y.fibrePercent[i] != r.fibrePercent[i] || text(y.fibreNames[i]) != text(r.fibreNames[i]);
    if (fibres) {
        std::printf("yarn %d Y_FIBRE=%d", n, y.fibreCount);
        for (int i = 0; i < y.fibreCount && i < 5; ++i)
            std::printf(" %d %s", y.fibrePercent[i], text(y.fibreNames[i]).c_str());
        std::printf("\n");
    }
    if (y.effectTable && (y.model == 4 || y.model == 5)) {
        uint32_t sum = 0;
        for (int i = 0; i < y.effectEntries * kEffectEntryBytes; ++i) sum = sum * 31 + y.effectTable[i];
        std::printf("yarn %d Y_CUSTOM_IMAGE=%d %d %08x\n", n, y.effectSamples, y.effectEntries, sum);
    }
}

int readWeaveFile() {
    // As the load dispatcher loads a weave file into the weave editor.
    saveUndoSnapshot();
    weaveState.regulator.clear();
    return readWeaveSection(fabricReaderSettings.saveSelvedgeInWeave);
}

void printMatrixRows(const BitMatrix &m, int columns, int rows) {
    std::string line;
    for (int y = 0; y < rows; ++y) {
        line.assign(size_t(columns), '0');
        for (int x = 0; x < columns; ++x)
            if (m.bits && x < m.width && y < m.height && getMatrixBit(&m, x, y)) line[size_t(x)] = '1';
        std::printf("%s\n", line.c_str());
    }
}

void dump(const std::vector<int> &results) {
    const WeaveDraftState &st = weaveState;
    for (int r : results) std::printf("status %d\n", r);
    std::printf("ends %d\npicks %d\nshafts %d\nlayers %d %d\n", st.ends, st.picks, st.shafts, st.warpLayers,
                st.weftLayers);
    std::printf("threading");
    for (int e = 0; e < st.ends; ++e) {
        const int t = st.threading[size_t(e)];
        if (t == kUnthreaded)
            std::printf(" -");
        else
            std::printf(" %d", t);
    }
    std::printf("\nweave\n");
    printMatrixRows(st.weave, st.ends, st.picks);
    std::printf("liftplan\n");
    printMatrixRows(st.liftingPlan, st.shafts < kMaxShafts ? st.shafts : kMaxShafts, st.picks);
    const std::pair<const char *, const std::string *> texts[] = {
        {"BFNAME=", &st.weaveName},       {"BCOMMENT=", &st.comment},       {"DENTING=", &st.denting},
        {"REGULATOR=", &st.regulator},    {"BWARP_LAYOUT=", &st.warpLayout}, {"BWEFT_LAYOUT=", &st.weftLayout},
        {"DRAFTING_CODE=", &st.draftingCode}};
    for (const auto &t : texts) std::printf("%s%s\n", t.first, t.second->c_str());
    std::printf("date %s %s %s\n", st.day, st.month, st.year);
    for (int n = 0; n < kLoomWeaveCount; ++n) {
        const WeaveEntry &w = loomWeaves[n];
        if (!w.matrix.bits) continue;
        std::printf("loomweave %d %d %d \"%s\"\n", n, w.matrix.width, w.matrix.height, w.name ? w.name : "");
        printMatrixRows(w.matrix, w.matrix.width, w.matrix.height);
    }
    YarnRecord reset{};
    resetYarnRecord(&reset);
    for (int n = 0; n < kYarnRecords; ++n) dumpYarn(n, yarnTable[n], reset);
    for (int n = 0; n < kThreadColorSlots; ++n) {
        const ColorEntry &c = ThreadColorTable[n];
        if (!colourSet(c)) continue;
        std::printf("colour %d %d %d %d %d %d %d %d %d %d %s %s\n", n, c.screenR, c.screenG, c.screenB, c.printR,
                    c.printG, c.printB, c.L, c.a, c.b, quoted(c.code).c_str(), quoted(c.name).c_str());
    }
}

}  // namespace

int main(int argc, char **argv) {
    std::vector<std::string> settings;
    std::vector<std::pair<std::string, std::string>> files;
    int i = 1;
    while (i < argc && std::strcmp(argv[i], "--set") == 0) {
        if (i + 1 >= argc) return usage();
        settings.push_back(argv[i + 1]);
        i += 2;
    }
    for (; i < argc; i += 2) {
        if (i + 1 >= argc) return usage();
        const std::string kind = argv[i];
        if (kind != "weave" && kind != "lifting" && kind != "threading" && kind != "denting" && kind != "dobby" &&
            kind != "yarn" && kind != "colours")
            return usage();
        files.emplace_back(kind, absolutePath(argv[i + 1]));
    }
    if (files.empty()) return usage();
    if (!startupConfiguration(argv[0])) return 2;
    for (const auto &s : settings)
        if (!applySetting(s)) {
            std::fprintf(stderr, "qfabric: unknown setting %s\n", s.c_str());
            return 2;
        }
    fabricReaderSettings.saveSelvedgeInWeave = setupInt(SK_SAVE_SELVEDGE_IN_WEAVE);
    fabricReaderSettings.saveSelvedgeInFabric = setupInt(SK_SAVE_SELVEDGE_IN_FABRIC);
    fabricReaderSettings.pathWeaves = setupPath(SK_PATH_WEAVES);
    fabricReaderSettings.pathDraftings = setupPath(SK_PATH_DRAFTINGS);
    initWeaveDraftState();
    for (auto &y : yarnTable) resetYarnRecord(&y);
    // Thread colours start empty, so that the dump shows what was read.
    static ColorEntry threadColours[kThreadColorSlots] = {};
    ThreadColorTable = threadColours;
    std::vector<int> results;
    for (const auto &[kind, path] : files) {
        if (!openCurrentFile(path.c_str())) {
            std::fprintf(stderr, "qfabric: cannot open %s\n", path.c_str());
            return 2;
        }
        int r = 0;
        if (kind == "weave")
            r = readWeaveFile();
        else if (kind == "lifting")
            r = loadLiftingPlanFile();
        else if (kind == "threading")
            r = loadThreadingFile();
        else if (kind == "denting")
            r = loadDentingFile();
        else if (kind == "yarn")
            r = readYarnFile();
        else if (kind == "dobby")
            r = readBinaryDobbyFile(currentFile.stream, baseName(path).c_str(), 1);
        else
            r = readColorTable(0, ThreadColorTable, currentFile.stream, 0);
        closeCurrentFile();
        results.push_back(r);
    }
    dump(results);
    std::fflush(stdout);
    for (int r : results)
        if (r != 1) return 1;
    return 0;
}
