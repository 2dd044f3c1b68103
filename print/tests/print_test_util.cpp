/*
 * Builds repeatable test images, runs them through a print slot's init, band and end callbacks,
 * and checks the written file against a reference that never passes through the slot. makeImage
 * supplies the rows, writeImage and writeImageAt hand a copy of them to the callbacks, and
 * visibleRgba with writePam turns the same image into the reference file. differingPixels and rmse
 * leave the comparison to ImageMagick's compare program, started through runTool. writesExactly
 * chains these steps for one table row, while exactCases and bandPlan decide which rows and bands
 * there are.
 */
#include "print_test_util.h"

#include "qbase/process.h"
#include "qbase/tempdir.h"
#include "qtest.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <unistd.h>
#include <random>

namespace ptest {

const char *kindName(Kind k) {
    switch (k) {
    case Kind::Bilevel: return "bilevel";
    case Kind::Indexed2: return "indexed2";
    case Kind::Indexed16: return "indexed16";
    case Kind::Indexed256: return "indexed256";
    case Kind::Rgb: return "rgb";
    case Kind::Rgba: return "rgba";
    case Kind::Noise256: return "noise256";
    }
    // Reached only by a value outside the enumerators, since each of them returns above.
    return "?";
}

// The same arguments give the same bytes, because the generator is seeded from `seed` alone and
// std::mt19937 has a fixed sequence. Only Noise256, the blue of Rgb and the green of Rgba draw
// from it.
TestImage makeImage(Kind kind, int width, int height, int extraRows, unsigned seed) {
    TestImage img;
    img.width = width;
    img.height = height;
    std::mt19937 rng(seed);
    int colours = 0;
    // Apart from Rgba, each stride is wider than the packed row, so a writer that takes rows as
    // contiguous gives wrong pixels. A bilevel width of 37 packs into (37 + 7) / 8 = 5 bytes and
    // gets stride 6.
    switch (kind) {
    case Kind::Bilevel: img.type = PRINT_BILEVEL; img.stride = (width + 7) / 8 + 1; break;
    case Kind::Indexed2: img.type = PRINT_INDEXED; colours = 2; img.stride = width + 3; break;
    case Kind::Indexed16: img.type = PRINT_INDEXED; colours = 16; img.stride = width + 3; break;
    case Kind::Indexed256:
    case Kind::Noise256: img.type = PRINT_INDEXED; colours = 256; img.stride = width + 3; break;
    case Kind::Rgb: img.type = PRINT_RGB; img.stride = 3 * width + 2; break;
    case Kind::Rgba: img.type = PRINT_RGBA; img.stride = 4 * width; break;
    }
    img.data.assign(static_cast<size_t>(img.stride) * static_cast<size_t>(height + extraRows), 0xA5);
    // Distinct palette colours (the palette beyond `colours` stays grey).
    for (int i = 0; i < 256; ++i) {
        // The multipliers are odd, so each channel takes all 256 values without a repeat. Entry 7
        // has red 7 * 97 + 13 = 692, which is 180 after the mask.
        img.palette[3 * i] = static_cast<uint8_t>((i * 97 + 13) & 0xff);
        img.palette[3 * i + 1] = static_cast<uint8_t>((i * 57 + 200) & 0xff);
        img.palette[3 * i + 2] = static_cast<uint8_t>((i * 31 + 77) & 0xff);
    }
    if (kind == Kind::Bilevel) {
        // As the programs hand it: white at 0, black at 1, the rest grey.
        img.palette.fill(128);
        img.palette[0] = img.palette[1] = img.palette[2] = 255;
        img.palette[3] = img.palette[4] = img.palette[5] = 0;
    }
    for (int y = 0; y < height; ++y) {
        uint8_t *row = img.data.data() + static_cast<size_t>(y) * img.stride;
        // The bilevel case below only sets bits with |=, so the 0xA5 fill has to be cleared first.
        for (int b = 0; b < img.stride; ++b) row[b] = 0;
        for (int x = 0; x < width; ++x) {
            switch (kind) {
            case Kind::Bilevel:
                // The leftmost pixel is the highest bit: x = 9 sets 0x40 in byte 1.
                if (((x * 7 + y * 3) % 5 == 0) || x == y) row[x / 8] |= static_cast<uint8_t>(0x80 >> (x % 8));
                break;
            case Kind::Indexed2:
            case Kind::Indexed16:
            // The modulo keeps indexes inside the kind's colours: x = 5, y = 2 gives 21, which is
            // index 5 of 16.
            case Kind::Indexed256: row[x] = static_cast<uint8_t>((x + 3 * y + x * y) % colours); break;
            case Kind::Noise256: row[x] = static_cast<uint8_t>(rng() & 0xff); break;
            case Kind::Rgb:
                // The ramp runs from 0 at the left to 255 at the right. The guard avoids a
                // division by zero in images one pixel wide, which the tables do use.
                row[3 * x] = static_cast<uint8_t>(x * 255 / (width > 1 ? width - 1 : 1));
                row[3 * x + 1] = static_cast<uint8_t>(y * 255 / (height > 1 ? height - 1 : 1));
                row[3 * x + 2] = static_cast<uint8_t>(rng() & 0xff);
                break;
            case Kind::Rgba:
                row[4 * x] = static_cast<uint8_t>(x * 255 / (width > 1 ? width - 1 : 1));
                row[4 * x + 1] = static_cast<uint8_t>(rng() & 0xff);
                row[4 * x + 2] = static_cast<uint8_t>(y * 255 / (height > 1 ? height - 1 : 1));
                row[4 * x + 3] = static_cast<uint8_t>((x * 40 + y * 9) & 0xff);
                break;
            }
        }
        // Bytes past the row's pixels are noise the writers must not use.
        size_t used = kind == Kind::Bilevel ? 0 : static_cast<size_t>(width) * (kind == Kind::Rgb ? 3 : kind == Kind::Rgba ? 4 : 1);
        // An RGB row of width 9 uses 27 of its 29 bytes, and the last two become 0x5A. Bilevel
        // rows keep the zeros of the clearing loop.
        for (size_t b = used; b < static_cast<size_t>(img.stride); ++b)
            if (kind != Kind::Bilevel) row[b] = 0x5A;
    }
    return img;
}

// Reads only `width` pixels of `height` rows, so neither row padding nor the extra rows reach the
// result, which is packed at four bytes per pixel.
std::vector<uint8_t> visibleRgba(const TestImage &img) {
    std::vector<uint8_t> out(4 * static_cast<size_t>(img.width) * img.height);
    uint8_t *o = out.data();
    for (int y = 0; y < img.height; ++y) {
        const uint8_t *row = img.data.data() + static_cast<size_t>(y) * img.stride;
        for (int x = 0; x < img.width; ++x, o += 4) {
            switch (img.type) {
            case PRINT_BILEVEL: {
                // The palette plays no part for bilevel rows; the bit alone decides.
                uint8_t v = (row[x / 8] & (0x80 >> (x % 8))) ? 0 : 255;
                o[0] = o[1] = o[2] = v;
                o[3] = 255;
                break;
            }
            case PRINT_INDEXED:
                o[0] = img.palette[3 * row[x]];
                o[1] = img.palette[3 * row[x] + 1];
                o[2] = img.palette[3 * row[x] + 2];
                o[3] = 255;
                break;
            case PRINT_RGB:
                o[0] = row[3 * x];
                o[1] = row[3 * x + 1];
                o[2] = row[3 * x + 2];
                o[3] = 255;
                break;
            case PRINT_RGBA:
                for (int c = 0; c < 4; ++c) o[c] = row[4 * x + c];
                break;
            }
        }
    }
    return out;
}

// The end callback runs even after a failure. When init fails no band is sent, and `band` reads 0
// here, whereas writeImageAt leaves it at -1.
JobCodes writeImage(int slot, int jobType, const TestImage &img, const std::vector<int> &bands,
                    const std::string &destination, int dpi, int offsetX, int offsetY, const char *command,
                    int doRemove) {
    JobCodes c;
    setPrinterFunctions(slot);
    setEnqueuePrintFile(destination.empty() ? nullptr : destination.c_str(), command, doRemove);
    std::vector<uint8_t> data = img.data;  // writers may change the band
    std::array<uint8_t, 768> palette = img.palette;
    // The callback takes resolutions in thousandths of a dot per inch, so 300 becomes 300000.
    c.init = getInitPrint()(jobType, 0, img.width, img.height, dpi * 1000, dpi * 1000, offsetX, offsetY);
    c.band = 0;
    int row = 0;
    // Stops at the first band that returns non-zero. Heights 1, 4, 7 start at rows 0, 1 and 5, and
    // the image data must cover the sum of all heights.
    for (size_t i = 0; c.init == 0 && c.band == 0 && i < bands.size(); ++i) {
        c.band = getPrintBand()(img.width, data.data() + static_cast<size_t>(row) * img.stride, img.stride, row,
                                bands[i], img.type, palette.data());
        row += bands[i];
    }
    // End learns the first failure code, or 0 when all went well.
    c.end = getEndPrint()(c.init ? c.init : c.band);
    return c;
}

JobCodes writeImageAt(int slot, int jobType, const TestImage &img, const std::string &destination, int dpiX,
                      int dpiY) {
    JobCodes c;
    setPrinterFunctions(slot);
    setEnqueuePrintFile(destination.c_str(), nullptr, 1);
    std::vector<uint8_t> data = img.data;
    std::array<uint8_t, 768> palette = img.palette;
    c.init = getInitPrint()(jobType, 0, img.width, img.height, dpiX * 1000, dpiY * 1000, 0, 0);
    c.band = c.init ? -1 : getPrintBand()(img.width, data.data(), img.stride, 0, img.height, img.type, palette.data());
    c.end = getEndPrint()(c.init ? c.init : c.band);
    return c;
}

bool writePam(const std::string &path, const std::vector<uint8_t> &rgba, int width, int height, bool alpha) {
    char head[160];
    snprintf(head, sizeof head, "P7\nWIDTH %d\nHEIGHT %d\nDEPTH %d\nMAXVAL 255\nTUPLTYPE %s\nENDHDR\n", width,
             height, alpha ? 4 : 3, alpha ? "RGB_ALPHA" : "RGB");
    // strlen leaves out the terminator, so the pixels follow the ENDHDR line directly.
    std::vector<uint8_t> out(head, head + strlen(head));
    // Takes three or four bytes of each group of four; without alpha the fourth is dropped.
    for (size_t i = 0; i < rgba.size(); i += 4) out.insert(out.end(), rgba.begin() + static_cast<long>(i), rgba.begin() + static_cast<long>(i + (alpha ? 4 : 3)));
    return qtest::writeFile(path, out);
}

std::string runTool(const std::vector<std::string> &argv, int *status) {
    std::string log = qbase::makeTempFile("tool");
    qbase::Redirect io;
    io.stdoutPath = log;
    // compare prints its metric on standard error, so that stream has to reach the log too.
    io.stderrPath = "-";
    qbase::ProcessResult r = qbase::runProgram(argv, io);
    // -1 stands for a program that did not start or was ended by a signal, and cannot be mistaken
    // for a real exit code.
    if (status) *status = r.started && !r.signaled ? r.exitCode : -1;
    auto bytes = qtest::readFile(log);
    unlink(log.c_str());
    return std::string(bytes.begin(), bytes.end());
}

long long differingPixels(const std::string &a, const std::string &b, const std::string &fuzz) {
    std::vector<std::string> argv{"compare", "-metric", "AE"};
    if (!fuzz.empty()) argv.insert(argv.end(), {"-fuzz", fuzz});
    argv.insert(argv.end(), {a, b, "null:"});
    int status = 0;
    std::string out = runTool(argv, &status);
    // compare exits with 0 for equal images and 1 for differing ones; other codes mean it could
    // not compare.
    if (status != 0 && status != 1) return -1;
    char *end = nullptr;
    // Parsed as a double because large counts may come in exponent form: 1.05e+06 would read as 1
    // with an integer parser.
    double v = strtod(out.c_str(), &end);
    if (end == out.c_str()) return -1;
    return static_cast<long long>(v);
}

double rmse(const std::string &a, const std::string &b) {
    int status = 0;
    std::string out = runTool({"compare", "-metric", "RMSE", a, b, "null:"}, &status);
    auto open = out.find('(');
    // compare prints the absolute error and then the normalised one in brackets, as in "1285
    // (0.0196)". Without a bracket the result is the largest error, so a failed run cannot pass
    // for a match.
    if (open == std::string::npos) return 1.0;
    return strtod(out.c_str() + open + 1, nullptr);
}

}  // namespace ptest

namespace ptest {

// Serves both as test name and as file name, so it keeps to letters, digits and underscores. The
// slot is not part of it.
std::string caseName(const ExactCase &c) {
    return std::string(kindName(c.kind)) + "_job" + std::to_string(c.jobType) + "_w" + std::to_string(c.width) +
           (c.manyBands ? "_bands" : "_oneband");
}

// For height 29 the many-band plan is 1, 4, 7, 10, 13, which makes 35, and the last band then
// grows to 18. That plan needs a height of at least 1, since back() requires an element.
std::vector<int> bandPlan(bool many, int height) {
    if (!many) return {height};
    std::vector<int> bands;
    int done = 0;
    for (int n = 1; done < height; n += 3) {
        bands.push_back(n);
        done += n;
    }
    bands.back() += 5;  // runs past the height
    return bands;
}

testing::AssertionResult writesExactly(const ExactCase &c, const std::string &dir, const char *suffix,
                                       std::string *outPath) {
    // The longest plan for 29 rows covers 40, within the 45 rows that makeImage allocates with its
    // default of 16 extra.
    const int height = 29;
    TestImage img = makeImage(c.kind, c.width, height);
    std::string out = dir + "/" + caseName(c) + "." + suffix;
    JobCodes codes = writeImage(c.slot, c.jobType, img, bandPlan(c.manyBands, height), out);
    if (codes.init || codes.band || codes.end)
        return testing::AssertionFailure() << "codes " << codes.init << " " << codes.band << " " << codes.end;
    std::string ref = dir + "/" + caseName(c) + "_ref.pam";
    // Goes by the kind of the rows, not by the job type: an RGBA job fed RGB rows is compared with
    // an opaque reference.
    bool alpha = c.kind == Kind::Rgba;
    if (!writePam(ref, visibleRgba(img), img.width, img.height, alpha))
        return testing::AssertionFailure() << "cannot write the reference";
    long long diff = differingPixels(out, ref);
    // Set before the verdict, so a caller has the path even when pixels differ.
    if (outPath) *outPath = out;
    // This also catches the -1 of a compare that failed.
    if (diff != 0) return testing::AssertionFailure() << diff << " pixels differ in " << out;
    return testing::AssertionSuccess();
}

std::vector<ExactCase> exactCases(int slot, std::initializer_list<JobKind> kinds, std::initializer_list<int> widths) {
    std::vector<ExactCase> cases;
    for (const JobKind &k : kinds)
        for (int width : widths)
            for (bool many : {false, true}) cases.push_back({slot, k.job, k.kind, width, many});
    return cases;
}

}  // namespace ptest
