// The print helpers' reader of job headers and band records on arbitrary
// input: the header text, a NUL byte, then the data file.
#include "jobfile.h"

#include <cstring>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    const void *nul = memchr(data, 0, size);
    size_t headerSize = nul ? size_t(static_cast<const uint8_t *>(nul) - data) : size;
    qhelpers::JobHeader header;
    qhelpers::Page page;
    std::string error;
    if (!qhelpers::parseHeader(std::string(reinterpret_cast<const char *>(data), headerSize), header, error))
        return 0;
    size_t rest = nul ? size - headerSize - 1 : 0;
    qhelpers::assemblePage(header, data + size - rest, rest, page, error, uint64_t(1) << 20);
    return 0;
}
