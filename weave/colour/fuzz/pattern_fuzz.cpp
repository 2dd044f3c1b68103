// Fuzz target of the pattern notation: the checker, the decoder (threads and
// double weft insertion), the length-to-threads conversion and the removal
// of an outer group. The first byte chooses the kind and the options.
#include <cstddef>
#include <cstdint>
#include <string>

#include "colour/pattern_notation.h"
#include "colour/patterns.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    if (size < 1 || size > 200000) return 0;
    static bool started = false;
    if (!started) {
        initPatternRecords();
        started = true;
    }
    const uint8_t options = data[0];
    const std::string text(reinterpret_cast<const char *>(data + 1), size - 1);
    const int kind = options & 1;
    doubleWeftInsertion = (options >> 1) & 1;
    patternNotationSettings.allowSkipNumber = (options >> 2) & 1;
    if (checkPatternText(text.c_str(), kind, false) && decodePatternText(text.c_str(), kind, 1, kPatternThreadLimit))
        rebuildThreadSequence(kind);
    (void)patternTextToThreads(text.c_str(), kind, (options & 8) ? 62.992126 : 100, 1 + (options >> 4));
    (void)stripOuterGroup(text);
    return 0;
}
