// The weave-assignment panel through qfabric without X: a fabric with an
// indexed design of three colours and their weaves, then --select,
// --panel-key and --weave-op in order; the weaves and weft letters of the
// assignment printed afterwards.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "qtest.h"
#include "weave_writer.h"

namespace {

using weavegen::line;

const weavegen::Rows kWeaves[3] = {{"10", "01"}, {"110", "011", "101"}, {"1000", "0100", "0010", "0001"}};

std::string fabricText() {
    std::string pixels;
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 6; ++x) pixels += char(x / 2);
    std::string image = line("IMAGE_TYPE=", "1") + line("IMAGE_X=", "6") + line("IMAGE_Y=", "4");
    const char *colours[3] = {"200 30 10", "10 220 40", "20 50 240"};
    for (int i = 0; i < 3; ++i) image += line("IMAGE_COLOR=", std::to_string(i) + "\x01" + colours[i]) + "40\n";
    image += weavegen::zblock("IMAGE_COMPRESS=", pixels);
    std::string conversion = line("CONVERSION") + line("CONVERSION_TYPE=", "3");
    for (int i = 0; i < 3; ++i) {
        const weavegen::Rows &r = kWeaves[i];
        conversion += line("WEAVE_NO=", colours[i]) + line("BINDING") +
                      line("DIM=", std::to_string(r[0].size()) + " " + std::to_string(r.size())) + line("BATMAP=") +
                      weavegen::weaveBytes(r, int(r[0].size())) + line("END");
    }
    conversion += line("END");
    return weavegen::smallFabricFile({"1010", "0101"}, 4) + image + conversion;
}

// The rows printed after "slot S W H" ("" when the slot holds no weave).
std::string slotRows(const std::string &out, int slot) {
    const std::string head = "\nslot " + std::to_string(slot) + " ";
    size_t at = out.find(head);
    if (at == std::string::npos) return "";
    at = out.find('\n', at + 1) + 1;
    std::string rows;
    while (at < out.size() && out.compare(at, 5, "slot ") != 0 && out.compare(at, 7, "letter ") != 0) {
        const size_t end = out.find('\n', at);
        rows += out.substr(at, end - at) + "/";
        at = end + 1;
    }
    return rows;
}

std::string run(const std::string &fabric, const std::vector<std::string> &actions, int *status = nullptr) {
    std::vector<std::string> argv{QFABRIC_PATH, "load:0", fabric};
    argv.insert(argv.end(), actions.begin(), actions.end());
    std::string out;
    const int rc = qtest::run(argv, &out);
    if (status) *status = rc;
    return "\n" + out;
}

TEST(PanelTool, KeysAndOperationsOnTheAssignment) {
    qtest::TempDir dir;
    const std::string fabric = dir.file("design.fab");
    ASSERT_TRUE(qtest::writeFile(fabric, fabricText()));
    // As loaded.
    std::string out = run(fabric, {"--select", "0"});
    EXPECT_EQ(slotRows(out, 0), "10/01/") << out.substr(0, 400);
    EXPECT_EQ(slotRows(out, 1), "110/011/101/");
    EXPECT_EQ(slotRows(out, 2), "1000/0100/0010/0001/");
    const struct {
        const char *what;
        std::vector<std::string> actions;
        int slot;
        const char *rows;
    } cases[] = {
        // Columns rolled by one on the current colour only.
        {"op 60", {"--select", "1", "--weave-op", "60"}, 1, "101/110/011/"},
        {"op 60 leaves others", {"--select", "1", "--weave-op", "60"}, 2, "1000/0100/0010/0001/"},
        // Inverted, then the one-step undo brings it back.
        {"op 67", {"--select", "2", "--weave-op", "67"}, 2, "0111/1011/1101/1110/"},
        {"op 67 undone", {"--select", "2", "--weave-op", "67", "--weave-op", "144"}, 2, "1000/0100/0010/0001/"},
        // Basic weave 2 (plain) by its digit; Delete empties the cell.
        {"digit", {"--select", "2", "--panel-key", "2"}, 2, "10/01/"},
        {"delete", {"--select", "0", "--panel-key", "Delete"}, 0, ""},
        // Space inverts; Ctrl+( doubles the columns.
        {"space", {"--select", "2", "--panel-key", "space"}, 2, "0111/1011/1101/1110/"},
        {"ctrl+(", {"--select", "1", "--panel-key", "ctrl+parenleft"}, 1, "111100/001111/110011/"},
        // Ctrl+3 wants a satin of at least 5 ends: the 4-end weave stays.
        {"ctrl+3 refused", {"--select", "2", "--panel-key", "ctrl+3"}, 2, "1000/0100/0010/0001/"},
        // Alt+3: a diagonal three times as wide.
        {"alt+3", {"--select", "2", "--panel-key", "alt+3"}, 2, nullptr},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        out = run(fabric, c.actions);
        if (c.rows) {
            EXPECT_EQ(slotRows(out, c.slot), c.rows) << out.substr(0, 600);
        } else {
            EXPECT_NE(out.find("\nslot 2 12 12\n"), std::string::npos) << out.substr(0, 600);
        }
    }
    // A letter key sets the weft letter of the selected cell.
    out = run(fabric, {"--select", "1", "--panel-key", "b"});
    EXPECT_NE(out.find("\nletter 1 "), std::string::npos) << out.substr(0, 600);
    int status = 0;
    run(fabric, {"--panel-key", "ctrl+F13"}, &status);
    EXPECT_NE(status, 0);
}

}  // namespace
