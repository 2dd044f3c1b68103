// Staubli designs in two parts: the first input byte chooses the reader (JC4
// in numbered parts, JC III in parts, JC5 in parts, JC4 e-mail), the next two
// bytes (little-endian) where the rest is cut into part 1 and part 2.
#include <fstream>

#include "fuzz_harness.h"

namespace {

struct Form {
    int index;
    const char *first, *second;
};
constexpr Form kForms[] = {
    {12, "/plan.jc4.01", "/plan.jc4.02"},
    {13, "/plan.jc3.01", "/plan.jc3.02"},
    {14, "/plan.j01", "/plan.j02"},
    {16, "/PLANA.DAT", "/PLANB.DAT"},
};

int form = 0;

void write(const std::string &path, const uint8_t *data, size_t size) {
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char *>(data), long(size));
}

std::string writeParts(const uint8_t *data, size_t size) {
    const std::string &dir = qbase::privateTempDir();
    if (dir.empty()) abort();
    const size_t cut = size < 2 ? 0 : (data[0] | data[1] << 8) % (size - 1);
    const uint8_t *rest = data + (size < 2 ? size : 2);
    const size_t restSize = size < 2 ? 0 : size - 2;
    write(dir + kForms[form].first, rest, cut);
    write(dir + kForms[form].second, rest + cut, restSize - cut);
    return dir + kForms[form].first;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    if (size < 1) return 0;
    form = data[0] % 4;
    qfuzz::Target t = qfuzz::loadTarget(kForms[form].index, "");
    t.type = LOADER_BILEVEL;
    t.writeInput = writeParts;
    qfuzz::run(t, data + 1, size - 1);
    unlink((qbase::privateTempDir() + kForms[form].second).c_str());
    return 0;
}
