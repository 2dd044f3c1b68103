// Helpers of the print library's tests: test images, running a job through a
// slot band by band, reference files and the independent checking tools.
#pragma once

#include "qprint.h"

#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace ptest {

enum class Kind { Bilevel, Indexed2, Indexed16, Indexed256, Rgb, Rgba, Noise256 };
const char *kindName(Kind k);

struct TestImage {
    int type = 0;  // PrintPixelType of the rows
    int width = 0, height = 0;
    int stride = 0;
    std::vector<uint8_t> data;  // height rows, and garbage rows after them
    std::array<uint8_t, 768> palette{};
};

// A deterministic image; `extraRows` rows of 0xA5 garbage follow the image so
// that a band running past the height has something to (wrongly) write.
TestImage makeImage(Kind kind, int width, int height, int extraRows = 16, unsigned seed = 1);

// The colours an image shows: set bits black, clear bits white, indexes
// through the palette, RGB with alpha 255.
std::vector<uint8_t> visibleRgba(const TestImage &img);

struct JobCodes {
    int init = -1, band = -1, end = -1;
};

// Runs one job on `slot` with the given band heights (the last band may run
// past the image height); the destination and command are registered first.
JobCodes writeImage(int slot, int jobType, const TestImage &img, const std::vector<int> &bands,
                    const std::string &destination, int dpi = 300, int offsetX = 0, int offsetY = 0,
                    const char *command = nullptr, int doRemove = 1);

// One job in one band at unequal resolutions (dots per inch across and down).
JobCodes writeImageAt(int slot, int jobType, const TestImage &img, const std::string &destination, int dpiX,
                      int dpiY);

// Writes RGBA pixels as a PAM file (RGB_ALPHA, or RGB without alpha).
bool writePam(const std::string &path, const std::vector<uint8_t> &rgba, int width, int height, bool alpha);

// Runs a program and returns its standard output and error together; the exit
// code goes to *status when given.
std::string runTool(const std::vector<std::string> &argv, int *status = nullptr);

// Pixels that differ between two image files (ImageMagick compare -metric AE);
// -1 when compare fails.
long long differingPixels(const std::string &a, const std::string &b, const std::string &fuzz = "");
// Root mean square error between two image files, normalised to 0..1.
double rmse(const std::string &a, const std::string &b);

}  // namespace ptest

#include "qtest.h"

#include <gtest/gtest.h>

#include <initializer_list>

namespace ptest {

// One row of the writers' tables: an image written through a slot and read
// back by ImageMagick, pixel for pixel.
struct ExactCase {
    int slot;
    int jobType;
    Kind kind;
    int width;
    bool manyBands;  // bands of 1, 4, 7, ... rows, the last running past the height
};
std::string caseName(const ExactCase &c);
std::vector<int> bandPlan(bool many, int height);

// A job type with the kind of image whose rows it gets.
struct JobKind {
    int job;
    Kind kind;
};

// The rows of a writer's table: each job and kind at each width, the image in
// one band and in many.
std::vector<ExactCase> exactCases(int slot, std::initializer_list<JobKind> kinds, std::initializer_list<int> widths);

// The fixture of a writer's table: a temporary folder for each case.
class ExactTable : public testing::TestWithParam<ExactCase> {
protected:
    qtest::TempDir dir;
};

// The test name of a table row.
inline std::string exactCaseName(const testing::TestParamInfo<ExactCase> &i) { return caseName(i.param); }

// Writes the case into `dir` and returns the output path; checks that every
// call returned 0 and that compare finds no differing pixel.
testing::AssertionResult writesExactly(const ExactCase &c, const std::string &dir, const char *suffix,
                                       std::string *outPath = nullptr);

}  // namespace ptest
