// The number-list parser of the hook order on arbitrary text, at a few
// lengths and steps.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "jacquard/card_lists.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    if (size == 0) return 0;
    const int length = 1 + data[0] % 200;
    const int step = data[0] & 0x80 ? (1 << 30) : 0;
    const std::string text(reinterpret_cast<const char *>(data + 1), size - 1);
    int values = 0, entries = 0;
    int *list = nullptr;
    parseCardNumberList(text.c_str(), &list, length, step, &values, &entries);
    std::free(list);
    int64_t *wide = nullptr;
    parseCardNumberList(text.c_str(), &wide, length, step, &values, &entries);
    std::free(wide);
    return 0;
}
