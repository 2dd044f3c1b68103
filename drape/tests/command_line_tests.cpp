/*
 * Checks how a command line becomes start requests for the drape program, and how the kept
 * arguments and the display settings become the argument vector for the X toolkit. The fixture
 * builds a scratch folder with real files, because the parser looks at the files named to it and
 * reports the system's reason when one can't be used. Tests pass words to readDrapeCommandLine,
 * then compare its error text or its requests. The image divisor and the working folder belong to
 * the whole process, so tests that change them set them to known values or put them back.
 */
#include <gtest/gtest.h>

#include <fstream>
#include <sys/stat.h>
#include <unistd.h>

#include "drape/command_line.h"
#include "drape_engine/qdrape.h"
#include "qbase/paths.h"
#include "qtest.h"

namespace {

// Uses lstat, so a symbolic link counts as existing even when its target is gone.
bool exists(const std::string &path)
{
    struct stat st;
    return lstat(path.c_str(), &st) == 0;
}

// Gives an empty string for a file that can't be opened, so callers compare with non-empty text to
// tell the two apart.
std::string readAll(const std::string &path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// Gives each test its own folder with a readable image, a readable project and an image with no
// permissions. The contents are dummy bytes: the tests depend on names and access, not on valid
// picture data.
class CommandLine : public ::testing::Test {
protected:
    void SetUp() override
    {
        // mkdtemp writes the final name over the six X characters, so this has to be a writable
        // array and not a pointer to a literal.
        char tmpl[] = "/tmp/mantel_cl_XXXXXX";
        ASSERT_NE(nullptr, mkdtemp(tmpl));
        dir = tmpl;
        model = dir + "/model.png";
        project = dir + "/shirt.drape";
        // The temporary stream is closed at the end of the statement, so the byte is on disk
        // before a test looks at the file.
        std::ofstream(model) << "m";
        std::ofstream(project) << "p";
        unreadable = dir + "/locked.png";
        std::ofstream(unreadable) << "x";
        // Mode 0 blocks opening the file but not deleting it, since deletion depends on the rights
        // of the folder. TearDown can therefore still remove it.
        chmod(unreadable.c_str(), 0);
        // A "-divide" option changes the divisor for the whole process, so a value left by an
        // earlier test must not reach the next one.
        setImageDivisor(1);
    }
    void TearDown() override
    {
        std::string cmd = "rm -rf '" + dir + "'";
        ASSERT_EQ(0, system(cmd.c_str()));
    }
    std::string dir, model, project, unreadable;
};

}  // namespace

// Each bad command line must give ok == false and the exact text, line ends included. For "-t" the
// number is checked before the file: "-tx" and a bare "-t" both count as index 0, which is below
// 1, and fail although the model that follows is readable. An option that ends the line without
// its file reports "(no file named)" in place of a system error.
TEST_F(CommandLine, ErrorsEndWithTheirMessage)
{
    bool root = geteuid() == 0;  // root reads every file
    // The first word stands for the program name, so the option under test is args[1], which also
    // labels a failure.
    struct Case {
        std::vector<std::string> args;
        std::string error;
    } cases[] = {
        {{"x", "-t0", model}, "Texture index 0 out of range [1..200]\n"},
        {{"x", "-t201", model}, "Texture index 201 out of range [1..200]\n"},
        {{"x", "-tx", model}, "Texture index 0 out of range [1..200]\n"},
        {{"x", "-t", model}, "Texture index 0 out of range [1..200]\n"},
        {{"x", "-t3"}, "Can't read texture file \n(no file named)\n"},
        {{"x", "-t3", dir + "/none.png"}, "Can't read texture file " + dir + "/none.png\n(No such file or directory)\n"},
        {{"x", "-divide", "6"}, "Wrong divide factor 6\nOnly values 1-5 are allowed.\n"},
        {{"x", "-divide", "0"}, "Wrong divide factor 0\nOnly values 1-5 are allowed.\n"},
        {{"x", "-m", dir + "/none.png"}, "Can't read model image file " + dir + "/none.png\n(No such file or directory)\n"},
        {{"x", "-m", dir}, "Can't read model image file " + dir + "\n(Is a directory)\n"},
        {{"x", "-m"}, "Can't read model image file \n(no file named)\n"},
        {{"x", "-o", dir + "/no/such/out.png"},
         "can't write to output file " + dir + "/no/such/out.png\n(No such file or directory)\n"},
        {{"x", "-o"}, "can't write to output file \n(no file named)\n"},
        {{"x", dir + "/none.drape"}, "Can't read Mantelora file " + dir + "/none.drape\n(No such file or directory)\n"},
    };
    for (const Case &c : cases) {
        // Every case starts from the same divisor, whatever the case before it did.
        setImageDivisor(1);
        DrapeCommandLine cl = readDrapeCommandLine(c.args);
        EXPECT_FALSE(cl.ok) << c.args[1];
        EXPECT_EQ(c.error, cl.error) << c.args[1];
    }
    // Root passes the permission check on a mode 0 file, so these two messages can be expected
    // only for an ordinary user.
    if (!root) {
        EXPECT_EQ("Can't read model image file " + unreadable + "\n(Permission denied)\n",
                  readDrapeCommandLine({"x", "-m", unreadable}).error);
        EXPECT_EQ("Can't read texture file " + unreadable + "\n(Permission denied)\n",
                  readDrapeCommandLine({"x", "-t7", unreadable}).error);
    }
}

TEST_F(CommandLine, RequestsOfAGoodCommandLine)
{
    // Mixes options the parser uses up with words it must pass on. "-t200" is the top of the
    // allowed range, and "-display" with its value is not the parser's own.
    DrapeCommandLine cl = readDrapeCommandLine(
        {"/opt/bin/mantel.bin", "-hidemodel", "-m", model, "-t3", model, "-t200", project, "-divide", "4", "-display",
         ":7", model, project});
    ASSERT_TRUE(cl.ok) << cl.error;
    const DrapeStartRequests &r = cl.requests;
    EXPECT_TRUE(r.hideModel);
    EXPECT_FALSE(r.batch);
    EXPECT_EQ(model, r.modelPath);
    // The number in the option is the index itself, with no shift by one, so the array has to
    // reach index 200.
    EXPECT_EQ(model, r.texturePaths[3]);
    EXPECT_EQ(project, r.texturePaths[200]);
    EXPECT_EQ(4, getImageDivisor());
    // The program path is cut to its bare name, from "/opt/bin/mantel.bin" to "mantel". The
    // parser's own options are gone together with their values, and the rest keeps its order.
    EXPECT_EQ((std::vector<std::string>{"mantel", "-display", ":7", model, project}), r.kept);
    EXPECT_EQ(project, r.fileToOpen);  // two files: the last is opened
    // The load type follows the file that is opened: 4 for the project here, 5 for an image
    // further down, 0 when no file is named.
    EXPECT_EQ(4, r.loadType);

    // 2 differs from both the 1 of SetUp and the 4 read above, so a reset or a leftover value
    // would show.
    setImageDivisor(2);
    cl = readDrapeCommandLine({"mantel", project, model, "-divide"});  // the divisor in force stays
    ASSERT_TRUE(cl.ok) << cl.error;
    EXPECT_EQ(2, getImageDivisor());
    EXPECT_EQ(model, cl.requests.fileToOpen);
    EXPECT_EQ(5, cl.requests.loadType);

    // A relative name in a start folder whose name holds ".drape" is still
    // a model image: only the name given decides.
    const std::string folder = dir + "/work.drape";
    ASSERT_EQ(0, mkdir(folder.c_str(), 0700));
    std::ofstream(folder + "/photo.png") << "png";
    // The second argument is the folder that relative names are joined to. A search for ".drape"
    // in the joined path would give load type 4 here instead of 5.
    cl = readDrapeCommandLine({"mantel", "photo.png"}, folder);
    ASSERT_TRUE(cl.ok) << cl.error;
    EXPECT_EQ(folder + "/photo.png", cl.requests.fileToOpen);
    EXPECT_EQ(5, cl.requests.loadType);

    // Naming no file is no error: the request is simply empty.
    cl = readDrapeCommandLine({"mantel"});
    ASSERT_TRUE(cl.ok);
    EXPECT_EQ(0, cl.requests.loadType);
    EXPECT_TRUE(cl.requests.fileToOpen.empty());
}

// The parser finds out whether the output file can be written before any picture exists, so the
// check itself must leave no trace on disk.
TEST_F(CommandLine, OutputFileIsCheckedWithoutTouchingIt)
{
    // An existing file keeps its bytes.
    std::string existing = dir + "/out.png";
    std::ofstream(existing) << "keep these bytes";
    DrapeCommandLine cl = readDrapeCommandLine({"mantel", "-o", existing});
    ASSERT_TRUE(cl.ok) << cl.error;
    // "-o" alone switches batch mode on; the earlier command line without it left batch false.
    EXPECT_TRUE(cl.requests.batch);
    EXPECT_EQ(existing, cl.requests.outputPath);
    EXPECT_EQ("keep these bytes", readAll(existing));

    // A new path is gone again afterwards.
    std::string fresh = dir + "/new.png";
    cl = readDrapeCommandLine({"mantel", "-o", fresh});
    ASSERT_TRUE(cl.ok) << cl.error;
    EXPECT_FALSE(exists(fresh));

    // A folder is no output file.
    EXPECT_FALSE(readDrapeCommandLine({"mantel", "-o", dir}).ok);
    // Root may write to a 0444 file, so the refusal is expected only for other users.
    if (geteuid() != 0) {
        std::string readOnly = dir + "/ro.png";
        std::ofstream(readOnly) << "ro";
        chmod(readOnly.c_str(), 0444);
        EXPECT_FALSE(readDrapeCommandLine({"mantel", "-o", readOnly}).ok);
        // Mode 0444 still allows reading, so the test can confirm that the refused file kept its
        // bytes.
        EXPECT_EQ("ro", readAll(readOnly));
    }
}

// Builds a long argument list and checks the layout of the final vector: first the kept words,
// then "-xrm" with one resource line after it for each line, then "-rf" and "drape".
TEST_F(CommandLine, LongCommandLinesFitTheToolkitVector)
{
    std::vector<std::string> args = {"mantel"};
    // Five "-xrm" pairs make 10 words; with the program name and the model that gives 12.
    for (int i = 0; i < 5; i++) {
        args.push_back("-xrm");
        args.push_back("*x" + std::to_string(i) + ": 1");
    }
    args.push_back(model);  // 12 kept arguments
    DrapeCommandLine cl = readDrapeCommandLine(args);
    ASSERT_TRUE(cl.ok) << cl.error;
    ASSERT_EQ(12u, cl.requests.kept.size());
    std::vector<std::string> lines = drapeResourceLines(DrapeResourceSettings{});
    std::vector<std::string> argv = drapeToolkitArguments(cl.requests.kept, lines);
    // Each resource line takes two places and the closing pair two more, so 20 lines would give 12
    // + 40 + 2 = 54. This is an ASSERT because the fixed indexes below need a vector of that size.
    ASSERT_EQ(12 + 2 * lines.size() + 2, argv.size());
    EXPECT_EQ(cl.requests.kept, std::vector<std::string>(argv.begin(), argv.begin() + 12));
    EXPECT_EQ("-xrm", argv[12]);
    EXPECT_EQ(lines[0], argv[13]);
    EXPECT_EQ("-rf", argv[argv.size() - 2]);
    EXPECT_EQ("drape", argv.back());
}

namespace {

// Compares whole lines, so a missing space after the colon or a wrong number makes it fail.
bool hasLine(const std::vector<std::string> &lines, const std::string &line)
{
    return std::find(lines.begin(), lines.end(), line) != lines.end();
}

// Counts instead of searching, so a test can show that a resource is left out (0) or not written
// twice (1).
size_t countPrefix(const std::vector<std::string> &lines, const std::string &prefix)
{
    return std::count_if(lines.begin(), lines.end(), [&](const std::string &l) { return l.starts_with(prefix); });
}

}  // namespace

TEST(ResourceLines, ScalesFontsColoursAndResolution)
{
    DrapeResourceSettings s;
    s.fontName = "DejaVu Sans";
    s.fontSize = 12;
    s.dirTextLabel = "Folder";
    // Each colour part becomes two hexadecimal digits with a leading zero: 1, 2, 255 gives 0102ff
    // and 191, 0, 16 gives bf0010.
    s.foreground[0] = 1, s.foreground[1] = 2, s.foreground[2] = 255;
    s.background[0] = 191, s.background[1] = 0, s.background[2] = 16;
    std::vector<std::string> lines = drapeResourceLines(s);
    EXPECT_EQ(
        "*XmTextField.translations: #override \\n\\\nCtrl<Key>a : select-all()\\n\\\nCtrl<Key>c : copy-clipboard()"
        "\\n\\\nCtrl<Key>v : paste-clipboard()\\n\\\nCtrl<Key>x : cut-clipboard()",
        lines[0]);
    EXPECT_EQ("*xft*fontName:DejaVu Sans", lines[1]);
    EXPECT_EQ("*xft*fontSize:12", lines[2]);
    // With neither bold nor italic set, the style line is left out altogether.
    EXPECT_EQ(0u, countPrefix(lines, "*xft*fontStyle:"));
    EXPECT_TRUE(hasLine(lines, "*multiClickTime:1000"));
    EXPECT_TRUE(hasLine(lines, "*saveload.dirTextLabelString:Folder"));
    EXPECT_TRUE(hasLine(lines, "*main*foreground: #0102ff"));
    EXPECT_TRUE(hasLine(lines, "*main*background: #bf0010"));
    EXPECT_EQ(0u, countPrefix(lines, "*Xft.dpi:"));  // both 1000: measured, no line

    struct Style {
        bool bold, italic;
        const char *line;
    } styles[] = {{true, false, "*xft*fontStyle: Bold"},
                  {false, true, "*xft*fontStyle: Italic"},
                  {true, true, "*xft*fontStyle: Bold Italic"}};
    for (const Style &st : styles) {
        s.bold = st.bold, s.italic = st.italic;
        lines = drapeResourceLines(s);
        EXPECT_EQ(1u, countPrefix(lines, "*xft*fontStyle:"));
        EXPECT_TRUE(hasLine(lines, st.line)) << st.line;
    }

    // Sizes are scaled from their 100 percent values and cut to whole numbers: an indicator of 15
    // becomes 7 at 50 and 22 at 150. At 20 percent the arrow shadow stays 1 and the arrow size 5,
    // where plain scaling of 2 and 14 would give 0 and 2.
    struct Scale {
        int percent, indicator, toggleShadow, arrowShadow, arrow, scrollBar;
    } scales[] = {{50, 7, 1, 1, 7, 6}, {100, 15, 1, 2, 14, 12}, {150, 22, 1, 3, 21, 18}, {20, 3, 1, 1, 5, 2}};
    for (const Scale &sc : scales) {
        s.interfaceScale = sc.percent;
        lines = drapeResourceLines(s);
        std::string tag = std::to_string(sc.percent);
        EXPECT_TRUE(hasLine(lines, "*main*XmToggleButton.indicatorSize: " + std::to_string(sc.indicator))) << tag;
        EXPECT_TRUE(hasLine(lines, "*main*XmToggleButton.detailShadowThickness: " + std::to_string(sc.toggleShadow)))
            << tag;
        EXPECT_TRUE(hasLine(lines, "*main*XmArrowButton.detailShadowThickness: " + std::to_string(sc.arrowShadow)))
            << tag;
        EXPECT_TRUE(hasLine(lines, "*main*XmArrowButton.width: " + std::to_string(sc.arrow))) << tag;
        EXPECT_TRUE(hasLine(lines, "*main*XmArrowButton.height: " + std::to_string(sc.arrow))) << tag;
        EXPECT_TRUE(hasLine(lines, "*XmScrollBar.width: " + std::to_string(sc.scrollBar))) << tag;
        EXPECT_TRUE(hasLine(lines, "*XmScrollBar.height: " + std::to_string(sc.scrollBar))) << tag;
    }

    // The settings hold thousandths of a dot per inch, and the line gets the mean of both axes:
    // (90000 + 110000) / 2 / 1000 = 100. A 1000 on just one axis is enough to drop the line.
    struct Dpi {
        int x, y;
        const char *line;  // null: no line
    } dpis[] = {{90000, 110000, "*Xft.dpi: 100"}, {1000, 1000, nullptr}, {1000, 96000, nullptr}, {96000, 96000, "*Xft.dpi: 96"},
                  {96, 96, nullptr}};  // plain dots per inch: the screen's own
    for (const Dpi &d : dpis) {
        s.screenDpiX = d.x, s.screenDpiY = d.y;
        lines = drapeResourceLines(s);
        if (d.line) {
            EXPECT_TRUE(hasLine(lines, d.line));
            // "*Xft.dpi:" is 9 characters long.
            EXPECT_EQ("*Xft.dpi:", lines.back().substr(0, 9));  // the last line
        } else {
            EXPECT_EQ(0u, countPrefix(lines, "*Xft.dpi:"));
        }
    }
}

// Start-up has left the folder the user started in when the command line is
// read: the files named on it are still taken from that folder.
TEST_F(CommandLine, FilesAreNamedFromTheFolderTheUserStartedIn)
{
    const std::string sub = dir + "/sub";
    ASSERT_EQ(0, mkdir(sub.c_str(), 0700));
    // The working folder is shared by the whole process and other tests use relative paths, so it
    // is saved here and put back at the end.
    const std::string here = qbase::currentFolder();
    // From "/" a relative name would not find the scratch files, so a success shows that the start
    // folder was used.
    ASSERT_EQ(0, chdir("/"));
    struct Case {
        std::string start;  // the folder the user started in
        std::string given;  // the model as named on the command line
    };
    // Dot parts must be resolved and not merely joined: from sub, "../sub/../model.png" has to
    // come out as exactly the model's path.
    const Case cases[] = {{dir, "model.png"}, {dir, "./model.png"}, {sub, "../model.png"}, {sub, "../sub/../model.png"}};
    for (const Case &c : cases) {
        DrapeCommandLine cl = readDrapeCommandLine(
            {"mantel", "-m", c.given, "-t2", c.given, "-o", "out.png", c.given}, c.start);
        ASSERT_TRUE(cl.ok) << c.given << ": " << cl.error;
        const DrapeStartRequests &r = cl.requests;
        EXPECT_EQ(model, r.fileToOpen) << c.given;
        EXPECT_EQ(model, r.modelPath) << c.given;
        EXPECT_EQ(model, r.texturePaths[2]) << c.given;
        // The output file need not exist, yet its name is completed from the start folder like the
        // others.
        EXPECT_EQ(c.start + "/out.png", r.outputPath) << c.given;
        EXPECT_EQ(5, r.loadType);
    }
    // A file that is not there is named in full in the message.
    EXPECT_EQ("Can't read Mantelora file " + sub + "/none.png\n(No such file or directory)\n",
              readDrapeCommandLine({"mantel", "none.png"}, sub).error);
    ASSERT_EQ(0, chdir(here.c_str()));
}
