// qpattern: the colour pattern notation from the command line.
//   qpattern decode [--kind K] [--double] [--skip] TEXT
//   qpattern encode [--kind K] [--square] LETTERS
// and the pattern tools run on texts given here (see usage()).
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "colour/pattern_library.h"
#include "colour/pattern_notation.h"
#include "colour/pattern_tools.h"
#include "colour/patterns.h"
#include "fabric/fabric_state.h"
#include "qbase/random.h"
#include "shell/setupkeys.h"
#include "weave_editor/shell_services.h"
#include "weave_editor/weave_state.h"

namespace {

// Returns 2, so a caller can end with "return usage()" and the exit code tells a wrong call (2)
// from a refused or failed one (1).
int usage() {
    std::fprintf(stderr,
                 "usage: qpattern decode [--kind K] [--double] [--skip] TEXT\n"
                 "       qpattern encode [--kind K] [--square] LETTERS\n"
                 "       qpattern renumber [--warp TEXT] [--weft TEXT] [--double]\n"
                 "       qpattern stretch (--length N | --percent P) [--weft] TEXT\n"
                 "       qpattern divisible --divisors LIST [--weft] TEXT\n"
                 "       qpattern centre --target 5..8 --edge E --weave W [--offset O] [--round] TEXT\n"
                 "       qpattern generate [--weft] --threads N --colours TEXT [--lengths TEXT] [--min A]\n"
                 "                [--max B] [--follow-colours] [--follow-lengths] [--stretch] [--randomise R]\n"
                 "                [--repeat N] [--equal] [--fix-repeat] [--protect LETTERS] [--skip-protected]\n"
                 "                [--pattern TEXT] --seed S\n"
                 "       qpattern library-name DIR [--first-free]\n"
                 "       qpattern library-find DIR TEXT [--weft]\n");
    return 2;
}

// Options of the tool subcommands: "--name value" pairs, bare flags and
// the positional arguments.
struct Options {
    // Arguments that are neither a listed valued option, nor its value, nor begin with "--", in
    // the order given.
    std::vector<std::string> positional;
    std::vector<std::pair<std::string, std::string>> values;
    std::vector<std::string> flags;
    // True for a bare flag as well as for an option that came with a value, so runTool can ask for
    // "--length" and "--weft" in the same way.
    bool has(const char *flag) const {
        for (const auto &f : flags)
            if (f == flag) return true;
        for (const auto &v : values)
            if (v.first == flag) return true;
        return false;
    }
    // The first occurrence wins when an option is repeated. The pointer leads into a string held
    // by this Options, so it must not outlive the object.
    const char *value(const char *name, const char *fallback = nullptr) const {
        for (const auto &v : values)
            if (v.first == name) return v.second.c_str();
        return fallback;
    }
};

// Sorts the arguments after the command into the three lists of Options. A name in kValued takes
// the next argument whatever it looks like, and fails when there is none. "--weft" is left out of
// kValued because in most tools it is a bare flag for the weft side; main renames it for renumber.
bool parseOptions(int argc, char **argv, Options &o) {
    static const char *const kValued[] = {"--warp",    "--weft-text", "--length", "--percent",  "--divisors",
                                          "--target",  "--edge",      "--weave",  "--offset",   "--threads",
                                          "--colours", "--lengths",   "--min",    "--max",      "--randomise",
                                          "--repeat",  "--protect",   "--pattern", "--seed"};
    for (int i = 2; i < argc; ++i) {
        const std::string a = argv[i];
        bool valued = false;
        for (const char *v : kValued) valued |= a == v;
        if (valued) {
            if (i + 1 >= argc) return false;
            o.values.emplace_back(a, argv[++i]);
        } else if (a.rfind("--", 0) == 0) {
            // rfind with position 0 is a prefix test. An argument with a single dash, such as
            // "-5", therefore lands among the positional ones.
            o.flags.push_back(a);
        } else {
            o.positional.push_back(a);
        }
    }
    return true;
}

// Spells a side's thread sequence, upper case for the warp and lower case for the weft. The modulo
// folds weft codes, which start at 25, back to letters: code 27 on side 1 gives 2 and prints as
// "c". The loop stops at the shorter of threadCount and the stored sequence.
std::string letters(int side) {
    const PatternRecord &r = patternRecords[side];
    std::string out;
    for (int i = 0; i < r.threadCount && i < int(r.sequence.size()); ++i)
        out += char((side ? 'a' : 'A') + r.sequence[size_t(i)] % 25);
    return out;
}

// Puts a text into a side's field and record.
bool loadSide(int side, const std::string &text) {
    // The field keeps the text even when the check or the decoding below turns it down. The
    // sequence is rebuilt only after both have succeeded.
    patternFieldTexts[side] = text;
    if (!checkPatternText(text.c_str(), side, true) || !decodePatternText(text.c_str(), side, 1, kPatternThreadLimit))
        return false;
    rebuildThreadSequence(side);
    return true;
}

// The fallback serves for an absent option only; a value that does not start with a number reads
// as 0 through atoi.
int numberOf(const Options &o, const char *name, int fallback) {
    const char *v = o.value(name);
    return v ? std::atoi(v) : fallback;
}

// Runs one tool on the global pattern state that main has initialised, and returns the exit code:
// 0 done, 1 refused or not found, 2 wrong call. The text is the last positional argument, which is
// why "library-find DIR TEXT" needs no case of its own here.
int runTool(const std::string &command, const Options &o) {
    const int side = o.has("--weft") ? 1 : 0;
    const std::string text = o.positional.empty() ? "" : o.positional.back();
    if (command == "renumber") {
        doubleWeftInsertion = o.has("--double");
        patternFieldTexts[0] = o.value("--warp", "");
        // The weft text follows "--weft" as a value here.
        patternFieldTexts[1] = o.value("--weft-text", "");
        applyPatternAction(0, -1);
        if (!renumberPatternColours()) {
            std::printf("refused\n");
            return 1;
        }
        std::printf("warp %s\nweft %s\n", patternFieldText(0).c_str(), patternFieldText(1).c_str());
        return 0;
    }
    if (command == "stretch") {
        if (text.empty() || !loadSide(side, text) || (!o.has("--length") && !o.has("--percent"))) return usage();
        initStretch(side);
        // Percent takes precedence when both options are given; the length is then not read.
        stretchState.editPercent = o.has("--percent");
        if (stretchState.editPercent) stretchState.percent = numberOf(o, "--percent", 100);
        else stretchState.length = numberOf(o, "--length", 1);
        if (!stretchPattern()) {
            std::printf("refused\n");
            return 1;
        }
        std::printf("%s\npercent %d\n", letters(side).c_str(), stretchState.percent);
        return 0;
    }
    if (command == "divisible") {
        if (text.empty() || !loadSide(side, text)) return usage();
        if (!applyRunDivisors(side, o.value("--divisors", ""))) {
            std::printf("refused\n");
            return 1;
        }
        std::printf("%s\n", letters(side).c_str());
        return 0;
    }
    if (command == "centre") {
        // The target picks the side through centringSide, so "--weft" has no effect in this tool.
        const int target = numberOf(o, "--target", 5);
        if (text.empty() || target < 5 || target > 8 || !o.has("--edge") || !o.has("--weave")) return usage();
        const int s = centringSide(target);
        if (!loadSide(s, text)) return usage();
        const int W = std::max(1, numberOf(o, "--weave", 1));
        (s ? weaveState.picks : weaveState.ends) = W;
        // Kept at 1 or more because the offset below is taken modulo R. With a repeat of 4, an
        // offset of 10 becomes 2.
        const int R = std::max(1, computeSideRepeat(s));
        const PatternRecord &r = patternRecords[s];
        // Copies just the first threadCount codes, so the sequence must hold at least that many.
        const std::vector<uint8_t> seq(r.sequence.begin(), r.sequence.begin() + r.threadCount);
        std::printf("offset %d\n", bestCentreOffset(seq, R, numberOf(o, "--edge", 0), W,
                                                    numberOf(o, "--offset", 0) % R, o.has("--round")));
        return 0;
    }
    if (command == "generate") {
        // The seed is required rather than defaulted, so the caller fixes the start of the random
        // numbers.
        if (!o.has("--threads") || !o.has("--colours") || !o.has("--seed")) return usage();
        qbase::seedRandom(unsigned(numberOf(o, "--seed", 1)));
        const int threads = numberOf(o, "--threads", 0);
        // Without "--pattern" the start is a plain run in the first colour: 40 threads give "40A"
        // for the warp or "40a" for the weft. A given pattern replaces this, and "--threads" then
        // merely has to be above 0 for the text to be loaded.
        const std::string start =
            o.has("--pattern") ? o.value("--pattern") : std::to_string(threads) + (side ? "a" : "A");
        if (threads > 0 && !loadSide(side, start)) return usage();
        for (const char *p = o.value("--protect", ""); *p; ++p) {
            // Letters count in either case and anything outside a to y is passed over. The flags
            // hold 25 warp colours followed by 25 weft colours, so "c" sets flag 2 for the warp
            // and flag 27 for the weft.
            const int l = std::tolower(uint8_t(*p)) - 'a';
            if (l >= 0 && l < 25) weaveState.hiddenColorFlags[25 * side + l] = 1;
        }
        FabricProperties &f = fabricProperties;
        f.cwwType = side;
        f.cwwYarns = o.value("--colours");
        f.cwwForceLengths = o.has("--lengths");
        f.cwwLengths = o.value("--lengths", "");
        f.cwwFollowLengths = o.has("--follow-lengths");
        f.cwwMin = numberOf(o, "--min", 1);
        f.cwwMax = numberOf(o, "--max", 10);
        f.cwwSkipProtected = o.has("--skip-protected");
        f.cwwAllowEqualConsecutive = o.has("--equal");
        f.cwwFollowYarns = o.has("--follow-colours");
        f.cwwStretchPattern = o.has("--stretch");
        f.cwwRandomize = numberOf(o, "--randomise", 0);
        // The default repeat is the length of the pattern just loaded, so loadSide has to come
        // before this line.
        f.cwwRepeat = numberOf(o, "--repeat", patternRecords[side].threadCount);
        f.cwwFixRepeat = o.has("--fix-repeat");
        const int result = generatePattern();
        // Two kinds of failure are told apart in the output: -1 prints "refused", any other
        // non-zero result prints its number. Both exit with 1.
        if (result == -1) {
            std::printf("refused\n");
            return 1;
        }
        if (result) {
            std::printf("%d\n", result);
            return 1;
        }
        std::printf("%s\n", letters(side).c_str());
        return 0;
    }
    if (command == "library-name") {
        if (o.positional.size() != 1) return usage();
        // The setting is written before the scan and the naming, so both run with the choice made
        // on the command line.
        setupValues[SK_USE_FIRST_FREE_CODE_XML].i[0] = o.has("--first-free");
        scanPatternLibrary(o.positional[0], side);
        std::printf("%s\n", nextStoredPatternName().c_str());
        return 0;
    }
    if (command == "library-find") {
        if (o.positional.size() != 2 || !loadSide(side, text)) return usage();
        const PatternRecord &r = patternRecords[side];
        std::vector<uint8_t> seq;
        // Codes are folded to 0..24 here, so a weft pattern is searched for with the same numbers
        // as a warp pattern.
        for (int i = 0; i < r.threadCount; ++i) seq.push_back(uint8_t(r.sequence[size_t(i)] % 25));
        const int i = findPatternInLibrary(o.positional[0], side, seq, threadSequenceHash(side), r.colorsInUse);
        // Not found prints nothing; the exit code 1 is the answer.
        if (i < 0) return 1;
        std::printf("%s\n", patternLibrary[size_t(i)].name.c_str());
        return 0;
    }
    return usage();
}

}  // namespace

// The pattern tools go through parseOptions and runTool, while decode and encode have their own
// small option loop below, as their flags and single text differ.
int main(int argc, char **argv) {
    if (argc < 3) return usage();
    const std::string command = argv[1];
    if (command != "decode" && command != "encode") {
        // "--weft" takes the weft text in renumber only.
        std::vector<char *> args(argv, argv + argc);
        // The renaming works on a copy of the pointer list, so argv itself stays as it was. It
        // must precede parseOptions, which would otherwise file "--weft" as a flag and its text as
        // a positional argument.
        if (command == "renumber")
            for (auto &a : args)
                if (!std::strcmp(a, "--weft")) a = const_cast<char *>("--weft-text");
        Options o;
        if (!parseOptions(int(args.size()), args.data(), o)) return usage();
        initPatternRecords();
        initWeaveDraftState();
        // This program loads no fabric, so the number of warp ends is given a fixed value before a
        // tool runs.
        totalWarpEnds = 6000;
        patternNotationSettings.allowSkipNumber = 0;
        return runTool(command, o);
    }
    int kind = 0;
    bool twoWefts = false, skip = false, square = false;
    const char *text = nullptr;
    for (int i = 2; i < argc; ++i) {
        if (!std::strcmp(argv[i], "--kind") && i + 1 < argc) kind = std::atoi(argv[++i]);
        else if (!std::strcmp(argv[i], "--double")) twoWefts = true;
        else if (!std::strcmp(argv[i], "--skip")) skip = true;
        else if (!std::strcmp(argv[i], "--square")) square = true;
        else if (!text) text = argv[i];
        else return usage();
    }
    // The kind is checked against kPatternRecords before it is handed to the notation functions.
    if (!text || kind < 0 || kind >= kPatternRecords) return usage();
    initPatternRecords();
    // The notation settings are globals, so they are set before the text is checked, decoded or
    // encoded.
    patternNotationSettings.allowSkipNumber = skip;
    doubleWeftInsertion = twoWefts;
    groupBracketKind = square;

    if (command == "decode") {
        // Brackets are checked first and decoding follows; the word after "error" names the stage
        // that failed, and the number is the position it left in lastPatternError.
        if (!checkPatternText(text, kind, true)) {
            std::printf("error bracket %d\n", lastPatternError.position);
            return 1;
        }
        if (!decodePatternText(text, kind, 1, kPatternThreadLimit)) {
            std::printf("error decode %d\n", lastPatternError.position);
            return 1;
        }
        const char base = kind == 1 ? 'a' : 'A';
        // With two wefts a weft thread prints as a pair of letters. A run of 3 with colours 0 and
        // 1 comes out as "ababab"; without the second weft it is "aaa".
        const bool second = twoWefts && kind == 1;
        std::string out;
        for (int r = 0; r < decodedRuns.runCount; ++r)
            for (int t = 0; t < decodedRuns.lengths[size_t(r)]; ++t) {
                out += char(base + decodedRuns.colors[size_t(r)]);
                if (second) out += char('a' + decodedRuns.secondColors[size_t(r)]);
            }
        std::printf("%s\n", out.c_str());
        return 0;
    }
    if (command == "encode") {
        std::vector<uint8_t> codes;
        for (const char *p = text; *p; ++p) {
            const int c = std::tolower(uint8_t(*p)) - 'a';
            // White space must be skipped before the range test, since a blank gives a negative c
            // and would end in usage(). The letter z gives 25 and is refused.
            if (std::isspace(uint8_t(*p))) continue;
            if (c < 0 || c > 24) return usage();
            // Weft codes start at 25, so "b" becomes 1 for the other kinds and 26 for kind 1.
            codes.push_back(uint8_t(c + (kind == 1 ? 25 : 0)));
        }
        std::string out;
        encodePatternText(codes.data(), int(codes.size()), out, kind);
        std::printf("%s\n", out.c_str());
        return 0;
    }
    return usage();
}
