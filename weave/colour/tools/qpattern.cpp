// qpattern: the colour pattern notation from the command line.
//   qpattern decode [--kind K] [--double] [--skip] TEXT
//   qpattern encode [--kind K] [--square] LETTERS
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "colour/pattern_notation.h"
#include "colour/patterns.h"

namespace {

int usage() {
    std::fprintf(stderr,
                 "usage: qpattern decode [--kind K] [--double] [--skip] TEXT\n"
                 "       qpattern encode [--kind K] [--square] LETTERS\n");
    return 2;
}

}  // namespace

int main(int argc, char **argv) {
    if (argc < 3) return usage();
    const std::string command = argv[1];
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
    if (!text || kind < 0 || kind >= kPatternRecords) return usage();
    initPatternRecords();
    patternNotationSettings.allowSkipNumber = skip;
    doubleWeftInsertion = twoWefts;
    groupBracketKind = square;

    if (command == "decode") {
        if (!checkPatternText(text, kind, true)) {
            std::printf("error bracket %d\n", lastPatternError.position);
            return 1;
        }
        if (!decodePatternText(text, kind, 1, kPatternThreadLimit)) {
            std::printf("error decode %d\n", lastPatternError.position);
            return 1;
        }
        const char base = kind == 1 ? 'a' : 'A';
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
            if (std::isspace(uint8_t(*p))) continue;
            if (c < 0 || c > 24) return usage();
            codes.push_back(uint8_t(c + (kind == 1 ? 25 : 0)));
        }
        std::string out;
        encodePatternText(codes.data(), int(codes.size()), out, kind);
        std::printf("%s\n", out.c_str());
        return 0;
    }
    return usage();
}
