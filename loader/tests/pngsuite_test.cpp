// Every file of the PNG suite through the qload driver: the good ones decode
// to ImageMagick's raw samples on the channels the reader delivers, the
// corrupt ones ("x*.png") are refused with a non-zero exit code.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "qload.h"
#include "qtest.h"
#include "loader_test_support.h"

namespace {

std::string baseName(const std::string &path) { return path.substr(path.rfind('/') + 1); }

TEST(PngSuite, EveryFileDecodesLikeImageMagickOrIsRefused) {
    const auto files = qtest::listFiles(qtest::testdataDir() + "/pngsuite/png", ".png");
    ASSERT_GT(files.size(), 150u);
    if (!qloadtest::haveImageMagick()) GTEST_SKIP() << "no ImageMagick";
    const std::string qload = qtest::runDir() + "/bin/qload";
    // ImageMagick decodes all good files at once.
    std::vector<std::string> goodFiles;
    for (const auto &path : files)
        if (baseName(path)[0] != 'x') goodFiles.push_back(path);
    const std::vector<qtest::Raster> decoded = qloadtest::imageMagickDecodeEach(goodFiles);
    size_t next = 0;
    int good = 0, refused = 0;
    for (const auto &path : files) {
        const std::string name = baseName(path);
        SCOPED_TRACE(name);
        std::string out;
        const int rc = qtest::run({qload, "--ppm", path}, &out);
        if (name[0] == 'x') {
            EXPECT_NE(rc, 0);
            refused++;
            continue;
        }
        const qtest::Raster &theirs = decoded[next++];
        ASSERT_EQ(rc, 0);
        qtest::Raster raw;
        ASSERT_TRUE(qtest::parsePnm(std::vector<uint8_t>(out.begin(), out.end()), raw));
        ASSERT_GT(theirs.width, 0) << "ImageMagick could not decode it";
        const bool sixteen = name.size() > 8 && name.compare(6, 2, "16") == 0;
        const bool bilevel = out.compare(0, 2, "P4") == 0;
        EXPECT_EQ(qloadtest::compareRGBA(qloadtest::widenToRGBA(raw, bilevel), theirs, raw.channels == 4,
                                          sixteen ? 1 : 0),
                  "");
        good++;
    }
    EXPECT_EQ(good + refused, static_cast<int>(files.size()));
}

}  // namespace
