// The engine's files, headless: models of every raster format through
// libQload, the project writer and reader (round trip, same bytes, the
// loader's reading rules, libQload's drape loader, damaged files) and the
// export of the reduced drape image, read back by ImageMagick and tiffinfo.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <map>
#include <random>
#include <string>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

#include "drape_engine/drape_files.h"
#include "drape_engine/drape_render.h"
#include "drape_engine/qdrape.h"
#include "qload.h"
#include "qmagick.h"
#include "qprint.h"
#include "qtest.h"

namespace {

std::string qloadPath() { return qtest::runDir() + "/bin/qload"; }

// Base for the tests that load models. The engine's state is process-wide, so the tables are set
// up once for the suite, while the model and textures are cleared before and after each test. The
// pictures come from ImageMagick through a cache shared by the whole program; the expected pixels
// come from the qload program, run as a separate process.
class EngineFiles : public testing::Test {
protected:
    // Runs once for this suite and once more for the suite of the derived fixture, so these
    // initialisers have to bear being called twice in one program.
    static void SetUpTestSuite()
    {
        adlibInitLoader();
        texturesInitNoGUI();
        initRegionDataNoGUI();
        initShowImageData();
    }
    // Tests change the divisor and the format and do not put them back, so both are set again
    // here. The texture folder is set too because texture references are written relative to it,
    // and dir is another folder for each test.
    void SetUp() override
    {
        clearModel();
        clearTextures();
        setImageDivisor(1);
        setImageFormat(1);
        setFileTexturesDefault((dir.path() + "/lib/textures").c_str());
    }
    void TearDown() override
    {
        clearModel();
        clearTextures();
    }
    // An image made by ImageMagick from a generated pattern.
    std::string magick(const std::string &name, const std::vector<std::string> &options, int w = 13, int h = 9)
    {
        std::string out = dir.file(name);
        // An EXPECT, since gtest's ASSERT macros need a function returning void. After a failure
        // the path is still returned, and the caller's load then fails on a missing file.
        EXPECT_TRUE(madeByConvert(magickCommand(options, w, h), out)) << name;
        return out;
    }
    // Builds the command without its output name. One gradient runs from top to bottom and the
    // other is turned to run across, so their product changes along both axes and a mix-up of rows
    // and columns shows as wrong pixels. The caller's options come last and so act on the finished
    // picture.
    static std::vector<std::string> magickCommand(const std::vector<std::string> &options, int w, int h)
    {
        std::vector<std::string> argv{"convert", "-size", std::to_string(w) + "x" + std::to_string(h),
                                      "gradient:red-blue", "(", "-size", std::to_string(w) + "x" + std::to_string(h),
                                      "gradient:black-yellow", "-rotate", "90", ")", "-compose", "multiply",
                                      "-composite"};
        argv.insert(argv.end(), options.begin(), options.end());
        return argv;
    }
    // The images a test is going to ask magick() for, made by one convert.
    struct Wanted {
        std::string name;
        std::vector<std::string> options;
        // The same defaults as magick() has. The size is part of the command and so of the cache
        // key; with another default the pictures made ahead would not be found again.
        int w = 13, h = 9;
    };
    // Fills the cache only and writes nothing into the test's own folder. A later magick() call
    // with the same name, options and size just copies the bytes. If one of them differs, the test
    // is still right but runs another convert.
    static void magickAll(const std::vector<Wanted> &wanted)
    {
        std::vector<std::pair<std::vector<std::string>, std::string>> commands;
        for (const Wanted &m : wanted) commands.emplace_back(magickCommand(m.options, m.w, m.h), m.name);
        EXPECT_EQ(madeByConvertAll(commands), 0);
    }
    // Runs convert with `argv` and `out` (its last argument) once per test
    // program: a second call of the same command and file name gets a copy
    // of the file the first one wrote.
    static bool madeByConvert(const std::vector<std::string> &argv, const std::string &out)
    {
        // Only the last part of the path goes into the key, so tests with different temporary
        // folders share one made file.
        const std::string name = out.substr(out.rfind('/') + 1);
        if (madeByConvertAll({{argv, name}}) != 0) return false;
        // The key is present after a successful run, so the lookup adds no empty entry. An empty
        // or unreadable file counts as a failure.
        const std::vector<uint8_t> bytes = qtest::readFile(madeFiles()[madeKey(argv, name)]);
        return !bytes.empty() && qtest::writeFile(out, bytes);
    }
    // Makes the files of the commands (each with the name of the file it
    // writes) not made yet, with one convert; its exit status.
    static int madeByConvertAll(const std::vector<std::pair<std::vector<std::string>, std::string>> &commands)
    {
        // Static, so the made files outlive the temporary folder of the test that first asked for
        // them and the cached paths stay valid until the program ends.
        static qtest::TempDir made;
        std::vector<std::vector<std::string>> missing;
        std::vector<std::pair<std::string, std::string>> keys;  // key and file of each missing one
        for (const auto &[argv, name] : commands) {
            const std::string key = madeKey(argv, name);
            if (madeFiles().count(key)) continue;
            bool twice = false;
            // Catches a command that occurs twice in one batch and so is not in madeFiles() yet,
            // such as the plain 9 x 7 model.png that two of the round trip cases share.
            for (const auto &k : keys) twice = twice || k.first == key;
            if (twice) continue;
            // Different commands may write the same file name, and the name has to stay because
            // its suffix selects the format, so each file gets a numbered folder. With 3 files
            // recorded and 2 waiting the next folder is 5.
            const std::string folder = made.file(std::to_string(madeFiles().size() + keys.size()));
            mkdir(folder.c_str(), 0700);
            missing.emplace_back(argv.begin() + 1, argv.end());  // convert's own arguments
            missing.back().push_back(folder + "/" + name);
            keys.emplace_back(key, folder + "/" + name);
        }
        // The list is empty when the cache already holds the whole batch; convertEach has to
        // return 0 for that, or the cached copies would count as failures.
        const int status = qtest::convertEach(missing);
        // Entries are recorded only when the whole batch succeeded, so a path in the cache stands
        // for a finished convert.
        if (status == 0)
            for (const auto &k : keys) madeFiles().insert(k);
        return status;
    }
    static std::map<std::string, std::string> &madeFiles()  // command and file name: the file written
    {
        static std::map<std::string, std::string> files;
        return files;
    }
    static std::string madeKey(const std::vector<std::string> &argv, const std::string &name)
    {
        // The line feed between the parts keeps argument lists apart that would otherwise join to
        // the same text, such as "a", "b" and "ab".
        std::string key = name;
        for (const std::string &a : argv) key += '\n' + a;
        return key;
    }
    // RGB (or RGBA) pixels of a file as qload --ppm gives them.
    qtest::Raster qloadPixels(const std::string &path)
    {
        // The picture arrives on standard output as a binary PNM, which may hold zero bytes; it is
        // therefore copied by the string's length and not as a C string.
        std::string out;
        EXPECT_EQ(qtest::run({qloadPath(), "--ppm", path}, &out), 0) << path;
        qtest::Raster r;
        EXPECT_TRUE(qtest::parsePnm(std::vector<uint8_t>(out.begin(), out.end()), r)) << path;
        return r;
    }
    // Compares three bytes per pixel with the expected raster. Alpha is not looked at, and a
    // raster of one channel is compared with R, G and B alike. A size mismatch ends this function
    // but not the calling test. A buffer passed in pixels must have the current image's size, with
    // rows packed at three bytes a pixel.
    void expectShowImageIs(const qtest::Raster &r, const std::string &what, const unsigned char *pixels = nullptr)
    {
        ASSERT_EQ(getImageX(), r.width) << what;
        ASSERT_EQ(getImageY(), r.height) << what;
        const unsigned char *show = pixels ? pixels : getShowImageData();
        // Differences are counted and reported once, so a wholly wrong picture gives one message
        // instead of thousands.
        int wrong = 0;
        for (int i = 0; i < r.width * r.height; i++)
            for (int c = 0; c < 3; c++) {
                // For pixel 4 of an RGBA raster and c = 2 the index is 4 * 4 + 2 = 18; for one
                // channel it is 4 whatever c is.
                int want = r.samples[static_cast<size_t>(i) * r.channels + (r.channels == 1 ? 0 : c)];
                if (r.maxval == 1) want = want ? 0 : 255;  // PBM: 1 is black
                if (show[i * 3 + c] != want) ++wrong;
            }
        EXPECT_EQ(wrong, 0) << what;
    }
    qtest::TempDir dir;
};

TEST_F(EngineFiles, ModelsOfEveryFormatGiveTheLoadersPixels)
{
    const struct {
        const char *name;
        std::vector<std::string> options;
        // As the cases show, 0 is bilevel, 1 is palette or grey, 2 is RGB and 7 is RGB with alpha;
        // -1 leaves the type unchecked.
        int type;
        bool grey;
    } cases[] = {
        {"rgb.png", {"-type", "TrueColor", "-depth", "8"}, -1, false},
        {"rgba.png", {"-alpha", "set", "-channel", "A", "-evaluate", "set", "60%", "+channel", "-depth", "8"}, 7, false},
        {"palette.png", {"-colors", "12", "-type", "Palette", "PNG8:"}, 1, false},
        {"grey.png", {"-colorspace", "Gray", "-depth", "8"}, 1, true},
        {"model.jpg", {"-quality", "90"}, 2, false},
        {"model.tif", {"-depth", "8"}, 2, false},
        {"model.bmp", {"-type", "TrueColor"}, 2, false},
        {"model.gif", {}, 1, false},
        {"model.pcx", {}, -1, false},
        {"model.pbm", {"-threshold", "50%"}, 0, false},
    };
    std::vector<Wanted> wanted;
    for (const auto &c : cases) {
        wanted.push_back({c.name, c.options});
        // The last entry, "PNG8:", is a prefix for an output name and not an option. It is dropped
        // here just as in the loop below, so that both commands have the same key, and applied by
        // a second convert over the finished file.
        if (wanted.back().name == "palette.png") wanted.back().options.pop_back();
    }
    magickAll(wanted);
    for (const auto &c : cases) {
        std::string name = c.name;
        std::vector<std::string> opts = c.options;
        std::string path;
        if (name == "palette.png") {
            opts.pop_back();
            path = magick("palette.png", opts);
            ASSERT_EQ(qtest::run({"convert", path, "PNG8:" + path}), 0);
        } else {
            path = magick(name, opts);
        }
        // For models and textures 0 means success. Projects go the other way round: there doLoad
        // returns 0 on failure.
        ASSERT_EQ(doLoad(path.c_str(), kLoadModel), 0) << name;
        EXPECT_FALSE(getNowLoading());
        if (c.type >= 0) {
            EXPECT_EQ(getImageType(), c.type) << name;
        }
        if (c.grey) {
            EXPECT_TRUE(getImageIsGrey()) << name;
        }
        expectShowImageIs(qloadPixels(path), name);
        // The grey image follows the written rule.
        const unsigned char *show = getShowImageData(), *grey = getGreyImageData();
        // The weights add up to 1000 and the 500 rounds to the nearest value. Pure red gives (299
        // * 255 + 500) / 1000 = 76.
        for (int i = 0; i < getImageX() * getImageY(); i++)
            ASSERT_EQ(grey[i], (299 * show[3 * i] + 587 * show[3 * i + 1] + 114 * show[3 * i + 2] + 500) / 1000) << name;
        // The palette is held twice, as packed bytes and as colour records, and the two must
        // agree: entry 5 has its red at byte 5 * 3 = 15 and its blue at 17.
        if (getImageType() == 1) {
            const unsigned char *pal = getModelPalette();
            ColorEntry *rec = getModelPaletteRecords();
            EXPECT_EQ(rec[5].screenR, pal[15]);
            EXPECT_EQ(rec[5].screenB, pal[17]);
        }
    }
    // Damaged and missing files fail with 1 and keep nothing half-read.
    qtest::writeFile(dir.file("bad.png"), std::string("\x89PNG\r\n\x1a\nrubbish"));
    // Captured so that anything the failing loads print stays out of the test's own output.
    testing::internal::CaptureStdout();
    EXPECT_NE(doLoad(dir.file("bad.png").c_str(), kLoadModel), 0);
    EXPECT_NE(doLoad(dir.file("missing.png").c_str(), kLoadModel), 0);
    testing::internal::GetCapturedStdout();
}

// The CRC of a PNG chunk's type and data.
uint32_t pngCrc(const std::string &bytes)
{
    uint32_t c = 0xffffffffu;
    for (unsigned char b : bytes) {
        c ^= b;
        // Unsigned 0 - 1 is all ones and 0 - 0 is zero, so the polynomial is applied only when the
        // bit about to be shifted out is set, without a branch.
        for (int k = 0; k < 8; k++) c = (c >> 1) ^ (0xedb88320u & (0u - (c & 1)));
    }
    return c ^ 0xffffffffu;
}

// PNG stores its numbers with the high byte first: 997 becomes 00 00 03 E5. The braces build a
// string of exactly four characters, zero bytes included.
std::string bigEndian(uint32_t v) { return {char(v >> 24), char(v >> 16), char(v >> 8), char(v)}; }

// The chunks of a PNG file: type and data, in their order.
std::vector<std::pair<std::string, std::string>> pngChunks(const std::string &png)
{
    std::vector<std::pair<std::string, std::string>> chunks;
    // Starts behind the 8-byte signature. A chunk takes 12 bytes besides its data: length, type
    // and CRC, four each. An IHDR with 13 bytes of data therefore moves the offset from 8 to 33.
    // CRCs are skipped without being checked, and a length running past the end gives shortened
    // data and ends the loop.
    for (size_t at = 8; at + 12 <= png.size();) {
        // The casts through uint8_t matter where char is signed: a byte of 0x80 or more would
        // otherwise spread its sign over the higher bytes of the length.
        const uint32_t n = uint32_t(uint8_t(png[at])) << 24 | uint32_t(uint8_t(png[at + 1])) << 16 |
                           uint32_t(uint8_t(png[at + 2])) << 8 | uint8_t(png[at + 3]);
        chunks.emplace_back(png.substr(at + 4, 4), png.substr(at + 8, n));
        at += size_t(n) + 12;
    }
    return chunks;
}

// The reverse of pngChunks(). Lengths and CRCs are worked out from the data given, so rearranged
// or recut chunks are valid again; damage meant to break a CRC has to be done to the finished
// bytes.
std::string pngFile(const std::vector<std::pair<std::string, std::string>> &chunks)
{
    std::string png = "\x89PNG\r\n\x1a\n";
    for (const auto &[type, data] : chunks)
        png += bigEndian(uint32_t(data.size())) + type + data + bigEndian(pngCrc(type + data));
    return png;
}

// PNG models of 8-bit RGB and RGBA samples (read in one piece, not row by
// row through libpng) open with libQload's pixels whatever the filters of
// their rows and however their data is cut into IDAT chunks; a damaged one,
// and one with a chunk between its IDATs (which libpng refuses), are
// refused and leave the open model as it was.
TEST_F(EngineFiles, PngModelsOfEveryFilterGiveTheLoadersPixels)
{
    constexpr int kW = 211, kH = 157;
    const std::string base = magick("filters.png", {"-type", "TrueColor", "-depth", "8"}, kW, kH);
    std::vector<std::string> files;
    // Filters 0 to 4 are PNG's own five row filters used for the whole picture; with 5 ImageMagick
    // lets the filter vary from row to row. Two pixel kinds times six settings give twelve files.
    for (const std::string kind : {"png24:", "png32:"})
        for (const char *filter : {"0", "1", "2", "3", "4", "5"}) {
            const std::string path = dir.file(std::string(kind == "png24:" ? "rgb" : "rgba") + filter + ".png");
            ASSERT_EQ(qtest::run({"convert", base, "-density", "150", "-define",
                                  std::string("png:compression-filter=") + filter, kind + path}),
                      0);
            // The data cut into IDAT chunks of 997 bytes.
            const std::vector<uint8_t> made = qtest::readFile(path);
            std::vector<std::pair<std::string, std::string>> chunks;
            // The compressed data is one stream however it is divided, so it is joined first. The
            // second pass puts the pieces where the first IDAT stood; clearing data makes later
            // IDATs add nothing, and the other chunks keep their places. A stream of 2500 bytes
            // becomes pieces of 997, 997 and 506.
            std::string data;
            for (const auto &c : pngChunks(std::string(made.begin(), made.end())))
                if (c.first == "IDAT") data += c.second;
            for (const auto &c : pngChunks(std::string(made.begin(), made.end()))) {
                if (c.first != "IDAT") chunks.push_back(c);
                if (c.first == "IDAT" && !data.empty()) {
                    for (size_t at = 0; at < data.size(); at += 997) chunks.emplace_back("IDAT", data.substr(at, 997));
                    data.clear();
                }
            }
            ASSERT_TRUE(qtest::writeFile(path, pngFile(chunks)));
            files.push_back(path);
        }
    for (const std::string &path : files) {
        SCOPED_TRACE(path);
        ASSERT_EQ(doLoad(path.c_str(), kLoadModel), 0);
        EXPECT_EQ(getImageType(), path.find("rgba") != std::string::npos ? 7 : 2);
        // Compares the model's own RGB bytes and not the show image, which is the default of the
        // helper.
        expectShowImageIs(qloadPixels(path), path, getModelRgbData());
    }
    // The last one stays open through the refusals below.
    const std::vector<uint8_t> good = qtest::readFile(files.back());
    const std::vector<std::pair<std::string, std::string>> chunks = pngChunks(std::string(good.begin(), good.end()));
    // 0 can stand for "not found", because chunk 0 is the IHDR.
    size_t second = 0;  // the second IDAT chunk
    for (size_t i = 0, seen = 0; i < chunks.size() && !second; i++)
        if (chunks[i].first == "IDAT" && ++seen == 2) second = i;
    // Both refusals need a second IDAT; a picture that compressed into a single piece would make
    // them test nothing.
    ASSERT_GT(second, 0u);
    std::string damaged = pngFile(chunks);
    // A byte of the second IDAT's data changed after its CRC was made.
    size_t at = 8;
    // Adds up the sizes of the chunks in front, 12 bytes of overhead included, to reach the start
    // of the second IDAT. Its data begins 8 bytes further on, behind length and type, and the byte
    // at index 20 of that data is changed. The XOR guarantees a different value.
    for (size_t i = 0; i < second; i++) at += chunks[i].second.size() + 12;
    damaged[at + 8 + 20] = char(damaged[at + 8 + 20] ^ 0x40);
    std::vector<std::pair<std::string, std::string>> splitChunks = chunks;
    // The length is given because the text has a zero byte between keyword and value, where a
    // plain C string would end. Inserted at the index of the second IDAT it lands between the two,
    // with a correct CRC, so that only the order of the chunks is wrong.
    splitChunks.insert(splitChunks.begin() + long(second), {"tEXt", std::string("Comment\0between", 15)});
    const std::string split = pngFile(splitChunks);
    for (const auto &[name, content] : {std::pair{"damaged.png", damaged}, std::pair{"split.png", split}}) {
        const std::string path = dir.file(name);
        ASSERT_TRUE(qtest::writeFile(path, content));
        testing::internal::CaptureStdout();
        EXPECT_NE(doLoad(path.c_str(), kLoadModel), 0) << name;
        testing::internal::GetCapturedStdout();
        EXPECT_STRNE(getLoadError(), "") << name;
        // The type of the refused picture is of no interest here; what counts is that the model
        // still equals the last file loaded successfully.
        expectShowImageIs(qloadPixels(files.back()), std::string("after ") + name, getModelRgbData());
    }
}

// Models large enough for the engine's large-block buffers (the pixels, the
// colour rows and the show image each above 4 MB): every
// buffer holds what the loader gives, a model of the same size opened over
// it too, and a damaged one leaves the open model as it was.
TEST_F(EngineFiles, LargeModelsGiveTheLoadersPixelsInEveryBuffer)
{
    // At three bytes a pixel this is 1300 * 1200 * 3 = 4,680,000 bytes. The grey image and the
    // palette indices take one byte a pixel, 1,560,000.
    constexpr int kW = 1300, kH = 1200;
    const struct {
        const char *name;
        std::vector<std::string> options;
        int type;
    } cases[] = {
        {"large-rgb.png", {"-type", "TrueColor", "-depth", "8"}, 2},
        {"large-rgba.png", {"-alpha", "set", "-channel", "A", "-evaluate", "set", "60%", "+channel", "-depth", "8"}, 7},
        {"large-palette.png", {"-colors", "200", "-type", "Palette", "-depth", "8"}, 1},
    };
    // Checks the buffers against each other and against qload's pixels for the model now open. The
    // ASSERTs leave only the lambda, so the test goes on with its next step.
    auto expectModelIs = [&](const std::string &path, const std::string &what) {
        qtest::Raster r = qloadPixels(path);
        expectShowImageIs(r, what);
        ASSERT_EQ(getImageX(), kW) << what;
        const size_t count = size_t(kW) * kH;
        const unsigned char *show = getShowImageData(), *grey = getGreyImageData(), *rgb = getModelRgbData();
        ASSERT_TRUE(show && grey && rgb) << what;
        // With no regions over the model, the show image has to be the model's colours unchanged.
        EXPECT_EQ(std::memcmp(rgb, show, count * 3), 0) << what;
        size_t wrongGrey = 0, wrongPixels = 0;
        for (size_t i = 0; i < count; i++)
            wrongGrey += grey[i] != (299 * show[3 * i] + 587 * show[3 * i + 1] + 114 * show[3 * i + 2] + 500) / 1000;
        EXPECT_EQ(wrongGrey, 0u) << what;
        // The model's own pixels: R, G, B (and A) in rows, or palette indices.
        const unsigned char *pixels = getModelPixels();
        if (getImageType() == 2 || getImageType() == 7) {
            const int channels = getImageType() == 7 ? 4 : 3;
            ASSERT_EQ(getModelStride(), kW * channels) << what;
            // The alpha channel is compared only when qload's raster has a fourth channel; the
            // second condition keeps the index inside r.samples.
            for (size_t i = 0; i < count; i++)
                for (int c = 0; c < channels && c < r.channels; c++)
                    wrongPixels += pixels[i * channels + c] != r.samples[i * r.channels + c];
        } else {
            ASSERT_EQ(getModelStride(), kW) << what;
            const unsigned char *pal = getModelPalette();
            // Palette models keep indices, so each one is looked up and its three bytes compared
            // with the show image, which was checked against the loader above.
            for (size_t i = 0; i < count; i++) wrongPixels += std::memcmp(pal + 3 * pixels[i], show + 3 * i, 3) != 0;
        }
        EXPECT_EQ(wrongPixels, 0u) << what;
    };
    std::vector<Wanted> wanted;
    for (const auto &c : cases) {
        // Inserted in front, so the colours are inverted before the case's own options act. The
        // loop below has to build the same list again, or the pictures made ahead would not be
        // found.
        std::vector<std::string> negated = c.options;
        negated.insert(negated.begin(), "-negate");
        wanted.push_back({c.name, c.options, kW, kH});
        wanted.push_back({std::string("negated-") + c.name, negated, kW, kH});
    }
    magickAll(wanted);
    for (const auto &c : cases) {
        std::string path = magick(c.name, c.options, kW, kH);
        ASSERT_EQ(doLoad(path.c_str(), kLoadModel), 0) << c.name;
        EXPECT_EQ(getImageType(), c.type) << c.name;
        expectModelIs(path, c.name);
        // The same size again: the drape rendered over the new model.
        std::vector<std::string> negated = c.options;
        negated.insert(negated.begin(), "-negate");
        std::string other = magick(std::string("negated-") + c.name, negated, kW, kH);
        ASSERT_EQ(doLoad(other.c_str(), kLoadModel), 0) << c.name;
        // False shows that the engine took the new model as one of the same size and did not start
        // afresh.
        EXPECT_FALSE(getResetModel());
        expectModelIs(other, std::string("negated ") + c.name);
        // A model cut off in its image data fails and changes nothing.
        std::vector<uint8_t> bytes = qtest::readFile(path);
        std::string cut = dir.file(std::string("cut-") + c.name);
        // The first half keeps the header with its valid size and type, so the failure comes only
        // once the rows are being read.
        qtest::writeFile(cut, std::vector<uint8_t>(bytes.begin(), bytes.begin() + long(bytes.size() / 2)));
        testing::internal::CaptureStdout();
        EXPECT_NE(doLoad(cut.c_str(), kLoadModel), 0) << c.name;
        testing::internal::GetCapturedStdout();
        // Still compared with the negated picture: it was the last to load completely, while the
        // cut file comes from the first.
        expectModelIs(other, std::string("after the cut ") + c.name);
    }
}

TEST_F(EngineFiles, AnotherSizeResetsTheRegionsTheSameSizeKeepsThem)
{
    // The first two are 13 x 9 and differ only in colour; the third is 20 x 9.
    std::string a = magick("a.png", {}), b = magick("b.png", {"-negate"}), c = magick("c.png", {}, 20, 9);
    ASSERT_EQ(doLoad(a.c_str(), kLoadModel), 0);
    EXPECT_TRUE(getResetModel());
    // A region counts only once the number of regions is raised too. The engine owns it from here:
    // the load of another size clears both the slot and the count.
    getRegionPointer()[0] = newDrapeRegion();
    setPLastRegion(1);
    ASSERT_EQ(doLoad(b.c_str(), kLoadModel), 0);
    EXPECT_FALSE(getResetModel());
    EXPECT_EQ(getPLastRegion(), 1);
    ASSERT_EQ(doLoad(c.c_str(), kLoadModel), 0);
    EXPECT_TRUE(getResetModel());
    EXPECT_EQ(getPLastRegion(), 0);
    EXPECT_EQ(getRegionPointer()[0], nullptr);
}

// ---- projects ----------------------------------------------------------------

// Part of the loader's reading rules over a whole file: lines begin with "#",
// end with a line feed and are shorter than 1000 bytes; binary data only
// behind the five keywords. Returns the offset reached (the file's size when
// every byte was accounted for).
size_t walkProject(const std::vector<uint8_t> &f)
{
    // pos is at the start of a line whenever the loop begins. A broken rule returns that line's
    // offset, which differs from the file's size and so fails the caller's comparison while
    // showing where the trouble is.
    size_t pos = 0;
    if (f.size() < 11 || std::memcmp(f.data(), "#NEW_REGION", 11) != 0) return 0;
    while (pos < f.size()) {
        if (f[pos] != '#') return pos;
        size_t end = pos;
        while (end < f.size() && f[end] != '\n') end++;
        if (end == f.size() || end - pos >= 1000) return pos;
        std::string line(f.begin() + static_cast<long>(pos), f.begin() + static_cast<long>(end));
        pos = end + 1;
        // Returns the number behind the key, or -1 if the line does not begin with it, so that the
        // tests below can go from one keyword to the next.
        auto number = [&](const char *key) -> long long {
            size_t n = strlen(key);
            return line.compare(0, n, key) == 0 ? atoll(line.c_str() + n) : -1;
        };
        // Points and vectors are counted in four-byte values: "#CPOINTS=24" is followed by 96
        // bytes. The other two are counted in bytes, and a texture block has one byte more behind
        // it. Leaving out that byte would make the next line seem to lack its "#".
        long long n;
        if ((n = number("#CPOINTS=")) >= 0 || (n = number("#HVECT=")) >= 0 || (n = number("#VVECT=")) >= 0)
            pos += static_cast<size_t>(n) * 4;
        else if ((n = number("#TEXTURE_START=")) >= 0)
            pos += static_cast<size_t>(n) + 1;
        else if ((n = number("#START_IMAGE=")) >= 0)
            pos += static_cast<size_t>(n);
    }
    // A binary block longer than the rest of the file leaves pos beyond the size, so that case is
    // not taken for a complete file either.
    return pos;
}

// Sizes of a state to build. Points, parts and vectors are per region, with vectors counted once
// for each of the two directions; vectorPoints is per vector and textures per project.
// modelOptions may be empty but not null, since its first character is read.
struct ProjectCase {
    const char *what;
    int width, height;
    int regions, points, parts, vectors, vectorPoints, textures;
    const char *modelOptions;
};

// Adds to the base fixture a way to fill the engine with a repeatable state and to save it. The
// tests load a saved project, whole or altered, and compare what the engine then holds.
class Projects : public EngineFiles {
protected:
    std::string texturePath()
    {
        // The folder lies under the default texture folder set in SetUp, so the project can name
        // the texture by a relative reference. The file is made only if absent, and a test may
        // move it away afterwards.
        std::string folder = dir.path() + "/lib/textures/wool";
        std::error_code ignored;
        std::filesystem::create_directories(folder, ignored);
        std::string t = folder + "/tweed.png";
        if (access(t.c_str(), R_OK) != 0) {
            EXPECT_TRUE(madeByConvert({"convert", "-size", "5x4", "pattern:checkerboard"}, t));
        }
        return t;
    }
    // A seeded state of the case's size.
    void buildState(const ProjectCase &c, std::mt19937 &rng)
    {
        // The model has to be loaded before the regions are put in place, because a model of
        // another size throws the regions away.
        std::string model = magick("model.png", c.modelOptions[0] ? std::vector<std::string>{c.modelOptions}
                                                                   : std::vector<std::string>{},
                                   c.width, c.height);
        ASSERT_EQ(doLoad(model.c_str(), kLoadModel), 0);
        std::string tex = texturePath();
        // The same file fills every position; the repeats tell the entries apart. Position 7 gets
        // 1 + 7 % 3 = 2 across and 1 + 7 % 5 = 3 down.
        for (int i = 0; i < c.textures; i++) {
            setCurTexturePos(i);
            ASSERT_EQ(doLoad(tex.c_str(), kLoadTexture), 0);
            getTextures()[i]->repeatX = 1 + i % 3;
            getTextures()[i]->repeatY = 1 + i % 5;
        }
        // One past the last texture used, a value that is saved and compared like the rest.
        setCurTexturePos(c.textures);
        // Values depend on the order of the calls as well as on the seed, so a call added in the
        // middle changes everything drawn after it.
        auto any = [&](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng); };
        for (int r = 0; r < c.regions; r++) {
            DrapeRegion *g = newDrapeRegion();
            g->pointCount = c.points;
            for (int i = 0; i < c.points; i++) {
                g->points[2 * i] = any(0, c.width - 1);
                g->points[2 * i + 1] = any(0, c.height - 1);
            }
            // The closing copy goes into the slot behind the last point. With 4999 points that is
            // slot 4999, which is why the array has one slot more than the limit.
            g->points[2 * c.points] = g->points[0];
            g->points[2 * c.points + 1] = g->points[1];
            g->polygon = any(0, 1);
            g->rendered = any(0, 1);
            g->floodDone = any(0, 1);
            g->gridType = any(0, 1);
            g->aspect = any(0, 1);
            g->density = any(2, 12);
            g->showGrid = any(0, 1);
            for (int i = 0; i < c.parts; i++) {
                FloodPart *f = newFloodPart();
                ASSERT_NE(f, nullptr);
                f->tolerance = any(0, 255);
                f->boxX = any(0, 10);
                f->boxWidth = any(1, 10);
                f->removed = any(0, 1);
                // Counted over whole rows, so the padding bits behind the width are random too;
                // the snapshot compares them, and a save that dropped them would show.
                size_t n = static_cast<size_t>(f->bitmap.rowBytes) * f->bitmap.height;
                for (size_t k = 0; k < n; k++) f->bitmap.bits[k] = static_cast<unsigned char>(any(0, 255));
                g->floodParts[g->floodPartCount++] = f;
            }
            for (int set = 0; set < 2; set++)
                for (int i = 0; i < c.vectors; i++) {
                    // Zeroed, so slots behind the last point have a known value. The vector
                    // belongs to the region once stored and is not freed here.
                    GridVector *v = static_cast<GridVector *>(calloc(1, sizeof(GridVector)));
                    v->pointCount = c.vectorPoints;
                    for (int k = 0; k < 2 * c.vectorPoints; k++) v->points[k] = any(-5, 5000);
                    (set ? g->vertVectors[g->vertVectorCount++] : g->horVectors[g->horVectorCount++]) = v;
                }
            for (int k = 0; k < kMapsPerRegion; k++) {
                RegionMap &m = g->maps[k];
                m.texture = c.textures ? getTextures()[any(0, c.textures - 1)] : nullptr;
                // Without a texture the mode is 0 or 2 and never 1, so no map asks for a texture
                // it does not have.
                m.mode = m.texture ? any(0, 2) : any(0, 1) * 2;
                m.shade = any(0, 2);
                m.scale = any(1, 1000);
                m.angle = any(-360, 360);
                m.textureValue = any(30, 200);
                m.shadeStrength = any(0, 100);
                m.greyLevel = any(0, 255);
                m.offsetX = any(-999, 999);
                m.offsetY = any(-999, 999);
                m.anchorX = any(0, 9999);
                m.anchorY = any(0, 9999);
                for (int &v : m.shadeCurve) v = any(0, 255);
                m.colour.screenR = static_cast<uint8_t>(any(0, 255));
                m.colour.screenG = static_cast<uint8_t>(any(0, 255));
                m.colour.screenB = static_cast<uint8_t>(any(0, 255));
                // Sixty-fourths are exact in binary, so the value can be compared for equality
                // after a round trip and the snapshot can hold it as a whole number.
                m.sizeFactor = any(1, 400) / 64.0;
            }
            getRegionPointer()[r] = g;
        }
        setPLastRegion(c.regions);
        // Text that a format of lines has to carry unharmed: two-byte characters, a dollar sign,
        // quotes and a line feed in the middle.
        setTitleString("Collezione \xc3\xa8t\xc3\xa9 $1 \"quoted\"\n second line");
        for (int i = 0; i < kLabelCount; i++) {
            // Label 2 is longer than the 1000 bytes a line may have and ends in a three-byte
            // character, so it cannot be written as one plain line. Label 4 is empty.
            setLabelString(i, i == 2 ? (std::string(1200, 'x') + " $N \xe2\x82\xac").c_str() : i == 4 ? "" : "Label $1");
            setLabelPos(i, any(0, 500), any(0, 500));
        }
        setLabelFontHei(any(8, 80));
        setLockRegions(1);
        setLastMap(any(0, 29));
        setCurMap(any(0, 29));
        setMultipliedImages(any(1, 4));
        // Points at the engine's own record, so the assignment below changes the state directly.
        // Its fractions are exact in binary, as is the input length.
        MeasureRecord *m = getMsize();
        *m = MeasureRecord{1, 2, 300, 4, 123.25, 98.5, 2, 1, 1};
        setInputLen(77.125);
    }
    std::string saveAndRead(const std::string &name)
    {
        // Despite the name only the path is returned; callers read the bytes themselves.
        std::string path = dir.file(name);
        // The project writes its picture at a level of its own and puts the
        // exports' level back.
        const int exportLevel = getPNGcompression();
        setPNGcompression(9);
        EXPECT_EQ(saveDrapeProject(path.c_str(), false), 1);
        EXPECT_EQ(getPNGcompression(), 9);
        setPNGcompression(exportLevel);
        return path;
    }
};

// Compares the engine's state with a copy taken before: every field written.
struct Snapshot {
    std::vector<uint8_t> show;
    int type;
    std::vector<std::vector<int32_t>> regions;
    std::vector<std::string> textures;
    std::string labels;
    // Copies everything out of the engine, because its buffers are reused or freed by the next
    // load. Regions become flat lists of numbers and textures and labels become text, so that ==
    // on the containers does the comparing.
    void take()
    {
        show.assign(getShowImageData(), getShowImageData() + static_cast<size_t>(getImageX()) * getImageY() * 3);
        type = getImageType();
        regions.clear();
        for (int r = 0; r < getPLastRegion(); r++) {
            const DrapeRegion *g = getRegionPointer()[r];
            // Two values more than the points need, so the closing copy is compared as well.
            std::vector<int32_t> v(g->points, g->points + 2 * g->pointCount + 2);
            for (int x : {g->pointCount, g->polygon, g->rendered, g->floodDone, g->gridType, g->aspect, g->density,
                          g->showGrid, g->floodPartCount, g->horVectorCount, g->vertVectorCount})
                v.push_back(x);
            for (int i = 0; i < g->floodPartCount; i++) {
                const FloodPart *f = g->floodParts[i];
                for (int x : {f->tolerance, f->boxX, f->boxY, f->boxWidth, f->boxHeight, f->removed,
                              f->bitmap.width, f->bitmap.height, f->bitmap.rowBytes})
                    v.push_back(x);
                for (int k = 0; k < f->bitmap.rowBytes * f->bitmap.height; k++) v.push_back(f->bitmap.bits[k]);
            }
            for (int set = 0; set < 2; set++)
                for (int i = 0; i < (set ? g->vertVectorCount : g->horVectorCount); i++) {
                    const GridVector *gv = set ? g->vertVectors[i] : g->horVectors[i];
                    v.push_back(gv->pointCount);
                    v.insert(v.end(), gv->points, gv->points + 2 * gv->pointCount);
                }
            for (const RegionMap &m : g->maps) {
                // A texture is noted by its position and not by its address, which differs after a
                // reload; -1 stands for none.
                v.push_back(m.texture ? m.texture->position : -1);
                // Takes the run of int fields from mode to anchorY in one piece. It relies on
                // their standing side by side in the record: a field of another type among them
                // would spoil it, and an int placed outside the run has to be added by hand.
                v.insert(v.end(), &m.mode, &m.anchorY + 1);
                v.insert(v.end(), m.shadeCurve, m.shadeCurve + 8);
                v.push_back(m.colour.screenR << 16 | m.colour.screenG << 8 | m.colour.screenB);
                v.push_back(static_cast<int32_t>(m.sizeFactor * 64));
            }
            regions.push_back(v);
        }
        textures.clear();
        // The bound is inclusive because the engine keeps the last position and not a count; it is
        // -1 when there are no textures.
        for (int i = 0; i <= getLastTexturePos(); i++) {
            const DrapeTexture *t = getTextures()[i];
            textures.push_back(std::string(t->icon.fileName) + "|" + t->relativeRef + "|" + std::to_string(t->repeatX) +
                               "x" + std::to_string(t->repeatY) + "@" + std::to_string(t->position));
        }
        textures.push_back("cur " + std::to_string(getCurTexturePos()));
        labels = getTitleString();
        // A label without text may come back as null and is taken as empty, since adding a null
        // pointer to a string is undefined.
        for (int i = 0; i < kLabelCount; i++)
            labels += std::string("|") + (getLabelString(i) ? getLabelString(i) : "") + "@" +
                      std::to_string(getLabelPosX(i)) + "," + std::to_string(getLabelPosY(i));
        const MeasureRecord *m = getMsize();
        char more[300];
        // Seventeen significant digits tell any two doubles apart, so a length that changed in its
        // last bit is noticed. The two flags are packed into one number: complete 1 and computed 1
        // give 3.
        snprintf(more, sizeof more, "|%d %d %d %d %d %d %d %d %d %d %d %.17g %.17g %.17g", getLabelFontHei(),
                 getLockRegions(), getLastMap(), getCurMap(), getMultipliedImages(), m->x1, m->y1, m->x2, m->y2,
                 m->unit, m->complete * 2 + m->computed, m->length, m->scale, getInputLen());
        labels += more;
    }
    bool operator==(const Snapshot &o) const
    {
        return show == o.show && type == o.type && regions == o.regions && textures == o.textures && labels == o.labels;
    }
};

TEST_F(Projects, RoundTripGivesTheSameStateAndTheSameBytes)
{
    // Several cases stand exactly on a limit: 500 regions, 4999 points, 100 parts, 100 vectors in
    // each direction and 200 textures. The refusal test further down goes one past most of them.
    const ProjectCase cases[] = {
        {"no region", 13, 9, 0, 0, 0, 0, 0, 0, ""},
        {"ordinary", 31, 17, 3, 12, 2, 2, 5, 3, ""},
        {"500 regions", 8, 6, 500, 3, 0, 0, 0, 1, ""},
        {"4999 points", 40, 30, 1, 4999, 0, 0, 0, 0, ""},
        {"100 parts on 1 x 1", 1, 1, 1, 3, 100, 0, 0, 0, ""},
        {"100 parts, odd size", 37, 23, 1, 3, 100, 0, 0, 0, ""},
        {"100 + 100 vectors of 2000 points", 9, 7, 1, 3, 0, 100, 2000, 0, ""},
        {"200 textures", 9, 7, 2, 3, 0, 0, 0, 200, ""},
        {"RGB with alpha", 11, 7, 1, 4, 1, 1, 3, 1, "-alpha"},
        {"grey", 11, 7, 1, 4, 1, 1, 3, 1, "-colorspace"},
    };
    std::vector<Wanted> wanted;
    for (const auto &c : cases) {
        wanted.push_back({"model.png", {}, c.width, c.height});
        if (c.modelOptions == std::string("-alpha"))
            wanted.push_back({"alpha.png", {"-alpha", "set", "-channel", "A", "-evaluate", "set", "40%", "+channel"},
                              c.width, c.height});
        if (c.modelOptions == std::string("-colorspace"))
            wanted.push_back({"grey.png", {"-colorspace", "Gray", "-depth", "8"}, c.width, c.height});
    }
    magickAll(wanted);
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        // The seed is the length of the case's name, so a case draws the same values in every run,
        // and renaming it may change them.
        std::mt19937 rng(static_cast<unsigned>(strlen(c.what)));
        std::string opt = c.modelOptions;
        ProjectCase cc = c;
        // The options here are only marks for the special models loaded below and not complete
        // commands. The plain model comes first, and the special one of the same size then
        // replaces it without touching the regions.
        cc.modelOptions = "";
        buildState(cc, rng);
        if (opt == "-alpha") {
            std::string m = magick("alpha.png", {"-alpha", "set", "-channel", "A", "-evaluate", "set", "40%", "+channel"},
                                   c.width, c.height);
            ASSERT_EQ(doLoad(m.c_str(), kLoadModel), 0);
            EXPECT_EQ(getImageType(), 7);
        }
        if (opt == "-colorspace") {
            std::string m = magick("grey.png", {"-colorspace", "Gray", "-depth", "8"}, c.width, c.height);
            ASSERT_EQ(doLoad(m.c_str(), kLoadModel), 0);
        }
        // The drape of the regions as built (masks as a load makes them): a
        // load renders it again.
        for (int r = 0; r < getPLastRegion(); r++) {
            // This has to precede renderDrape() and the snapshot. Otherwise the show image taken
            // before the save would come from other masks and tables than the one after the load,
            // and the two would differ with nothing wrong in the project.
            if (getRegionPointer()[r]->polygon) makeVectorBitmap(getRegionPointer()[r], 1.0, nullptr);
            for (int k = 0; k < kMapsPerRegion; k++) recalcGammaMap(r, k);
        }
        renderDrape();
        Snapshot before;
        before.take();
        std::string first = saveAndRead("first.drape");
        std::vector<uint8_t> bytes = qtest::readFile(first);
        EXPECT_EQ(walkProject(bytes), bytes.size());
        // Emptied so that whatever the second snapshot finds can only have come from the project.
        clearModel();
        clearTextures();
        testing::internal::CaptureStdout();
        int loaded = doLoad(first.c_str(), kLoadProject);
        std::string out = testing::internal::GetCapturedStdout();
        ASSERT_NE(loaded, 0) << out;
        Snapshot after;
        after.take();
        EXPECT_TRUE(before == after);
        EXPECT_TRUE(before.show == after.show);
        // The parts are compared again one by one so that a failure tells which of them changed.
        EXPECT_TRUE(before.regions == after.regions);
        EXPECT_EQ(before.labels, after.labels);
        EXPECT_EQ(before.textures, after.textures);
        std::string second = saveAndRead("second.drape");
        // Saving what was loaded has to give the same bytes. This also covers values that the
        // snapshot leaves out: one lost in loading would be written differently.
        EXPECT_TRUE(qtest::readFile(second) == bytes);
        // libQload's drape loader shows the model.
        std::string report;
        ASSERT_EQ(qtest::run({qloadPath(), first}, &report), 0) << report;
        EXPECT_NE(report.find("loader: 39 "), std::string::npos) << report;
        EXPECT_NE(report.find("width: " + std::to_string(c.width) + "\nheight: " + std::to_string(c.height) + "\n"),
                  std::string::npos)
            << report;
        // Uses the model's own bytes, since the show image has the drape of the regions over it.
        expectShowImageIs(qloadPixels(first), c.what, getModelRgbData());
        clearModel();
        clearTextures();
    }
}

// The project's start image is a PNG that pngcheck takes; start images of
// other writers (libpng's filter of each row, as the project's writer made
// them before, and each filter alone) open with the pixels libQload gives.
TEST_F(Projects, StartImagesOfOtherWritersOpenWithTheirPixels)
{
    if (!qtest::haveTool("pngcheck")) GTEST_SKIP() << "no pngcheck";
    std::mt19937 rng(5);
    buildState({"o", 61, 37, 1, 4, 1, 0, 0, 1, ""}, rng);
    std::string g;
    {
        const std::vector<uint8_t> b = qtest::readFile(saveAndRead("ours.drape"));
        g.assign(b.begin(), b.end());
    }
    // line is where the keyword begins and start the first byte behind its line feed. The keyword
    // with its equals sign is 13 characters long, so the digits run from line + 13 to just before
    // the line feed.
    const size_t line = g.find("#START_IMAGE="), start = g.find('\n', line) + 1;
    const size_t length = std::stoul(g.substr(line + 13, start - 1 - (line + 13)));
    const std::string ours = dir.file("ours.png");
    ASSERT_TRUE(qtest::writeFile(ours, g.substr(start, length)));
    std::string report;
    EXPECT_EQ(qtest::run({"pngcheck", ours}, &report), 0) << report;
    for (const std::string kind : {"png24:", "png32:"})
        for (const char *filter : {"0", "1", "2", "3", "4", "5"}) {
            SCOPED_TRACE(kind + filter);
            const std::string theirs = dir.file("theirs.png");
            ASSERT_EQ(qtest::run({"convert", ours, "-define", std::string("png:compression-filter=") + filter,
                                  kind + theirs}),
                      0);
            const std::vector<uint8_t> png = qtest::readFile(theirs);
            const std::string path = dir.file("theirs.drape");
            // Splices the other PNG into the project: everything before the keyword, a new line
            // with the new length, the picture, and the rest from behind the old picture. The
            // length has to match, because the reader finds the next line by it.
            ASSERT_TRUE(qtest::writeFile(path, g.substr(0, line) + "#START_IMAGE=" + std::to_string(png.size()) + "\n" +
                                                   std::string(png.begin(), png.end()) + g.substr(start + length)));
            testing::internal::CaptureStdout();
            const int loaded = doLoad(path.c_str(), kLoadProject);
            const std::string out = testing::internal::GetCapturedStdout();
            ASSERT_EQ(loaded, 1) << out;
            EXPECT_EQ(getImageType(), kind == "png24:" ? 2 : 7);
            expectShowImageIs(qloadPixels(theirs), kind + filter, getModelRgbData());
        }
}

TEST_F(Projects, TexturesAreFoundByReferenceElseBesideTheProjectElseNamed)
{
    std::mt19937 rng(7);
    buildState({"t", 9, 7, 1, 3, 0, 0, 0, 2, ""}, rng);
    // Set by hand, because buildState() draws the texture and mode at random and the checks below
    // need a map that uses position 1.
    getRegionPointer()[0]->maps[0].texture = getTextures()[1];
    getRegionPointer()[0]->maps[0].mode = kMapTexture;
    // 00 means no level above the parent of the default folder; the path from that parent follows.
    EXPECT_EQ(std::string(getTextures()[0]->relativeRef), "00/textures/wool");
    std::string project = saveAndRead("t.drape");
    // By reference.
    ASSERT_NE(doLoad(project.c_str(), kLoadProject), 0);
    EXPECT_EQ(getLastTexturePos(), 1);
    // Moved beside the project.
    std::string moved = dir.file("tweed.png");
    // Moved and not copied, so the saved reference leads nowhere and only the search beside the
    // project can succeed.
    ASSERT_EQ(rename(texturePath().c_str(), moved.c_str()), 0);
    ASSERT_NE(doLoad(project.c_str(), kLoadProject), 0);
    EXPECT_NE(getTextures()[1], nullptr);
    // Gone: named with the places it was looked for; the load goes on and
    // its maps keep it, a grey stand-in under its name and reference.
    unlink(moved.c_str());
    testing::internal::CaptureStdout();
    ASSERT_NE(doLoad(project.c_str(), kLoadProject), 0);
    std::string out = testing::internal::GetCapturedStdout();
    EXPECT_NE(out.find("texture not found: tweed.png"), std::string::npos) << out;
    ASSERT_EQ(getMissingTextures().size(), 2u);  // both list positions hold it
    for (const DrapeMissingTexture &m : getMissingTextures()) {
        EXPECT_EQ(m.name, "tweed.png");
        // The folder of the project is the last place tried.
        EXPECT_EQ(m.looked.back(), moved);
    }
    DrapeTexture *standIn = getTextures()[1];
    ASSERT_NE(standIn, nullptr);
    EXPECT_STREQ(standIn->icon.fileName, "tweed.png");
    EXPECT_EQ(getRegionPointer()[0]->maps[0].mode, kMapTexture);
    // The map and the list have to share one record; a map with a copy of its own would miss later
    // changes to the texture.
    EXPECT_EQ(getRegionPointer()[0]->maps[0].texture, standIn);
    // Saved again and the texture put back beside it: it is found.
    std::string again = dir.file("again.drape");
    // Saved while the texture is missing: its name and reference have to go into the new project,
    // or it could not be found again.
    ASSERT_TRUE(saveDrapeProject(again.c_str(), false));
    // The new picture is 21 x 17, whereas the first one was 5 x 4, so the width checked below
    // proves that this file was read.
    EXPECT_EQ(magick("tweed.png", {}, 21, 17), moved);
    ASSERT_NE(doLoad(again.c_str(), kLoadProject), 0);
    EXPECT_TRUE(getMissingTextures().empty());
    ASSERT_NE(getTextures()[1], nullptr);
    EXPECT_EQ(getTextures()[1]->width, 21);
    EXPECT_EQ(getRegionPointer()[0]->maps[0].texture, getTextures()[1]);
}

TEST_F(Projects, DamagedFilesAreRefusedAndLeaveTheOpenProjectAsItWas)
{
    std::mt19937 rng(3);
    buildState({"d", 9, 7, 2, 5, 1, 1, 3, 1, ""}, rng);
    std::vector<uint8_t> good = qtest::readFile(saveAndRead("good.drape"));
    std::string g(good.begin(), good.end());
    auto at = [&](const std::string &key) { return g.find(key); };
    // Changes the first line that begins with the key, up to its line feed. Binary data behind the
    // line stays as it was, so only the stated number is wrong.
    auto replaceLine = [&](const std::string &key, const std::string &with) {
        size_t p = at(key);
        size_t e = g.find('\n', p);
        return g.substr(0, p) + with + g.substr(e);
    };
    size_t image = at("#START_IMAGE=");
    // Most cases make one change to a good project. The limits are passed by one: 501 regions,
    // 5000 points, 101 parts, 201 textures, map 30 where 29 is the last. 4294967396 is 2^32 + 100,
    // which would shrink to a believable 100 in 32 bits. The false start image states its true
    // length of 8, so only its content can be refused. Leaving out the first 12 bytes removes the
    // header and its line feed.
    const struct {
        const char *what;
        std::string data;
    } cases[] = {
        {"cut inside a line", g.substr(0, at("#REGIONS=") + 4)},
        {"cut inside a binary block", g.substr(0, at("#CPOINTS=") + 40)},
        {"cut inside the start image", g.substr(0, image + 40)},
        {"count larger than the file", replaceLine("#CPOINTS=", "#CPOINTS=99999999")},
        {"negative count", replaceLine("#REGIONS=", "#REGIONS=-1")},
        {"count overflowing 32 bits", replaceLine("#START_IMAGE=", "#START_IMAGE=4294967396")},
        {"line without #", g.substr(0, at("#REGIONS=")) + "REGIONS=2" + g.substr(g.find('\n', at("#REGIONS=")))},
        {"501 regions", replaceLine("#REGIONS=", "#REGIONS=501")},
        {"5000 points", replaceLine("#POINTS=", "#POINTS=5000")},
        {"101 parts", replaceLine("#FLOOD_PARTS=", "#FLOOD_PARTS=101")},
        {"201 textures", replaceLine("#TEXTURES=", "#TEXTURES=201")},
        {"31 maps", replaceLine("#MAP=29", "#MAP=30")},
        {"bitmap of the wrong size", replaceLine("#BYTES=", "#BYTES=3")},
        {"start image not an image", g.substr(0, image) + "#START_IMAGE=8\nGIF89a!!" + g.substr(g.find("#MODEL="))},
        {"start image with a damaged byte",
         g.substr(0, g.find('\n', image) + 80) + char(g[g.find('\n', image) + 80] ^ 1) + g.substr(g.find('\n', image) + 81)},
        {"no header", g.substr(12)},
    };
    for (const auto &c : cases) {
        std::string path = dir.file("bad.drape");
        qtest::writeFile(path, c.data);
        // Loading the good project again gives every case the same starting state, whatever the
        // previous one left.
        ASSERT_EQ(doLoad(good.empty() ? "" : dir.file("good.drape").c_str(), kLoadProject) != 0, true);
        Snapshot before;
        before.take();
        int lastTexture = getLastTexturePos();
        testing::internal::CaptureStdout();
        EXPECT_EQ(doLoad(path.c_str(), kLoadProject), 0) << c.what;
        std::string out = testing::internal::GetCapturedStdout();
        EXPECT_NE(out.find("not a drape project"), std::string::npos) << c.what << ": " << out;
        // The project open before is still there, whole.
        ASSERT_TRUE(hasModel()) << c.what;
        Snapshot after;
        after.take();
        EXPECT_TRUE(before == after) << c.what;
        EXPECT_EQ(before.labels, after.labels) << c.what;
        EXPECT_EQ(getLastTexturePos(), lastTexture) << c.what;
        // A refused load must also end the loading state.
        EXPECT_FALSE(getNowLoading()) << c.what;
    }
    // Without a project open before, none afterwards.
    clearModel();
    clearTextures();
    testing::internal::CaptureStdout();
    // The file still holds the last case of the table, the project without a header.
    EXPECT_EQ(doLoad(dir.file("bad.drape").c_str(), kLoadProject), 0);
    testing::internal::GetCapturedStdout();
    EXPECT_FALSE(hasModel());
    EXPECT_EQ(getPLastRegion(), 0);
}

TEST_F(Projects, FailedWritesLeaveTheOldFile)
{
    std::mt19937 rng(5);
    buildState({"w", 19, 11, 1, 5, 0, 0, 0, 0, ""}, rng);
    std::string path = dir.file("keep.drape");
    qtest::writeFile(path, std::string("old bytes"));
    // A read-only folder.
    std::string ro = dir.path() + "/ro";
    mkdir(ro.c_str(), 0755);
    qtest::writeFile(ro + "/keep.drape", std::string("old bytes"));
    chmod(ro.c_str(), 0555);
    // Root may write into a read-only folder, so the save is tried only for other users; the old
    // bytes are checked either way.
    if (geteuid() != 0) {
        EXPECT_EQ(saveDrapeProject((ro + "/keep.drape").c_str(), false), 0);
    }
    EXPECT_EQ(qtest::readText(ro + "/keep.drape"), "old bytes");
    // Made writable again so that the temporary folder can be removed with its contents.
    chmod(ro.c_str(), 0755);
    // A write cut short by the file size limit, in a child.
    pid_t child = fork();
    // The limit would hold for the rest of the process, so it is set in a child. Exceeding it
    // raises SIGXFSZ, which ends a process by default; with the signal ignored the write fails
    // with an error instead, and the engine gets to handle it.
    if (child == 0) {
        signal(SIGXFSZ, SIG_IGN);
        struct rlimit lim {
            100, 100
        };
        setrlimit(RLIMIT_FSIZE, &lim);
        // _exit leaves without running destructors or exit handlers; otherwise the child would
        // remove the temporary folders the parent is still using. Status 0 stands for a save that
        // reported failure, as wanted here.
        _exit(saveDrapeProject(path.c_str(), false) == 0 ? 0 : 1);
    }
    int status = 0;
    waitpid(child, &status, 0);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    EXPECT_EQ(qtest::readText(path), "old bytes");
    // The mode: a new project's by the umask, a project saved over keeps
    // its own, 0666 with write-for-all.
    mode_t old = umask(027);
    // Removed first so that the save makes a new file: 0666 without the bits of 027 gives 0640.
    unlink(path.c_str());
    ASSERT_EQ(saveDrapeProject(path.c_str(), false), 1);
    struct stat st;
    stat(path.c_str(), &st);
    EXPECT_EQ(st.st_mode & 0777, 0640u);
    chmod(path.c_str(), 0600);
    ASSERT_EQ(saveDrapeProject(path.c_str(), false), 1);
    stat(path.c_str(), &st);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    // The mode becomes 0666 although the file had 0600 and the umask is 027, so it cannot come
    // from the umask alone.
    ASSERT_EQ(saveDrapeProject(path.c_str(), true), 1);
    stat(path.c_str(), &st);
    EXPECT_EQ(st.st_mode & 0777, 0666u);
    // The umask belongs to the process, so it is put back for the tests that follow.
    umask(old);
}

// ---- export ----------------------------------------------------------------

TEST_F(EngineFiles, ExportHoldsTheBlockMeansInEveryFormat)
{
    // Every export is kept under a name of its own; ImageMagick reads them
    // all back at once at the end.
    struct Export {
        // Keeps what is needed to judge an export after the loops: by then the engine holds
        // another model and divisor, so the expected pixels are stored with it.
        std::string what, out;
        int format, rw, rh;
        std::vector<unsigned char> want;
    };
    std::vector<Export> exports;
    // Neither width divides evenly by most of the divisors. Rows and columns left over belong to
    // no block: 7 / 2 = 3 blocks, and column 6 is left out.
    for (auto [w, h] : {std::pair{7, 5}, std::pair{101, 67}}) {
        std::string model = magick("m.png", {"-depth", "8"}, w, h);
        ASSERT_EQ(doLoad(model.c_str(), kLoadModel), 0);
        for (int divisor = 1; divisor <= 5; divisor++) {
            const std::string what = std::to_string(w) + "x" + std::to_string(h) + " / " + std::to_string(divisor);
            SCOPED_TRACE(what);
            setImageDivisor(divisor);
            // Rounded down, but at least one pixel: 7 x 5 with divisor 5 gives 1 x 1.
            int rw = std::max(1, w / divisor), rh = std::max(1, h / divisor);
            std::vector<unsigned char> want(static_cast<size_t>(rw) * rh * 3);
            // The block means, computed here from the show image.
            const unsigned char *show = getShowImageData();
            for (int y = 0; y < rh; y++)
                for (int x = 0; x < rw; x++)
                    for (int c = 0; c < 3; c++) {
                        // A block is cut to the picture where the divisor is larger than a side,
                        // so the sum stays inside the show image.
                        int bw = std::min(divisor, w), bh = std::min(divisor, h), sum = 0;
                        for (int dy = 0; dy < bh; dy++)
                            for (int dx = 0; dx < bw; dx++)
                                sum += show[((y * divisor + dy) * w + x * divisor + dx) * 3 + c];
                        // Half the block's area is added so that the mean is rounded and not cut
                        // off: for a block of 4 with sum 10 it is (10 + 2) / 4 = 3.
                        want[(y * rw + x) * 3 + c] = static_cast<unsigned char>((sum + bw * bh / 2) / (bw * bh));
                    }
            for (int format : {1, 2, 0}) {
                setImageFormat(format);
                // The number of exports so far grows with each one, so no name is used twice and
                // none is overwritten before it is read back.
                std::string out = dir.file("e" + std::to_string(exports.size()) + "." + imageFormatSuffix(format));
                ASSERT_EQ(saveDrapeImage(out.c_str(), 0, 1), 0);
                exports.push_back({what, out, format, rw, rh, want});
            }
        }
    }
    std::vector<std::vector<std::string>> readBack;
    for (const Export &e : exports) readBack.push_back({e.out, "-depth", "8", "ppm:" + e.out + ".ppm"});
    ASSERT_EQ(qtest::convertEach(readBack), 0);
    for (const Export &e : exports) {
        SCOPED_TRACE(e.what);
        qtest::Raster r;
        ASSERT_TRUE(qtest::parsePnm(qtest::readFile(e.out + ".ppm"), r));
        ASSERT_EQ(r.width, e.rw);
        ASSERT_EQ(r.height, e.rh);
        // Its compression is lossy, so single samples may differ from the means.
        if (e.format == 0) continue;  // JPEG: the size is what counts
        int wrong = 0;
        for (size_t i = 0; i < e.want.size(); i++) wrong += r.samples[i] != e.want[i];
        EXPECT_EQ(wrong, 0) << imageFormatSuffix(e.format);
    }
    // TIFF with the LZW setting, as tiffinfo shows it.
    setImageDivisor(1);
    setImageFormat(2);
    for (int lzw : {1, 0}) {
        setTiffLZW(lzw);
        std::string out = dir.file("lzw.tif");
        ASSERT_EQ(saveDrapeImage(out.c_str(), 0, 1), 0);
        std::string info;
        qtest::run({"tiffinfo", out}, &info);
        // Checked both ways: the word has to appear with the setting on and be absent with it off.
        EXPECT_EQ(info.find("LZW") != std::string::npos, lzw == 1) << info;
    }
    // Modes: a new file's by the umask, a file saved over keeps its own,
    // 0666 with write-for-all.
    setImageFormat(1);
    mode_t old = umask(022);
    std::string out = dir.file("mode.png");
    ASSERT_EQ(saveDrapeImage(out.c_str(), 0, 1), 0);
    struct stat st;
    stat(out.c_str(), &st);
    EXPECT_EQ(st.st_mode & 0777, 0644u);
    chmod(out.c_str(), 0600);
    ASSERT_EQ(saveDrapeImage(out.c_str(), 0, 1), 0);
    stat(out.c_str(), &st);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    ASSERT_EQ(saveDrapeImage(out.c_str(), 1, 1), 0);
    stat(out.c_str(), &st);
    EXPECT_EQ(st.st_mode & 0777, 0666u);
    umask(old);
}

TEST(TextureReferences, LevelsAboveTheDefaultFoldersParent)
{
    // The two digits count the levels up from the parent of the default folder, here /data/lib,
    // and the rest leads down again. /data/other needs one step up to /data and then other, giving
    // 01/other; /elsewhere/x needs two, to the root. Each row is checked in both directions, so a
    // written reference leads back to the folder it came from.
    const struct {
        const char *path, *ref, *folder;
    } cases[] = {
        {"/data/lib/textures/wool/a.png", "00/textures/wool", "/data/lib/textures/wool"},
        {"/data/lib/a.png", "00", "/data/lib"},
        {"/data/other/a.png", "01/other", "/data/other"},
        {"/elsewhere/x/a.png", "02/elsewhere/x", "/elsewhere/x"},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(textureRelativeRef(c.path, "/data/lib/textures"), c.ref) << c.path;
        EXPECT_EQ(textureRefFolder(c.ref, "/data/lib/textures"), c.folder) << c.ref;
    }
}

}  // namespace
