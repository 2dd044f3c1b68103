// mantel's configuration: the settings read from the shared setup file
// ".velmor" through the engine's setup tags, the 1200 message slots, the data
// folders, the title string and the help language. Logic only, no X.
#pragma once

#include <cstdio>
#include <string>

constexpr int kDrapeMessageSlots = 1200;
constexpr size_t kDrapeMessageEntryLimit = 5000;
constexpr const char *kDrapeVersion = "3.1a";
// The maker's web address: the default of the web address setting.
constexpr const char *kDrapeMakerWebAddress = "https://www.mantelora.example/";

struct DrapeSettings {
    std::string owner;               // 1
    std::string storedText105;       // 105, kept as it is
    std::string language;            // 16
    int foreground[3] = {0, 0, 0};   // 158
    int background[3] = {191, 191, 191};  // 14
    int printerDpiX = 720000;        // 65
    int printerDpiY = 720000;        // 66
    std::string printerType;         // 12
    int printMode = -1;              // 137, unset
    int landscapePrint = -1;         // 151, the print library's
    int printTitle = 1;              // 127
    int printTitleMm = -1;           // 172, unset
    double printLeft = 3.0;          // 113
    double printTop = 3.0;           // 114
    double printWidth = 203.0;       // 115
    double printHeight = 279.0;      // 116
    std::string printerName;         // 107
    int printDestination = -1;       // 168, the print library's
    int printToFile = -1;            // 169, the print library's
    std::string printFileFolder;     // 170
    std::string imageFolder;         // 9
    std::string projectsFolder;      // 41
    std::string modelsFolder;        // 72
    std::string exportFolder;        // 139
    std::string texturesFolder;      // 73
    std::string htmlFolder;          // 104
    int storedInt153 = 0;            // 153, kept as it is
    int metric = 1;                  // 2
    int fontSmall = 8;               // 3, points
    int fontNormal = 10;             // 4, points
    int xftStatus[3] = {1, 0, 0};    // 119: ignored, italic, bold
    std::string fontName;            // 118
    int labelFontStyle[2] = {0, 0};  // 159
    std::string labelFontName;       // 160
    int screenDpiX = 1000;           // 6; 1000: measure
    int screenDpiY = 1000;           // 7
    std::string webAddress;          // 103
    int pageHeader[3] = {1, 1, 1};   // 128, 129, 130
    int printSetting171 = -1;        // 171, unset
    std::string printCommand;        // 10
    std::string gzipCommand;         // 11
    std::string unzipCommand;        // 142
    std::string vectorPreviewCommand;  // 156
    std::string floppyCopyCommand;   // 13
    std::string pdfViewerCommand;    // 15
    std::string browserCommand;      // 74
    int writeForAll = 0;             // 109
    int iconCacheDays = 100;         // 71
    int browseAgainAtStart = 1;      // 111
    int browseDisplay = 423;         // 17
    int pngFilter = 0;               // 150
    int pngCompression = 4;          // 33
    int tiffLzw = 0;                 // 143
    int pathInTitle = 0;             // 5
    int interfaceSwitch146 = 1;      // 146
    int interfaceSwitch145 = 0;      // 145
    int recentFiles = 10;            // 131
    int recentDisplay[5] = {4, 1, 1, 1, 1};  // 132..136
    int reverseWheelZoom = 0;        // 117
    int windowSizes[11][2];          // 120 (size 0, second value), 152 (4), 121 (1), 141 (10)
    int browserSetting161 = -1;      // 161, the browser's
    int processors = 1;              // 110; 0 becomes 1
    int useSharedMemory = 1;         // 112
    int browserSetting100 = -1;      // 100, unset
    int textureColourMatching = 1;   // 138
    int browserSetting154 = 4;       // 154
    int interfaceScale = 100;        // 155
    int iconZoom = 100;              // 157
    // Display defaults until the display is opened.
    int screenWidth = 1280, screenHeight = 1024;
    bool pixmaps = false;
};

DrapeSettings &drapeSettings();
// Every setting to its built-in value; folders below `dataRoot` ("../data/").
void setDrapeDefaults(const std::string &dataRoot = "../data/");
// The user's data root that the weaving program uses too: HOME followed by
// "/velmor/data/" ("../data/" without a HOME).
std::string drapeUserDataRoot();
// Text settings still empty after reading get their defaults.
void fillUnsetDrapeTexts();

// Reads the open setup file into the settings. Returns nonzero when reading
// ended normally (the end tag or the end of the file without an error).
int readDrapeSetupFile(FILE *file);

// The message slots. The common folder holds "weave.<language>" (first file)
// and "drape.<language>" (second file).
void setDrapeCommonFolder(const std::string &folder);  // default "../common"
const std::string &drapeCommonFolder();
bool readDrapeMessageFile(const char *language, bool secondFile);
const char *drapeMessage(int n);  // "" outside 0..1199
// The text of a widget text code: below 2000 message (code mod 1200); from
// 2000 on message (code mod 1000), up to 5999 followed by " X", " Y", " XY"
// or " (%)" by the thousands digit. Flag 1 appends "..." (0 the label, 2 the
// tool tip).
std::string drapeTextOfCode(int code, int flag);

// "EN", or "IT", "SI", "TH" for a language beginning "ita", "slo", "tha".
const char *helpLanguageCode();
// Message 1000, a blank and the version.
const std::string &drapeTitleString();
void buildDrapeTitleString();

// After the setup file: "/" and message 195 appended to the image, projects,
// models, export, textures and HTML folders; the engine's folder texts and
// the copies kept for the browsers.
void finishDrapeFolders();
struct DrapeFolderCopies {
    std::string projectBrowseStart, lastProjects, models;
};
const DrapeFolderCopies &drapeFolderCopies();
const std::string &drapeProfileFolder();
const std::string &drapeDesktopFolder();

// Start-up configuration before any window: the program's folder becomes the
// working directory, the setup file ".velmor" is read (home, start folder,
// program folder, then ../common), both message files are loaded, folders and
// the title string are built and the libraries get their settings. False
// after "No message file!" or "Second message file is missing!".
bool drapeStartupConfiguration(const char *programPath);
// What the start found wrong with the user's setup file ~/.velmor (its name
// and the cause), for the window; empty when nothing.
const std::string &drapeSetupFileWords();
// The program path after following a symbolic link.
const std::string &drapeProgramPath();
