// The key table, the accessors and the settings file reader.
#include "settings.h"
#include "shell_test_support.h"

#include "iconio/qiconio.h"
#include "qload.h"

#include <QtCore/QThread>
#include <QtGui/QFont>
#include <QtGui/QFontMetrics>

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

// Under LeakSanitizer: fontconfig, which the font test brings in, keeps its
// configuration until the end of the program.
extern "C" const char *__lsan_default_suppressions() { return "leak:libfontconfig.so\n"; }

namespace {

// The settings are global to the process, so each test starts by putting the built-in values back.
// A test reads a text through readText and then asks the accessors what the program would use.
class Settings : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Qt's fonts and screens need a QGuiApplication. The call makes it once and returns the
        // same object for later tests.
        shelltest::app();
        restoreBuiltInSettings();
    }
    // Reads `content` as the settings file.
    bool readText(const std::string &content)
    {
        const std::string path = dir_.file(".velmor");
        EXPECT_TRUE(qtest::writeFile(path, content));
        return readSettings(QString::fromStdString(path));
    }
    // googletest builds a new fixture for each test, so no test meets the .velmor of another.
    qtest::TempDir dir_;
};

TEST_F(Settings, KeyTableHoldsTheFiftyFiveKeysInOrder)
{
    ASSERT_EQ(SK_COUNT, 55);
    const SettingKeyRow *t = settingsKeyTable();
    // The SK_ numbers serve as indexes into the table, and a row's text must be its name between
    // "#" and "=". Readers and writers cut values by the length of that text, so the two must stay
    // in step.
    for (int k = 0; k < SK_COUNT; ++k) {
        EXPECT_EQ(std::string("#") + t[k].name + "=", t[k].text) << k;
    }
    // Sample rows spread over the table pin its order: a key inserted in the middle shifts the
    // later rows and fails here.
    struct Row {
        int index;
        const char *text;
        SettingType type;
        const char *def;
    } rows[] = {
        {0, "#PATH_IMAGES=", SettingType::String, "../data/img"},
        {13, "#PRINT_COMMAND=", SettingType::String, "/usr/bin/lpr -o raw -Plp -#%d"},
        {20, "#XFT_STATUS=", SettingType::FontStatus, "1 0 0"},
        {21, "#DEF_SIZE_MAIN=", SettingType::Pair, "800 750"},
        {23, "#BROWSE_IMAGE_DISPLAY=", SettingType::Int, "167"},
        {28, "#PRINT_WIDTH=", SettingType::Float, "203.0"},
        {47, "#MULTI_PROCESSOR_SUPPORT=", SettingType::Int, "threads"},
        {51, "#PRINT_XFT_STATUS=", SettingType::PrintStatus, "0 0"},
        {53, "#MSEXPAND_COMMAND=", SettingType::String, "../common/msexpand"},
        {54, "#PAINT_INTEGER_VIEW=", SettingType::Bool, "1"},
    };
    for (const Row &r : rows) {
        EXPECT_STREQ(t[r.index].text, r.text);
        EXPECT_EQ(t[r.index].type, r.type) << r.text;
        EXPECT_STREQ(t[r.index].defaultText, r.def);
    }
    // A key without accessors has an empty string here; a null pointer would fail this comparison.
    EXPECT_STREQ(t[SK_PRINTER_XDPI].accessors, "");
}

TEST_F(Settings, BuiltInValues)
{
    int sx, sy;
    // The screen resolution has no fixed default. It is measured, so the test compares with a
    // second measurement and not with a number.
    measuredScreenDpi(&sx, &sy);
    EXPECT_GT(sx, 0);
    EXPECT_EQ(getScreenXDpi(), sx);
    EXPECT_EQ(getScreenYDpi(), sy);
    EXPECT_EQ(getPathImages(), "../data/img");
    EXPECT_EQ(getFontNormalPointSize(), 10);
    EXPECT_EQ(getFontSmallPointSize(), 8);
    // The default "1 0 0" of XFT_STATUS gives the normal weight 50, while the print default "0 0"
    // gives 0.
    EXPECT_EQ(getFontWeight(), 50);
    EXPECT_EQ(getPrintFontWeight(), 0);
    EXPECT_EQ(getDefMainWidth(), 800);
    EXPECT_EQ(getDefBrowseHeight(), 750);
    EXPECT_EQ(getBrowseImageDisplay(), 167);
    EXPECT_FLOAT_EQ(getPrintWidth(), 203.0f);
    // The default text in the table is the word "threads", which is resolved to the number of
    // threads of the machine.
    EXPECT_EQ(getMultiProcessorSupport(), QThread::idealThreadCount());
    EXPECT_TRUE(getPaintIntegerView());
    EXPECT_EQ(getFontPrintXft(), "Times");

    // setDefaultSettings resets its own list and leaves the others alone.
    readText("#FONT_NORMAL_PT=200\n#INTERFACE_ZOOM=300\n#PRINT_COMMAND=x -Pq\n#METRIC_SYSTEM=0\n");
    // After this call the font is back from 20 points to 10 and the print command and metric flag
    // are built-in again, but the zoom keeps the 300 just read.
    setDefaultSettings();
    EXPECT_EQ(getFontNormalPointSize(), 10);
    EXPECT_EQ(getPrintCommand(QString()), "/usr/bin/lpr -o raw -Plp -#%d");
    EXPECT_TRUE(getMetricSystem());
    EXPECT_EQ(getInterfaceZoom(), 300);
}

// One line of the file and what the program then uses.
struct ReadCase {
    // May hold two lines joined by a line feed, for keys that take effect together.
    const char *line;
    // Run after the file is read, since the accessors return the current global state.
    std::function<void()> check;
};

TEST_F(Settings, ReaderParsesEachKindOfLine)
{
    // Numbers are brought into range instead of being refused. Font sizes are tenths of a point,
    // cut to whole points and at least 5: 125 gives 12, 45 and "abc" give 5. A key is also found
    // further along a line, yet the value is cut by the key's length from the line's start: three
    // blanks before the ten characters of "#FONT_XFT=" leave "FT=Courier". Keys are
    // case-sensitive, and the later of two equal keys wins.
    const ReadCase cases[] = {
        {"#FONT_NORMAL_PT=45", [] { EXPECT_EQ(getFontNormalPointSize(), 5); }},
        {"#FONT_NORMAL_PT=125", [] { EXPECT_EQ(getFontNormalPointSize(), 12); }},
        {"#FONT_SMALL_PT=abc", [] { EXPECT_EQ(getFontSmallPointSize(), 5); }},
        {"#INTERFACE_ZOOM=5", [] { EXPECT_EQ(getInterfaceZoom(), 10); }},
        {"#INTERFACE_ZOOM=5000", [] { EXPECT_EQ(getInterfaceZoom(), 1000); }},
        {"   #FONT_XFT=Courier", [] { EXPECT_EQ(getFontXft(), "FT=Courier"); }},
        {"#FONT_XFT= DejaVu Sans ", [] { EXPECT_EQ(getFontXft(), " DejaVu Sans "); }},
        {"#NUM_RECENT_FILES=0", [] { EXPECT_EQ(getNumRecentFiles(), 1); }},
        {"#NUM_RECENT_FILES=50", [] { EXPECT_EQ(getNumRecentFiles(), 20); }},
        {"#DIVIDE_RECENT_FILES_ICON=-2", [] { EXPECT_EQ(getDivideRecentFilesIcon(), 1); }},
        {"#DIVIDE_RECENT_FILES_ICON=9", [] { EXPECT_EQ(getDivideRecentFilesIcon(), 5); }},
        {"#MULTI_PROCESSOR_SUPPORT=7", [] { EXPECT_EQ(getMultiProcessorSupport(), 1); }},
        {"#MULTI_PROCESSOR_SUPPORT=0", [] { EXPECT_EQ(getMultiProcessorSupport(), 0); }},
        {"#RULER_ON=5", [] { EXPECT_TRUE(getRulerOn()); }},
        {"#XFT_STATUS=1 0 1",
         [] {
             // The second number is italic and the third bold, which gives weight 75. The print
             // font has its own key and stays at 0.
             EXPECT_EQ(getFontItalic(), 0);
             EXPECT_EQ(getFontWeight(), 75);
             EXPECT_EQ(getPrintFontWeight(), 0);
         }},
        {"#XFT_STATUS=1 1", [] {
             // A missing third number counts as not bold, so the weight is 50.
             EXPECT_EQ(getFontItalic(), 1);
             EXPECT_EQ(getFontWeight(), 50);
         }},
        {"#PRINT_XFT_STATUS=1 0",
         [] {
             // The print key has no leading number: its first is italic and its second bold, so "1
             // 0" means italic at weight 50.
             EXPECT_EQ(getPrintFontItalic(), 1);
             EXPECT_EQ(getPrintFontWeight(), 50);
         }},
        {"#PRINT_XFT_STATUS=0 1", [] { EXPECT_EQ(getPrintFontWeight(), 75); }},
        {"#DEF_SIZE_MAIN=1024 768",
         [] {
             EXPECT_EQ(getDefMainWidth(), 1024);
             EXPECT_EQ(getDefMainHeight(), 768);
         }},
        {"#DEF_SIZE_MAIN=abc",
         [] {
             // Text that is no pair of numbers leaves the default pair in force.
             EXPECT_EQ(getDefMainWidth(), 800);
             EXPECT_EQ(getDefMainHeight(), 750);
         }},
        {"#DEF_SIZE_IMAGE_BROWSE=1234567 9", [] { EXPECT_EQ(getDefBrowseWidth(), 12345); }},
        {"#PRINT_WIDTH=190.5", [] { EXPECT_FLOAT_EQ(getPrintWidth(), 190.5f); }},
        {"#SCREEN_X_DPI=1000\n#SCREEN_Y_DPI=1000",
         [] {
             int x, y;
             measuredScreenDpi(&x, &y);
             EXPECT_EQ(getScreenXDpi(), x);
             EXPECT_EQ(getScreenYDpi(), y);
             // The marker 1000 stays in the stored text, so a later write does not freeze the
             // measured value into the file.
             EXPECT_EQ(settingStoredText(SK_SCREEN_X_DPI), "1000");
         }},
        {"#SCREEN_X_DPI=96000\n#SCREEN_Y_DPI=1000",
         [] {
             // Both values must be 1000 to ask for a measurement. With 96000 beside it, 1000 is
             // taken as it stands.
             EXPECT_EQ(getScreenXDpi(), 96000);
             EXPECT_EQ(getScreenYDpi(), 1000);
         }},
        // The first key of the reading order wins; the value is cut by its length.
        {"#FONT_XFT=x #PATH_IMAGES=y",
         [] {
             // "#PATH_IMAGES=" has 13 characters, and the first 13 of this line are "#FONT_XFT=x
             // #", so the rest starts at the second key's name. The line is used up by that key,
             // and the font keeps its default.
             EXPECT_EQ(getPathImages(), "PATH_IMAGES=y");
             EXPECT_EQ(getFontXft(), "Helvetica");
         }},
        {"#PRINTER_TYPE=A\n#PRINTER_TYPE=B", [] { EXPECT_EQ(getPrinterType(), "B"); }},
        {"#PATH_IMAGES=/data/Stoffe €\r", [] { EXPECT_EQ(getPathImages(), "/data/Stoffe €"); }},
        {"#path_images=/x", [] { EXPECT_EQ(getPathImages(), "../data/img"); }},
    };
    for (const ReadCase &c : cases) {
        SCOPED_TRACE(c.line);
        // Without this, a value left by one case could satisfy or spoil the next.
        restoreBuiltInSettings();
        EXPECT_TRUE(readText(std::string(c.line) + "\n"));
        c.check();
    }
}

TEST_F(Settings, MissingFileKeepsDefaultsAndStillFeedsTheLibraries)
{
    const QString path = QString::fromStdString(dir_.file("none"));
    EXPECT_FALSE(readSettings(path));
    // The path is remembered although the read failed, which lets a later writeSettings create the
    // file there.
    EXPECT_EQ(settingsFilePath(), path);
    EXPECT_EQ(getFontNormalPointSize(), 10);
    // The image library keeps its own copy of the commands, and even a failed read hands it the
    // defaults.
    EXPECT_STREQ(llibGetGzipCommand(), "/usr/bin/gzip");

    EXPECT_TRUE(readText("#GZIP_COMMAND=/opt/gz\n#UNZIP_COMMAND=/opt/unz\n#MSEXPAND_COMMAND=/opt/mse\n"
                         "#VECTOR_PREVIEW_COMMAND=/opt/vp -a\n#DEBUG_BROWSE=1\n"));
    // One read must reach both sides: the library's commands and its debug flag as well as the
    // accessors.
    EXPECT_STREQ(llibGetGzipCommand(), "/opt/gz");
    EXPECT_STREQ(llibGetUnzipCommand(), "/opt/unz");
    EXPECT_STREQ(llibGetMsExpandCommand(), "/opt/mse");
    EXPECT_STREQ(llibGetVectorPreviewCommand(), "/opt/vp -a");
    EXPECT_EQ(imageBrowseDebug(), 1);
    EXPECT_TRUE(getDebugBrowse());
}

// A new user's vector previews: the built-in converter, run from the
// program's folder as pictol runs it, renders the first page of a PDF (the
// system's ImageMagick refuses PDF by its policy).
TEST_F(Settings, BuiltInConverterRendersAPdfPage)
{
    if (!qtest::haveTool("gs")) GTEST_SKIP() << "no gs";
    // Reading a missing file leaves the built-in converter command in the library, which is the
    // one to be tried.
    EXPECT_FALSE(readSettings(QString::fromStdString(dir_.file("none"))));
    const std::string page = dir_.file("page.pdf"), png = dir_.file("page.png");
    // Makes a page one inch square, 72 by 72 points, with a blue square in its lower left quarter.
    ASSERT_EQ(qtest::run({"gs", "-q", "-dSAFER", "-dBATCH", "-dNOPAUSE", "-sDEVICE=pdfwrite", "-o", page, "-c",
                          "<< /PageSize [72 72] >> setpagedevice 0 0 1 setrgbcolor 0 0 36 36 rectfill showpage"}),
              0);
    // run takes separate words and no shell line, so the command is split at blanks, and empty
    // pieces are skipped.
    std::vector<std::string> words;
    for (const QString &w : QString::fromUtf8(llibGetVectorPreviewCommand()).split(QLatin1Char(' '), Qt::SkipEmptyParts))
        words.push_back(w.toStdString());
    // The "[0]" after the file name asks for the first page, counted from 0.
    words.push_back(page + "[0]");
    words.push_back(png);
    const std::string cwd = std::filesystem::current_path().string();
    // The current folder belongs to the whole process. It is changed just for the run and put back
    // before the checks, so a failure cannot leave the next tests in bin.
    std::filesystem::current_path(qtest::runDir() + "/bin");
    std::string said;
    const int status = qtest::run(words, &said);
    std::filesystem::current_path(cwd);
    EXPECT_EQ(status, 0) << said;
    const std::vector<uint8_t> bytes = qtest::readFile(png);
    // An assertion that stops the test, because the next line reads eight bytes from the start.
    ASSERT_GE(bytes.size(), 8u) << said;
    // The first eight bytes of a PNG file are its fixed signature. An exit status of 0 alone would
    // not show that an image was written.
    EXPECT_EQ(std::string(bytes.begin(), bytes.begin() + 8), std::string("\x89PNG\r\n\x1a\n", 8)) << said;
}

TEST_F(Settings, PrintCommandTakesThePrinterName)
{
    // The name replaces what follows -P, here "lp". The "-#%d" stays in the text for the number of
    // copies.
    EXPECT_EQ(getPrintCommand(QStringLiteral("hp2")), "/usr/bin/lpr -o raw -Php2 -#%d");
    // An empty name keeps the last one used, because the call before it changed the setting
    // itself.
    EXPECT_EQ(getPrintCommand(QString()), "/usr/bin/lpr -o raw -Php2 -#%d");
    EXPECT_EQ(getPrintCommand(QStringLiteral("hp3")), "/usr/bin/lpr -o raw -Php3 -#%d");
    // Letters, digits, dot, underscore, at sign and hyphen go in without quotes; the "+" below
    // already brings them.
    EXPECT_EQ(getPrintCommand(QStringLiteral("lab.1_x@host-2")), "/usr/bin/lpr -o raw -Plab.1_x@host-2 -#%d");
    // Other names go in quoted for the shell; a name with blanks or control
    // characters gives no command and leaves the setting as it is.
    const struct {
        // Inside single quotes the shell takes each character as it is, except the quote itself.
        // That one is written by closing the quotes, adding an escaped quote and opening them
        // again, so it's becomes 'it'\''s'.
        const char *name, *option;
    } quoted[] = {{"$(id)", "-P'$(id)'"}, {"q`x`", "-P'q`x`'"}, {"p|q", "-P'p|q'"}, {"lab+1", "-P'lab+1'"},
                  {"it's", "-P'it'\\''s'"}};
    for (const auto &q : quoted) {
        // Puts the plain -Plp back, so that each name starts from an unquoted option.
        ASSERT_TRUE(readText("#PRINT_COMMAND=/usr/bin/lpr -o raw -Plp -#%d\n"));
        EXPECT_EQ(getPrintCommand(QString::fromUtf8(q.name)),
                  QStringLiteral("/usr/bin/lpr -o raw %1 -#%d").arg(QString::fromUtf8(q.option)))
            << q.name;
        // the shell hands the name on as one argument, as it is
        std::string said;
        // The option is the fourth word, index 3, after the program, "-o" and "raw". This second
        // call with the same name has to replace an option that is already quoted.
        const QString shown = getPrintCommand(QString::fromUtf8(q.name)).section(QLatin1Char(' '), 3, 3);
        EXPECT_EQ(qtest::run({"sh", "-c", "printf %s " + shown.toStdString()}, &said), 0);
        EXPECT_EQ(said, std::string("-P") + q.name);
    }
    for (const char *bad : {"hp;rm -rf ~", "a b", "x\ny", "tab\tq"}) {
        EXPECT_EQ(getPrintCommand(QString::fromUtf8(bad)), QString()) << bad;
        // The last accepted name, it's, is still in the setting after each refusal, so a refused
        // name has not changed it.
        EXPECT_EQ(getPrintCommand(QString()), "/usr/bin/lpr -o raw -P'it'\\''s' -#%d") << bad;
    }

    ASSERT_TRUE(readText("#PRINT_COMMAND=  /usr/bin/print   --copies=%d   now\n"));
    // Runs of blanks shrink to one and those at the start go. With no -P option in the command,
    // the name has no place and is left out.
    EXPECT_EQ(getPrintCommand(QStringLiteral("hp2")), "/usr/bin/print --copies=%d now");

    // A program whose path holds "-P" keeps it; only the option takes the name.
    ASSERT_TRUE(readText("#PRINT_COMMAND=/opt/my-Printer/lpr -o raw -Plp -#%d\n"));
    EXPECT_EQ(getPrintCommand(QStringLiteral("hp2")), "/opt/my-Printer/lpr -o raw -Php2 -#%d");
}

TEST_F(Settings, SettersAndDerivedValues)
{
    // 167 is 128 + 32 + 4 + 2 + 1, so clearing the bit 4 gives 163. Setting 0x200 then adds 512
    // and leaves the other bits alone.
    setBrowseImageDisplayFlag(4, false);
    EXPECT_EQ(getBrowseImageDisplay(), 163);
    setBrowseImageDisplayFlag(0x200, true);
    EXPECT_EQ(getBrowseImageDisplay(), 163 | 0x200);
    setBrowseImageSort(3);
    EXPECT_EQ(getBrowseImageSort(), 3);
    setBrowseWithFilter(0);
    EXPECT_FALSE(getBrowseWithFilter());
    // Any value but 0 turns the filter on and is stored as 1, as the stored text shows.
    setBrowseWithFilter(7);
    EXPECT_TRUE(getBrowseWithFilter());
    EXPECT_EQ(settingStoredText(SK_BROWSE_WITH_FILTER), "1");

    QString filter = QStringLiteral("PNG files (*.png)");
    // Works on the caller's string: the filter text is cut down to "PNG", and the format is kept
    // in small letters.
    setImageFormatFromFilter(filter);
    EXPECT_EQ(filter, "PNG");
    EXPECT_EQ(getImageFormat(), "png");

    struct Lang {
        const char *file, *code, *full;
    } langs[] = {{"eng.txt", "EN", "EN"}, {"ita.txt", "IT", "IT"}, {"tur.txt", "TR", "TR"},
                 {"chi.txt", "EN", "CHI"}, {"cht.txt", "EN", "CHT"}, {"ITA.txt", "EN", "EN"}};
    // The short code falls back to EN for both Chinese files, while the full code tells them
    // apart. File names are compared with their case, so ITA.txt counts as unknown and gives EN.
    for (const Lang &l : langs) {
        // getMessagesFile returns a reference, so the assignment changes the setting itself.
        getMessagesFile() = QString::fromLatin1(l.file);
        EXPECT_EQ(docLanguageCode(), l.code) << l.file;
        EXPECT_EQ(docLanguageCodeFull(), l.full) << l.file;
    }
}

TEST_F(Settings, LineKeyHelpers)
{
    EXPECT_TRUE(lineStartsWithKey(QStringLiteral("#FONT_XFT=Courier"), SK_FONT_XFT));
    // Stricter than the reader, which also finds a key behind blanks: here the key has to start
    // the line.
    EXPECT_FALSE(lineStartsWithKey(QStringLiteral(" #FONT_XFT=Courier"), SK_FONT_XFT));
    EXPECT_FALSE(lineStartsWithKey(QStringLiteral("#FONT_XFT"), SK_FONT_XFT));
    EXPECT_FALSE(lineStartsWithKey(QStringLiteral("#font_xft=x"), SK_FONT_XFT));
    // SK_COUNT is one past the last key and has to give false instead of a look beyond the table.
    EXPECT_FALSE(lineStartsWithKey(QStringLiteral("#FONT_XFT=x"), SK_COUNT));
    EXPECT_EQ(valueAfterKey(QStringLiteral("#FONT_XFT=Courier"), SK_FONT_XFT), "Courier");
    // A line shorter than the key gives an empty value.
    EXPECT_EQ(valueAfterKey(QStringLiteral("#FONT"), SK_FONT_XFT), "");
}

TEST_F(Settings, PointSizeForHeight)
{
    // Takes the font by value, so measuring does not alter the caller's font. The height without
    // the descent is the part above the baseline.
    auto ascent = [](QFont f, int size) {
        f.setPointSize(size);
        QFontMetrics fm(f);
        return fm.height() - fm.descent();
    };
    for (int wanted : {12, 30, 60}) {
        for (int start : {6, 40, 90}) {
            QFont font(QStringLiteral("DejaVu Sans"));
            font.setPointSize(start);
            // The starting size decides from which side the height is approached, and so which way
            // an inexact result is rounded. When the start already fits exactly, neither branch
            // below applies.
            const int h0 = ascent(font, start);
            const int p = fontPointSizeForHeight(font, wanted);
            SCOPED_TRACE(testing::Message() << "wanted " << wanted << " from " << start << " -> " << p);
            const int h = ascent(font, p);
            if (h0 < wanted) {  // raised: the largest size not above the height
                EXPECT_LE(h, wanted);
                // One point more would have to go over the height, otherwise the search stopped
                // too early.
                EXPECT_TRUE(h == wanted || ascent(font, p + 1) > wanted);
            } else if (h0 > wanted) {  // lowered: the smallest size not below it
                EXPECT_GE(h, wanted);
                EXPECT_TRUE(h == wanted || ascent(font, p - 1) < wanted);
            }
        }
    }
    QFont small(QStringLiteral("DejaVu Sans"));
    small.setPointSize(20);
    QFont ten = small;
    // Heights under 10 are treated as 10. Each call gets its own font of 20 points, so both
    // searches start alike even if a call changes its font.
    EXPECT_EQ(fontPointSizeForHeight(small, 3), fontPointSizeForHeight(ten, 10));
}

}  // namespace
