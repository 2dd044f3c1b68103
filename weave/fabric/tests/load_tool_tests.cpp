// qfabric load:N runs the load dispatcher without X: every load type with a
// reader reaches it and writes the remembered path its row names.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "qtest.h"
#include "weave_writer.h"

namespace {

using weavegen::line;

// The added leading newline gives the first output line a line break on both sides, which has()
// needs to find it. The exit code is dropped, so a failed start shows up only as missing lines.
std::string run(const std::vector<std::string> &args) {
    std::vector<std::string> argv{QFABRIC_PATH};
    argv.insert(argv.end(), args.begin(), args.end());
    std::string out;
    qtest::run(argv, &out);
    return "\n" + out;
}

// Matches whole lines only: "status 1" is not found in "status 10", and a last line without a
// newline does not count.
bool has(const std::string &out, const std::string &line) { return out.find("\n" + line + "\n") != std::string::npos; }

TEST(LoadTool, EveryReaderReachesItsDestinationAndPath) {
    qtest::TempDir dir;
    // The raw bytes are appended as a C string, so a zero byte among them would cut the matrix
    // short.
    const std::string weave = line("BINDING") + line("DIM=", "4 4") + line("BATMAP=") + "\xa0\x50\xa0\x50" + line("END");
    const std::string layout = line("LOOM_LAYOUT") + line("WEFT_LAYOUT=", "2A 0B 5C") + line("END");
    // Types 8 and 40 appear with both accepted and refused text, so their status must follow the
    // content. Types 99 and 4 get the very text type 1 accepts, so there the number alone decides.
    const struct {
        int type;
        std::string text;
        int status;
        std::string path;  // the remembered path written ("" none)
    } cases[] = {
        {1, weave, 1, "PATH_WEAVES="},
        {26, weave, 1, "PATH_CARDS="},
        {37, weave, 1, "PATH_CARDS="},
        {8, line("PRICE") + line("P_WEAVING=", "3.25"), 1, "PATH_PRICE="},
        {8, line("COST") + line("P_WEAVING=", "3"), 0, ""},
        {23, layout, 1, "PATH_LOOM="},
        {59, "# Fabric\n" + line("FNAME=", "x") + layout, 1, "PATH_LOOM="},
        {40, line("WW_CRC=", "12345 8 0") + line("WW_PATTERN=", "4A 4B"), 1, "PATH_WARP_PATTERN="},
        {41, line("WW_CRC=", "12345 8 0") + line("WW_PATTERN=", "4a 4b"), 1, "PATH_WEFT_PATTERN="},
        {40, line("WW_PATTERN=", "4A"), 1, "PATH_WARP_PATTERN="},  // the pattern line alone loads too
        {40, line("WW_CRC=", "1 8"), 0, ""},
        {33, "cards", 1, "PATH_CARDS="},
        {99, weave, 0, ""},
        {4, weave, 0, ""},
    };
    // Numbering the files keeps rows that share a type apart: a path found in the output can only
    // come from the current row.
    int n = 0;
    for (const auto &c : cases) {
        const std::string p = dir.file("file" + std::to_string(n++));
        qtest::writeFile(p, c.text);
        const std::string out = run({"load:" + std::to_string(c.type), p});
        SCOPED_TRACE(std::to_string(c.type) + out.substr(0, 400));
        EXPECT_TRUE(has(out, "status " + std::to_string(c.status)));
        EXPECT_TRUE(has(out, "loadtype " + std::to_string(c.type)));
        // Row 0 expects "path PATH_WEAVES=" followed directly by its file0 path. A row without a
        // key is stricter than a missing path line: the file's path may appear nowhere in the
        // output.
        if (!c.path.empty()) EXPECT_TRUE(has(out, "path " + c.path + p));
        else EXPECT_EQ(out.find(p), std::string::npos);
    }
    // A missing file: stat's error number, nothing read.
    EXPECT_TRUE(has(run({"load:0", dir.file("none.qlf")}), "status 2"));
}

}  // namespace
