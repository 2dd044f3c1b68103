// A TIS/Actrom design is a header file and numbered data files: the first
// 112 bytes of the input are the header, the rest part 01.
#include <fstream>

#include "loader_harness.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    const std::string &dir = qbase::privateTempDir();
    if (dir.empty()) return 0;
    size_t head = size < 112 ? size : 112;
    std::ofstream(dir + "/STIS.P", std::ios::binary).write(reinterpret_cast<const char *>(data), long(head));
    std::ofstream(dir + "/DTIS.S01", std::ios::binary).write(reinterpret_cast<const char *>(data + head), long(size - head));
    std::string path = dir + "/STIS.P";
    returnLoaderFunctions(17, path.c_str());
    int type = 0, w = 0, h = 0, dx = 0, dy = 0, mx = 0, my = 0, first = 0;
    unsigned char palette[768] = {};
    char info[512] = {};
    char up = 0;
    if (getTryLoad()(path.c_str(), &type, &w, &h, &dx, &dy, &mx, &my, palette, info, &up, &first, 1) == 0) {
        int64_t rowBytes = (int64_t(w) + 7) / 8;
        if (rowBytes * h <= (int64_t(64) << 20)) {
            std::vector<unsigned char> image(size_t(rowBytes * h));
            getLoadBand()(image.data(), h, int(rowBytes));
        }
        getEndLoad()();
    }
    return 0;
}
