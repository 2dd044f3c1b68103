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

// A fabric whose indexed design has one colour (two columns wide) per weave,
// converted with type 3.
std::string fabricText(const std::vector<weavegen::Rows> &weaves) {
    const int n = int(weaves.size());
    std::string pixels;
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 2 * n; ++x) pixels += char(x / 2);
    std::string image = line("IMAGE_TYPE=", "1") + line("IMAGE_X=", std::to_string(2 * n)) + line("IMAGE_Y=", "4");
    std::vector<std::string> colours;
    for (int i = 0; i < n; ++i)
        colours.push_back(std::to_string(200 - 15 * i) + " " + std::to_string(30 + 15 * i) + " " +
                          std::to_string(10 + 7 * i));
    for (int i = 0; i < n; ++i) image += line("IMAGE_COLOR=", std::to_string(i) + "\x01" + colours[size_t(i)]) + "40\n";
    image += weavegen::zblock("IMAGE_COMPRESS=", pixels);
    std::string conversion = line("CONVERSION") + line("CONVERSION_TYPE=", "3");
    for (int i = 0; i < n; ++i) {
        const weavegen::Rows &r = weaves[size_t(i)];
        conversion += line("WEAVE_NO=", colours[size_t(i)]) + line("BINDING") +
                      line("DIM=", std::to_string(r[0].size()) + " " + std::to_string(r.size())) + line("BATMAP=") +
                      weavegen::weaveBytes(r, int(r[0].size())) + line("END");
    }
    conversion += line("END");
    return weavegen::smallFabricFile({"1010", "0101"}, 4) + image + conversion;
}
std::string fabricText() { return fabricText({kWeaves[0], kWeaves[1], kWeaves[2]}); }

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

// The weave operations' edge cases through the dispatcher: all-colours mode
// on twelve colours, its backup restoring all of them, the transposition of
// a 4 x 6 weave, each family against a plain reference.
TEST(PanelTool, ColourWeaveOperationsAsTheDispatcherRunsThem) {
    qtest::TempDir dir;
    // Twelve colours, each weave its own (a 4-end or 5-end diagonal rolled by k).
    std::vector<weavegen::Rows> weaves;
    for (int k = 0; k < 12; ++k) {
        const int w = 4 + k % 2;
        weavegen::Rows r;
        for (int y = 0; y < w; ++y) {
            std::string row(size_t(w), '0');
            row[size_t((y + k) % w)] = '1';
            if (k % 3 == 0) row[size_t((y + k + 1) % w)] = '1';
            r.push_back(row);
        }
        weaves.push_back(r);
    }
    const std::string fabric = dir.file("twelve.fab");
    ASSERT_TRUE(qtest::writeFile(fabric, fabricText(weaves)));
    auto rolledLeft = [](const weavegen::Rows &r) {
        weavegen::Rows o;
        for (const std::string &s : r) o.push_back(s.substr(1) + s[0]);
        return o;
    };
    auto joined = [](const weavegen::Rows &r) {
        std::string s;
        for (const std::string &row : r) s += row + "/";
        return s;
    };
    // Rows printed pick 0 first, as the file holds them.
    std::string out = run(fabric, {"--select", "0"});
    for (int k = 0; k < 12; ++k) ASSERT_EQ(slotRows(out, k), joined(weaves[size_t(k)])) << k;
    const struct {
        const char *what;
        std::vector<std::string> ops;
        bool changed;  // every colour differs from the file (else all as read)
    } cases[] = {
        {"143 60: all colours rolled", {"143", "60"}, true},
        {"143 60 144: all restored", {"143", "60", "144"}, false},
        {"143 60 144 144: redone", {"143", "60", "144", "144"}, true},
        {"143 67 144", {"143", "67", "144"}, false},
        {"143 68 144", {"143", "68", "144"}, false},
        // Live assignment on switches all-colours off: 60 then rolls colour 5 alone.
        {"143 200 60", {"143", "200", "60"}, false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<std::string> actions{"--select", "5"};
        for (const std::string &n : c.ops) actions.insert(actions.end(), {"--weave-op", n});
        out = run(fabric, actions);
        for (int k = 0; k < 12; ++k) {
            const std::string rows = slotRows(out, k);
            if (c.changed) {
                EXPECT_EQ(rows, joined(rolledLeft(weaves[size_t(k)]))) << k;
            } else if (std::string(c.what) == "143 200 60" && k == 5) {
                EXPECT_EQ(rows, joined(rolledLeft(weaves[size_t(k)])));
            } else {
                EXPECT_EQ(rows, joined(weaves[size_t(k)])) << k;
            }
        }
    }
    // Operation 66 turns a 4 x 6 weave into 6 x 4, each family against a
    // plain reference on the current colour only.
    const weavegen::Rows w46 = {"1100", "0110", "0011", "1000", "0000", "0101"};
    const std::string small = dir.file("small.fab");
    ASSERT_TRUE(qtest::writeFile(small, fabricText({kWeaves[0], w46, kWeaves[2]})));
    auto reference = [&](int n) {
        const int W = 4, H = 6;
        weavegen::Rows r = w46;
        switch (n) {
        case 64: for (int y = 0; y < H; ++y) r[size_t(y)] = w46[size_t(H - 1 - y)]; break;
        case 65: for (auto &s : r) s = std::string(s.rbegin(), s.rend()); break;
        case 66:
            r.assign(size_t(W), std::string(size_t(H), '0'));
            for (int y = 0; y < H; ++y)
                for (int x = 0; x < W; ++x) r[size_t(x)][size_t(y)] = w46[size_t(y)][size_t(x)];
            break;
        case 67: for (auto &s : r) for (char &ch : s) ch = ch == '1' ? '0' : '1'; break;
        case 186: for (auto &s : r) { std::string d; for (char ch : s) d += std::string(2, ch); s = d; } break;
        case 187: { weavegen::Rows d; for (auto &s : w46) d.push_back(s), d.push_back(s); r = d; break; }
        }
        return r;
    };
    for (int n : {64, 65, 66, 67, 186, 187}) {
        SCOPED_TRACE(n);
        out = run(small, {"--select", "1", "--weave-op", std::to_string(n)});
        EXPECT_EQ(slotRows(out, 1), joined(reference(n)));
        EXPECT_EQ(slotRows(out, 0), joined(kWeaves[0]));
        EXPECT_EQ(slotRows(out, 2), joined(kWeaves[2]));
    }
    EXPECT_NE(run(small, {"--select", "1", "--weave-op", "66"}).find("\nslot 1 6 4\n"), std::string::npos);
}

}  // namespace
