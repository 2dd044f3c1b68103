// Every file of the PNG suite: the good ones decode to ImageMagick's raw
// samples on the channels the reader delivers, the corrupt ones ("x*.png")
// are refused with a non-zero code.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "qload.h"
#include "qtest.h"
#include "raster_support.h"

namespace {

std::string baseName(const std::string &path) { return path.substr(path.rfind('/') + 1); }

TEST(PngSuite, EveryFileDecodesLikeImageMagickOrIsRefused) {
    const auto files = qtest::listFiles(qtest::testdataDir() + "/pngsuite/png", ".png");
    ASSERT_GT(files.size(), 150u);
    if (!rastertest::haveImageMagick()) GTEST_SKIP() << "no ImageMagick";
    int good = 0, refused = 0;
    for (const auto &path : files) {
        const std::string name = baseName(path);
        SCOPED_TRACE(name);
        rastertest::Decoded d = rastertest::decode(registerLoadPNG, path);
        if (name[0] == 'x') {
            EXPECT_NE(d.code(), 0);
            refused++;
            continue;
        }
        ASSERT_EQ(d.code(), 0) << "tryLoad " << d.tryCode << " loadBand " << d.bandCode;
        qtest::Raster theirs;
        ASSERT_TRUE(rastertest::imageMagickDecode(path, theirs));
        const bool sixteen = name.size() > 8 && name.compare(6, 2, "16") == 0;
        EXPECT_EQ(rastertest::compareRGBA(rastertest::toRGBA(d), theirs, d.type == LOADER_RGBA, sixteen ? 1 : 0), "")
            << "type " << d.type;
        good++;
    }
    EXPECT_EQ(good + refused, static_cast<int>(files.size()));
}

}  // namespace
