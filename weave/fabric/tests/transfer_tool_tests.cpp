// The image and weave folder conversions and the emulator read end to end
// through qfabric: folders made here with ImageMagick, emulator devices with
// mtools' mformat and mcopy.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <string>
#include <vector>

#include "qtest.h"

namespace {

// Runs the qfabric program as a child process on folders and device images built afresh for each
// test, then checks its exit code, its printed lines and what is left on disk. The fixture's SetUp
// must come first: it points HOME and QTMP at a temporary folder, and qfabric() needs QTMP for the
// file that catches standard error. Folder tests create files, set their times with touchAt and
// compare the results through ImageMagick or through qfabric's own dump. Emulator and floppy tests
// build FAT images with floppyWith, which putSlot places in a device file or an mtools drive
// setting points to.
const char *kConvert = "/usr/bin/convert";

// Puts the program's output on a line of its own in a failure message.
std::string lines(const std::string &out) { return "\n" + out; }

// The shell sends standard error to the file named by QERR, while standard output goes to the
// caller through qtest::run. Because of exec the program takes the shell's place, so the returned
// code is the program's own. QFABRIC_PATH becomes $0 and the arguments become $@, which keeps
// blanks inside an argument intact.
int qfabric(const std::vector<std::string> &args, std::string *out, std::string *err = nullptr) {
    std::vector<std::string> argv{"/bin/sh", "-c", "exec \"$0\" \"$@\" 2>\"$QERR\"", QFABRIC_PATH};
    argv.insert(argv.end(), args.begin(), args.end());
    const std::string errFile = std::string(std::getenv("QTMP")) + "/stderr.txt";
    setenv("QERR", errFile.c_str(), 1);
    const int code = qtest::run(argv, out);
    if (err) *err = qtest::readText(errFile);
    return code;
}

// A failed ASSERT leaves this helper but not the test that called it, so the test goes on with the
// failure recorded. The message is the last argument, which is the output file in the convert
// calls.
void make(const std::vector<std::string> &argv) { ASSERT_EQ(qtest::run(argv), 0) << argv.back(); }

// Takes relative times as touch -d reads them: "1 hour ago" lies in the past, "1 hour" lies in the
// future.
void touchAt(const std::string &path, const char *when) { make({"touch", "-d", when, path}); }

// The exit code is dropped on purpose of the result: compare, for one, ends with a code other than
// zero when images differ, and the text is what the tests judge. Trailing newlines and blanks go,
// so the result can be compared with a plain literal such as "200".
std::string output(const std::vector<std::string> &argv) {
    std::string out;
    qtest::run(argv, &out);
    while (!out.empty() && (out.back() == '\n' || out.back() == ' ')) out.pop_back();
    return out;
}

// Pixels differing between two images (ImageMagick's compare writes the
// count to standard error).
std::string differingPixels(const std::string &a, const std::string &b) {
    // The null: output throws the difference picture away. An error message from compare arrives
    // by the same way as the count, so it too is unequal to the expected "0".
    return output({"/bin/sh", "-c", "compare -metric AE \"$0\" \"$1\" null: 2>&1", a, b});
}

// access follows symbolic links, so a link whose target is missing counts as absent.
bool exists(const std::string &path) { return access(path.c_str(), F_OK) == 0; }

class TransferTool : public ::testing::Test {
protected:
    qtest::TempDir home;
    void SetUp() override {
        // The child inherits the environment, so whatever qfabric keeps under HOME lands in the
        // temporary folder and not with the user who runs the tests.
        setenv("HOME", home.path().c_str(), 1);
        setenv("QTMP", home.path().c_str(), 1);
        // Skipping in SetUp also keeps the test body from running, so the bodies can call both
        // tools without asking again.
        if (access(kConvert, X_OK) != 0 || !qtest::haveTool("mformat")) GTEST_SKIP() << "ImageMagick or mtools missing";
    }
};

TEST_F(TransferTool, ImageFolderBecomesPng) {
    // The conversion removes its sources, so the pixel comparison needs the untouched copies in
    // the second folder.
    qtest::TempDir dir, keep;
    // Sources of the four formats, an existing PNG beside a GIF, a file newer
    // than the run, a 1 x 1 image and a text file.
    make({kConvert, "-size", "9x7", "gradient:red-blue", "-colors", "5", dir.file("a.gif")});
    make({kConvert, "-size", "8x6", "gradient:yellow-green", "-depth", "8", "-units", "PixelsPerInch",
          "-density", "200", dir.file("b.tif")});
    make({kConvert, "-size", "5x4", "plasma:fractal", "-seed", "3", dir.file("c.bmp")});
    make({kConvert, "-size", "6x6", "gradient:white-black", "-type", "TrueColor", dir.file("d.pcx")});
    make({kConvert, "-size", "4x4", "xc:green", dir.file("e.gif")});
    make({kConvert, "-size", "3x3", "xc:blue", dir.file("e.png")});
    make({kConvert, "-size", "4x3", "xc:white", dir.file("new.gif")});
    make({kConvert, "-size", "1x1", "xc:white", dir.file("one.gif")});
    qtest::writeFile(dir.file("notes.txt"), "not an image\n");
    // The copies are taken before the times are changed. The hour in the past makes these files
    // older than the run, which is what sets them apart from new.gif.
    for (const char *n : {"a.gif", "b.tif", "c.bmp", "d.pcx", "e.gif", "e.png"}) {
        make({"cp", "-p", dir.file(n), keep.file(n)});
        touchAt(dir.file(n), "1 hour ago");
    }
    touchAt(dir.file("one.gif"), "1 hour ago");
    touchAt(dir.file("notes.txt"), "1 hour ago");
    // One hour ahead of now, so the file is newer than the run however long the steps before it
    // took.
    touchAt(dir.file("new.gif"), "1 hour");
    // The bytes of both e files are held here, so that an overwritten PNG or a rewritten GIF shows
    // up even if the picture looks the same.
    const auto before = qtest::readFile(dir.file("e.gif"));
    const auto pngBefore = qtest::readFile(dir.file("e.png"));
    std::string out;
    ASSERT_EQ(qfabric({"--set", "PATH_IMAGES=" + dir.path(), "--convert-images"}, &out), 0) << out;
    for (const char *stem : {"a", "b", "c", "d"}) {
        const std::string png = dir.file(std::string(stem) + ".png");
        ASSERT_TRUE(exists(png)) << stem << lines(out);
        // Each stem has one source format, so the suffix of the kept copy is chosen by the stem's
        // letter.
        EXPECT_EQ(differingPixels(png, keep.file(std::string(stem) + (stem[0] == 'a' ? ".gif" : stem[0] == 'b' ? ".tif"
                                                                      : stem[0] == 'c' ? ".bmp" : ".pcx"))),
                  "0")
            << stem;
    }
    // Once the PNG is written the source has to be gone.
    for (const char *gone : {"a.gif", "b.tif", "c.bmp", "d.pcx"}) EXPECT_FALSE(exists(dir.file(gone))) << gone;
    // The design's resolution: 200 dpi from the TIFF, 100 otherwise.
    EXPECT_EQ(output({"identify", "-units", "PixelsPerInch", "-format", "%x", dir.file("b.png")}), "200");
    // PNG stores its resolution per metre, so identify is asked for pixels per inch to get figures
    // like those of the sources.
    EXPECT_EQ(output({"identify", "-units", "PixelsPerInch", "-format", "%x", dir.file("a.png")}), "100");
    // An indexed design stays indexed.
    EXPECT_EQ(output({"identify", "-format", "%[png:IHDR.color-type-orig]", dir.file("a.png")}), "3");
    // The existing PNG is left alone and named.
    EXPECT_EQ(qtest::readFile(dir.file("e.gif")), before);
    // The newline put in front of the output lets the search match a whole line even when the
    // message is the first thing printed.
    EXPECT_EQ(qtest::readFile(dir.file("e.png")), pngBefore);
    // By its file name.
    EXPECT_NE(("\n" + out).find("\ne.png file alreay exists, will not overwrite it.\n"), std::string::npos) << out;
    // Newer files, the 1 x 1 image and the text file are untouched.
    EXPECT_TRUE(exists(dir.file("new.gif")));
    EXPECT_FALSE(exists(dir.file("new.png")));
    EXPECT_TRUE(exists(dir.file("one.gif")));
    EXPECT_FALSE(exists(dir.file("one.png")));
    EXPECT_TRUE(exists(dir.file("notes.txt")));
    // Four are a, b, c and d; the e pair, new.gif, one.gif and notes.txt do not count.
    EXPECT_NE(out.find("\nconverted 4 "), std::string::npos) << out;
}

TEST_F(TransferTool, UnwritablePngKeepsItsSource) {
    qtest::TempDir dir;
    make({kConvert, "-size", "5x5", "xc:red", dir.file("s.gif")});
    touchAt(dir.file("s.gif"), "1 hour ago");
    // The PNG's name leads into a folder that does not exist: the writer
    // cannot make it, whoever runs the test.
    ASSERT_EQ(symlink(dir.file("gone/s.png").c_str(), dir.file("s.png").c_str()), 0);
    // The exit code is left open here; the test holds the program to keeping the source and
    // counting no conversion.
    std::string out;
    qfabric({"--set", "PATH_IMAGES=" + dir.path(), "--convert-images"}, &out);
    EXPECT_TRUE(exists(dir.file("s.gif"))) << out;
    EXPECT_NE(out.find("converted 0 "), std::string::npos) << out;
}

// The PNG is stored without compression and the JPEG without optimised coding tables, so both
// optimisers have something to gain without touching a pixel.
TEST_F(TransferTool, OptimisersAndTheirTotals) {
    qtest::TempDir dir, data;
    make({kConvert, "-size", "64x64", "gradient:red-blue", "-define", "png:compression-level=0", dir.file("p.png")});
    make({kConvert, "-size", "64x64", "gradient:red-blue", "-quality", "95", "-define", "jpeg:optimize-coding=false",
          dir.file("j.jpg")});
    touchAt(dir.file("p.png"), "1 hour ago");
    touchAt(dir.file("j.jpg"), "1 hour ago");
    // The commands run from the data folder.
    for (const char *tool : {"optipng", "jpegoptim"}) {
        const std::string found = output({"/bin/sh", "-c", "command -v \"$0\"", tool});
        if (found.empty()) GTEST_SKIP() << tool << " missing";
        // Links in the data folder stand for the tools, since qfabric is told to use that folder
        // with --data. A tool that is not installed skips the test.
        ASSERT_EQ(symlink(found.c_str(), data.file(tool).c_str()), 0);
    }
    const auto png = qtest::readFile(dir.file("p.png")), jpg = qtest::readFile(dir.file("j.jpg"));
    std::string out;
    // Off: the files keep their bytes.
    ASSERT_EQ(qfabric({"--set", "PATH_IMAGES=" + dir.path(), "--data", data.path(), "--convert-images"}, &out),
              0);
    EXPECT_EQ(qtest::readFile(dir.file("p.png")), png);
    EXPECT_EQ(qtest::readFile(dir.file("j.jpg")), jpg);
    // The three figures are the number of files, their bytes before and their bytes after.
    EXPECT_NE(out.find("converted 0 0 0"), std::string::npos) << out;
    // On: both shrink and the totals are the sizes before and after.
    ASSERT_EQ(qfabric({"--set", "PATH_IMAGES=" + dir.path(), "--set", "OPTIMIZE_PNG=1", "--data", data.path(),
                       "--convert-images"},
                      &out),
              0);
    // The sizes before come from the bytes read ahead of the first run, which has just been shown
    // to leave both files unchanged. OPTIMIZE_PNG covers the JPEG as well, hence a count of 2 and
    // sums over both files.
    const long long before = (long long)(png.size() + jpg.size());
    const long long after = (long long)(qtest::readFile(dir.file("p.png")).size() + qtest::readFile(dir.file("j.jpg")).size());
    // Without a real gain the line searched for next could not tell the two totals apart.
    ASSERT_LT(after, before);
    EXPECT_NE(out.find("converted 2 " + std::to_string(before) + " " + std::to_string(after) + "\n"), std::string::npos)
        << out;
    // The information text: the count, message 7 and the totals.
    EXPECT_NE(out.find("info 2 Files\n"), std::string::npos) << out;
}

// A weave image: 8 x 8 pixels, black where `set` says.
void weaveImage(const std::string &path, const std::vector<std::string> &rows) {
    // Plain PBM text, where 1 is black. The width is fixed at 8, so each row passed in must have
    // eight characters; the height follows the number of rows.
    std::string pbm = "P1\n8 " + std::to_string(rows.size()) + "\n";
    for (const auto &r : rows) {
        for (char c : r) pbm += c == '1' ? "1 " : "0 ";
        pbm += "\n";
    }
    qtest::writeFile(path + ".pbm", pbm);
    make({kConvert, path + ".pbm", path});
    unlink((path + ".pbm").c_str());
}

// Cuts the weave rows out of the dump, between the "weave" and "liftplan" lines; 7 is the length
// of the opening mark with both its newlines. If a mark is missing the whole output comes back, so
// a failed read is visible in the comparison.
std::string weaveOf(const std::string &path) {
    std::string out;
    qtest::run({QFABRIC_PATH, "weave-image", path}, &out);
    const size_t at = out.find("\nweave\n"), end = out.find("liftplan\n");
    return at == std::string::npos || end == std::string::npos ? out : out.substr(at + 7, end - at - 7);
}

TEST_F(TransferTool, WeaveFolderMasks) {
    const std::vector<std::string> twill = {"11000000", "01100000", "00110000", "00011000",
                                            "00001100", "00000110", "00000011", "10000001"};
    qtest::TempDir reference;
    weaveImage(reference.file("w.gif"), twill);
    const std::string plain = weaveOf(reference.file("w.gif"));
    // Eight rows prove that the reader understood the image, so that the comparisons below rest on
    // real weave text.
    ASSERT_EQ(std::count(plain.begin(), plain.end(), '\n'), 8) << plain;
    struct Case {
        const char *mask;
        std::vector<std::string> expected;
    };
    std::vector<std::string> inverted, invertedFlipped;
    for (const auto &r : twill) {
        std::string i = r;
        for (char &c : i) c = c == '1' ? '0' : '1';
        inverted.push_back(i);
    }
    // Mask 1 swaps black and white, and mask 3 also reverses the order of the rows. The last twill
    // row "10000001" therefore becomes "01111110" and comes first.
    invertedFlipped.assign(inverted.rbegin(), inverted.rend());
    for (const Case &c : {Case{"0", twill}, Case{"1", inverted}, Case{"3", invertedFlipped}}) {
        // A new folder for each mask, because the run changes the files in it.
        qtest::TempDir dir;
        weaveImage(dir.file("w.gif"), twill);
        weaveImage(dir.file("cardjc4"), twill);
        touchAt(dir.file("w.gif"), "1 hour ago");
        touchAt(dir.file("cardjc4"), "1 hour ago");
        std::string out, err;
        // Weave format 2 (PNG).
        ASSERT_EQ(qfabric({"--set", "PATH_WEAVES=" + dir.path(), "--convert-weaves", std::string(c.mask) + ":2"},
                          &out, &err),
                  0)
            << err;
        qtest::TempDir expect;
        // The expected rows take the same way through an image and qfabric's reader as the
        // converted files, so both sides of the comparison have the same form.
        weaveImage(expect.file("e.gif"), c.expected);
        // The suffix of the format; "cardjc4" keeps "card" as its name.
        for (const char *saved : {"w.png", "card.png"}) {
            ASSERT_TRUE(exists(dir.file(saved))) << c.mask << " " << saved << lines(out);
            EXPECT_EQ(weaveOf(dir.file(saved)), weaveOf(expect.file("e.gif"))) << "mask " << c.mask << " " << saved;
        }
    }
}

TEST_F(TransferTool, WeaveThatDoesNotLoadStopsTheRun) {
    qtest::TempDir dir;
    qtest::writeFile(dir.file("broken.gif"), "GIF89a but nothing after it");
    touchAt(dir.file("broken.gif"), "1 hour ago");
    std::string out, err;
    EXPECT_EQ(qfabric({"--set", "PATH_WEAVES=" + dir.path(), "--convert-weaves", "0:2"}, &out, &err), 1);
    // The message has to name the file by its full path.
    EXPECT_NE(err.find(dir.file("broken.gif")), std::string::npos) << err;
    EXPECT_FALSE(exists(dir.file("broken.png")));
}

// A FAT floppy image holding the files, made with mformat and mcopy.
std::vector<uint8_t> floppyWith(const qtest::TempDir &dir, const std::vector<std::pair<std::string, std::string>> &files) {
    // The image and the files are scratch work in the caller's folder and are removed again; just
    // the bytes are returned. The checks are EXPECT because gtest's ASSERT cannot be used in a
    // function that returns a value.
    const std::string image = dir.file("slot.img");
    unlink(image.c_str());
    EXPECT_EQ(qtest::run({"mformat", "-C", "-f", "1440", "-i", image, "::"}), 0);
    for (const auto &[name, text] : files) {
        qtest::writeFile(dir.file(name), text);
        EXPECT_EQ(qtest::run({"mcopy", "-i", image, dir.file(name), "::" + name}), 0);
        unlink(dir.file(name).c_str());
    }
    auto bytes = qtest::readFile(image);
    unlink(image.c_str());
    return bytes;
}

// Slots lie 1536 KB apart, so slot 2 begins at 3072 KB, and a 1440 KB floppy leaves 96 KB of its
// slot untouched. The device file must exist already: it is opened without being created or cut,
// which keeps the other slots as they are.
void putSlot(const std::string &device, int slot, const std::vector<uint8_t> &bytes) {
    const int fd = open(device.c_str(), O_WRONLY);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(pwrite(fd, bytes.data(), bytes.size(), off_t(slot) * 1536 * 1024), ssize_t(bytes.size()));
    close(fd);
}

TEST_F(TransferTool, EmulatorSlotsRead) {
    qtest::TempDir dir;
    const std::string device = dir.file("emulator");
    // The comma expression creates the empty file before truncate stretches it to six slots,
    // numbered 0 to 5. Slots that putSlot does not fill read as zeros, and slot 3 serves as the
    // empty one between two floppies.
    ASSERT_EQ(truncate((qtest::writeFile(device, ""), device).c_str(), 6LL * 1536 * 1024), 0);
    putSlot(device, 2, floppyWith(dir, {{"CARD2.JC5", "two"}}));
    putSlot(device, 4, floppyWith(dir, {{"CARD4.EP", "four"}, {"NOTE.TXT", "x"}}));
    std::string out, err;
    ASSERT_EQ(qfabric({"--set", "FLOPPY_EMULATOR_DEVICE=" + device, "--read-emulator", "2", "4"}, &out, &err), 0)
        << out << err;
    for (const char *name : {"CARD2.JC5", "CARD4.EP", "NOTE.TXT"})
        EXPECT_NE(out.find(std::string("\nfile ") + name + "\n"), std::string::npos) << name << lines(out);
    // Slot 3 starts at 4608 KB.
    EXPECT_NE(out.find("skip=4608 "), std::string::npos) << out;
    // The result folder was private and has gone with the program.
    const size_t at = out.find("folder ");
    ASSERT_NE(at, std::string::npos);
    // The path runs from behind "folder ", seven characters, to the end of that line.
    const std::string folder = out.substr(at + 7, out.find('\n', at) - at - 7);
    EXPECT_FALSE(exists(folder)) << folder;
    // An empty slot only: the bell, nothing read.
    EXPECT_EQ(qfabric({"--set", "FLOPPY_EMULATOR_DEVICE=" + device, "--read-emulator", "3", "3"}, &out, &err), 1);
    EXPECT_NE(err.find("bell"), std::string::npos) << err;
    EXPECT_EQ(out.find("\nfile "), std::string::npos) << out;
    // A range past the device's end reads nothing either.
    EXPECT_EQ(qfabric({"--set", "FLOPPY_EMULATOR_DEVICE=" + device, "--read-emulator", "6", "7"}, &out, &err), 1);
}

TEST_F(TransferTool, FloppyReadThroughTheCopyCommand) {
    qtest::TempDir dir;
    const std::string image = dir.file("a.img");
    const auto bytes = floppyWith(dir, {{"PLAIN.JC5", "card"}, {"PACKED.GZ", "x"}});
    qtest::writeFile(image, bytes);
    // Drive a: is mapped to the image file, so mtools commands that name the drive read the image
    // and no floppy hardware is needed.
    qtest::writeFile(dir.file("mtoolsrc"), "drive a: file=\"" + image + "\"\n");
    setenv("MTOOLSRC", dir.file("mtoolsrc").c_str(), 1);
    std::string out;
    EXPECT_EQ(qfabric({"--read-floppy", "0"}, &out), 0) << out;
    // Argument 0 lists the plain card file, argument 2 leaves it out.
    EXPECT_NE(out.find("\nfile PLAIN.JC5\n"), std::string::npos) << out;
    // Only the packed files.
    EXPECT_EQ(qfabric({"--read-floppy", "2"}, &out), 0) << out;
    EXPECT_EQ(out.find("PLAIN.JC5"), std::string::npos) << out;
    // mtools may give the short name's suffix in lower case.
    EXPECT_NE(out.find("\nfile PACKED."), std::string::npos) << out;
    // No floppy: the read fails.
    qtest::writeFile(dir.file("mtoolsrc"), "drive a: file=\"" + dir.file("none.img") + "\"\n");
    EXPECT_EQ(qfabric({"--read-floppy", "0"}, &out), 1) << out;
    // The variable belongs to the whole test process, so it is cleared before another test runs
    // mtools.
    unsetenv("MTOOLSRC");
}

}  // namespace
