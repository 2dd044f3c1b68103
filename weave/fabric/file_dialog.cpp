/*
 * Works out the path the file dialog opens with for each kind of file, and holds the path
 * arithmetic this needs. filePathPreset splits the client data into a kind and a mode, then takes
 * a remembered setting, a path kept in memory or a name built on the spot. Some kinds write that
 * name back into the settings, so asking for a preset can change them. The helpers that split
 * paths or change suffixes work on the text alone, while dialogStartFolder and the test for
 * readable files ask the file system.
 */
#include "fabric/file_dialog.h"

#include <cctype>

#include <sys/stat.h>
#include <unistd.h>

#include "fabric/image_exports.h"
#include "fabric/load_dispatch.h"
#include "fabric/save_files.h"
#include "jacquard/loom_weaves.h"
#include "shell/setupkeys.h"

std::string dialogPath13, dialogPath19, defaultPrintDestination;
int textureFormat = 0;

const char *textureSuffix(int format) {
    // A format outside 0 to 2 gives the first suffix, so the result is not null for any number.
    static const char *const s[] = {"jpg", "png", "tif"};
    return format >= 0 && format < 3 ? s[format] : s[0];
}

const char *imageFormatSuffix(int format) {
    static const char *const s[] = {"png", "gif", "tif", "bmp"};
    return format >= 0 && format < 4 ? s[format] : s[0];
}

std::string dialogFolder(const std::string &path) {
    const size_t slash = path.rfind('/');
    // "shirt.qlf" gives "." and "/shirt.qlf" gives "/"; other results carry no slash from the cut.
    if (slash == std::string::npos) return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}

std::string dialogStartFolder(const std::string &path, const std::string &fallback) {
    for (const std::string &p : {path, fallback}) {
        // A relative path is passed over and the fallback gets its turn. For "/data/old/x.qlf"
        // with "/data/old" gone, the climb below returns "/data".
        if (p.empty() || p[0] != '/') continue;
        std::string folder = dialogFolder(p);
        while (true) {
            struct stat st;
            if (stat(folder.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) return folder;
            // dialogFolder("/") is "/" again, so without this exit the climb would not end.
            if (folder == "/") break;
            folder = dialogFolder(folder);
        }
    }
    return {};
}

std::string dialogFileName(const std::string &path) {
    const size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

std::string withSuffix(const std::string &path, const char *suffix) {
    const size_t slash = path.rfind('/');
    const size_t dot = path.rfind('.');
    // The dot counts only after the last slash: "/a.b/shirt" becomes "/a.b/shirt.qlf", not
    // "/a.qlf". Only the last suffix goes, so "shirt.old.wif" becomes "shirt.old.qlf".
    const std::string stem = dot != std::string::npos && (slash == std::string::npos || dot > slash) ? path.substr(0, dot) : path;
    return stem + "." + suffix;
}

std::string fabricSaveTarget(const std::string &path) {
    const std::string name = dialogFileName(path);
    // A name of four characters or fewer has no stem before a suffix of this length, so a file
    // called just ".wif" keeps its path.
    if (name.size() <= 4) return path;
    std::string suffix = name.substr(name.size() - 4);
    // The comparison ignores case, so "SHIRT.WIF" becomes "SHIRT.qlf". The cast is needed because
    // tolower is undefined for negative char values.
    for (char &c : suffix) c = char(std::tolower(static_cast<unsigned char>(c)));
    return suffix == ".wif" ? withSuffix(path, "qlf") : path;
}

namespace {

std::string fabricStemFileDialog() {
    const std::string name = dialogFileName(setupPath(SK_PATH_FABRIC));
    const size_t dot = name.rfind('.');
    // A name whose only dot comes first is kept whole, since cutting there would leave an empty
    // stem.
    return dot == std::string::npos || dot == 0 ? name : name.substr(0, dot);
}

bool readableFileDialog(const std::string &p) { return !p.empty() && access(p.c_str(), R_OK) == 0; }

// The remembered path of each kind that reads one setting.
SetupKey settingOfKind(int kind) {
    switch (kind) {
    case 1: return SK_PATH_WEAVES;
    case 2: return SK_PATH_COLORS;
    case 8: return SK_PATH_PRICE;
    case 12: return SK_PATH_YARNS;
    case 22: return SK_PATH_SELVEDGES;
    case 23: return SK_PATH_LOOM;
    case 25: return SK_PATH_CONVERSION;
    case 27: return SK_PATH_DRAFTINGS;
    case 28: return SK_PATH_WARP;
    case 33: return SK_PATH_CARDS;
    case 38: return SK_PATH_DENTING;
    case 40: return SK_PATH_WARP_PATTERN;
    case 41: return SK_PATH_WEFT_PATTERN;
    default: return SK_PATH_FABRIC;
    }
}

}  // namespace

FileDialogPreset filePathPreset(int clientKind) {
    FileDialogPreset p;
    int kind = clientKind;
    // 1000 (the focus) never comes here; every kind from 100 up is the list.
    if (kind >= 100) {
        p.listOnly = 1;
        kind -= 100;
    }
    p.kind = kind;
    // Client data 128 has become kind 28 with the list mode by now, so it goes without the panel
    // that plain 28 gets.
    p.extraPanel = !p.listOnly && (kind == 0 || kind == 1 || kind == 2 || kind == 20 || kind == 28 || kind == 29);
    switch (kind) {
    case 4:
        // The folder comes from the setting and the name from the fabric: "/x/list.xml" with
        // "shirt.qlf" gives "/x/shirt.xml". Storing that does not move the folder, as the next
        // call cuts the name off again.
        p.path = dialogFolder(setupPath(SK_PATH_XML)) + "/" + fabricStemFileDialog() + ".xml";
        setSetupPath(SK_PATH_XML, p.path.c_str());
        break;
    // Until they remember one, the folder of their kind.
    case 13: p.path = dialogPath13.empty() ? std::string(setupPath(SK_PATH_CONVERSION)) : dialogPath13; break;
    case 19: p.path = dialogPath19.empty() ? std::string(setupPath(SK_PATH_TEXTURES)) : dialogPath19; break;
    case 15:
        p.path = buildHtmlFileName();
        setSetupPath(SK_PATH_HTML, p.path.c_str());
        break;
    case 17:
    // The suffix is changed only in the path offered; the setting keeps its own.
    case 20: p.path = withSuffix(setupPath(SK_PATH_IMAGES), imageFormatSuffix(setupInt(SK_IMAGE_FORMAT))); break;
    case 29:
        // The name typed in the save dialog when the texture-name option is
        // on, else the fabric's; stored back with the format's suffix.
        buildExportFileName(0);
        // Has to be read after the call above, which may have changed the setting.
        p.path = setupPath(SK_PATH_TEXTURES);
        break;
    // The card output's destination (30) and the multi-image conversion's
    // output (51), as their saves named them, while they can be read.
    case 30:
    case 51: {
        const std::string &output = kind == 30 ? loomOutput.otherDestination : multiImageOutputPath;
        p.path = readableFileDialog(output) ? output : std::string(setupPath(SK_PATH_CARDS));
        break;
    }
    case 54: p.path = htmlOptionsPath.empty() ? std::string(setupPath(SK_PATH_HTML)) : htmlOptionsPath; break;
    case 55: {
        // Printing into a file: the destination its save named.
        const std::string printed = setupPath(SK_PRINT_OTHER_DST) ? setupPath(SK_PRINT_OTHER_DST) : "";
        // A setting that is null has become an empty string, which the test for readable files
        // turns down.
        p.path = readableFileDialog(printed) ? printed : defaultPrintDestination;
        break;
    }
    default: p.path = setupPath(settingOfKind(kind)); break;
    }
    return p;
}
