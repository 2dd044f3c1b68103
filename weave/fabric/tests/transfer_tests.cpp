// Joining floppy volumes and the multi-floppy writes to floppies (drive a:
// an image file through MTOOLSRC) and to emulator slots (a plain file as the
// device), with mtools as the copy and format commands.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "fabric/floppy_transfer.h"
#include "jacquard/card_writer.h"
#include "jacquard/loom_layout.h"
#include "jacquard/loom_weaves.h"
#include "qtest.h"
#include "shell/messages.h"
#include "shell/setupkeys.h"

// Declared by hand so the tests can compare the lines of a job with the loaded message texts
// instead of fixed wording.
const char *message(int n);

namespace {

bool exists(const std::string &path) { return access(path.c_str(), F_OK) == 0; }

// A fixed seed gives the same bytes on each run. Random bytes hardly compress, so the gzip stream
// stays about as long as the input, and the volume sizes in these tests depend on that.
std::vector<uint8_t> randomBytes(size_t n, unsigned seed) {
    std::mt19937 r(seed);
    std::vector<uint8_t> b(n);
    for (auto &c : b) c = uint8_t(r());
    return b;
}

// Volume k of n: the header, then its share of the data.
std::vector<uint8_t> volume(int k, int n, const uint8_t *data, size_t size) {
    // Eight header bytes. Byte 5 is the volume number and byte 7 the announced count, each cut to
    // one byte, so neither can exceed 255. The join cases alter byte 0, byte 7 or the header's
    // length.
    std::vector<uint8_t> v = {0x90, 0xEF, 0x01, 0x01, 0x00, uint8_t(k), 0x00, uint8_t(n)};
    v.insert(v.end(), data, data + size);
    return v;
}

// One row of the join table. Volume numbers count from 1, which leaves 0 free to mean that a
// defect is not used. The last field decides whether a restored card or a refusal without output
// is expected.
struct JoinCase {
    const char *what;
    int volumes;          // volumes written
    int announced;        // count in the headers
    int missing;          // volume left out (0 none)
    int foreign;          // volume with a foreign header (0 none)
    int wrongCount;       // volume announcing another count (0 none)
    int shortVolume;      // volume shorter than its header (0 none)
    bool joins;
};

class Join : public ::testing::TestWithParam<JoinCase> {};

// Packs a card, cuts the gzip stream into numbered volumes, puts in the row's defect and joins. A
// good set must give back the card byte for byte.
TEST_P(Join, Volumes) {
    const JoinCase &c = GetParam();
    qtest::TempDir dir;
    const auto card = randomBytes(40000, 7);
    qtest::writeFile(dir.file("card.jc5.src"), card);
    std::string packed;
    ASSERT_EQ(qtest::run({"gzip", "-c", dir.file("card.jc5.src")}, &packed), 0);
    // The source has to go before the join, so that the folder holds nothing but volumes.
    unlink(dir.file("card.jc5.src").c_str());
    // The added 1 makes the shares cover the whole stream despite the integer division. A stream
    // of 40030 bytes in 12 volumes gives 3335 + 1 = 3336: eleven full volumes take 36696 bytes and
    // the last one 3334.
    const size_t share = packed.size() / size_t(c.volumes) + 1;
    for (int k = 1; k <= c.volumes; ++k) {
        // The other volumes keep their numbers, so leaving out 10 makes a gap between 09 and 11.
        if (k == c.missing) continue;
        const size_t from = size_t(k - 1) * share, to = std::min(packed.size(), from + share);
        auto v = volume(k, k == c.wrongCount ? c.announced - 1 : c.announced,
                        reinterpret_cast<const uint8_t *>(packed.data()) + from, to - from);
        if (k == c.foreign) v[0] = 0x91;
        // Five bytes end inside the eight-byte header, before the volume number and the count.
        if (k == c.shortVolume) v.resize(5);
        char name[32];
        // Two digits, so twelve volumes run from z01 to z12 and pass the change from z09 to z10.
        std::snprintf(name, sizeof name, "card.z%02d", k);
        qtest::writeFile(dir.file(name), v);
    }
    const int r = joinFloppyVolumes(dir.path());
    // 1 stands for a joined set, -1 for a refused one. An empty folder gives 0, as the test of the
    // limits shows.
    EXPECT_EQ(r, c.joins ? 1 : -1) << c.what;
    EXPECT_FALSE(exists(dir.file("card.zc5.part"))) << c.what;
    if (c.joins) {
        // The join also unpacks: the volumes become card.zc5, which becomes card.jc5. The packed
        // file and the volumes are gone afterwards.
        EXPECT_EQ(qtest::readFile(dir.file("card.jc5")), card) << c.what;
        EXPECT_FALSE(exists(dir.file("card.zc5"))) << c.what;
        EXPECT_FALSE(exists(dir.file("card.z09")) || exists(dir.file("card.z10"))) << c.what;
    } else {
        // A refused set must leave neither a packed nor an unpacked card that could be taken for a
        // whole one.
        EXPECT_FALSE(exists(dir.file("card.zc5"))) << c.what;
        EXPECT_FALSE(exists(dir.file("card.jc5"))) << c.what;
    }
}

// The row with 51 announced volumes writes only three files. A count of 0 is accepted for a single
// volume, just as a count of 1 is.
INSTANTIATE_TEST_SUITE_P(Table, Join,
                         ::testing::Values(JoinCase{"twelve volumes, 09 then 10", 12, 12, 0, 0, 0, 0, true},
                                           JoinCase{"51 volumes announced", 3, 51, 0, 0, 0, 0, false},
                                           JoinCase{"a missing volume", 12, 12, 10, 0, 0, 0, false},
                                           JoinCase{"a foreign header", 4, 4, 0, 3, 0, 0, false},
                                           JoinCase{"a wrong count", 4, 4, 0, 0, 4, 0, false},
                                           JoinCase{"a volume shorter than its header", 4, 4, 0, 0, 0, 2, false},
                                           JoinCase{"a single volume announcing no count", 1, 0, 0, 0, 0, 0, true},
                                           JoinCase{"a single volume of one", 1, 1, 0, 0, 0, 0, true}));

TEST(JoinLimits, VolumeLongerThanItsHeaderIsCut) {
    qtest::TempDir dir;
    // A packed card larger than one volume holds.
    const auto card = randomBytes(1500000, 11);
    qtest::writeFile(dir.file("big.src"), card);
    std::string packed;
    ASSERT_EQ(qtest::run({"gzip", "-c", dir.file("big.src")}, &packed), 0);
    unlink(dir.file("big.src").c_str());
    // Both volumes rely on this: with a shorter stream, the size of the second one would wrap
    // around below zero.
    ASSERT_GT(packed.size(), size_t(kFloppyVolumeData));
    const auto *p = reinterpret_cast<const uint8_t *>(packed.data());
    auto first = volume(1, 2, p, size_t(kFloppyVolumeData));
    // These bytes lie between the two halves of the gzip stream. If the join kept them, the stream
    // would be damaged and the comparison with the card would fail.
    first.insert(first.end(), 300, 0xAA);  // more than the header allows
    qtest::writeFile(dir.file("big.Z01"), first);
    qtest::writeFile(dir.file("big.Z02"),
                     volume(2, 2, p + kFloppyVolumeData, packed.size() - size_t(kFloppyVolumeData)));
    EXPECT_EQ(joinFloppyVolumes(dir.path()), 1);
    // "Z01" gives "Zc5", which unpacks to "Jc5".
    EXPECT_EQ(qtest::readFile(dir.file("big.Jc5")), card);
    // No volume: nothing to do.
    EXPECT_EQ(joinFloppyVolumes(dir.path()), 0);
}

// What a read of a series leaves in the receiving folder: packed files are
// unpacked on the way, and a volume or a large ".ep" file asks for the next
// floppy.
TEST(FloppySeries, NeedsMoreAndUnpacksOnTheWay) {
    // Each row puts one file into a fresh folder. The two ".ep" rows mark the limit: 1450000 bytes
    // are complete, one byte more asks for another floppy. The packed rows show that the unpacked
    // name keeps the case of the suffix, so ZC5 gives JC5 and zc5 gives jc5.
    struct Case {
        const char *name;
        bool packed;      // a gzip stream of "card", else plain bytes
        size_t size;      // plain bytes
        bool more;
        const char *left;  // the file there afterwards
    } cases[] = {
        {"card.z01", false, 10, true, "card.z01"},
        {"long12", false, 10, true, "long12"},
        {"a12", false, 10, false, "a12"},  // names of 3 characters are not looked at
        {"BIG.EP", false, 1450001, true, "BIG.EP"},
        {"big.ep", false, 1450000, false, "big.ep"},
        {"notes.gz", true, 0, false, "notes"},
        {"CARD.ZC5", true, 0, false, "CARD.JC5"},
        {"card.zc5", true, 0, false, "card.jc5"},
        {"cardzc5", true, 0, false, "cardjc5"},
    };
    // The receiving folder is global state, so it is kept here and put back after the loop.
    const std::string kept = floppyRead.receiving;
    for (const Case &c : cases) {
        qtest::TempDir dir;
        if (c.packed) {
            qtest::writeFile(dir.file("src"), "card");
            std::string packed;
            ASSERT_EQ(qtest::run({"gzip", "-c", dir.file("src")}, &packed), 0);
            unlink(dir.file("src").c_str());
            qtest::writeFile(dir.file(c.name), packed);
        } else {
            qtest::writeFile(dir.file(c.name), std::vector<uint8_t>(c.size, 0x41));
        }
        floppyRead.receiving = dir.path();
        // This call does the unpacking as well as giving the answer, so the folder can be checked
        // only after it.
        EXPECT_EQ(floppyNeedsMore(), c.more) << c.name;
        // Comparing the whole list also shows that the packed file does not stay beside the
        // unpacked one.
        EXPECT_EQ(folderFiles(dir.path()), std::vector<std::string>{c.left}) << c.name;
        if (c.packed) {
            EXPECT_EQ(qtest::readText(dir.file(c.left)), "card") << c.name;
        }
    }
    floppyRead.receiving = kept;
}

// Sets up a job in global state: settings, layout, output destination and card list. The data
// folder holds the empty slot images, and the work folder holds the device and whatever a test
// makes. The default is the emulator, destination 6; tests for real floppies switch to 4.
class MultiFloppy : public ::testing::Test {
protected:
    qtest::TempDir data, work;
    std::string device;
    void SetUp() override {
        if (!qtest::haveTool("mformat") || !qtest::haveTool("mcopy")) GTEST_SKIP() << "mtools missing";
        // Without the loaded texts, the checks against message() would have nothing meaningful to
        // compare.
        ASSERT_TRUE(readMessageFile((qtest::sourceDir() + "/common").c_str(), "eng.txt"));
        transferDataDir = data.path();
        // The empty slot images of the data folder.
        for (const char *kind : {"dos", "jc4"})
            ASSERT_EQ(qtest::run({"mformat", "-C", "-f", "1440", "-i", data.file(std::string("imagefile.") + kind), "::"}),
                      0);
        device = work.file("emulator");
        qtest::writeFile(device, "");
        // Five slots of 1536 KiB, 7864320 bytes in all, numbered 0 to 4. The extended file reads
        // as zeros, which the check for an untouched slot uses.
        ASSERT_EQ(truncate(device.c_str(), 5LL * 1536 * 1024), 0);
        setSetupStr(SK_COPY_TO_DOS_COMMAND, "/usr/bin/mcopy -on ");
        setSetupStr(SK_FORMAT_FLOPPY_COMMAND, "/usr/bin/mformat -f 1440 a:");
        setSetupStr(SK_FLOPPY_EMULATOR_DEVICE, device.c_str());
        setSetupInt(SK_CAPITAL_SUFFIX_CAM, 0);
        loomLayout.cardFormat = 0;
        loomOutput.destination = 6;
        // The list is global, so it is emptied to make the first card of each test index 0.
        clearMultiFloppy();
    }
    void TearDown() override {
        clearMultiFloppy();
        // The data folder is deleted with the fixture, so its path must not stay in the global
        // setting.
        transferDataDir.clear();
        unsetenv("MTOOLSRC");
    }
    // The name is listed even when it is refused, but its file is then not written. That gives a
    // test an index for a bad name without this helper itself writing outside the folder.
    void card(const std::string &name, const std::string &text) {
        if (acceptableCardName(name)) qtest::writeFile(multiFloppyFolder() + "/" + name, text);
        addMultiFloppyCard(name);
    }
    // The slot's image, taken from the device.
    std::string slotImage(int slot) {
        const auto all = qtest::readFile(device);
        // Slots start every 1536 KiB, but an image fills only 1440 KiB of one. Slot 3 starts at
        // byte 4718592 and its image ends at 6193152; the 96 KiB after it are left out. Slots
        // above 4 lie beyond the device.
        const size_t at = size_t(slot) * 1536 * 1024;
        std::vector<uint8_t> bytes(all.begin() + long(at), all.begin() + long(at + 1440 * 1024));
        const std::string image = work.file("slot" + std::to_string(slot) + ".img");
        qtest::writeFile(image, bytes);
        return image;
    }
    // The "-" sends the file to standard output. The exit status is ignored, so a failed copy
    // shows up as a text that does not match.
    static std::string fileOn(const std::string &image, const std::string &name) {
        std::string out;
        qtest::run({"mcopy", "-i", image, "::" + name, "-"}, &out);
        return out;
    }
    static std::string listing(const std::string &image) {
        std::string out;
        qtest::run({"mdir", "-b", "-i", image, "::"}, &out);
        return out;
    }
};

TEST_F(MultiFloppy, CardsIntoEmulatorSlots) {
    card("ONE.JC5", "first card");
    card("TWO.JC5", "second card");
    card("THREE.JC5", "third card");
    // The settings are read after SetUp has stored them; a later change of a setting needs a new
    // call.
    const TransferSettings s = currentTransferSettings();
    for (int i = 0; i < 3; ++i) {
        // The slot is the start slot plus the card's index, so with start 1 the cards 0, 1 and 2
        // go to slots 1, 2 and 3.
        EXPECT_EQ(writeCardToEmulator(i, 1, s), 1) << i;
        EXPECT_NE(multiFloppy.lines[i].find(message(54)), std::string::npos) << multiFloppy.lines[i];
        EXPECT_EQ(multiFloppy.lines[i].rfind(message(1127), 0), 0u) << multiFloppy.lines[i];
    }
    EXPECT_EQ(fileOn(slotImage(1), "ONE.JC5"), "first card");
    EXPECT_EQ(fileOn(slotImage(2), "TWO.JC5"), "second card");
    EXPECT_EQ(fileOn(slotImage(3), "THREE.JC5"), "third card");
    EXPECT_NE(listing(slotImage(3)).find("THREE.JC5"), std::string::npos);
    // Slot 0 is untouched.
    const auto all = qtest::readFile(device);
    EXPECT_EQ(std::count(all.begin(), all.begin() + 1536 * 1024, 0), 1536 * 1024);
    // Case 4 removes the job's folder.
    const std::string folder = multiFloppy.folder;
    ASSERT_TRUE(exists(folder));
    clearMultiFloppy();
    EXPECT_FALSE(exists(folder));
}

TEST_F(MultiFloppy, GrosseSuffixFollowsTheSetting) {
    loomLayout.cardFormat = 2;
    card("DESIGN.WEA", "grosse");
    // The value serves as both setting and start slot, so each spelling lands in a slot of its
    // own. The same card can be written twice because a write leaves its file in the job's folder.
    for (int capital : {0, 1}) {
        setSetupInt(SK_CAPITAL_SUFFIX_CAM, capital);
        ASSERT_EQ(writeCardToEmulator(0, capital, currentTransferSettings()), 1);
        EXPECT_NE(listing(slotImage(capital)).find(capital ? "DESIGN.WEA" : "DESIGN.Wea"), std::string::npos)
            << listing(slotImage(capital));
    }
}

TEST_F(MultiFloppy, RefusedTargetsAndNames) {
    card("OK.JC5", "fine");
    card("../x", "never");
    // Taken before the refused writes, to prove at the end that they changed no byte of the
    // device.
    const auto before = qtest::readFile(device);
    struct Case {
        const char *what;
        std::string device;
        // With index 0 and start 5 the slot would begin at byte 7864320, exactly where the device
        // ends. Index 1 is the listed name "../x".
        int index, start;
    } cases[] = {
        {"a device smaller than the slot's end", device, 0, 5},
        {"a folder as the device", work.path(), 0, 0},
        {"a card name leaving the folder", device, 1, 0},
    };
    for (const Case &c : cases) {
        setSetupStr(SK_FLOPPY_EMULATOR_DEVICE, c.device.c_str());
        EXPECT_EQ(writeCardToEmulator(c.index, c.start, currentTransferSettings()), 0) << c.what;
        const std::string &line = multiFloppy.lines[c.index];
        // A refused card still gets its line, which must end with message 432.
        EXPECT_EQ(line.substr(line.size() - std::strlen(message(432))), message(432)) << c.what << ": " << line;
    }
    EXPECT_EQ(qtest::readFile(device), before);
    EXPECT_FALSE(exists(work.file("x")));
}

TEST_F(MultiFloppy, FloppiesAndTheDesktopCopy) {
    loomOutput.destination = 4;
    const std::string floppy = work.file("a.img");
    ASSERT_EQ(qtest::run({"mformat", "-C", "-f", "1440", "-i", floppy, "::"}), 0);
    qtest::writeFile(work.file("mtoolsrc"), "drive a: file=\"" + floppy + "\"\n");
    // From here on mtools takes drive a: to be the image file. TearDown removes the variable
    // again.
    setenv("MTOOLSRC", work.file("mtoolsrc").c_str(), 1);
    card("FIRST.JC5", "one");
    card("SECOND.JC5", "two");
    qtest::writeFile(multiFloppyFolder() + "/EXTRA.TXT", "extra");
    setMultiFloppyExtra("EXTRA.TXT");
    const TransferSettings s = currentTransferSettings();
    // Index 1 is the second and last card; the extra file goes onto the same floppy with it.
    ASSERT_EQ(writeCardToFloppy(1, s), 1) << multiFloppy.lines[1];
    EXPECT_EQ(multiFloppy.lines[1].rfind(message(430), 0), 0u);
    // The floppy was formatted first: only the second card and the extra file.
    EXPECT_EQ(fileOn(floppy, "SECOND.JC5"), "two");
    EXPECT_EQ(fileOn(floppy, "EXTRA.TXT"), "extra");
    EXPECT_EQ(listing(floppy).find("FIRST"), std::string::npos);
    EXPECT_EQ(formatFloppy(s), 1);
    EXPECT_EQ(listing(floppy).find("SECOND"), std::string::npos);
    // A failing format command fails the card.
    TransferSettings broken = s;
    // The command "false" exits with a failure. Only this copy of the settings is changed, so the
    // good ones stay usable.
    broken.formatCommand = "false";
    EXPECT_EQ(writeCardToFloppy(0, broken), 0);
    EXPECT_EQ(formatFloppy(broken), 0);
    // The Desktop copy.
    qtest::TempDir desktop;
    EXPECT_EQ(copyCardsToDesktop(desktop.path()), 1);
    EXPECT_EQ(qtest::readText(desktop.file("FIRST.JC5")), "one");
    struct stat st;
    ASSERT_EQ(stat(desktop.file("SECOND.JC5").c_str(), &st), 0);
    // The mask can be read only by setting it, so it is set to 0 and put back at once. With a mask
    // of 022 the expected bits are 0644.
    const mode_t mask = umask(0);
    umask(mask);
    EXPECT_EQ(st.st_mode & 0777, 0666u & ~mask) << "a new file's bits, not writable by others";
}

TEST_F(MultiFloppy, StaubliToolGetsTheCard) {
    loomLayout.cardFormat = 5;
    card("LOOM.JC4", "staubli");
    const TransferSettings s = currentTransferSettings();
    // No tool: the line fails.
    EXPECT_EQ(writeCardToEmulator(0, 0, s), 0);
    // A recording tool in its place.
    const std::string log = work.file("tool.log");
    // The script only appends its arguments to the log and exits with success. The write is
    // therefore counted as done although the image was not changed by the tool.
    qtest::writeFile(data.file("staubli"), "#!/bin/sh\necho \"$@\" >> '" + log + "'\n");
    chmod(data.file("staubli").c_str(), 0755);
    EXPECT_EQ(writeCardToEmulator(0, 0, s), 1);
    const std::string args = qtest::readText(log);
    // Only the start of the call is compared; the path of the image after "-i" is left open.
    EXPECT_EQ(args.rfind("-u2s " + multiFloppy.folder + "/LOOM.JC4 -i ", 0), 0u) << args;
}

TEST_F(MultiFloppy, CardWriterWritesIntoTheJobsFolder) {
    // The transfer lends the card writer its folder for destinations 0, 4
    // and 6; the others keep theirs.
    transferCardFolder = multiFloppyFolder;
    loomCardName = "LOOM";
    for (int destination : {0, 4, 6}) {
        loomOutput.destination = destination;
        // The writer asks for its folder through the pointer set above, so the path must start
        // with the job's folder.
        const std::string path = cardOutputName(1);
        EXPECT_EQ(path.rfind(multiFloppy.folder + "/LOOM", 0), 0u) << destination << " " << path;
    }
    loomOutput.destination = 3;
    // This has to follow the loop, which has given the job a folder: searching for an empty name
    // would match any path.
    EXPECT_EQ(cardOutputName(1).find(multiFloppy.folder), std::string::npos);
    // The pointer is global and is reset so that later tests do not get this folder.
    transferCardFolder = nullptr;
}

}  // namespace

// The Staubli folder of the start state names the conversion tool; a data
// folder of the transfer's own keeps the tool beside its slot images.
TEST_F(MultiFloppy, StaubliFolderNamesTheTool) {
    const std::string kept = transferDataDir;
    // SetUp has set a data folder, which would take precedence over the Staubli folder, so it is
    // emptied for the first two checks.
    transferDataDir.clear();
    staubliFolder = "../common/staubli";
    // The value is used as the path of the tool itself, with no file name added. When it is empty,
    // the tool is looked for as "staubli" in the default data folder.
    EXPECT_EQ(staubliToolPath(currentTransferSettings()), "../common/staubli");
    staubliFolder.clear();
    EXPECT_EQ(staubliToolPath(currentTransferSettings()), transferDataFolder() + "/staubli");
    transferDataDir = kept;
    staubliFolder = "/nowhere/staubli";
    // With both set, the transfer's own data folder wins and the Staubli folder is ignored.
    EXPECT_EQ(staubliToolPath(currentTransferSettings()), data.file("staubli"));
    staubliFolder.clear();
}
