// The design image section (zlib block and gzip stream forms) on arbitrary
// bytes; the first byte picks the image type.
#include <unistd.h>

#include <cstdint>
#include <cstdio>

#include "fabric/current_file.h"
#include "fabric/design_image_section.h"
#include "fabric_common/text_tags.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    static FILE *f = [] {
        if (!freopen("/dev/null", "w", stdout)) return static_cast<FILE *>(nullptr);
        initTextTagLengths();
        return std::tmpfile();
    }();
    if (!f || size == 0) return 0;
    // The gzip form reads through a second descriptor: the bytes go into a
    // real file.
    if (ftruncate(fileno(f), 0) != 0) return 0;
    std::rewind(f);
    std::fwrite(data + 1, 1, size - 1, f);
    std::fflush(f);
    std::rewind(f);
    currentFile.stream = f;
    currentFile.status = 1;
    readDesignImageSection(data[0] % 3);
    currentFile.stream = nullptr;
    return 0;
}
