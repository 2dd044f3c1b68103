// One colour line and a colour table on arbitrary bytes.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "fabric_common/color_entry.h"
#include "fabric/colour_lines.h"
#include "fabric_common/text_tags.h"
#include "shell/setupkeys.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    static bool once = [] {
        if (!freopen("/dev/null", "w", stdout)) return false;
        initTextTagLengths();
        // Texts of older files are converted from the settings' code page.
        setSetupInt(SK_OLD_8859, 1);
        return true;
    }();
    (void)once;
    static ColorEntry colours[50] = {};
    std::vector<char> line(data, data + size);
    line.push_back(0);
    parseColorLine(line.data(), &colours[0], size & 1);
    if (FILE *f = fmemopen(const_cast<uint8_t *>(data), size, "rb")) {
        readColorTable(size > 0 ? data[0] & 1 : 0, colours, f, 0);
        std::fclose(f);
    }
    for (auto &c : colours) {
        std::free(c.code);
        std::free(c.name);
        c.code = c.name = nullptr;
    }
    return 0;
}
