// The purposes of the browsers as file choosers: setBrowseLoadCB points
// the fabric, weave or image browser at a folder with a title and installs
// the purpose's load hook (browse_hooks.cpp).
#include <cstdlib>
#include <string>

#include "browse/fabric_browse_scan.h"
#include "browse/fabric_browse_window.h"
#include "image_browser/image_browse.h"
#include "fabric/browse_hooks.h"
#include "fabric/fabric_state.h"
#include "fabric/image_loads.h"
#include "iconio/qiconio.h"
#include "shell/setupkeys.h"

const char *message(int n);
void setWeaveBrowsePath(const char *path);

namespace {

// Both are filled once, by the first call of rememberBrowseStartFiles, and keep those values
// afterwards. A setup path that changes later does not change the start files offered.
std::string imageStart, cardStart;
bool startsRemembered = false;

// Cuts at the last slash: "/a/b.x" gives "/a", "/b.x" gives "/" and a bare "b.x" gives ".", so a
// path without a folder means the current one. A path that already ends in a slash only loses that
// slash.
std::string folderOf(const std::string &path) {
    const size_t slash = path.rfind('/');
    if (slash == std::string::npos) return ".";
    if (slash == 0) return "/";
    return path.substr(0, slash);
}

// The texts are joined with single blanks, and a leading empty text adds no blank. With {324, 393,
// 152} and "2" the result is the three texts followed by " 2". Each number must have a text, since
// a null pointer cannot be appended to a std::string.
std::string joinMessages(std::initializer_list<int> numbers, const char *tail = nullptr) {
    std::string text;
    for (int n : numbers) {
        if (!text.empty()) text += ' ';
        text += message(n);
    }
    if (tail) text += std::string(" ") + tail;
    return text;
}

int openFabricBrowser() { return browseSetters.fabricBrowserOpen ? browseSetters.fabricBrowserOpen() : 0; }

}  // namespace

namespace {

// The image browser lists the purpose's folder (or the folder of the file it
// names, that file chosen); the icon library keeps it as its browse path.
void setImageBrowseFolder(const char *folder) {
    setBrowsePath(folder);
    if (folder && *folder) setImageBrowseFile(folder);
}

}  // namespace

// The entries are matched to the members of BrowseSetters by position, so both must change
// together. Callers go through this table rather than to the functions, and they test an entry
// before calling it, so an entry may be null.
BrowseSetters browseSetters = {setFabricBrowseItems,  setFabricBrowsePath,     setFabricBrowseFilter,
                               setImageBrowseLoadHook, setImageBrowseFolder,   setImageBrowseTitle,
                               setImageBrowseSubtitle, setImageBrowseStartFile, setWeaveBrowsePath,
                               fabricBrowserWindowOpen};

void rememberBrowseStartFiles() {
    if (startsRemembered) return;
    startsRemembered = true;
    imageStart = setupPath(SK_PATH_IMAGES);
    cardStart = setupPath(SK_PATH_CARDS);
}

// Only works out what a purpose needs; the browsers are not changed until applyBrowsePurpose
// passes the result on. A number without a case returns p as it was constructed.
BrowsePurpose browsePurpose(int n) {
    BrowsePurpose p;
    const HistoryFolders &h = historyFolders();
    rememberBrowseStartFiles();
    const auto fabric = [&](void (*hook)(const char *), std::string title) {
        p.target = BrowseTarget::Fabric;
        p.hook = hook;
        p.folder = folderOf(setupPath(SK_PATH_FABRIC));
        // An open fabric browser stays at the folder the user is looking at. The folder is filled
        // in all the same, but applyBrowsePurpose then skips it.
        p.keepFolder = openFabricBrowser() != 0;
        p.title = std::move(title);
    };
    const auto image = [&](void (*hook)(const char *), std::string folder, std::string title, bool card) {
        p.target = BrowseTarget::Image;
        p.hook = hook;
        p.folder = std::move(folder);
        p.title = std::move(title);
        // One flag picks history folder and start file together. A purpose that needs a mixed pair
        // has to overwrite one of them after the call, as case 33 does.
        p.historyFolder = card ? h.card : h.image;
        p.startFile = card ? cardStart : imageStart;
    };
    switch (n) {
    case 0: fabric(browseLoadFabric, joinMessages({324, 152})); break;
    case 1:
        p.target = BrowseTarget::Weave;
        p.folder = setupPath(SK_PATH_WEAVES);
        break;
    case 10: fabric(browseSetPrintFabric2, joinMessages({324, 393, 152}, "2")); break;
    case 11: fabric(browseSetPrintFabric3, joinMessages({324, 393, 152}, "3")); break;
    case 20: image(browseLoadDesignImage, setupPath(SK_PATH_IMAGES), joinMessages({324, 318}), false); break;
    case 33:
        // The card file goes with the image history, the card start file.
        image(browseLoadCardFile, setupPath(SK_PATH_CARDS), message(548), false);
        p.startFile = cardStart;
        break;
    case 34: fabric(browseAddBlanketFabric, joinMessages({324, 312})); break;
    case 36: fabric(browseAddMultiFileCard, joinMessages({324, 557})); break;
    case 37: image(browseLoadDobbyCard, setupPath(SK_PATH_CARDS), message(548), true); break;
    case 42: fabric(browseAddMultiFabric, joinMessages({324, 124, 698})); break;
    case 43: image(browseAddMultiImage, setupPath(SK_PATH_IMAGES), joinMessages({324, 752}), false); break;
    case 44: {
        // Index 1 takes the second file and any other index the first; if that one is empty, the
        // other is tried, and then the images path. With index 1, an empty second file and
        // "/a/x.tif" as the first, the browser gets "/a/x.tif". The folder field may therefore
        // name a file, which setImageBrowseFolder accepts.
        std::string file = fabricProperties.overprintFile[overprintIndex == 1 ? 1 : 0];
        if (file.empty()) file = fabricProperties.overprintFile[overprintIndex == 1 ? 0 : 1];
        image(browseLoadOverprint, file.empty() ? setupPath(SK_PATH_IMAGES) : file, joinMessages({324, 762}), false);
        break;
    }
    case 45: {
        const std::string &file = fabricProperties.wrinkleFile;
        image(browseLoadWrinkle, file.empty() ? setupPath(SK_PATH_IMAGES) : file, joinMessages({324, 845}), false);
        break;
    }
    default: break;
    }
    return p;
}

// Returns 1 when the purpose has a target, even if some setters are null and were skipped. The
// texts passed on belong to the local p and end with this call, so a setter that needs one later
// must copy it.
int applyBrowsePurpose(int n) {
    const BrowsePurpose p = browsePurpose(n);
    const BrowseSetters &s = browseSetters;
    switch (p.target) {
    case BrowseTarget::Nothing: return 0;
    case BrowseTarget::Weave:
        if (s.weavePath) s.weavePath(p.folder.c_str());
        return 1;
    case BrowseTarget::Fabric:
        if (s.fabricHook) s.fabricHook(p.hook);
        if (!p.keepFolder && s.fabricPath) s.fabricPath(p.folder.c_str());
        if (s.fabricTitle) s.fabricTitle(p.title.c_str());
        return 1;
    case BrowseTarget::Image:
        if (s.imageHook) s.imageHook(p.hook);
        if (s.imagePath) s.imagePath(p.folder.c_str());
        if (s.imageTitle) s.imageTitle(p.title.c_str());
        if (s.imageHistory) s.imageHistory(p.historyFolder.c_str());
        if (s.imageStartFile) s.imageStartFile(p.startFile.c_str());
        return 1;
    }
    return 0;
}

// The client data is the purpose number as decimal text. Text without leading digits and numbers
// outside 0 to 45 are ignored, while characters after the number are not looked at: "44x" counts
// as 44. Unused numbers inside the range pass through to the default case of browsePurpose.
void setBrowseLoadCB(Widget, XtPointer client, XtPointer) {
    if (!client) return;
    char *end = nullptr;
    const long n = std::strtol(static_cast<const char *>(client), &end, 10);
    if (end == client || n < 0 || n > 45) return;
    applyBrowsePurpose(int(n));
}

