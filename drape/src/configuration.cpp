#include "motifc/userhost.h"
#include "drape/configuration.h"

#include <cstdlib>
#include <cstring>
#include <ctime>
#include <sys/stat.h>
#include <unistd.h>

#include "drape_engine/drape_print.h"
#include "drape_engine/qdrape.h"
#include "iconio/qiconio.h"
#include "image_browser/image_browse.h"
#include "qbase/random.h"
#include "qload.h"
#include "qprint.h"
#include "drape_engine/setup_tags.h"
#include "qbase/keptfile.h"
#include "qbase/openfile.h"

namespace {

enum class Form { S, F, I, I2, I3, R };
// What happens to a value once stored.
enum class After { Nothing, Tenths, OriginalProjects, AtLeastOne };

struct SettingRow {
    int tag;
    Form form;
    int *(*ints)(DrapeSettings &);
    double *(*real)(DrapeSettings &);
    std::string *(*text)(DrapeSettings &);
    After after;
};

#define INTS(expr) [](DrapeSettings &s) -> int * { return expr; }, nullptr, nullptr
#define REAL(field) nullptr, [](DrapeSettings &s) -> double * { return &s.field; }, nullptr
#define TEXT(field) nullptr, nullptr, [](DrapeSettings &s) -> std::string * { return &s.field; }

// The settings in the order their tags are tested.
const SettingRow kSettingRows[] = {
    {1, Form::S, TEXT(owner), After::Nothing},
    {105, Form::S, TEXT(storedText105), After::Nothing},
    {16, Form::S, TEXT(language), After::Nothing},
    {158, Form::I3, INTS(s.foreground), After::Nothing},
    {14, Form::I3, INTS(s.background), After::Nothing},
    {65, Form::I, INTS(&s.printerDpiX), After::Nothing},
    {66, Form::I, INTS(&s.printerDpiY), After::Nothing},
    {12, Form::S, TEXT(printerType), After::Nothing},
    {137, Form::I, INTS(&s.printMode), After::Nothing},
    {151, Form::I, INTS(&s.landscapePrint), After::Nothing},
    {127, Form::I, INTS(&s.printTitle), After::Nothing},
    {172, Form::I, INTS(&s.printTitleMm), After::Nothing},
    {113, Form::R, REAL(printLeft), After::Nothing},
    {114, Form::R, REAL(printTop), After::Nothing},
    {115, Form::R, REAL(printWidth), After::Nothing},
    {116, Form::R, REAL(printHeight), After::Nothing},
    {107, Form::S, TEXT(printerName), After::Nothing},
    {168, Form::I, INTS(&s.printDestination), After::Nothing},
    {169, Form::I, INTS(&s.printToFile), After::Nothing},
    {170, Form::F, TEXT(printFileFolder), After::Nothing},
    {9, Form::F, TEXT(imageFolder), After::Nothing},
    {41, Form::F, TEXT(projectsFolder), After::OriginalProjects},
    {72, Form::F, TEXT(modelsFolder), After::Nothing},
    {139, Form::F, TEXT(exportFolder), After::Nothing},
    {73, Form::F, TEXT(texturesFolder), After::Nothing},
    {104, Form::F, TEXT(htmlFolder), After::Nothing},
    {153, Form::I, INTS(&s.storedInt153), After::Nothing},
    {2, Form::I, INTS(&s.metric), After::Nothing},
    {3, Form::I, INTS(&s.fontSmall), After::Tenths},
    {4, Form::I, INTS(&s.fontNormal), After::Tenths},
    {119, Form::I3, INTS(s.xftStatus), After::Nothing},
    {118, Form::S, TEXT(fontName), After::Nothing},
    {159, Form::I2, INTS(s.labelFontStyle), After::Nothing},
    {160, Form::S, TEXT(labelFontName), After::Nothing},
    {6, Form::I, INTS(&s.screenDpiX), After::Nothing},
    {7, Form::I, INTS(&s.screenDpiY), After::Nothing},
    {103, Form::S, TEXT(webAddress), After::Nothing},
    {128, Form::I, INTS(&s.pageHeader[0]), After::Nothing},
    {129, Form::I, INTS(&s.pageHeader[1]), After::Nothing},
    {130, Form::I, INTS(&s.pageHeader[2]), After::Nothing},
    {171, Form::I, INTS(&s.printSetting171), After::Nothing},
    {10, Form::S, TEXT(printCommand), After::Nothing},
    {11, Form::S, TEXT(gzipCommand), After::Nothing},
    {142, Form::S, TEXT(unzipCommand), After::Nothing},
    {156, Form::S, TEXT(vectorPreviewCommand), After::Nothing},
    {13, Form::S, TEXT(floppyCopyCommand), After::Nothing},
    {15, Form::S, TEXT(pdfViewerCommand), After::Nothing},
    {74, Form::S, TEXT(browserCommand), After::Nothing},
    {109, Form::I, INTS(&s.writeForAll), After::Nothing},
    {71, Form::I, INTS(&s.iconCacheDays), After::Nothing},
    {111, Form::I, INTS(&s.browseAgainAtStart), After::Nothing},
    {17, Form::I, INTS(&s.browseDisplay), After::Nothing},
    {150, Form::I, INTS(&s.pngFilter), After::Nothing},
    {33, Form::I, INTS(&s.pngCompression), After::Nothing},
    {143, Form::I, INTS(&s.tiffLzw), After::Nothing},
    {5, Form::I, INTS(&s.pathInTitle), After::Nothing},
    {146, Form::I, INTS(&s.interfaceSwitch146), After::Nothing},
    {145, Form::I, INTS(&s.interfaceSwitch145), After::Nothing},
    {131, Form::I, INTS(&s.recentFiles), After::Nothing},
    {132, Form::I, INTS(&s.recentDisplay[0]), After::Nothing},
    {133, Form::I, INTS(&s.recentDisplay[1]), After::Nothing},
    {134, Form::I, INTS(&s.recentDisplay[2]), After::Nothing},
    {135, Form::I, INTS(&s.recentDisplay[3]), After::Nothing},
    {136, Form::I, INTS(&s.recentDisplay[4]), After::Nothing},
    {117, Form::I, INTS(&s.reverseWheelZoom), After::Nothing},
    {120, Form::I, INTS(&s.windowSizes[0][1]), After::Nothing},
    {152, Form::I2, INTS(s.windowSizes[4]), After::Nothing},
    {121, Form::I2, INTS(s.windowSizes[1]), After::Nothing},
    {141, Form::I2, INTS(s.windowSizes[10]), After::Nothing},
    {161, Form::I, INTS(&s.browserSetting161), After::Nothing},
    {110, Form::I, INTS(&s.processors), After::AtLeastOne},
    {112, Form::I, INTS(&s.useSharedMemory), After::Nothing},
    {100, Form::I, INTS(&s.browserSetting100), After::Nothing},
    {138, Form::I, INTS(&s.textureColourMatching), After::Nothing},
    {154, Form::I, INTS(&s.browserSetting154), After::Nothing},
    {155, Form::I, INTS(&s.interfaceScale), After::Nothing},
    {157, Form::I, INTS(&s.iconZoom), After::Nothing},
};

#undef INTS
#undef REAL
#undef TEXT

struct ConfigState {
    DrapeSettings settings;
    std::string commonFolder = "../common";
    std::string messages[kDrapeMessageSlots];
    std::string title;
    DrapeFolderCopies copies;
    std::string profileFolder;
    std::string desktopFolder;
    std::string programPath;
};

ConfigState &config()
{
    static ConfigState c;
    return c;
}

// One line of at most limit - 1 bytes, its line end kept (a longer line goes
// on as the next); false at the end of the file. The setup file's first line
// is read in 1500 bytes, the lines after a match in 60000; message files in
// lines of 500.
constexpr size_t kSetupLineLimit = 60000, kSetupFirstLineLimit = 1500, kMessageLineLimit = 500;
bool readLine(FILE *f, std::string &line, size_t limit = kSetupLineLimit)
{
    line.clear();
    int c;
    while (line.size() + 1 < limit && (c = std::getc(f)) != EOF) {
        line.push_back(static_cast<char>(c));
        if (c == '\n') break;
    }
    return !line.empty();
}

// The text after the first "=" without the line end. Mend: a last line
// without a line end keeps its last character, as the weaving program's
// reader of the same file keeps it: cutting it would change the setting.
std::string valueOf(const std::string &line)
{
    size_t eq = line.find('=');
    std::string v = eq == std::string::npos ? std::string() : line.substr(eq + 1);
    if (!v.empty() && v.back() == '\n') v.pop_back();
    return v;
}

// Stores the value of `row`; false when a number does not parse.
bool storeValue(const SettingRow &row, const std::string &value, DrapeSettings &s)
{
    int n[3] = {0, 0, 0};
    switch (row.form) {
    case Form::S:
    case Form::F:
        *row.text(s) = value;
        if (row.after == After::OriginalProjects) getOriginalFileDrape() = value;
        return true;
    case Form::R: {
        double d;
        if (std::sscanf(value.c_str(), "%lf", &d) != 1) return false;
        *row.real(s) = d;
        return true;
    }
    case Form::I:
        if (std::sscanf(value.c_str(), "%d", &n[0]) != 1) return false;
        if (row.after == After::Tenths) n[0] /= 10;
        if (row.after == After::AtLeastOne && n[0] < 1) n[0] = 1;
        *row.ints(s) = n[0];
        return true;
    case Form::I2:
        if (std::sscanf(value.c_str(), "%d %d", &n[0], &n[1]) != 2) return false;
        std::memcpy(row.ints(s), n, 2 * sizeof(int));
        return true;
    case Form::I3:
        if (std::sscanf(value.c_str(), "%d %d %d", &n[0], &n[1], &n[2]) != 3) return false;
        std::memcpy(row.ints(s), n, 3 * sizeof(int));
        return true;
    }
    return false;
}

// The setup file being read at start (named in its error lines: a user
// with setup files in several places could not tell which was damaged),
// the lines reported and the first of them.
std::string gSetupReadName;
int gSetupBadLines = 0, gSetupFirstBadLine = 0;
std::string gSetupFileWords;

void reportSetupError(int line)
{
    if (gSetupReadName.empty())
        std::printf("Error in configuration file at line %d!\n", line);
    else
        std::printf("Error in configuration file %s at line %d!\n", gSetupReadName.c_str(), line);
    if (!gSetupBadLines++) gSetupFirstBadLine = line;
}

}  // namespace

DrapeSettings &drapeSettings() { return config().settings; }

void setDrapeDefaults(const std::string &dataRoot)
{
    DrapeSettings &s = config().settings;
    s = DrapeSettings{};
    for (auto &size : s.windowSizes) size[0] = size[1] = -1;
    long online = sysconf(_SC_NPROCESSORS_ONLN);
    s.processors = online > 0 ? static_cast<int>(online) : 1;
    s.fontName = "Sans";
    s.labelFontName = "Serif";
    s.printFileFolder = "/";
    s.imageFolder = dataRoot + "img";
    s.projectsFolder = dataRoot + "drape";
    s.modelsFolder = dataRoot + "img/models";
    s.exportFolder = dataRoot + "img/export";
    s.texturesFolder = dataRoot + "img/textures";
    s.htmlFolder = dataRoot + "html";
    s.webAddress = kDrapeMakerWebAddress;
}

std::string drapeUserDataRoot()
{
    const char *home = std::getenv("HOME");
    if (!home || !*home) return "../data/";
    std::string root = home;
    if (root.back() != '/') root += '/';
    return root + "velmor/data/";
}

void fillUnsetDrapeTexts()
{
    DrapeSettings &s = config().settings;
    auto fill = [](std::string &t, const char *value) {
        if (t.empty()) t = value;
    };
    fill(s.webAddress, kDrapeMakerWebAddress);
    fill(s.printCommand, "/usr/bin/lpr -o raw -Plp -#%d ");
    fill(s.gzipCommand, "/bin/gzip");
    fill(s.unzipCommand, "/usr/bin/unzip ");
    fill(s.printerType, "JPEG");
    fill(s.printerName, "lp");
    fill(s.floppyCopyCommand, "/usr/bin/mcopy -o ");
    fill(s.pdfViewerCommand, "/usr/bin/acroread");
    fill(s.browserCommand, "/usr/bin/firefox");
}

int readDrapeSetupFile(FILE *file)
{
    if (!file) return 0;
    DrapeSettings &s = config().settings;
    setLocaleC(1);
    std::string line;
    int lineNumber = 1;  // number of the line in `line`
    // Mend of settings lost unread: each pass goes on with the line left
    // over from the pass before (read after the last match, in up to 60000
    // bytes), not with a fresh line; a fresh line would drop the left-over
    // line's setting whenever the file does not follow the table's order,
    // as quillo's own setup file does not. So settings are read in any
    // order; only the file's first line is read in 1500 bytes.
    bool more = readLine(file, line, kSetupFirstLineLimit);
    bool endedWell = true;
    while (more) {
        bool lastPass = false;
        if (line[0] != '#') {
            reportSetupError(lineNumber);
            lastPass = true;
            endedWell = false;
        }
        if (matchTag(line.c_str(), 0)) break;
        bool matched = false;
        for (const SettingRow &row : kSettingRows) {
            if (!more) break;
            if (!matchTag(line.c_str(), row.tag)) continue;
            matched = true;
            if (!storeValue(row, valueOf(line), s)) {
                reportSetupError(lineNumber);
                lastPass = true;
                endedWell = false;
            }
            more = readLine(file, line);
            lineNumber++;
        }
        if (!matched && more) {
            more = readLine(file, line);
            lineNumber++;
            if (more && matchTag(line.c_str(), 0)) break;
        }
        if (lastPass) break;
    }
    setLocaleC(0);
    return endedWell ? 1 : 0;
}

void setDrapeCommonFolder(const std::string &folder) { config().commonFolder = folder; }
const std::string &drapeCommonFolder() { return config().commonFolder; }

bool readDrapeMessageFile(const char *language, bool secondFile)
{
    ConfigState &c = config();
    if (!secondFile)
        for (std::string &m : c.messages) m.clear();
    if (!language) return false;
    std::string path = c.commonFolder + "/" + (secondFile ? "drape" : "weave") + "." + language;
    FILE *f = qbase::fopenRegularFile(path, "r");
    if (!f) return false;
    std::string line, entry;
    int slot = -1;  // the entry being collected; -1 before the first "#" line
    bool more = readLine(f, line, kMessageLineLimit);
    auto append = [&](const std::string &text) {
        if (entry.size() < kDrapeMessageEntryLimit)
            entry.append(text, 0, kDrapeMessageEntryLimit - entry.size());
    };
    while (more) {
        if (line[0] == '#') {
            if (slot >= 0) {
                if (!entry.empty() && entry.back() == '\n') entry.pop_back();
                c.messages[slot] = entry;
            }
            entry.clear();
            char *end = nullptr;
            long n = std::strtol(line.c_str() + 1, &end, 10);
            bool parsed = end != line.c_str() + 1;
            bool inRange = parsed && n >= 0 && n < kDrapeMessageSlots;
            slot = inRange ? static_cast<int>(n) : kDrapeMessageSlots - 1;
            more = readLine(f, line, kMessageLineLimit);
            if (inRange && more) {  // the entry's first line, whatever it begins with
                append(line);
                more = readLine(f, line, kMessageLineLimit);
            }
            continue;
        }
        if (slot >= 0) append(line);
        more = readLine(f, line, kMessageLineLimit);
    }
    std::fclose(f);
    return true;
}

const char *drapeMessage(int n) { return n >= 0 && n < kDrapeMessageSlots ? config().messages[n].c_str() : ""; }

std::string drapeTextOfCode(int code, int flag)
{
    static const char *const suffixes[10] = {"", "", " X", " Y", " XY", " (%)", "", "", "", ""};
    std::string text;
    if (code >= 0) {
        text = drapeMessage(code < 2000 ? code % kDrapeMessageSlots : code % 1000);
        if (code <= 9999) text += suffixes[code / 1000];
    }
    if (flag == 1) text += "...";
    return text;
}

const char *helpLanguageCode()
{
    const std::string &l = config().settings.language;
    if (l.starts_with("ita")) return "IT";
    if (l.starts_with("slo")) return "SI";
    if (l.starts_with("tha")) return "TH";
    return "EN";
}

void buildDrapeTitleString() { config().title = std::string(drapeMessage(1000)) + " " + kDrapeVersion; }
const std::string &drapeTitleString() { return config().title; }

void finishDrapeFolders()
{
    ConfigState &c = config();
    DrapeSettings &s = c.settings;
    std::string sub = std::string("/") + drapeMessage(195);
    for (std::string *folder :
         {&s.imageFolder, &s.projectsFolder, &s.modelsFolder, &s.exportFolder, &s.texturesFolder, &s.htmlFolder})
        *folder += sub;
    getFileDrape() = s.projectsFolder;
    getFileModels() = s.modelsFolder;
    c.copies.projectBrowseStart = s.projectsFolder;
    c.copies.lastProjects = s.projectsFolder;
    c.copies.models = s.modelsFolder;
    setFileTexturesDefault(s.texturesFolder.c_str());
    c.profileFolder = c.commonFolder + "/profile/";
    const char *home = std::getenv("HOME");
    c.desktopFolder = std::string(home ? home : "") + "/Desktop";
}

const DrapeFolderCopies &drapeFolderCopies() { return config().copies; }
const std::string &drapeProfileFolder() { return config().profileFolder; }
const std::string &drapeDesktopFolder() { return config().desktopFolder; }

namespace {

// The target of a symbolic link, of any length; a relative target is taken
// from the link's folder. Empty when `path` is no link.
std::string linkTarget(const std::string &path)
{
    struct stat st;
    if (lstat(path.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) return {};
    std::string target(st.st_size > 0 ? static_cast<size_t>(st.st_size) + 1 : 256, '\0');
    for (;;) {
        ssize_t n = readlink(path.c_str(), target.data(), target.size());
        if (n < 0) return {};
        if (static_cast<size_t>(n) < target.size()) {
            target.resize(static_cast<size_t>(n));
            break;
        }
        target.resize(target.size() * 2);
    }
    if (!target.empty() && target[0] != '/') {
        size_t slash = path.rfind('/');
        if (slash != std::string::npos) target = path.substr(0, slash + 1) + target;
    }
    return target;
}

FILE *openSetupFile(std::string *opened)
{
    const char *home = std::getenv("HOME");
    FILE *f = nullptr;
    auto open = [&f, opened](const std::string &path) {
        if (!f && (f = qbase::fopenRegularFile(path, "r"))) *opened = path;
    };
    if (home) open(std::string(home) + "/.velmor");
    open(".velmor");
    std::string folder = dirName(config().programPath.c_str());
    if (chdir(folder.c_str()) != 0) std::perror(folder.c_str());
    open(".velmor");
    open("../common/.velmor");
    return f;
}

}  // namespace

const std::string &drapeProgramPath() { return config().programPath; }
const std::string &drapeSetupFileWords() { return gSetupFileWords; }

bool drapeStartupConfiguration(const char *programPath)
{
    ConfigState &c = config();
    qbase::seedRandom(static_cast<unsigned>(std::time(nullptr)));
    c.programPath = programPath ? programPath : "";
    std::string target = linkTarget(c.programPath);
    if (!target.empty()) c.programPath = target;

    // The data folders are the user's, shared with the weaving program, not
    // folders of the installation (mend: a normal user cannot write in the
    // program's own "../data/", so every save and export failed there).
    setDrapeDefaults(drapeUserDataRoot());
    setImageDivisor(1);
    adlibInitLoader();
    captureUserHostDate();
    const char *home = std::getenv("HOME");
    c.desktopFolder = std::string(home ? home : "") + "/Desktop";

    std::string opened;
    FILE *setup = openSetupFile(&opened);
    // Mend: a ~/.velmor that is there but cannot be read (a folder, a file
    // that may not be read) passed for a home without one ("No .velmor ...
    // the built-in settings are used"), and a damaged one was reported on
    // standard output alone without its name: each is said with the file's
    // name and cause, in the window too.
    const std::string homeSetup = std::string(home ? home : "") + "/.velmor";
    gSetupFileWords.clear();
    if (home && opened != homeSetup) {
        const qbase::KeptFileCheck hc = qbase::checkKeptFile(homeSetup);
        if (hc.present)
            gSetupFileWords = "The setup file " + homeSetup + " cannot be read: " +
                              (hc.cause.empty() ? std::string(std::strerror(errno)) : hc.cause) + ". " +
                              (setup ? "The settings of " + opened + " are used." : std::string("The built-in settings are used."));
    }
    if (!gSetupFileWords.empty()) std::printf("%s\n", gSetupFileWords.c_str());
    if (setup) {
        gSetupReadName = opened;
        gSetupBadLines = gSetupFirstBadLine = 0;
        readDrapeSetupFile(setup);
        gSetupReadName.clear();
        std::fclose(setup);
        if (gSetupBadLines && gSetupFileWords.empty())
            gSetupFileWords = "The setup file " + opened + " is damaged at line " + std::to_string(gSetupFirstBadLine) +
                              ": the settings from there on keep their built-in values.";
    } else if (gSetupFileWords.empty()) {
        // One notice that says what follows: a fresh home has no setup
        // file, and nothing is wrong with that. "No cfg file!" as the start
        // prints it, with where the file was looked for (mend of a notice
        // that did not say which file or what follows).
        std::printf("No cfg file! No .velmor in the home folder, the start folder, the program folder or "
                    "../common: the built-in settings are used.\n");
    }
    fillUnsetDrapeTexts();

    DrapeSettings &s = c.settings;
    if (!readDrapeMessageFile(s.language.c_str(), false)) {
        s.language = "eng.txt";
        if (!readDrapeMessageFile(s.language.c_str(), false)) {
            std::printf("No message file!\n");
            return false;
        }
    }
    std::string second = baseName(s.language.c_str());
    if (!readDrapeMessageFile(second.c_str(), true) && !readDrapeMessageFile("eng.txt", true)) {
        std::printf("Second message file is missing!");
        return false;
    }

    buildDrapeTitleString();
    finishDrapeFolders();

    // The image browser's settings: its icon folder, icon zoom, icon
    // processes and display word.
    setIconBaseDir("../common");
    createZoomedIcons(s.iconZoom);
    setIconWorkerCount(s.processors);
    setImageBrowseDisplay(s.browseDisplay);
    llibSetTmpDir("/tmp");
    if (!s.gzipCommand.empty()) llibSetGzipCommand(s.gzipCommand.c_str());
    if (!s.unzipCommand.empty()) llibSetUnzipCommand(s.unzipCommand.c_str());
    if (!s.vectorPreviewCommand.empty()) llibSetVectorPreviewCommand(s.vectorPreviewCommand.c_str());
    setTiffLZW(s.tiffLzw);
    setPNGcompression(s.pngCompression);
    setPNGfilter(s.pngFilter);
    setOpenWithPaintProgram(s.browserSetting154);
    *getIconCacheDays() = s.iconCacheDays;
    // The image browser's sort key, when the setup file gives one.
    if (s.browserSetting100 >= 0) *getImageBrowseSortRef() = s.browserSetting100;
    // The image browser's filter switch (tag 161), when the setup file gives
    // one: the browser opens with its filter bar as the setting says (the
    // browser's first call would clear it, so that call is made here).
    if (s.browserSetting161 >= 0) {
        initImageBrowse();
        imageBrowse.filterFlag = s.browserSetting161 != 0 ? 1 : 0;
    }
    // The print settings that belong to the drape library: the orientation
    // as the file gives it, the destination and print-to-file when given.
    if (s.landscapePrint != -1) setLandscapePrint(s.landscapePrint != 0);
    if (s.printDestination >= 0) setSelectedPrintDst(s.printDestination);
    if (s.printToFile >= 0) setPrintToFile(s.printToFile != 0);
    return true;
}
