// qprint_write: writes an image file through one printer slot of libQprint,
// band by band, as the programs do. Used by the cross-checks of the tests.
//
//   qprint_write [options] INPUT OUTPUT
//
// INPUT is a netpbm file (P4 bilevel, P5 grey as an indexed image with a grey
// palette, P6 RGB, P7 with TUPLTYPE GRAYSCALE, RGB or RGB_ALPHA).
// Options:
//   --slot N         printer slot (default: from OUTPUT's suffix)
//   --type T         job pixel type (default: the input's)
//   --dpi D          resolution in dots per inch (default 300)
//   --band-rows N    rows per band (default: the whole image in one band)
//   --offset X,Y     page offsets in pixels
//   --command CMD    print command run on the finished file (OUTPUT is passed too)
//   --software NAME  software name written into the file
//   --lzw            LZW compression for TIFF
//   --png-level N    zlib level for PNG
//   --mul X,Y        repeat multipliers recorded in PNG
// The exit status is the job's result code.
#include "qprint.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace {

struct Image {
    int type = -1;
    int width = 0, height = 0;
    int stride = 0;
    std::vector<unsigned char> pixels;
    unsigned char palette[768] = {};
};

// Reads the next header token of a netpbm file, skipping comments.
bool token(const std::vector<unsigned char> &d, size_t &pos, std::string &out) {
    out.clear();
    while (pos < d.size()) {
        if (d[pos] == '#') {
            while (pos < d.size() && d[pos] != '\n') ++pos;
        } else if (isspace(d[pos])) {
            ++pos;
        } else {
            break;
        }
    }
    while (pos < d.size() && !isspace(d[pos])) out += static_cast<char>(d[pos++]);
    return !out.empty();
}

bool readPnm(const char *path, Image &img) {
    std::ifstream f(path, std::ios::binary);
    if (!f) return false;
    std::vector<unsigned char> d((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
    size_t pos = 0;
    std::string magic, t;
    if (!token(d, pos, magic)) return false;
    int channels = 0, maxval = 1;
    if (magic == "P7") {
        std::string tupl;
        while (token(d, pos, t) && t != "ENDHDR") {
            std::string v;
            if (!token(d, pos, v)) return false;
            if (t == "WIDTH") img.width = atoi(v.c_str());
            else if (t == "HEIGHT") img.height = atoi(v.c_str());
            else if (t == "DEPTH") channels = atoi(v.c_str());
            else if (t == "MAXVAL") maxval = atoi(v.c_str());
            else if (t == "TUPLTYPE") tupl = v;
        }
        if (t != "ENDHDR") return false;
    } else if (magic == "P4" || magic == "P5" || magic == "P6") {
        if (!token(d, pos, t)) return false;
        img.width = atoi(t.c_str());
        if (!token(d, pos, t)) return false;
        img.height = atoi(t.c_str());
        if (magic != "P4") {
            if (!token(d, pos, t)) return false;
            maxval = atoi(t.c_str());
        }
        channels = magic == "P4" ? 0 : magic == "P5" ? 1 : 3;
    } else {
        return false;
    }
    ++pos;  // the one whitespace byte after the header
    if (img.width <= 0 || img.height <= 0 || maxval != (channels ? 255 : 1)) return false;
    if (channels != 0 && channels != 1 && channels != 3 && channels != 4) return false;
    img.type = channels == 0 ? PRINT_BILEVEL : channels == 1 ? PRINT_INDEXED : channels == 3 ? PRINT_RGB : PRINT_RGBA;
    img.stride = channels == 0 ? (img.width + 7) / 8 : img.width * channels;
    size_t need = static_cast<size_t>(img.stride) * static_cast<size_t>(img.height);
    if (d.size() < pos || d.size() - pos < need) return false;
    img.pixels.assign(d.begin() + static_cast<long>(pos), d.begin() + static_cast<long>(pos + need));
    for (int i = 0; i < 256; ++i) img.palette[3 * i] = img.palette[3 * i + 1] = img.palette[3 * i + 2] = static_cast<unsigned char>(i);
    return true;
}

int slotForSuffix(const std::string &out) {
    auto dot = out.rfind('.');
    std::string s = dot == std::string::npos ? "" : out.substr(dot + 1);
    if (s == "png") return 0;
    if (s == "gif") return 1;
    if (s == "jpg" || s == "jpeg") return 2;
    if (s == "pbm" || s == "ppm" || s == "pnm") return 3;
    if (s == "ps") return 4;
    if (s == "tif" || s == "tiff") return 5;
    if (s == "bmp") return 6;
    return -1;
}

int usage() {
    fprintf(stderr, "usage: qprint_write [--slot N] [--type T] [--dpi D] [--band-rows N] [--offset X,Y]\n"
                    "                    [--command CMD] [--software NAME] [--lzw] [--png-level N]\n"
                    "                    [--mul X,Y] INPUT OUTPUT\n");
    return 64;
}

}  // namespace

int main(int argc, char **argv) {
    int slot = -1, type = -1, dpi = 300, bandRows = 0, offX = 0, offY = 0;
    const char *command = nullptr, *software = nullptr;
    std::vector<const char *> files;
    for (int i = 1; i < argc; ++i) {
        std::string a = argv[i];
        auto value = [&]() -> const char * { return i + 1 < argc ? argv[++i] : nullptr; };
        const char *v = nullptr;
        if (a == "--lzw") setTiffLZW(1);
        else if (a.rfind("--", 0) != 0) files.push_back(argv[i]);
        else if (!(v = value())) return usage();
        else if (a == "--slot") slot = atoi(v);
        else if (a == "--type") type = atoi(v);
        else if (a == "--dpi") dpi = atoi(v);
        else if (a == "--band-rows") bandRows = atoi(v);
        else if (a == "--offset") sscanf(v, "%d,%d", &offX, &offY);
        else if (a == "--command") command = v;
        else if (a == "--software") software = v;
        else if (a == "--png-level") setPNGcompression(atoi(v));
        else if (a == "--mul") {
            int x = 0, y = 0;
            sscanf(v, "%d,%d", &x, &y);
            setSystemPlib(x, y);
        } else return usage();
    }
    if (files.size() != 2) return usage();
    Image img;
    if (!readPnm(files[0], img)) {
        fprintf(stderr, "qprint_write: cannot read %s\n", files[0]);
        return 65;
    }
    if (slot < 0) slot = slotForSuffix(files[1]);
    if (slot < 0) return usage();
    if (type < 0) type = img.type;
    if (software) setSoftwareNamePlib(software);
    initPrintLib("../common/");
    setPrinterFunctions(slot);
    setEnqueuePrintFile(files[1], command, 1);
    if (bandRows <= 0) bandRows = img.height;
    int code = getInitPrint()(type, 0, img.width, img.height, dpi * 1000, dpi * 1000, offX, offY);
    for (int row = 0; code == 0 && row < img.height; row += bandRows) {
        int n = img.height - row < bandRows ? img.height - row : bandRows;
        code = getPrintBand()(img.width, img.pixels.data() + static_cast<size_t>(row) * img.stride, img.stride,
                              row, n, img.type, img.palette);
    }
    return getEndPrint()(code);
}
