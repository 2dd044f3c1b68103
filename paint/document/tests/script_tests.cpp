// pictolimg script: random steps, then as many undo steps give the input's
// pixels back and as many redo steps the result of the steps.
#include "layer_fixture.h"
#include "qtest.h"

#include <gtest/gtest.h>

#include <random>

namespace {

// Equal here means the same size and the same red, green and blue at every position, whatever the
// depth of the two files. A file that fails to load gives false, so a missing output counts as a
// difference.
bool samePicture(const std::string &a, const std::string &b)
{
    PictolImage x, y;
    if (!x.load(QString::fromStdString(a)) || !y.load(QString::fromStdString(b))) return false;
    if (x.width() != y.width() || x.height() != y.height()) return false;
    // The alpha byte is forced to 0xff on both sides before the comparison, so two files that
    // differ in alpha alone still match.
    for (int r = 0; r < x.height(); ++r)
        for (int c = 0; c < x.width(); ++c)
            if ((x.pixel(c, r) | 0xff000000) != (y.pixel(c, r) | 0xff000000)) return false;
    return true;
}

TEST(PictolimgScript, UndoAndRedoEveryStep)
{
    qtest::TempDir dir;
    const std::string tool = qtest::buildDir() + "/tests/pictolimg";
    // A step with arguments is one string, such as "swap 1 3", because each element becomes a
    // single argument of the tool.
    const std::vector<std::string> pool = {
        "flip-h", "flip-v", "rotate90", "offset-half", "invert 0", "invert 9", "swap 1 3", "scale2x",
        "shrink2x", "multiply-x 2", "insert-rows 2 3", "remove-rows 1 2", "insert-columns 0 2",
        "remove-columns 3 40", "contrast", "repeat 1"};
    for (int depth : {8, 24}) {
        SCOPED_TRACE(depth);
        const std::string in = dir.file("in" + std::to_string(depth) + ".png");
        ASSERT_TRUE((depth == 8 ? layertest::indexed(11, 9, 13) : layertest::numbered(11, 9)).save(QString::fromStdString(in)));
        // Seeding with the depth gives the same eight steps in every run, so a failure can be
        // repeated.
        std::mt19937 rng(static_cast<unsigned>(depth));
        std::vector<std::string> steps;
        for (int i = 0; i < 8; ++i) steps.push_back(pool[rng() % pool.size()]);
        std::vector<std::string> argv = {tool, "script", in, dir.file("after.png")};
        argv.insert(argv.end(), steps.begin(), steps.end());
        std::string out;
        ASSERT_EQ(qtest::run(argv, &out), 0) << out;

        std::vector<std::string> back = argv;
        back[3] = dir.file("undone.png");
        for (size_t i = 0; i < steps.size(); ++i) back.push_back("undo");
        // This save sits between the undos and the redos, as the run's own output file shows only
        // the state after the last redo.
        back.push_back("save " + dir.file("undone.png"));
        for (size_t i = 0; i < steps.size(); ++i) back.push_back("redo");
        back[3] = dir.file("redone.png");
        ASSERT_EQ(qtest::run(back, &out), 0) << out;
        EXPECT_TRUE(samePicture(dir.file("undone.png"), in));
        EXPECT_TRUE(samePicture(dir.file("redone.png"), dir.file("after.png")));
    }
}

}  // namespace

int main(int argc, char **argv)
{
    ::testing::InitGoogleTest(&argc, argv);
    ::testing::AddGlobalTestEnvironment(new layertest::AppEnvironment);
    return RUN_ALL_TESTS();
}
