/*
 * Brings the program from nothing to a configured state at start. startupConfiguration drives the
 * other functions: built-in defaults come first, then the first setup file found, then the
 * command-line assignments, each overriding the one before. Messages are loaded next, because the
 * default file name and the font test characters come from them, and only then are the data
 * folders made and the paths completed. The results are kept in globals, here and in other
 * modules, so the order of the steps matters. Problems with the user's own files are printed and
 * also gathered in startupSettingsWords, and do not stop the start.
 */
#include "shell/config.h"
#include "shell/messages.h"
#include "shell/setupfile.h"
#include "shell/setupkeys.h"
#include "shell/units.h"
#include "shell/module_calls.h"
#include "fabric/small_imports.h"
#include "fabric/file_dialog.h"
#include "weave_editor/weave_view.h"
#include "shell/shell_names.h"

#include "colour/colour_match.h"
#include "colour/profiles.h"

#include "iconio/qiconio.h"
#include "motifc/textutil.h"
#include "qbase/keptfile.h"
#include "qbase/leftovers.h"
#include "qprint.h"
#include "qbase/safefile.h"
#include "qbase/tempdir.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>
#include "qbase/openfile.h"

char productName[50];
char softwareName[50];
char versionTag[50];
std::string serverLogIn, serverLogOut;
int workerCount = 1;
int grossWeightMode = 0;
int setupFileRead = 0;
int fontTestCharacters[30];
std::string browserStartFolders[50];
int rememberedWindowSizes[20][2];
std::string setupFilePath;
std::vector<std::string> startupSettingsWords;
std::string cardPathCopy, imagePathCopy, cardDirectory, otherSavePath;
FibreCodeList fibreCodeList;

namespace {
const char *const kVersionText = "1.0";

std::string envText(const char *name) {
    const char *v = getenv(name);
    return v ? v : "";
}

// A folder also passes this test, so callers that need a file must ask isRegular as well.
bool isReadable(const char *p) { return access(p, R_OK) == 0; }
bool isRegular(const char *p) {
    struct stat st;
    return stat(p, &st) == 0 && S_ISREG(st.st_mode);
}
// stat follows links, so a link whose target is gone counts as not existing.
bool exists(const char *p) {
    struct stat st;
    return stat(p, &st) == 0;
}

void appendName(SetupKey k, const std::string &name) {
    std::string p = std::string(setupPath(k)) + name;
    setSetupPath(k, p.c_str());
}
// Swaps the last part of the stored path for the given name, where appendName keeps the whole path
// and adds to it.
void replaceWithDirAndName(SetupKey k, const std::string &name) {
    std::string p = std::string(directoryOfPath(setupPath(k))) + name;
    setSetupPath(k, p.c_str());
}

// The path is recorded only when the open succeeds, so an empty setupFilePath means that no setup
// file was found.
FILE *openSetup(const std::string &path) {
    FILE *f = qbase::fopenRegularFile(path, "r");
    if (f) setupFilePath = path;
    return f;
}
}  // namespace

// sysconf returns -1 when it cannot tell, which becomes 1 worker; 64 processors become 32.
int clampWorkerCount(long online) {
    if (online < 1) return 1;
    if (online > 32) return 32;
    return static_cast<int>(online);
}

// Follows links at the last part of the path until something that is not a link is reached. The
// limit of 40 hops ends a loop of links that point at each other. A null path gives an empty
// string.
std::string resolveProgramPath(const char *path) {
    std::string p = path ? path : "";
    for (int hops = 0; hops < 40; ++hops) {
        struct stat st;
        if (lstat(p.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) break;
        char target[256];
        // readlink writes no terminating null, so one byte of the buffer is held back for it.
        ssize_t n = readlink(p.c_str(), target, sizeof target - 1);
        if (n <= 0) break;
        target[n] = 0;
        if (target[0] == '/') {
            p = target;
        } else {
            // A relative target counts from the folder of the link, not from the working folder:
            // /usr/bin/w pointing to ../lib/w becomes /usr/bin/../lib/w.
            size_t slash = p.rfind('/');
            p = slash == std::string::npos ? std::string(target) : p.substr(0, slash + 1) + target;
        }
    }
    return p;
}

// Resets each path key to its built-in value, below dataRoot when the key carries the data flag.
// It has to run before the setup file is read, or it would overwrite the user's paths.
void setDefaultDataPaths() {
    for (int k = 0; k < SK_COUNT; ++k) {
        const SetupKeyDef &d = kSetupKeys[k];
        if (d.type != SetupType::P) continue;
        if (d.flags & kFlagDataPath)
            setSetupPath(SetupKey(k), (dataRoot + d.s).c_str());
        else
            setSetupPath(SetupKey(k), d.s);
    }
}

std::vector<std::string> userDataFolders() {
    std::vector<std::string> folders;
    if (dataRoot.empty()) return folders;
    // dataRoot ends in a slash, which is cut off here. The root comes first in the list, ahead of
    // the folders below it.
    folders.push_back(dataRoot.substr(0, dataRoot.size() - 1));
    for (int k = 0; k < SK_COUNT; ++k) {
        const SetupKeyDef &d = kSetupKeys[k];
        if (d.type != SetupType::P || !(d.flags & kFlagDataPath)) continue;
        // The colour path names a file: its folder.
        std::string folder = dataRoot + (k == SK_PATH_COLORS ? directoryOfPath(d.s) : std::string(d.s));
        // Several keys may share a folder; it is listed once.
        bool known = false;
        for (const std::string &f : folders) known = known || f == folder;
        if (!known) folders.push_back(folder);
    }
    return folders;
}

// Returns how many folders were newly made. One that cannot be made is printed with its cause and
// the rest are still tried.
int makeUserDataFolders() {
    const std::string home = envText("HOME");
    struct stat st;
    // Without a home folder there is no place of the user's own.
    if (home.empty() || home == "/" || stat(home.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) return 0;
    int made = 0;
    for (const std::string &folder : userDataFolders()) {
        // Whatever already exists under that name is left as it is, permissions included, and is
        // not counted.
        if (stat(folder.c_str(), &st) == 0) continue;
        // The user's designs, yarns and loom files: for the user alone.
        if (qbase::makeFolders(folder, 0700))
            ++made;
        else
            printf("%s: %s\n", folder.c_str(), strerror(errno));
    }
    return made;
}

// Turns the folder paths into full file paths by adding the default name from message 195, so the
// messages must be loaded first. It must run once only per start: most keys get the name added
// without a test, and a second run would add it again.
void completeDataPaths() {
    const std::string name = std::string("/") + message(195);
    const char *fab = setupPath(SK_PATH_FABRIC);
    // A readable folder gets the default name, a readable regular file is kept, and for anything
    // unreadable the last part of the path is replaced by the default name.
    if (isReadable(fab)) {
        if (!isRegular(fab)) appendName(SK_PATH_FABRIC, name);
    } else {
        replaceWithDirAndName(SK_PATH_FABRIC, name);
    }
    // Here existence decides, not readability: a file that exists but may not be read keeps its
    // path, unlike the fabric path above.
    for (SetupKey k : {SK_PATH_COLORS, SK_PATH_LOOM}) {
        const char *p = setupPath(k);
        if (!exists(p))
            replaceWithDirAndName(k, name);
        else if (!isRegular(p))
            appendName(k, name);
    }
    for (SetupKey k : {SK_PATH_CARDS, SK_PATH_WARP, SK_PATH_WARP_PATTERN, SK_PATH_WEFT_PATTERN, SK_PATH_WEAVES,
                       SK_PATH_WEAVES_JDN, SK_PATH_DRAFTINGS, SK_PATH_DENTING, SK_PATH_YARNS, SK_PATH_IMAGES,
                       SK_PATH_DRAPE, SK_PATH_MODELS, SK_PATH_EXPORT_IMAGE, SK_PATH_TEXTURES, SK_PATH_SELVEDGES,
                       SK_PATH_CONVERSION, SK_PATH_PRICE})
        appendName(k, name);
    // Copied after the names were added, so the two copies include the file name while
    // cardDirectory holds the folder alone.
    cardPathCopy = setupPath(SK_PATH_CARDS);
    imagePathCopy = setupPath(SK_PATH_IMAGES);
    cardDirectory = directoryOfPath(setupPath(SK_PATH_CARDS));
    otherSavePath = "/";
    // The x fills the place of a file name, so that code which cuts a path at its last slash, as
    // the leftover sweep does, arrives at the folder itself.
    appendName(SK_PATH_HTML, "/x");
    appendName(SK_PATH_XML, "/x");
}

// Fills the 30 places with up to 20 character codes from message 55, then 8 fixed ones, then
// zeros. Even a full message uses only 28, so at least two zeros always end the list.
void parseFontTestCharacters() {
    int n = 0;
    const char *p = message(55);
    while (n < 20) {
        char *end;
        errno = 0;
        long v = strtol(p, &end, 10);
        // strtol did not move, so the text has ended or something other than a number follows.
        if (end == p) break;
        fontTestCharacters[n++] = static_cast<int>(v);
        p = end;
    }
    // The ASCII codes of * + - . , % / and $, tested whatever the message says.
    for (int c : {42, 43, 45, 46, 44, 37, 47, 36}) fontTestCharacters[n++] = c;
    while (n < 30) fontTestCharacters[n++] = 0;
}

namespace {
// Keeps the pairs of a list read.
bool takeFibreCodes(CodeNameList *list) {
    // The old pairs are freed before the new pointers replace them. The caller's list is then
    // emptied, so that ownership passes over and a later free of that list cannot touch the pairs
    // kept here. An empty list is taken too, but gives false.
    freeCodeNameList(&fibreCodes);
    fibreCodes = *list;
    *list = CodeNameList{nullptr, 0};
    fibreCodeList.count = fibreCodes.count;
    return fibreCodeList.count > 0;
}
}  // namespace

// Tries the import by its plain name first, then the file for the message language in commonDir,
// then the English one. It reads the messages key, so it belongs after the message file has been
// settled.
void loadFibreCodeList() {
    fibreCodeList = FibreCodeList{};
    CodeNameList list{nullptr, 0};
    if (importCodeListXml(&list, "VelmorFiberImport", nullptr, 0) && takeFibreCodes(&list)) return;
    // A first import that failed or brought no pairs may have left something behind; both lists
    // start afresh for the second try.
    freeCodeNameList(&list);
    fibreCodeList = FibreCodeList{};
    const char *lang = setupStr(SK_MESSAGES_FILE);
    // The first three letters name the language: chi.txt leads to VelmorFiberImport.chi.xml.
    std::string three = lang ? std::string(lang).substr(0, 3) : "";
    std::string path = commonDir + "/VelmorFiberImport." + three + ".xml";
    if (!isReadable(path.c_str())) path = commonDir + "/VelmorFiberImport.eng.xml";
    if (importCodeListXml(&list, nullptr, path.c_str(), 0)) takeFibreCodes(&list);
    // Harmless after a successful take, which left the list empty; otherwise it releases what a
    // failed import had allocated.
    freeCodeNameList(&list);
}

// Where the floppy file type's dialog starts: the files read from a floppy
// land in folders of their own below the process's private temporary folder,
// so it starts there (a shared "/tmp/floppy" could be anyone's); that
// folder's name only when the private one cannot be made.
static std::string floppyStartPath() {
    // The base must be set before the private folder is asked for, since that folder is made below
    // it.
    qbase::setTempBase(tmpDir);
    const std::string &own = qbase::privateTempDir();
    return (own.empty() ? std::string("/tmp/floppy") : own) + "/x";
}

// What saves killed before this start left: the temporary folders of ended
// processes, and the temporary files beside the setup file, on the desktop,
// in the data folders and in the recent-file histories.
static void sweepLeftoversOfEarlierRuns() {
    std::vector<std::string> folders;
    // Takes a file path and adds its folder, once: /a/b gives /a, /b gives the root, and a bare
    // name gives the working folder.
    auto add = [&folders](const std::string &path) {
        const size_t slash = path.rfind('/');
        const std::string folder = slash == std::string::npos ? "." : slash == 0 ? "/" : path.substr(0, slash);
        if (std::find(folders.begin(), folders.end(), folder) == folders.end()) folders.push_back(folder);
    };
    // When no setup file was read, the home folder is still swept, because a save would have left
    // its temporary file there.
    add(setupFilePath.empty() ? envText("HOME") + "/.velmor" : setupFilePath);
    folders.push_back(desktopDir);
    // These keys must already hold full file paths from completeDataPaths, since add cuts off the
    // last part; a bare folder path would lead to its parent. The desktop and the history folders
    // are folders already and skip add.
    for (auto key : {SK_PATH_FABRIC, SK_PATH_WEAVES, SK_PATH_IMAGES, SK_PATH_CARDS, SK_PATH_HTML}) add(setupPath(key));
    const HistoryFolders &h = historyFolders();
    for (const std::string *f : {&h.fabric, &h.warp, &h.image, &h.card, &h.texture, &h.weave})
        if (!f->empty()) folders.push_back(*f);
    qbase::sweepLeftoversAtStart(folders);
    // Files of print jobs whose printing program was killed.
    sweepPrintJobFolder();
}

// Mend: a damaged ~/.velmor was reported on standard output alone, without
// its name; one that cannot be read (a folder, a file that may not be read)
// passed for a home without one; a link out of the home folder was later
// replaced without a word. Each is said with the file's name and cause, in
// the window too.
static void sayHomeSetupFile(const std::string &velmor) {
    const qbase::KeptFileCheck c = qbase::checkKeptFile(velmor);
    std::string words;
    struct stat st;
    if (!c.present) return;
    // The link case is tested first, because such a file was read successfully and the next text
    // would wrongly say that the built-in settings are used. lstat looks at the link itself, where
    // stat would look at its target.
    if (!c.usable && setupFilePath == velmor && lstat(velmor.c_str(), &st) == 0 && S_ISLNK(st.st_mode))
        words = "The setup file " + velmor + " is read, but a save does not write through it: " + c.cause +
                ". A save of the settings keeps the link as " + velmor + ".damaged and writes a file of its own.";
    else if (!c.usable)
        words = "The setup file " + velmor + " cannot be read: " + c.cause +
                ". The built-in settings are used; a save of the settings keeps it as " + velmor + ".damaged.";
    else if (setupFilePath == velmor && setupReadBadLines > 0)
        words = "The setup file " + velmor + " is damaged: line " + std::to_string(setupFirstBadLine) +
                " cannot be read, and reading ended there. The settings from that line on keep the built-in values; "
                "a save of the settings keeps the file as " +
                velmor + ".damaged.";
    if (words.empty()) return;
    printf("%s\n", words.c_str());
    startupSettingsWords.push_back(words);
}

// A recent-file list that cannot be read as one is kept aside and said.
static void keepDamagedRecentLists() {
    const HistoryFolders &h = historyFolders();
    for (const std::string *f : {&h.fabric, &h.warp, &h.image, &h.card, &h.texture, &h.weave}) {
        if (f->empty()) continue;
        // An empty answer means there is nothing to tell about this list.
        const std::string words = keepDamagedRecentList(f->c_str());
        if (words.empty()) continue;
        printf("%s\n", words.c_str());
        startupSettingsWords.push_back(words);
    }
}

// Returns false only for a command-line assignment that is refused, with the reason in
// settings->error, or when not even the English messages can be read. A missing setup file is no
// failure. settings may be null.
bool startupConfiguration(const char *programPath, CommandLineSettings *settings) {
    startupSettingsWords.clear();
    srandom(static_cast<unsigned>(time(nullptr)));                          // 1
    // Resolved before the chdir below, because a relative program path counts from the folder the
    // program was started in.
    std::string program = resolveProgramPath(programPath);                  // 2
    snprintf(productName, sizeof productName, "Quillmark");                // 3
    snprintf(versionTag, sizeof versionTag, " %s", kVersionText);
    // At most 24 and 25 characters, which with the terminating null just fill the 50 bytes.
    snprintf(softwareName, sizeof softwareName, "%.24s%.25s", productName, versionTag);
    workerCount = clampWorkerCount(sysconf(_SC_NPROCESSORS_ONLN));         // (12, needed by the defaults)
    dataRoot = envText("HOME") + "/velmor" + "/data/";
    setSetupDefaults(dataRoot.c_str(), workerCount);                       // 4
    initTextTagLengths();                                                   // 5
    captureUserHostDate();                                                  // 6
    desktopDir = envText("HOME") + "/Desktop";                              // 7
    setupFilePath.clear();
    FILE *setup = openSetup(envText("HOME") + "/.velmor");                  // 8
    // Looked for in the starting folder, so this must come before the chdir; the same name tried
    // again below means the program's own folder.
    if (!setup) setup = openSetup(".velmor");
    std::string dir = directoryOfPath(program.c_str());                     // 9
    // A program name without a slash tells nothing about its folder, so the working folder stays.
    // For a program directly below the root the folder part is empty and stands for the root.
    if (program.find('/') != std::string::npos) {
        if (dir.empty()) dir = "/";
        if (chdir(dir.c_str()) != 0) perror("chdir");
    }
    if (!setup) setup = openSetup(".velmor");                               // 10
    if (!setup) setup = openSetup("../common/.velmor");
    commonDir = "../common";
    tmpDir = "/tmp";                                                        // 11
    workerCount = clampWorkerCount(sysconf(_SC_NPROCESSORS_ONLN));         // 12
    setImageBrowseDisplay(423);                                             // 13
    *getIconCacheDays() = 100;                                              // 14 (the rest are key defaults)
    setDefaultDataPaths();                                                  // 15
    serverLogIn = "/tmp/velmorServerLog/in";                                // 16
    serverLogOut = "/tmp/velmorServerLog/out";
    for (auto &s : rememberedWindowSizes) s[0] = s[1] = -1;                 // 17
    if (setup) {                                                            // 18
        // The name is set only while the file is being read, and the first bad line is cleared
        // beforehand so that sayHomeSetupFile reports this reading.
        setupReadName = setupFilePath;
        setupFirstBadLine = 0;
        setupFileRead = readSetupFile(setup);
        setupReadName.clear();
        fclose(setup);
    } else {
        printf("No cfg file!\n");
        setupFileRead = 0;
    }
    // Applied after the file so that the command line wins. The first refused line ends the start.
    if (settings)
        for (const std::string &line : settings->lines)
            if (!applySetupAssignment(line.c_str(), &settings->error)) return false;
    // The file or the command line may have changed the count, so it is taken again from the key
    // and held to the same limits: 0 gives 1 and 100 gives 32.
    workerCount = clampWorkerCount(setupInt(SK_MULTI_PROCESSOR_SUPPORT));
    completeSetupAfterRead();                                               // 19, 20
    dialogPath19 = floppyStartPath();                                      // 21
    cellWidth = cellHeight = setupInt(SK_MESH_PIX);
    // Set after the file and the command line, so for this owner the value 15 replaces whatever
    // they gave.
    if (setupStr(SK_OWNER) && strcmp(setupStr(SK_OWNER), "KOVA") == 0) {
        grossWeightMode = 1;
        setSetupInt(SK_INVERT_PERCENTAGE, 15);
    }
    // Each entry is set to null after its free, so that a message absent from the new file does
    // not leave a pointer to released memory.
    for (auto &e : messageTable) {                                          // 22
        free(e);
        e = nullptr;
    }
    if (!readMessageFile(commonDir.c_str(), setupStr(SK_MESSAGES_FILE))) {
        // The key is changed along with the file, so that later steps which choose by language,
        // such as the fibre codes, follow the messages actually loaded.
        setSetupStr(SK_MESSAGES_FILE, "eng.txt");
        if (!readMessageFile(commonDir.c_str(), "eng.txt")) {
            printf("No message file!\n");
            return false;
        }
    }
    parseFontTestCharacters();                                              // 23
    makeUserDataFolders();  // a first start makes the folders the paths below name
    // The folders have to exist by now: a fabric folder that is missing would count as unreadable,
    // and its own name would be replaced by the default file name.
    completeDataPaths();                                                    // 24
    profileDir = commonDir + "/profile/";                                   // 25
    colorProfileDirectory = profileDir;
    // The first cube entry is written only when the load returned 0, its sign of success.
    if (loadColorProfile((profileDir + "screen").c_str(), &screenProfileCube, &screenProfileSize) == 0)
        screenProfileCube[0] = 2500;  // the screen's black
    loadFibreCodeList();                                                    // 26
    // Taken from the completed paths, so they include the default file name.
    browserStartFolders[0] = setupPath(SK_PATH_FABRIC);                     // 27
    browserStartFolders[1] = setupPath(SK_PATH_WEAVES);
    browserStartFolders[20] = setupPath(SK_PATH_IMAGES);
    browserStartFolders[22] = setupPath(SK_PATH_SELVEDGES);
    setIconBaseDir(commonDir.c_str());                                      // 28
    // Must come before the next steps: the check of the recent lists and the sweep both read these
    // folders.
    buildHistoryFolders();
    sayHomeSetupFile(envText("HOME") + "/.velmor");
    keepDamagedRecentLists();
    sweepLeftoversOfEarlierRuns();
    createZoomedIcons(setupInt(SK_ICON_ZOOM));
    setOpenWithPaintProgram(setupInt(SK_OPEN_WITH_PICTOLUME));
    setIconWorkerCount(workerCount);
    syncMixedUnitsMask(0);  // the mixed unit groups from MIXED_UNITS=
    computeFieldUnitFlags();                                                // 29
    initWarpSectionTable();
    handSettingsToLibraries();                                              // 30
    return true;                                                            // 31
}
