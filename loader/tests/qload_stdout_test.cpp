// `qload --ppm` keeps standard output for the image: whatever a reader prints
// (information texts, section lists, diagnostics) goes to standard error, so
// the stream always starts with the netpbm header.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "loader_test_support.h"

namespace {

using namespace qloadtest;

struct Output {
    int code = -1;
    std::string out, err;
};

// Runs `qload --ppm path` with standard output and standard error apart.
Output ppm(const qtest::TempDir &dir, const std::string &path) {
    const std::string errPath = dir.file("stderr.txt");
    Output o;
    o.code = qtest::run({"/bin/sh", "-c", "\"$0\" --ppm \"$1\" 2>\"$2\"", qtest::runDir() + "/bin/qload", path, errPath},
                        &o.out);
    auto err = qtest::readFile(errPath);
    o.err.assign(err.begin(), err.end());
    return o;
}

Bytes chunk(const char *tag, bool container, const Bytes &data) {
    Bytes c(12, 0);
    memcpy(c.data(), tag, 4);
    c[4] = container ? 0 : 1;
    put32le(c, 8, uint32_t(data.size()));
    append(c, data);
    return c;
}

// A Nedgraphics .DES of 2 x 1 whose palette claims more entries than it holds.
Bytes desWithLongPalette() {
    Bytes dh(8, 0);
    put32le(dh, 0, 2);
    put32le(dh, 4, 1);
    Bytes pal(8, 0);
    put32le(pal, 0, 1000);
    Bytes dd(12, 0);
    put32le(dd, 4, 4);
    put32le(dd, 8, 4);
    append(dd, {1, 0, 0, 0});
    Bytes cdib = chunk("DHDR", false, dh);
    append(cdib, chunk("DPAL", false, pal));
    append(cdib, chunk("DDAT", false, dd));
    Bytes f{'N', 'I', 'F', 'F', 1, 0, 0, 0, 4, 0, 0, 0, 'D', 'S', 'G', 'N'};
    append(f, chunk("CPAT", true, chunk("CDIB", true, cdib)));
    return f;
}

// A Staubli JC5 file of two sections (8 and 16 hooks), 2 picks, with an
// unknown descriptor.
Bytes jc5TwoSections() {
    Bytes f{0x81, 0xFE, 2, 1, 0, 0, 0, 2, 0, 0, 0, 2, 0, 0, 0, 4, 0, 0, 0, 2, 0, 0, 0, 77, 0, 0, 0, 1, 9};
    append(f, {0, 0, 0, 2});
    for (int hooks : {8, 16}) {
        Bytes s{0, 0, 0, 100, 0, 0, 0, 11, 0, 0, 0, 0, 0, 0, 0, uint8_t(hooks), 'S', 'E', 'C'};
        append(f, s);
    }
    append(f, {0x12, 0x34, 0x56, 0x78, 0x9A, 0xBC});
    return f;
}

// A Bonas .EP file of 32 hooks (control 4) and 2 picks.
Bytes bonasTwoPicks() {
    Bytes f(34, 0);
    put16le(f, 3, 2);
    memcpy(f.data() + 6, "DESIGN01", 8);
    f[15] = 4;
    put16le(f, 16, 2);
    put16le(f, 32, 32);
    f.resize(f.size() + 16, 0x5A);
    return f;
}

TEST(QloadPpm, ReadersTextsGoToStandardError) {
    qtest::TempDir dir;
    struct Case {
        const char *what;
        std::string name;
        Bytes file;
        const char *message;  // what the reader prints, now on standard error
        const char *header;   // the start of the image stream
    };
    const Case cases[] = {
        {"Bonas information text", "plan.ep", bonasTwoPicks(), "Bonas\nDESIGN01\n", "P4\n64 2\n"},
        {"JC5 section list and unknown descriptor", "loom.jc5", jc5TwoSections(), "8(SEC) 16(SEC) ",
         "P4\n24 2\n"},
        {".DES palette diagnostic", "n.des", desWithLongPalette(), ".DES palette too big: 1000", "P6\n2 1\n255\n"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        const std::string path = dir.file(c.name);
        ASSERT_TRUE(qtest::writeFile(path, c.file));
        Output o = ppm(dir, path);
        EXPECT_EQ(o.code, 0) << o.err;
        EXPECT_EQ(o.out.rfind(c.header, 0), 0u) << o.out.substr(0, 40);
        EXPECT_NE(o.err.find(c.message), std::string::npos) << o.err;
    }
    // The JC5 file's unknown descriptor is reported there too.
    const std::string path = dir.file("loom.jc5");
    EXPECT_NE(ppm(dir, path).err.find("JC5: Unknown descriptor 77"), std::string::npos);
}

// Images from the PNG suite and a WIF draft still come out whole.
TEST(QloadPpm, PlainImagesAreWholeStreams) {
    qtest::TempDir dir;
    const std::string png = qtest::testdataDir() + "/pngsuite/png/basn2c08.png";
    Output o = ppm(dir, png);
    ASSERT_EQ(o.code, 0) << o.err;
    EXPECT_EQ(o.out.rfind("P6\n32 32\n255\n", 0), 0u);
    EXPECT_EQ(o.out.size(), std::string("P6\n32 32\n255\n").size() + 32 * 32 * 3);
    EXPECT_EQ(o.err, "");
}

}  // namespace
