// qfabric: weaves from cards and the woven header and footer, after the files:
// --extract-layout, --card-to-weave, --shuffle N R S, --hf NAME=VALUE and
// --header-footer MODE, each followed by the weave dump.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "colour/patterns.h"
#include "fabric/fabric_state.h"
#include "fabric/save_files.h"
#include "jacquard/card_extract.h"
#include "jacquard/header_footer.h"
#include "jacquard/multi_image.h"
#include "shell/units.h"
#include "simulation/render/thread_positions.h"
#include "weave_editor/weave_state.h"

namespace {

// Prints the current global weave state as plain text, one labelled line per item, so the effect
// of an option can be read or compared. It only reads state; whatever the preceding operation left
// in the globals is what appears.
void dumpWeave() {
    const WeaveDraftState &st = weaveState;
    std::printf("weave %d %d\n", st.ends, st.picks);
    std::string line;
    for (int y = 0; y < st.picks; ++y) {
        // Each row starts as all zeros and only set bits are overwritten, so a weave without a bit
        // matrix still prints picks rows of ends zeros.
        line.assign(size_t(st.ends), '0');
        for (int x = 0; x < st.ends; ++x)
            if (st.weave.bits && getMatrixBit(&st.weave, x, y)) line[size_t(x)] = '1';
        std::printf("%s\n", line.c_str());
    }
    for (int kind : {1, 3, 5}) {
        const PatternRecord &r = patternRecords[kind];
        std::printf("sequence %d", kind);
        // Bounded by both the declared thread count and the stored vector, so a count of 8 with 5
        // stored entries prints 5 numbers instead of reading past the end.
        for (int t = 0; t < r.threadCount && t < int(r.sequence.size()); ++t) std::printf(" %d", r.sequence[size_t(t)]);
        std::printf("\n");
    }
    std::printf("switches %d %d\n", patternKindEnabled[3], patternKindEnabled[5]);
    std::printf("weft-density-levels");
    for (int k = 0; k < 9; ++k) std::printf(" %g", double(fabricProperties.varWeftDensityValues[k]));
    // The field lookup can give a null pointer, which is printed as 0.
    std::printf("\nfabric-weft-density %g\n", unitFieldValue(30) ? *unitFieldValue(30) : 0.0);
    std::printf("group-starts");
    // Lists the pick indices whose group bit is set: bits at 0 and 4 print "group-starts 0 4".
    for (int y = 0; y < st.picks; ++y)
        if (threadPositions[1].getGroupBit(y)) std::printf(" %d", y);
    std::printf("\ncoupe %d %d %d\n", fabricProperties.coupeSim, fabricProperties.coupeTypeSim,
                fabricProperties.coupeLengthSim);
}

// Stores one NAME=VALUE in the global headerFooter and builds nothing itself. The split is at the
// first '=', so "header-text=A=B" stores "A=B". Returns false for a missing '=', an unknown name
// or a malformed number, leaving the settings untouched.
bool setHeaderFooterValue(const std::string &assignment) {
    const size_t eq = assignment.find('=');
    if (eq == std::string::npos) return false;
    const std::string name = assignment.substr(0, eq), value = assignment.substr(eq + 1);
    HeaderFooterSettings &h = headerFooter;
    struct Named {
        const char *name;
        int *value;
    };
    const Named numbers[] = {{"header-picks", &h.headerPicks},     {"footer-picks", &h.footerPicks},
                             {"header-separator", &h.headerSeparator}, {"footer-separator", &h.footerSeparator},
                             {"header-label", &h.headerLabel},     {"footer-label", &h.footerLabel},
                             {"first-pick", &h.firstPick},         {"repeats", &h.repeats},
                             {"body-picks", &h.bodyPicks},         {"footer-as-header", &h.footerAsHeader},
                             {"header-placement", &h.placement[0]}, {"footer-placement", &h.placement[1]},
                             {"header-alignment", &h.alignment[0]}, {"footer-alignment", &h.alignment[1]},
                             {"header-direction", &h.direction[0]}, {"footer-direction", &h.direction[1]}};
    for (const Named &n : numbers)
        if (name == n.name) {
            char *end = nullptr;
            const long v = std::strtol(value.c_str(), &end, 10);
            // The whole value must be a decimal number: "12x" stops at 'x' and is refused. The
            // empty value needs its own test because strtol then leaves end on the terminator,
            // which looks like success.
            if (value.empty() || *end) return false;
            *n.value = int(v);
            return true;
        }
    struct Text {
        const char *name;
        std::string *value;
    };
    // Unlike the numbers, texts are taken verbatim, and an empty value is accepted: "header-text="
    // clears the text.
    const Text texts[] = {{"header-text", &h.text[0]},          {"footer-text", &h.text[1]},
                          {"header-colours", &h.colours[0]},    {"footer-colours", &h.colours[1]},
                          {"header-separator-colours", &h.separatorColours[0]},
                          {"footer-separator-colours", &h.separatorColours[1]}};
    for (const Text &t : texts)
        if (name == t.name) {
            *t.value = value;
            return true;
        }
    return false;
}

}  // namespace

// Keep this list in step with the branches of runCardWeaveOption: a name without a branch there
// would merely dump the weave.
bool isCardWeaveOption(const char *option) {
    for (const char *o : {"--extract-layout", "--card-to-weave", "--shuffle", "--hf", "--header-footer"})
        if (std::strcmp(option, o) == 0) return true;
    return false;
}

// The option's arguments after it (0, 1 or 3).
int cardWeaveOptionArguments(const char *option) {
    // The three numbers reach runCardWeaveOption as one whitespace-separated string, such as "8 2
    // 1".
    if (std::strcmp(option, "--shuffle") == 0) return 3;
    if (std::strcmp(option, "--hf") == 0 || std::strcmp(option, "--header-footer") == 0) return 1;
    return 0;
}

// Runs one option; false on a refusal (printed).
bool runCardWeaveOption(const std::string &option, const std::string &value) {
    // Static, so the set-up runs once per process and successive --hf options accumulate in
    // headerFooter until --header-footer builds from them.
    static bool setUp = false;
    if (!setUp && (option == "--hf" || option == "--header-footer")) {
        headerFooterSetUp();
        headerFooterUi.saveFabric = [] { return saveAgain(0); };
        // The execution list of JC4/JC5 cards goes through the multi-image list.
        headerFooterUi.restartMultiImageList = [] { multiImageCommand(1); };
        headerFooterUi.setRows = setHeaderFooterRows;
        setUp = true;
    }
    if (option == "--extract-layout") {
        std::printf("extract %d\n", extractWeaveUsingLayout(0, 0));
    } else if (option == "--card-to-weave") {
        std::printf("card-to-weave %d\n", cardToWeave());
    } else if (option == "--shuffle") {
        int n = 0, r = 0, s = 0;
        if (std::sscanf(value.c_str(), "%d %d %d", &n, &r, &s) != 3) return false;
        std::printf("shuffle-count %d\nhook-order \"%s\"\n", countShuffleHooks(), doubleRepeatOrderText(n, r, s).c_str());
        // Returns before the dump, as --shuffle only prints a hook count and an order text.
        return true;
    } else if (option == "--hf") {
        if (!setHeaderFooterValue(value)) {
            std::printf("unknown header/footer setting %s\n", value.c_str());
            return false;
        }
        return true;
    } else if (option == "--header-footer") {
        // The mode has to be stored first, since buildHeaderFooter takes no arguments.
        headerFooter.mode = std::atoi(value.c_str());
        std::printf("header-footer %d\n", buildHeaderFooter());
    }
    // Reached whatever result number the operation printed, so the dump also shows the state after
    // an operation that changed nothing.
    dumpWeave();
    return true;
}
