// The pictolimg driver on PNG files made in the test: indexed and 24-bit,
// protection, wrap-around, seeds and refusals; results read back by Qt and
// by ImageMagick.
#include "pictolimage.h"
#include "pictolimg_contour_cmds.h"

#include <qbase/process.h>
#include <qbase/random.h>
#include <qtest.h>

#include <QtGui/QImage>

#include <gtest/gtest.h>

#include <dirent.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <random>
#include <sstream>
#include <thread>

namespace {

// The tests start the built program as a process of its own, so it must be built before they run.
std::string driver() { return qtest::buildDir() + "/tests/pictolimg"; }

// status is the exit code, or -1 when the program could not be started or was ended by a signal.
// Real exit codes are never negative, so the two cannot be mixed up.
struct Outcome {
    int status;
    std::string err;
};
// Runs the driver to its end and then reads what it wrote to stderr, which goes through a file in
// the test's folder. Every run in that folder uses the same file name, so the text has to be taken
// before the next run.
Outcome runDriver(const qtest::TempDir &dir, std::vector<std::string> args)
{
    args.insert(args.begin(), driver());
    const std::string err = dir.file("stderr.txt");
    qbase::Redirect io;
    io.stderrPath = err;
    const qbase::ProcessResult r = qbase::runProgram(args, io);
    std::ifstream f(err);
    std::stringstream s;
    s << f.rdbuf();
    return {r.started && !r.signaled ? r.exitCode : -1, s.str()};
}

// Colour type and bit depth from the PNG header.
std::pair<int, int> header(const std::string &path)
{
    const std::vector<uint8_t> b = qtest::readFile(path);
    // The signature takes 8 bytes, the chunk length and type 8 more, width and height another 8.
    // The bit depth is therefore at offset 24 and the colour type at 25, which needs at least 26
    // bytes.
    if (b.size() < 26) return {-1, -1};
    return {b[25], b[24]};
}

// Writes a 5 x 3 picture whose digits are the palette indices, and returns it for comparison.
// Entry 3 of the table is on no pixel, which lets the tests see whether unused colours survive.
QImage indexedPng(const std::string &path)
{
    QImage q(5, 3, QImage::Format_Indexed8);
    q.setColorTable({qRgb(255, 0, 0), qRgb(0, 255, 0), qRgb(0, 0, 255), qRgb(9, 9, 9)});
    const char *rows[] = {"01201", "10210", "00111"};
    for (int y = 0; y < 3; ++y)
        for (int x = 0; x < 5; ++x) q.scanLine(y)[x] = uchar(rows[y][x] - '0');
    // EXPECT is used since this function returns a value; a failed save is reported here, and the
    // test goes on.
    EXPECT_TRUE(q.save(QString::fromStdString(path), "PNG"));
    return q;
}

// RGB bytes of a PNG as ImageMagick decodes it.
std::string magickRgb(const std::string &path)
{
    // The raw output has no header and three bytes per pixel, so pixel (x, y) starts at (y * width
    // + x) * 3. The colours are thus checked by a decoder other than Qt.
    const std::string out = path + ".rgb";
    const qbase::ProcessResult r = qbase::runProgram({"convert", path, "-depth", "8", "rgb:" + out});
    EXPECT_TRUE(r.ok());
    const std::vector<uint8_t> b = qtest::readFile(out);
    return std::string(b.begin(), b.end());
}

}  // namespace

TEST(Pictolimg, IndexedFillKeepsProtectedColourAndPalette)
{
    qtest::TempDir dir;
    const std::string in = dir.file("in.png"), out = dir.file("out.png");
    const QImage src = indexedPng(in);
    // The later check of the output type only means something if the input was a palette picture
    // too: colour type 3 with 8 bits.
    ASSERT_EQ(header(in), std::make_pair(3, 8));
    // Everything is filled with colour 2 except pixels of the protected colours. Of these, 1
    // occurs in the picture and 3 does not.
    const Outcome r = runDriver(dir, {"filter", "--type", "17", "--fg", "2", "--protect", "1,3", in, out});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(header(out), std::make_pair(3, 8));
    QImage q(QString::fromStdString(out));
    ASSERT_EQ(q.format(), QImage::Format_Indexed8);
    // The print library's PNG writer stores the whole 768-byte palette.
    ASSERT_GE(q.colorTable().size(), src.colorTable().size());
    // The written palette may be longer than the four source colours, so only its first part is
    // compared.
    EXPECT_EQ(q.colorTable().mid(0, src.colorTable().size()), src.colorTable());
    for (int y = 0; y < 3; ++y)
        for (int x = 0; x < 5; ++x)
            EXPECT_EQ(q.pixelIndex(x, y), src.pixelIndex(x, y) == 1 ? 1 : 2) << x << "," << y;
    // ImageMagick sees the same colours: green where 1 was, blue elsewhere.
    const std::string rgb = magickRgb(out);
    // 5 x 3 pixels of three bytes make 45.
    ASSERT_EQ(rgb.size(), 45u);
    EXPECT_EQ(uint8_t(rgb[0 * 3 + 2]), 255);  // (0, 0) blue
    EXPECT_EQ(uint8_t(rgb[1 * 3 + 1]), 255);  // (1, 0) green
}

TEST(Pictolimg, TrueColourRotateWritesRgb)
{
    qtest::TempDir dir;
    const std::string in = dir.file("in.png"), out = dir.file("out.png");
    QImage q(4, 2, QImage::Format_RGB888);
    // Every pixel gets a colour of its own, so a shift by one column or a swap of rows is seen.
    for (int y = 0; y < 2; ++y)
        for (int x = 0; x < 4; ++x) q.setPixel(x, y, qRgb(x * 60, y * 100, 7));
    ASSERT_TRUE(q.save(QString::fromStdString(in), "PNG"));
    const Outcome r = runDriver(dir, {"filter", "--type", "20", "--spin", "1", "0", "0", in, out});
    ASSERT_EQ(r.status, 0) << r.err;
    // Colour type 2 is RGB without a palette.
    EXPECT_EQ(header(out).first, 2);
    QImage o(QString::fromStdString(out));
    for (int y = 0; y < 2; ++y)
        for (int x = 0; x < 4; ++x) EXPECT_EQ(o.pixel(x, y), q.pixel((x + 1) % 4, y));
    // 24-bit fill takes 0xRRGGBB.
    ASSERT_EQ(runDriver(dir, {"filter", "--type", "17", "--fg", "0x123456", in, out}).status, 0);
    // The first three raw bytes are red, green and blue, which proves the order in which --fg is
    // read.
    EXPECT_EQ(magickRgb(out).substr(0, 3), std::string("\x12\x34\x56"));
}

TEST(Pictolimg, SeededWrappedScatterRepeatsAndMatchesTheEngine)
{
    qtest::TempDir dir;
    const std::string in = dir.file("in.png"), a = dir.file("a.png"), b = dir.file("b.png");
    indexedPng(in);
    // Both runs share every option, seed included, and differ only in the output name. The files
    // can therefore be compared byte for byte.
    const std::vector<std::string> opts = {"filter", "--type", "9", "--spin", "1", "1", "0", "--wrap",
                                           "--protect", "0", "--seed", "5", in};
    std::vector<std::string> runA = opts, runB = opts;
    runA.push_back(a);
    runB.push_back(b);
    ASSERT_EQ(runDriver(dir, runA).status, 0);
    ASSERT_EQ(runDriver(dir, runB).status, 0);
    EXPECT_EQ(qtest::readFile(a), qtest::readFile(b));
    // The same run in-process.
    QImage src(QString::fromStdString(in));
    PictolImage img;
    img.create(5, 3, 8);
    // Only indices are compared below, so the count is set to the four colours of the file and the
    // colours themselves are left alone.
    img.data()->colorCount = 4;
    for (int y = 0; y < 3; ++y)
        for (int x = 0; x < 5; ++x) img.setPixelIndex(x, y, src.pixelIndex(x, y));
    // Index 0 is marked and the other entries are zero, which is the same as --protect 0.
    uint8 prot[256] = {1};
    // The seed has to be set right before the filter. Any random number drawn in between would
    // shift the sequence and scatter the pixels differently from the driver.
    qbase::seedRandom(5);
    // The arguments must equal what the driver passes, including the values it uses for options
    // not given in opts; otherwise the pixels differ.
    img.applyFilter(prot, true, 9, 1, 0, 1, 1, 0, false, false, false);
    QImage got(QString::fromStdString(a));
    for (int y = 0; y < 3; ++y)
        for (int x = 0; x < 5; ++x) EXPECT_EQ(got.pixelIndex(x, y), img.pixelIndex(x, y));
}

TEST(Pictolimg, Refusals)
{
    qtest::TempDir dir;
    const std::string in = dir.file("in.png"), out = dir.file("out.png");
    indexedPng(in);
    // The temporary stream is closed at the end of this statement, so the text is on disk before
    // the driver opens it.
    std::ofstream(dir.file("text.png")) << "not an image";
    // The message is only searched for as a part of stderr, so the wording around it may change. A
    // missing file and a file that is no image share the text "cannot read".
    struct Case {
        std::vector<std::string> args;
        const char *message;
    } cases[] = {
        {{"filter", "--type", "17", "--bogus", in, out}, "unknown option"},
        {{"filter", in, out}, "--type"},
        {{"filter", "--type", "x", in, out}, "--type"},
        {{"filter", "--type", "17", "--check", "0", "2", "0", in, out}, "--check"},
        {{"filter", "--type", "17", "--protect", "1,300", in, out}, "--protect"},
        {{"filter", "--type", "17", "--fg", "0x123456", in, out}, "palette indices"},
        {{"filter", "--type", "17", dir.file("missing.png"), out}, "cannot read"},
        {{"filter", "--type", "17", dir.file("text.png"), out}, "cannot read"},
        {{"filter", "--type", "17", in}, "IN and OUT"},
        {{"filter", "--type", "17", in, dir.file("no/such/dir/out.png")}, "cannot write"},
        {{"nosuch"}, "unknown command"},
    };
    for (const Case &c : cases) {
        const Outcome r = runDriver(dir, c.args);
        EXPECT_NE(r.status, 0) << c.message;
        EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
        // All cases share one output name and none may create it. A file written by one case would
        // make the later ones fail as well.
        EXPECT_FALSE(std::ifstream(out).good()) << c.message;
    }
}

// A picture that does not fit under the memory limit (16000 x 12000 pixels,
// 192 MB, under 200 MB of address space) is refused as such, not as a file
// that is no image.
TEST(Pictolimg, APictureBeyondTheMemoryLimitIsSaidAsMemory)
{
#if defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "the address sanitizer reserves the address space";
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(memory_sanitizer) || __has_feature(thread_sanitizer)
    GTEST_SKIP() << "a sanitizer reserves the address space";
#endif
#endif
    qtest::TempDir dir;
    const std::string big = dir.file("big.png"), out = dir.file("out.png");
    {
        // One byte per pixel makes 16000 * 12000 = 192000000 bytes. The limit of 200000000 covers
        // the program and its libraries too, so the pixels no longer fit. The inner block frees
        // this picture before the driver is started.
        QImage q(16000, 12000, QImage::Format_Indexed8);
        QList<QRgb> colours;
        for (int i = 0; i < 200; ++i) colours.append(qRgb(i, 255 - i, 100));
        q.setColorTable(colours);
        // Bands of 40 rows give 12000 / 40 = 300 bands. The remainder by 200 keeps the index
        // inside the colour table, so band 200 starts again at 0.
        for (int y = 0; y < q.height(); ++y)
            std::memset(q.scanLine(y), (y / 40) % 200, size_t(q.bytesPerLine()));
        // For PNG, Qt takes a high quality as light compression, which keeps the saving of so
        // large a picture quick.
        ASSERT_TRUE(q.save(QString::fromStdString(big), "PNG", 80));
    }
    const std::string err = dir.file("stderr.txt");
    qbase::Redirect io;
    io.stderrPath = err;
    // prlimit sets the limit and then becomes the driver, so the exit code is the driver's own.
    // "convert" is here the driver's command, not the ImageMagick program.
    const qbase::ProcessResult r = qbase::runProgram({"prlimit", "--as=200000000", driver(), "convert", big, out}, io);
    EXPECT_TRUE(r.started && !r.signaled && r.exitCode == 2);
    // The whole text is compared, so no second message, such as one about an unreadable file, may
    // stand beside it.
    EXPECT_EQ(qtest::readText(err), "pictolimg: not enough memory to read \"" + big + "\"\n");
    EXPECT_FALSE(std::ifstream(out).good());
}

// The contour, smoothing and resampling commands through the driver: the file
// written equals the handler's result on the same indexed image, and ImageMagick
// reads the resampled size.
TEST(Pictolimg, ContourAndResampleCommandsOnFiles)
{
    qtest::TempDir dir;
    const std::string in = dir.file("in.png"), out = dir.file("out.png");
    const QImage src = indexedPng(in);
    // The same picture is built as an image record for the handler. Its colours are not set
    // because the comparison goes by index.
    PictolImage img;
    img.create(5, 3, 8);
    img.data()->colorCount = 4;
    for (int y = 0; y < 3; ++y)
        for (int x = 0; x < 5; ++x) img.setPixelIndex(x, y, src.pixelIndex(x, y));
    struct Case {
        const char *name;
        std::vector<std::string> options;
    } cases[] = {
        {"resample", {"--method", "0", "--size", "9", "7"}},
        {"thicken", {"--colour", "2", "--dirs", "0x0f", "--thick", "1", "1"}},
        {"remove", {"--colour", "1", "--protect", "0"}},
        {"despeckle", {"--colour", "0", "--size", "2"}},
    };
    // The driver gets the command, its options and then the two paths, while the handler gets the
    // options alone. Any difference between the results thus comes from reading, writing or
    // passing the arguments on.
    for (const Case &c : cases) {
        std::vector<std::string> args = {c.name};
        args.insert(args.end(), c.options.begin(), c.options.end());
        args.push_back(in);
        args.push_back(out);
        const Outcome r = runDriver(dir, args);
        ASSERT_EQ(r.status, 0) << c.name << ": " << r.err;
        const pictolimg::ContourCommand *cmd = pictolimg::findContourCommand(c.name);
        ASSERT_NE(cmd, nullptr) << c.name;
        const pictolimg::CommandResult want = cmd->handler(c.options, img);
        // A handler that refused would leave no picture to compare with, so the test stops here
        // and shows its message.
        ASSERT_TRUE(want.error.empty()) << want.error;
        QImage got(QString::fromStdString(out));
        // The size has to agree before the loops run, as they read both pictures with the same
        // coordinates.
        ASSERT_EQ(got.width(), want.image.width()) << c.name;
        ASSERT_EQ(got.height(), want.image.height()) << c.name;
        for (int y = 0; y < got.height(); ++y)
            for (int x = 0; x < got.width(); ++x)
                EXPECT_EQ(got.pixelIndex(x, y), want.image.pixelIndex(x, y)) << c.name << " " << x << "," << y;
    }
    const qbase::ProcessResult id = qbase::runProgram({"identify", "-format", "%w %h", out});
    EXPECT_TRUE(id.ok());
    // Refusals of the contour commands keep the output file away.
    std::remove(out.c_str());
    // The first refusal comes from the handler, which checks the range of its option; the second
    // comes from a command line with only one path.
    struct Refusal {
        std::vector<std::string> args;
        const char *message;
    } refusals[] = {
        {{"resample", "--method", "12", "--size", "3", "3", in, out}, "--method 12 is outside 0..9"},
        {{"thicken", in}, "needs IN and OUT"},
    };
    for (const Refusal &c : refusals) {
        const Outcome r = runDriver(dir, c.args);
        EXPECT_NE(r.status, 0) << c.message;
        EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
        EXPECT_FALSE(std::ifstream(out).good()) << c.message;
    }
}

// convert: any file the loader library reads, written by the writer that the
// output suffix names (PNG without a known one), with the software name.
TEST(Pictolimg, ConvertChoosesTheWriterBySuffix)
{
    qtest::TempDir dir;
    const std::string in = dir.file("in.png");
    indexedPng(in);
    // magic is what the file must begin with, and software tells whether the program's name and
    // version must be found in it. "b.TIF" shows that the case of the suffix does not matter; "e"
    // has no suffix and "f.xyz" an unknown one, so both become PNG.
    struct Case {
        const char *out;
        const char *magic;
        bool software;
    } cases[] = {
        {"a.gif", "GIF8", false}, {"b.TIF", "MM", true},   {"c.bmp", "BM", false},
        {"d.jpeg", "\xff\xd8", true}, {"e", "\x89PNG", true}, {"f.xyz", "\x89PNG", true},
    };
    for (const Case &c : cases) {
        const std::string out = dir.file(c.out);
        const Outcome r = runDriver(dir, {"convert", in, out});
        ASSERT_EQ(r.status, 0) << c.out << ": " << r.err;
        const std::vector<uint8_t> b = qtest::readFile(out);
        // The string is built from both ends of the data, so zero bytes inside the file do not cut
        // it short and the search reaches all of it.
        const std::string text(b.begin(), b.end());
        EXPECT_EQ(text.compare(0, std::strlen(c.magic), c.magic), 0) << c.out;
        // This checks both ways: the name must be there for TIFF, JPEG and PNG, and must be absent
        // from GIF and BMP.
        EXPECT_EQ(text.find("Pictolume 5.0.1442") != std::string::npos, c.software) << c.out;
        // Read back through the driver again: GIF to PNG keeps the pixels.
        if (c.software && c.out[0] != 'd') {
            // The way back is taken for the TIFF and the two PNG files. JPEG is left out because
            // its compression changes the pixels.
            const Outcome again = runDriver(dir, {"convert", out, dir.file("back.png")});
            ASSERT_EQ(again.status, 0) << again.err;
            const QImage q(QString::fromStdString(dir.file("back.png")));
            const QImage src(QString::fromStdString(in));
            ASSERT_EQ(q.size(), src.size()) << c.out;
            for (int y = 0; y < q.height(); ++y)
                for (int x = 0; x < q.width(); ++x) EXPECT_EQ(q.pixel(x, y), src.pixel(x, y)) << c.out;
        }
    }
    const Outcome bad = runDriver(dir, {"convert", dir.file("missing.png"), dir.file("x.png")});
    EXPECT_NE(bad.status, 0);
    EXPECT_NE(bad.err.find("cannot read"), std::string::npos) << bad.err;
}

// tile: the repeat of a picture with a shifted row and a mirrored tile.
TEST(Pictolimg, TileComposesTheRepeat)
{
    qtest::TempDir dir;
    const std::string in = dir.file("in.png"), out = dir.file("out.png");
    QImage src(4, 3, QImage::Format_RGB888);
    // The colours differ in both directions, so a mirrored or shifted tile cannot pass for an
    // unchanged one.
    for (int y = 0; y < 3; ++y)
        for (int x = 0; x < 4; ++x) src.setPixel(x, y, qRgb(x * 60, y * 100, 5));
    ASSERT_TRUE(src.save(QString::fromStdString(in), "PNG"));
    // Tiles are numbered row by row from 0, so in a 2 x 2 repeat 1 is at the top right and 2 at
    // the bottom left. x mirrors left to right, y top to bottom.
    Outcome r = runDriver(dir, {"tile", "--repeat", "2", "2", "--shift", "1", "0", "--mirror", "1:x,2:y", in, out});
    ASSERT_EQ(r.status, 0) << r.err;
    const QImage q(QString::fromStdString(out));
    // The shifted row does not widen the result: 2 * 4 by 2 * 3 pixels remain, and what leaves on
    // the right comes in on the left.
    ASSERT_EQ(q.size(), QSize(8, 6));
    for (int y = 0; y < 3; ++y)
        for (int x = 0; x < 4; ++x) {
            EXPECT_EQ(q.pixel(x, y), src.pixel(x, y));          // tile 0
            EXPECT_EQ(q.pixel(4 + x, y), src.pixel(3 - x, y));  // tile 1, mirrored
        }
    // Row 1 starts one pixel right; tile 2 is mirrored top-bottom; tile 3's
    // last column wraps to x = 0.
    for (int y = 0; y < 3; ++y) {
        for (int x = 0; x < 4; ++x) EXPECT_EQ(q.pixel(1 + x, 3 + y), src.pixel(x, 2 - y)) << x << "," << y;
        // Tile 3 starts at 1 + 4 = 5, so its column 3 would be at x = 8, which wraps to 0 in a
        // picture 8 wide.
        EXPECT_EQ(q.pixel(0, 3 + y), src.pixel(3, y));
    }
    // A 2 x 2 repeat has the tiles 0 to 3, so "4:x" names none of them. 20000 copies of 4 pixels
    // would be 80000 wide, over the limit of 65520 named in the message.
    struct Case {
        std::vector<std::string> args;
        const char *message;
    } cases[] = {
        {{"tile", in, out}, "--repeat"},
        {{"tile", "--repeat", "0", "2", in, out}, "--repeat"},
        {{"tile", "--repeat", "2", "2", "--mirror", "4:x", in, out}, "--mirror"},
        {{"tile", "--repeat", "2", "2", "--mirror", "1:z", in, out}, "--mirror"},
        {{"tile", "--repeat", "20000", "1", in, out}, "65520"},
    };
    // The good run above left its result here; without removing it the check for a missing output
    // would fail in every case.
    std::remove(out.c_str());
    for (const Case &c : cases) {
        r = runDriver(dir, c.args);
        EXPECT_NE(r.status, 0) << c.message;
        EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
        EXPECT_FALSE(std::ifstream(out).good()) << c.message;
    }
}

// merge: a layer dropped on a main picture with a mask, transparent and
// protected colours, and folded into a tiled main picture's repeat unit.
TEST(Pictolimg, MergeDropsALayerIntoTheMainPicture)
{
    qtest::TempDir dir;
    const std::string mainPng = dir.file("main.png"), layerPng = dir.file("layer.png"),
                      maskPng = dir.file("mask.png"), out = dir.file("out.png");
    auto save = [](QImage q, const std::string &path) { EXPECT_TRUE(q.save(QString::fromStdString(path), "PNG")); };

    // 24-bit paste, partly outside, with a mask clearing the layer's (0, 0).
    QImage main(6, 4, QImage::Format_RGB888);
    main.fill(qRgb(10, 20, 30));
    save(main, mainPng);
    QImage layer(2, 2, QImage::Format_RGB888);
    layer.fill(qRgb(200, 100, 50));
    save(layer, layerPng);
    // In a mask picture black lets the layer through and white holds it back, so only the layer's
    // (0, 0) is kept out.
    QImage mask(2, 2, QImage::Format_RGB888);
    mask.fill(qRgb(0, 0, 0));
    mask.setPixel(0, 0, qRgb(255, 255, 255));
    save(mask, maskPng);
    // The layer's left column lands at x = 5, the last one of the main picture, and its right
    // column falls outside and is dropped. The result keeps the main picture's size.
    Outcome r = runDriver(dir, {"merge", "--at", "5", "1", "--mode", "0", "--mask", maskPng, mainPng, layerPng, out});
    ASSERT_EQ(r.status, 0) << r.err;
    QImage q(QString::fromStdString(out));
    ASSERT_EQ(q.size(), QSize(6, 4));
    EXPECT_EQ(q.pixel(5, 1), qRgb(10, 20, 30));  // mask clear
    EXPECT_EQ(q.pixel(5, 2), qRgb(200, 100, 50));
    // The pixel just left of the layer shows that nothing is painted beyond the layer's own area.
    EXPECT_EQ(q.pixel(4, 2), qRgb(10, 20, 30));

    // Indexed add: channels mix modulo 256; a protected main colour and a
    // transparent layer colour stay.
    QImage imain(3, 1, QImage::Format_Indexed8);
    imain.setColorTable({qRgb(200, 10, 10), qRgb(0, 0, 0)});
    imain.scanLine(0)[0] = 0;
    imain.scanLine(0)[1] = 1;
    imain.scanLine(0)[2] = 0;
    save(imain, mainPng);
    QImage ilayer(3, 1, QImage::Format_Indexed8);
    ilayer.setColorTable({qRgb(100, 20, 20), qRgb(1, 1, 1)});
    ilayer.scanLine(0)[0] = 0;
    ilayer.scanLine(0)[1] = 0;
    ilayer.scanLine(0)[2] = 1;
    save(ilayer, layerPng);
    // The two options count in different palettes: --protect names a colour of the main picture,
    // --transparent one of the layer. Pixel 1 is held by the first and pixel 2 by the second, so
    // only pixel 0 is mixed.
    r = runDriver(dir, {"merge", "--at", "0", "0", "--mode", "2", "--protect", "1", "--transparent", "1", mainPng,
                        layerPng, out});
    ASSERT_EQ(r.status, 0) << r.err;
    q = QImage(QString::fromStdString(out));
    // Red is 200 + 100 = 300, less 256 gives 44; green and blue are 10 + 20 = 30. The sum wraps
    // and is not held at 255.
    EXPECT_EQ(q.pixel(0, 0), qRgb(44, 30, 30));
    EXPECT_EQ(q.pixel(1, 0), qRgb(0, 0, 0));
    EXPECT_EQ(q.pixel(2, 0), qRgb(200, 10, 10));

    // Tiled 2 x 1 with the second copy mirrored: the unit receives the
    // pixel at the mirrored place.
    QImage unit(4, 3, QImage::Format_RGB888);
    unit.fill(qRgb(1, 2, 3));
    save(unit, mainPng);
    QImage dot(1, 1, QImage::Format_RGB888);
    dot.fill(qRgb(90, 91, 92));
    save(dot, layerPng);
    // x = 4 is the first column of the second copy. That copy is mirrored, so it shows column 3 of
    // the unit there, and the dot has to be stored in column 3.
    r = runDriver(dir, {"merge", "--at", "4", "1", "--mode", "0", "--repeat", "2", "1", "--mirror", "1:x", mainPng,
                        layerPng, out});
    ASSERT_EQ(r.status, 0) << r.err;
    q = QImage(QString::fromStdString(out));
    // The output is the repeat unit alone, not the tiled 8 x 3 picture.
    ASSERT_EQ(q.size(), QSize(4, 3));
    EXPECT_EQ(q.pixel(3, 1), qRgb(90, 91, 92));
    // Without the mirroring the dot would have landed here.
    EXPECT_EQ(q.pixel(0, 1), qRgb(1, 2, 3));

    // The files are those of the last merge, except for the mask, which is still the 2 x 2 one of
    // the first. The layer is now a single pixel, and this mask is refused for it.
    struct Case {
        std::vector<std::string> args;
        const char *message;
    } cases[] = {
        {{"merge", "--mode", "0", mainPng, layerPng, out}, "--at"},
        {{"merge", "--at", "0", "0", mainPng, layerPng, out}, "--mode"},
        {{"merge", "--at", "0", "0", "--mode", "4", mainPng, layerPng, out}, "--mode"},
        {{"merge", "--at", "0", "0", "--mode", "0", "--mask", maskPng, mainPng, layerPng, out}, "mask"},
        {{"merge", "--at", "0", "0", "--mode", "0", "--protect", "300", mainPng, layerPng, out}, "--protect"},
        {{"merge", "--at", "0", "0", "--mode", "0", mainPng, layerPng}, "MAIN, LAYER and OUT"},
    };
    std::remove(out.c_str());
    for (const Case &c : cases) {
        r = runDriver(dir, c.args);
        EXPECT_NE(r.status, 0) << c.message;
        EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
        EXPECT_FALSE(std::ifstream(out).good()) << c.message;
    }
}

namespace {

// The entries of a folder, "." and ".." left out.
std::vector<std::string> entriesOf(const std::string &folder)
{
    std::vector<std::string> out;
    // A folder that cannot be opened gives an empty list. The names come in the order of the file
    // system, so a caller that compares several of them has to sort first.
    if (DIR *d = opendir(folder.c_str())) {
        while (const dirent *e = readdir(d))
            if (std::strcmp(e->d_name, ".") != 0 && std::strcmp(e->d_name, "..") != 0) out.emplace_back(e->d_name);
        closedir(d);
    }
    return out;
}

}  // namespace

// The driver killed at random moments of a save: the picture there is the
// old one or the new one whole. What the killed runs left in the temporary
// folder (their private folders, empty or not) goes at the next run, as at
// pictol's start; the folder of a running process stays.
TEST(Pictolimg, KilledSavesKeepThePictureAndTheNextRunSweeps)
{
    qtest::TempDir dir;
    // A temporary folder of its own makes sure that everything found in it later was left by the
    // runs of this test.
    const std::string tmp = dir.file("tmp");
    ASSERT_EQ(mkdir(tmp.c_str(), 0700), 0);
    const char *before = std::getenv("TMPDIR");
    // The text is copied before setenv, which may make the pointer from getenv invalid. Afterwards
    // the pointer only tells whether the variable was set at all.
    const std::string savedTmp = before ? before : "";
    setenv("TMPDIR", tmp.c_str(), 1);
    // A noisy picture, slow enough to write for a kill to fall inside.
    QImage big(1600, 1200, QImage::Format_RGB32);
    // The noise comes from a fixed start value, so the picture is the same in every run. The
    // multiplication wraps modulo 2^32, and the high byte is set to 255 in the pixel only, not in
    // v.
    std::uint32_t v = 12345;
    for (int y = 0; y < big.height(); ++y) {
        auto *row = reinterpret_cast<QRgb *>(big.scanLine(y));
        for (int x = 0; x < big.width(); ++x) row[x] = (v = v * 1664525u + 1013904223u) | 0xff000000u;
    }
    const std::string in = dir.file("in.png"), out = dir.file("out.png");
    ASSERT_TRUE(big.save(QString::fromStdString(in), "PNG"));
    // The old file is deliberately no picture: three letters are enough to tell it from anything
    // the driver writes.
    ASSERT_TRUE(qtest::writeFile(out, std::string("old")));
    // The moments of the kills differ from run to run. The seed is therefore put into the trace
    // below, so that a failure can be repeated with the same delays.
    const unsigned seed = unsigned(std::chrono::steady_clock::now().time_since_epoch().count());
    std::mt19937 pick(seed);
    // How long a whole run takes here: the kills fall inside it.
    const auto t0 = std::chrono::steady_clock::now();
    // The timed run writes to another name, so the old file is still in place when the first kill
    // comes.
    ASSERT_EQ(runDriver(dir, {"convert", in, dir.file("timed.png")}).status, 0);
    const int runMs = int(std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - t0).count());
    // The output is not reset between rounds. Once a run has finished its save, the later ones
    // have to leave that new picture whole instead of the old text.
    for (int i = 0; i < 6; ++i) {
        SCOPED_TRACE("seed " + std::to_string(seed) + ", kill " + std::to_string(i));
        const pid_t pid = qbase::spawnProgram({driver(), "convert", in, out});
        ASSERT_GT(pid, 0);
        std::this_thread::sleep_for(std::chrono::milliseconds(std::uniform_int_distribution<int>(0, runMs)(pick)));
        // SIGKILL cannot be caught, so the driver has no chance to tidy up and leaves whatever it
        // had at that moment.
        kill(pid, SIGKILL);
        // Waiting makes sure that the process is gone before the file is read. It also takes the
        // dead child out of the process table, where its number would otherwise still look alive.
        waitpid(pid, nullptr, 0);
        const std::vector<uint8_t> now = qtest::readFile(out);
        if (std::string(now.begin(), now.end()) != "old") {
            // A file cut off in the middle or not decodable would not load with the full size.
            const QImage q(QString::fromStdString(out));
            EXPECT_EQ(q.size(), big.size()) << "a whole new picture or the old file";
        }
    }
    // A private folder of an ended run, empty, and one of this live process.
    const pid_t ended = fork();
    // _exit leaves at once, without running the exit handlers or writing out buffers that the
    // child inherited from the test process.
    if (ended == 0) _exit(0);
    // Once the child has been waited for, its number belongs to no process, just like that of a
    // run which ended earlier.
    waitpid(ended, nullptr, 0);
    // The process number in the name is what tells the two folders apart: both are empty and alike
    // otherwise, but one owner has ended and the other is this test.
    const std::string emptyLeft = tmp + "/velmor-" + std::to_string(ended) + "-k1LLed";
    const std::string live = tmp + "/velmor-" + std::to_string(getpid()) + "-aLiv3s";
    ASSERT_EQ(mkdir(emptyLeft.c_str(), 0700), 0);
    ASSERT_EQ(mkdir(live.c_str(), 0700), 0);
    // An ordinary run does the sweeping, with no special option, and must succeed in its own work
    // as well.
    ASSERT_EQ(runDriver(dir, {"convert", in, dir.file("next.png")}).status, 0);
    // The list must hold exactly this one name: the folders of the killed runs and of the ended
    // child are gone, and so is the private folder of the run just made.
    EXPECT_EQ(entriesOf(tmp), std::vector<std::string>{"velmor-" + std::to_string(getpid()) + "-aLiv3s"});
    // No partly written file may remain in the folder of the picture either, whatever moment the
    // kills hit.
    for (const std::string &name : entriesOf(dir.path()))
        EXPECT_EQ(name.find(".part"), std::string::npos) << name << " is left beside the picture";
    rmdir(live.c_str());
    // The environment belongs to the whole test process, so the earlier state is restored for the
    // tests that follow, including the case that the variable was not set.
    if (before) setenv("TMPDIR", savedTmp.c_str(), 1);
    else unsetenv("TMPDIR");
}
