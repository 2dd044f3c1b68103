// A TIS/Actrom design is a header file and numbered data files: the first
// 112 bytes of the input are the header, the rest part 01.
#include <fstream>

#include "fuzz_harness.h"

namespace {

std::string writeParts(const uint8_t *data, size_t size) {
    const std::string &dir = qbase::privateTempDir();
    if (dir.empty()) abort();
    size_t head = size < 112 ? size : 112;
    std::ofstream(dir + "/STIS.P", std::ios::binary).write(reinterpret_cast<const char *>(data), long(head));
    std::ofstream(dir + "/DTIS.S01", std::ios::binary).write(reinterpret_cast<const char *>(data + head), long(size - head));
    return dir + "/STIS.P";
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    qfuzz::Target t = qfuzz::loadTarget(17, "");
    t.type = LOADER_BILEVEL;
    t.writeInput = writeParts;
    return qfuzz::run(t, data, size);
}
