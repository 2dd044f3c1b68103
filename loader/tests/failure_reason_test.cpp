// The reason of a failed load in words: the file's state first, then the
// loader's code, on real files and the codes real readers return.
#include <gtest/gtest.h>

#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "qload.h"
#include "qtest.h"
#include "loader_test_support.h"

namespace {

bool says(const char *text, const char *part) { return text && std::string(text).find(part) != std::string::npos; }

TEST(LoaderFailureReason, TheFilesStateComesFirst)
{
    qtest::TempDir d;
    qtest::writeFile(d.file("empty.png"), std::string());
    qtest::writeFile(d.file("locked.png"), std::string(200, 'x'));
    chmod(d.file("locked.png").c_str(), 0);
    const bool root = geteuid() == 0;
    const struct {
        std::string path;
        const char *reason;
    } cases[] = {
        {d.file("missing.png"), "does not exist"},
        {d.path(), "not a regular file"},
        {d.file("empty.png"), "empty"},
        {d.file("locked.png"), root ? "not a picture" : "cannot be read"},
    };
    for (const auto &c : cases) EXPECT_TRUE(says(loaderFailureReason(c.path.c_str(), LOADER_NOT_THIS, "mantel"), c.reason)) << c.path;
    EXPECT_TRUE(says(loaderFailureReason(nullptr, LOADER_OK, nullptr), "does not exist"));
}

TEST(LoaderFailureReason, EachCodeInWords)
{
    qtest::TempDir d;
    const std::string path = d.file("file.bin");
    qtest::writeFile(path, std::string(300, 'x'));
    const struct {
        int code;
        const char *program, *reason;
    } cases[] = {
        {LOADER_OK, "mantel", ""},
        {LOADER_NO_MEMORY, "mantel", "not enough memory"},
        {LOADER_CANNOT_READ, "mantel", "ends early"},
        {LOADER_BUSY, "mantel", "ends early"},
        {LOADER_UNSUPPORTED, "mantel", "variant of its format that is not supported"},
        {LOADER_NOT_THIS, "mantel", "not a picture mantel reads"},
        {LOADER_DAMAGED, "mantel", "damaged or ends early"},
        {99, nullptr, "not a picture the program reads"},
    };
    for (const auto &c : cases) {
        const char *text = loaderFailureReason(path.c_str(), c.code, c.program);
        if (!*c.reason) EXPECT_STREQ(text, "") << c.code;
        else EXPECT_TRUE(says(text, c.reason)) << c.code << ": " << text;
    }
    // A file that begins as a picture but that no reader takes: damaged.
    qtest::writeFile(path, std::string("\x89PNG\r\n\x1a\n") + std::string(100, 'x'));
    EXPECT_TRUE(says(loaderFailureReason(path.c_str(), LOADER_NOT_THIS, "mantel"), "damaged or ends early"));
}

// What the readers return for a cut PNG's rows and a cut JPEG's head, in
// words (a JPEG cut in its rows loads, the rest grey, as its library does,
// and says so through loadImageEndedEarly).
TEST(LoaderFailureReason, TruncatedPicturesEndEarly)
{
    qtest::TempDir d;
    const std::string png = d.file("whole.png"), jpg = d.file("whole.jpg");
    ASSERT_EQ(qtest::run({"convert", "-size", "300x200", "plasma:fractal", "-seed", "4", png}), 0);
    ASSERT_EQ(qtest::run({"convert", png, "-quality", "90", jpg}), 0);
    for (const std::string &whole : {png, jpg}) {
        std::vector<uint8_t> bytes = qtest::readFile(whole);
        ASSERT_GT(bytes.size(), 2000u);
        const std::string cut = d.file("cut" + whole.substr(whole.rfind('.')));
        const long keep = whole == png ? long(bytes.size() / 3) : 300;
        qtest::writeFile(cut, std::vector<uint8_t>(bytes.begin(), bytes.begin() + keep));
        qloadtest::LoadRequest q;
        qloadtest::Loaded l = qloadtest::load(cut, q);
        ASSERT_NE(l.code(), LOADER_OK) << cut;
        EXPECT_TRUE(says(loaderFailureReason(cut.c_str(), l.code(), "mantel"), "ends early"))
            << cut << ": code " << l.code() << ": " << loaderFailureReason(cut.c_str(), l.code(), "mantel");
    }
    // The JPEG whole, then cut in its rows: both load; only the cut one
    // ended early.
    std::vector<uint8_t> bytes = qtest::readFile(jpg);
    const std::string rows = d.file("rows.jpg");
    qtest::writeFile(rows, std::vector<uint8_t>(bytes.begin(), bytes.begin() + long(bytes.size() * 2 / 3)));
    for (const std::string &path : {jpg, rows}) {
        qloadtest::LoadRequest q;
        EXPECT_EQ(qloadtest::load(path, q).code(), LOADER_OK) << path;
        EXPECT_EQ(loadImageEndedEarly(), path == rows ? 1 : 0) << path;
    }
}

}  // namespace
