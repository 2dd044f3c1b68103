// Drape project and vector preview loaders: the embedded start image and the
// converted first page load through the registry's other loaders.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "qload.h"
#include "qtest.h"
#include "loader_test_support.h"

namespace {

using qloadtest::Loaded;

// Files the loaders left in the private folder.
std::vector<std::string> leftovers(const std::string &part) {
    std::vector<std::string> found;
    // The match is on any part of the entry, so a caller can ask by name stem ("QIdrape") or by
    // ending (".png").
    for (const std::string &f : qtest::listFiles(llibGetTmpDir()))
        if (f.find(part) != std::string::npos) found.push_back(f);
    return found;
}

// Each test runs on a new fixture object, so it gets its own folder and its own name counter. The
// loaders' temporary directory setting is shared by the whole process, which is why leftovers()
// must be asked with a text specific to the loader under test.
class NestedTest : public ::testing::Test {
protected:
    void SetUp() override {
        qloadtest::useTempSetting();
        if (!qtest::haveTool("convert")) GTEST_SKIP() << "ImageMagick missing";
    }
    qloadtest::FixtureDir dir;
    std::string fresh(const std::string &suffix) { return dir.fresh("n", suffix); }

    // A 7 x 5 image in the given format, made by ImageMagick.
    std::string image(const std::string &format) {
        // The format serves twice, as file ending and as ImageMagick's explicit output prefix, as
        // in "pcx:<dir>/n0.pcx". A failed conversion is recorded with EXPECT because ASSERT cannot
        // be used in a function that returns a value; the path comes back all the same.
        std::string p = fresh("." + format);
        EXPECT_EQ(qtest::run({"convert", "-size", "7x5", "gradient:red-blue", "-depth", "8", format + ":" + p}), 0);
        return p;
    }

    // Builds a project whose binary blocks match their counts: 3 points take 12 bytes, 1 vector 4
    // bytes, 0 vectors none, and a texture of 2 takes 2 bytes. The blocks consist of '#' and line
    // ends, so a reader that searched for the next marker instead of skipping by count would lose
    // its place. `before` lands directly in front of the start image line.
    static std::string drape(const std::string &imageBytes, const std::string &before = "") {
        std::string f = "#NEW_REGION\n#CPOINTS=3\n" + std::string(12, '\x23') + "#HVECT=1\n" + std::string(4, '\n') +
                        "#VVECT=0\n#TEXTURE_START=2\n###" + "#SOMETHING=else\n" + before;
        // The second, one-byte start image after the real one must not be picked up.
        return f + "#START_IMAGE=" + std::to_string(imageBytes.size()) + "\n" + imageBytes + "#START_IMAGE=1\nx";
    }
    // A string built from the byte range keeps zero bytes, so its size() is the true count that
    // drape() writes into the header.
    static std::string bytesOf(const std::string &path) {
        std::vector<uint8_t> b = qtest::readFile(path);
        return std::string(b.begin(), b.end());
    }
};

TEST_F(NestedTest, DrapeProjectShowsItsStartImage) {
    for (const char *format : {"jpg", "png", "tiff", "gif", "pcx"}) {
        SCOPED_TRACE(format);
        const std::string img = image(format);
        const std::string project = fresh(".Drape");
        ASSERT_TRUE(qtest::writeFile(project, drape(bytesOf(img))));
        EXPECT_EQ(returnLoaderFunctions(0, project.c_str()), 39);
        // The loader is registered directly here, so this load does not depend on the detection
        // checked just before.
        Loaded viaDrape = qloadtest::decode(registerLoadDrape, project, LOADER_RGB);
        ASSERT_EQ(viaDrape.code(), 0);
        EXPECT_EQ(viaDrape.info, "Drape");
        EXPECT_EQ(viaDrape.width, 7);
        EXPECT_EQ(viaDrape.height, 5);
        EXPECT_EQ(viaDrape.bottomUp, 0);
        // The same pixels as the image's own loader gives with the nested preset.
        returnLoaderFunctions(0, img.c_str());
        void (*own)() = nullptr;
        // A null registration function makes load() pick the loader by detection from the image's
        // own path.
        Loaded direct = qloadtest::decode(own, img, LOADER_RGBA);
        ASSERT_EQ(direct.code(), 0);
        // The types must agree although the project was requested as RGB and the image as RGBA:
        // what is delivered follows the embedded image, not the caller's preference.
        EXPECT_EQ(viaDrape.type, direct.type);
        EXPECT_EQ(qloadtest::compareRGBA(qloadtest::toRGBA(viaDrape), qloadtest::toRGBA(direct), true), "");
        // A probe reports the size too.
        Loaded probe = qloadtest::decode(registerLoadDrape, project, LOADER_RGB, 0);
        // A probe never reaches loadBand; decode() then sets the band result to 0, so code()
        // reflects tryLoad alone.
        ASSERT_EQ(probe.code(), 0);
        EXPECT_EQ(probe.width, 7);
        EXPECT_EQ(probe.info, "Drape");
    }
    EXPECT_TRUE(leftovers("QIdrape").empty());
}

// The loader functions sit in one registry, and loading the embedded image registers another
// loader there. The caller fetches loadBand only after tryLoad, so the project loader has to be
// registered again by then. The test calls the functions singly because load() gives no chance to
// look at the registry between the steps.
TEST_F(NestedTest, DrapeReRegistersItselfAfterTheNestedLoad) {
    const std::string project = fresh(".drape");
    ASSERT_TRUE(qtest::writeFile(project, drape(bytesOf(image("png")))));
    returnLoaderFunctions(2, nullptr);
    const LoadBandFn pngBand = getLoadBand();
    registerLoadDrape();
    const LoadBandFn drapeBand = getLoadBand();
    // Were the two functions the same, the comparison after tryLoad could not tell whose is
    // registered.
    ASSERT_NE(pngBand, drapeBand);
    int type = 2, w = 0, h = 0, dx = 0, dy = 0, mx = 0, my = 0, first = 0;
    unsigned char palette[768];
    char info[512];
    char up = 0;
    ASSERT_EQ(getTryLoad()(project.c_str(), &type, &w, &h, &dx, &dy, &mx, &my, palette, info, &up, &first, 1), 0);
    EXPECT_EQ(getLoadBand(), drapeBand);
    // Four bytes a pixel are enough for both types; the stride passed below is 3 or 4 bytes a
    // pixel according to the type that tryLoad delivered.
    std::vector<uint8_t> rows(size_t(w) * h * 4);
    EXPECT_EQ(getLoadBand()(rows.data(), h, w * (type == LOADER_RGBA ? 4 : 3)), 0);
    EXPECT_EQ(getEndLoad()(), 0);
}

TEST_F(NestedTest, DrapeFaults) {
    const std::string jpeg = bytesOf(image("jpg"));
    // Code 6 is expected where the name, the header or the image is not one to load, 7 where the
    // project is recognised but its counts or data are broken. In the short case 93 bytes precede
    // the start image line and "#START_IMAGE=" takes 13, so with a three-digit size the cut at 120
    // leaves 10 image bytes. The huge count does not fit in 32 bits.
    const struct {
        const char *label;
        std::string suffix;
        std::string content;
        int code;
    } cases[] = {
        {"no start image", ".drape", "#NEW_REGION\n#CPOINTS=1\nabcd#OTHER\n", 6},
        {"blank line before the start image", ".drape", drape(jpeg, "\n"), 7},
        {"short start image", ".drape", drape(jpeg).substr(0, 120), 7},
        {"start image that no loader takes", ".drape", drape("not an image at all"), 6},
        {"negative count", ".drape", "#NEW_REGION\n#CPOINTS=-5\n#START_IMAGE=1\nx", 7},
        {"huge count", ".drape", "#NEW_REGION\n#START_IMAGE=99999999999\nx", 7},
        {"wrong name", ".drapex", drape(jpeg), 6},
        {"wrong header", ".drape", "#OLD_REGION\n", 6},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.label);
        const std::string p = fresh(c.suffix);
        ASSERT_TRUE(qtest::writeFile(p, c.content));
        // load() returns without calling endLoad when tryLoad fails, so the loader has to remove
        // its temporary files itself before reporting the fault. The check after the loop relies
        // on this.
        EXPECT_EQ(qloadtest::decode(registerLoadDrape, p).rc, c.code);
    }
    EXPECT_TRUE(leftovers("QIdrape").empty());
}

// ---------------------------------------------------------------------------
// Vector previews through the converter script of the run tree.

// The process's standard output and error into a file while it lives.
class NestedTerminalCapture {
public:
    // Works on descriptors 1 and 2 rather than on the C streams, since child processes such as the
    // converter inherit the descriptors.
    explicit NestedTerminalCapture(const std::string &path) {
        // Text still buffered belongs to the old target and would otherwise end up in the capture
        // file.
        fflush(stdout);
        fflush(stderr);
        const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        // The originals must be duplicated before dup2 replaces them, or the destructor would have
        // nothing to restore.
        out_ = dup(1), err_ = dup(2);
        dup2(fd, 1);
        dup2(fd, 2);
        close(fd);
    }
    ~NestedTerminalCapture() {
        // Flushing comes before the descriptors are put back, so that output buffered during the
        // capture goes to the file and not to the terminal.
        fflush(stdout);
        fflush(stderr);
        dup2(out_, 1);
        dup2(err_, 2);
        close(out_);
        close(err_);
    }
    // A copy would restore and close the same saved descriptors a second time.
    NestedTerminalCapture(const NestedTerminalCapture &) = delete;
    NestedTerminalCapture &operator=(const NestedTerminalCapture &) = delete;

private:
    int out_ = -1, err_ = -1;
};

class VectorTest : public NestedTest {
protected:
    void SetUp() override {
        // A skip in the base SetUp returns only from that function, so the lines below still run;
        // the test body is then left out.
        NestedTest::SetUp();
        if (!qtest::haveTool("gs") || !qtest::haveTool("rsvg-convert")) GTEST_SKIP() << "gs or rsvg-convert missing";
        llibSetVectorPreviewCommand(("/bin/sh " + qtest::sourceDir() + "/common/vector-preview.sh").c_str());
    }
    // The command is a process-wide setting, so it is cleared for the tests that follow.
    // GoogleTest calls TearDown after a skipped SetUp too.
    void TearDown() override { llibSetVectorPreviewCommand(nullptr); }

    // RGB of pixel (x, y) of a decoded image.
    static std::vector<int> at(const Loaded &d, int x, int y) {
        // Going through toRGBA makes the result independent of the delivered type. The whole image
        // is converted for every pixel asked, which is fine at these sizes.
        qtest::Raster r = qloadtest::toRGBA(d);
        const uint16_t *p = &r.samples[(size_t(y) * r.width + x) * 4];
        return {p[0], p[1], p[2]};
    }
};

TEST_F(VectorTest, FirstPageOfSvgPdfEpsLoads) {
    const std::string svgText =
        "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"20\" height=\"10\">"
        "<rect x=\"0\" y=\"0\" width=\"10\" height=\"10\" fill=\"#ff0000\"/></svg>\n";
    const std::string svg = fresh(".svg"), svgz = fresh(".SVGZ"), eps = fresh(".eps"), pdf = fresh(".pdf");
    ASSERT_TRUE(qtest::writeFile(svg, svgText));
    std::string zipped;
    ASSERT_EQ(qtest::run({"gzip", "-c", svg}, &zipped), 0);
    ASSERT_TRUE(qtest::writeFile(svgz, zipped));
    ASSERT_TRUE(qtest::writeFile(eps, std::string("%!PS-Adobe-3.0 EPSF-3.0\n%%BoundingBox: 0 0 24 12\n"
                                                  "0 0 1 setrgbcolor 0 0 12 12 rectfill\nshowpage\n")));
    ASSERT_EQ(qtest::run({"gs", "-q", "-dSAFER", "-dBATCH", "-dNOPAUSE", "-sDEVICE=pdfwrite", "-dDEVICEWIDTHPOINTS=30",
                          "-dDEVICEHEIGHTPOINTS=16", "-dFIXEDMEDIA", "-sOutputFile=" + pdf, "-c",
                          "0 1 0 setrgbcolor 0 0 15 16 rectfill showpage"}),
              0);
    // The expected sizes are one pixel per SVG unit or PostScript point. Each picture is painted
    // on its left half only (10 of 20, 12 of 24, 15 of 30), and the unpainted right half must come
    // out white.
    const struct {
        std::string path;
        int width, height;
        std::vector<int> left, right;
    } cases[] = {
        {svg, 20, 10, {255, 0, 0}, {255, 255, 255}},
        {svgz, 20, 10, {255, 0, 0}, {255, 255, 255}},
        {eps, 24, 12, {0, 0, 255}, {255, 255, 255}},
        {pdf, 30, 16, {0, 255, 0}, {255, 255, 255}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.path);
        EXPECT_EQ(returnLoaderFunctions(0, c.path.c_str()), 59);
        Loaded d = qloadtest::decode(nullptr, c.path);
        ASSERT_EQ(d.code(), 0);
        EXPECT_EQ(d.info, "Vector preview PDF EPS SVG");
        EXPECT_EQ(d.width, c.width);
        EXPECT_EQ(d.height, c.height);
        // The samples at x = 2 and x = width - 2 (18, 22 or 28) keep clear of the colour edge in
        // the middle, where smoothing could mix the colours.
        EXPECT_EQ(at(d, 2, c.height / 2), c.left);
        EXPECT_EQ(at(d, c.width - 2, c.height / 2), c.right);
        Loaded probe = qloadtest::decode(registerLoadVectorPreview, c.path, LOADER_RGB, 0);
        ASSERT_EQ(probe.code(), 0);
        EXPECT_EQ(probe.width, c.width);
    }
    EXPECT_TRUE(leftovers(".png").empty());
}

TEST_F(VectorTest, CommandSettingAndNames) {
    const std::string svg = fresh(".svg");
    ASSERT_TRUE(qtest::writeFile(svg, std::string("<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"4\" "
                                                  "height=\"4\"/>")));
    // Mode 2 answers without running anything: a failing command does not matter.
    llibSetVectorPreviewCommand("false");
    // decode() goes on to loadBand in every mode but 0; with width 0 the band holds no bytes, and
    // only tryLoad's code is compared.
    Loaded id = qloadtest::decode(registerLoadVectorPreview, svg, LOADER_RGB, 2);
    EXPECT_EQ(id.rc, 0);
    EXPECT_EQ(id.type, LOADER_RGB);
    EXPECT_EQ(id.width, 0);
    EXPECT_EQ(id.info, "Vector preview PDF EPS SVG");
    // A probe runs the converter; one that writes nothing gives 6.
    EXPECT_EQ(qloadtest::decode(registerLoadVectorPreview, svg, LOADER_RGB, 0).rc, 6);
    EXPECT_EQ(qloadtest::decode(registerLoadVectorPreview, svg).rc, 6);
    // Why it failed is kept in words with what the converter said, which
    // never reaches the terminal; a converter that works clears it.
    const std::string refusing = dir.file("refusing convert");
    // The backslash before the backtick reaches the shell, which would otherwise start a command
    // substitution inside the double quotes. The script writes to both standard error and standard
    // output, and reports its argument count and first argument.
    ASSERT_TRUE(qtest::writeFile(refusing, std::string("#!/bin/sh\necho \"convert: attempt to perform an operation not "
                                                       "allowed by the security policy \\`PDF' @ error.\" >&2\n"
                                                       "echo \"$# [$1]\"\nexit 1\n")));
    chmod(refusing.c_str(), 0755);
    // The messages name the program without its folder or options. In the last case the quoted
    // path with a space must stay one word; the count of 4 is the two options given here plus two
    // arguments added by the loader.
    const struct {
        std::string command, failure;
    } failures[] = {
        {"false", "false ended with status 1"},
        {"/no/such/converter -a", "converter cannot be started"},
        {"true -x", "true wrote no picture"},
        {"'" + refusing + "' -background white", "refusing convert ended with status 1:\nconvert: attempt to perform "
                                                 "an operation not allowed by the security policy `PDF' @ error.\n"
                                                 "4 [-background]"},
    };
    for (const auto &f : failures) {
        SCOPED_TRACE(f.command);
        llibSetVectorPreviewCommand(f.command.c_str());
        const std::string terminal = dir.file("terminal");
        {
            // The inner block ends the capture before the file is read back.
            NestedTerminalCapture capture(terminal);
            EXPECT_EQ(qloadtest::decode(registerLoadVectorPreview, svg).rc, 6);
        }
        EXPECT_EQ(qtest::readText(terminal), "");
        EXPECT_EQ(std::string(llibGetConverterFailure()), f.failure);
    }
    // A picture written is taken, also after a warning and status 1.
    const std::string script = qtest::sourceDir() + "/common/vector-preview.sh";
    const std::string warning = dir.file("warning convert");
    // The wrapper passes its arguments on to the real script, so a picture is written, and then
    // complains and exits with 1: the picture decides, not the status.
    ASSERT_TRUE(qtest::writeFile(warning, "#!/bin/sh\n/bin/sh '" + script +
                                              "' \"$@\"\necho 'convert: a mere warning' >&2\nexit 1\n"));
    chmod(warning.c_str(), 0755);
    for (const std::string &works : {"/bin/sh " + script, "'" + warning + "'"}) {
        SCOPED_TRACE(works);
        // A failing run comes first so that there is a failure text for the working converter to
        // clear.
        llibSetVectorPreviewCommand("false");
        EXPECT_EQ(qloadtest::decode(registerLoadVectorPreview, svg).rc, 6);
        llibSetVectorPreviewCommand(works.c_str());
        EXPECT_EQ(qloadtest::decode(registerLoadVectorPreview, svg).rc, 0);
        EXPECT_STREQ(llibGetConverterFailure(), "");
    }
    // The cast gives both list elements the type const char *, without which the loop's list type
    // could not be deduced. With no command set, even mode 2 refuses the file, whereas the failing
    // command above was accepted.
    for (const char *command : {static_cast<const char *>(nullptr), ""}) {
        llibSetVectorPreviewCommand(command);
        EXPECT_EQ(qloadtest::decode(registerLoadVectorPreview, svg, LOADER_RGB, 2).rc, 6);
    }
    // Some command must be set for names to be accepted at all; mode 2 does not run it.
    llibSetVectorPreviewCommand("true");
    // The content is no picture, so the name alone decides: a longer ending, a name without a dot
    // and ".ps" are refused.
    for (const std::string name : {"x.svgx", "svg", "a.ps", "b.svgz"}) {
        const std::string p = dir.file(name);
        ASSERT_TRUE(qtest::writeFile(p, std::string("whatever")));
        EXPECT_EQ(qloadtest::decode(registerLoadVectorPreview, p, LOADER_RGB, 2).rc,
                  name == "b.svgz" ? 0 : 6)
            << name;
    }
}

}  // namespace
