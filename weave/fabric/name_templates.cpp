/*
 * Builds and adjusts file names, and makes new folders. Template text is scanned once: "$" codes
 * are replaced by data of the current fabric, and when no code contributes anything a file name
 * from the setup paths is used instead. The fabric, its colourways and the design image are shared
 * global state, so a result depends on what is loaded at the time of the call. The other functions
 * work on names passed in, cutting or replacing an extension or counting a name up against the
 * files on disk.
 */
#include "fabric/name_templates.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <vector>

#include "colour/variants.h"
#include "fabric/fabric_state.h"
#include "fabric/load_dispatch.h"
#include "fabric/shell_commands.h"
#include "jacquard/design_image.h"
#include "qload.h"
#include "qprint.h"
#include "shell/setupkeys.h"
#include "shell/texthelpers.h"
#include "weave_editor/weave_state.h"

int saveColourFormat = 0;

namespace {

// The limit includes a closing null, so an expanded template holds at most 999 characters.
constexpr size_t kTemplateBuffer = 1000;

std::string baseNameOf(const std::string &path) {
    const size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

std::string folderNameOf(const std::string &path) {
    const size_t slash = path.rfind('/');
    if (slash == std::string::npos) return {};
    return baseNameOf(path.substr(0, slash));
}

// The image's base name cut at the first "." going back from the
// second-last to the sixth-last character.
std::string imageNameWithoutExtension(const std::string &path) {
    std::string name = baseNameOf(path);
    const int n = int(name.size());
    // "rose.tiff" has n = 9, so i runs from 7 down to 3 and finds the dot at 4, giving "rose".
    // "a.design" has its dot at 1, below the last position tried, and stays whole.
    for (int i = n - 2; i >= 0 && i >= n - 6; --i)
        if (name[size_t(i)] == '.') return name.substr(0, size_t(i));
    return name;
}

std::string variantText() {
    const int count = int(variantTable.size());
    const int current = fabricColourways.current;
    if (count <= 0 || current < 0 || current >= count) return {};
    const VariantRecord &v = *variantTable[size_t(current)];
    // A single variant without wefts counts as no variant, even if it has a name.
    if (count == 1 && v.weftCount <= 0) return {};
    if (!v.name.empty()) return v.name;
    // An unnamed variant gives its number: index 2 reads "3", or "2" when the flag makes the
    // numbering start at 0.
    return std::to_string(current + (fabricColourways.numberingFlag ? 0 : 1));
}

// An empty result means "nothing inserted" to expandNameTemplateText. The cases must match the
// list in isCode, since a code missing there is copied as plain text.
std::string codeText(char code) {
    const FabricProperties &f = fabricProperties;
    const char *fabricPath = setupPath(SK_PATH_FABRIC);
    switch (code) {
    case '0': return hideFileExtension(baseNameOf(fabricPath ? fabricPath : ""));
    case '1': return setupInt(SK_USE_NAME_PROPERTY) ? f.fabricName : std::string();
    case '2': return f.fabricCode;
    case '3': return f.design;
    case '4': return f.variant;
    case '5': return firstWordOfName(f.season.c_str());
    case '6': return f.season;
    case '7': return f.designer;
    case '8': return firstWordOfName(f.division.c_str());
    case '9': return f.division;
    // The five spaces are not an empty result, so this code alone is enough to keep the file name
    // from standing in.
    case '@': return f.inStock ? "     " : "";
    case 'D': return folderNameOf(fabricPath ? fabricPath : "");
    case 'F': return f.derivedFrom;
    case 'H': return htmlOptionsLoaded ? baseNameOf(htmlOptionsPath) : std::string();
    case 'I': {
        if (!designImage.loaded) return {};
        const char *images = setupPath(SK_PATH_IMAGES);
        std::string name = baseNameOf(images ? images : "");
        // The suffix is cut in place, which needs a writable, null-terminated copy.
        std::vector<char> buf(name.begin(), name.end());
        buf.push_back(0);
        return stripJc4NetworkSuffix(buf.data(), 0);
    }
    case 'N': return f.notes;
    case 'V': return variantText();
    default: return {};
    }
}

// The test for null matters because strchr also finds the closing null. Without it a "$" ending
// the text would count as a code and the scan would step past the end.
bool isCode(char c) { return (c >= '0' && c <= '9') || c == '@' || (c && std::strchr("DFHINV", c)); }

}  // namespace

std::string expandNameTemplateText(const char *text, bool *insertedOut) {
    std::string out;
    bool inserted = false;
    for (const char *p = text ? text : ""; *p; ++p) {
        // A "$" before anything else stays as text: "$$1" gives "$" followed by the fabric name.
        if (p[0] == '$' && isCode(p[1])) {
            const std::string part = codeText(p[1]);
            ++p;
            if (part.empty()) continue;
            // An insertion that does not fit is left out whole.
            if (out.size() + part.size() + 1 > kTemplateBuffer) continue;
            out += part;
            inserted = true;
            continue;
        }
        if (out.size() + 2 <= kTemplateBuffer) out += *p;
    }
    if (insertedOut) *insertedOut = inserted;
    // Without an insertion the plain text collected in `out` is dropped as well.
    if (inserted) return out;
    const char *images = setupPath(SK_PATH_IMAGES);
    if (weaveState.shafts >= 100 && designImage.loaded && setupInt(SK_AUTO_NAME_USE_IMAGE) && images && *images)
        return imageNameWithoutExtension(images);
    const char *fabricPath = setupPath(SK_PATH_FABRIC);
    return hideFileExtension(baseNameOf(fabricPath ? fabricPath : ""));
}

std::string expandNameTemplate(int number, bool *inserted) {
    static const SetupKey keys[] = {SK_AUTO_NAME_FORMAT, SK_HTML_NAME_FORMAT, SK_MULTI_PRINT_NAME1_FORMAT,
                                    SK_MULTI_PRINT_NAME2_FORMAT};
    // A number outside 0..3 acts like an empty template and so ends in the fallback name.
    const char *text = number >= 0 && number < 4 ? setupStr(keys[number]) : nullptr;
    return expandNameTemplateText(text ? text : "", inserted);
}

std::string hideFileExtension(const std::string &name) {
    const size_t n = name.size();
    // "twill.wea" has n = 9 and a dot at 5, giving "twill"; "ab.jpeg" has "j" at that place and is
    // returned unchanged.
    if (!setupInt(SK_USE_FILENAME_SUFFIX) || n < 5 || n > 499 || name[n - 4] != '.') return name;
    return name.substr(0, n - 4);
}

char *stripJc4NetworkSuffix(char *name, int loaderIndex) {
    if (!name) return name;
    const int n = int(std::strlen(name));
    if (n < 5) return name;
    const char *format = returnLoaderString(loaderIndex);
    if (format && std::strcmp(format, "JC4 network Staubli") == 0) {
        // Walks back over the digits at the end: "plan.12" stops at the dot, i = 4, and becomes
        // "plan". At most five digits may follow the dot, and "plan.jc4" stays whole because the
        // walk stops at "c".
        int i = n - 1;
        while (i > 1 && name[i] >= '0' && name[i] <= '9') --i;
        if (name[i] == '.' && n - i <= 6) name[i] = 0;
        return name;
    }
    if (name[n - 1] == '.' || name[n - 2] == '.') return name;
    // The minimum length of 5 checked above keeps name[n - 5] inside the string.
    for (int back = 3; back <= 5; ++back)
        if (name[n - back] == '.') {
            name[n - back] = 0;
            break;
        }
    return name;
}

std::string nextFreeFileName(const std::string &start) {
    // The zero fill supplies the closing null that strncpy omits for a long name, and the space
    // beyond 511 lets the name grow while counting.
    std::vector<char> buf(1100, 0);
    std::strncpy(buf.data(), start.c_str(), 511);
    // A name that counts no further (no digit or letter left) stops after
    // a bounded number of tries.
    for (int tries = 0; tries < 100000; ++tries) {
        const std::string before = buf.data();
        // Counting comes before the test, so the starting name is passed over even when no file
        // has it.
        incrementNameCounter(buf.data());
        if (::access(buf.data(), R_OK) != 0 || before == buf.data()) break;
    }
    return baseNameOf(buf.data());
}

const char *weaveFormatSuffix(int format) {
    static const char *const table[kWeaveFormatCount] = {"", "wif", "png", "tif", "gif", "bmp",
                                                         "ep", "wea", "jc4", "jc5", "upt"};
    return format >= 0 && format < kWeaveFormatCount ? table[format] : "";
}

const char *colourFormatSuffix(int format) {
    static const char *const table[kColourFormatCount] = {"col", "aco", "acb"};
    return format >= 0 && format < kColourFormatCount ? table[format] : "col";
}

std::string withFormatSuffix(const std::string &path, const char *suffix) {
    // The own format: the name keeps its suffix, only a trailing dot goes.
    if (!*suffix) return !path.empty() && path.back() == '.' ? path.substr(0, path.size() - 1) : path;
    std::vector<char> buf(path.size() + std::strlen(suffix) + 4, 0);
    std::memcpy(buf.data(), path.data(), path.size());
    fixFilenameSuffix(buf.data(), '.', suffix);
    return buf.data();
}

int makeNewFolder(const std::string &folder, const std::string &name) {
    const std::string path = folder + "/" + name;
    struct stat sb;
    // Anything already at this path gives 722, a plain file included.
    if (::stat(path.c_str(), &sb) == 0) return 722;
    if (::mkdir(path.c_str(), 0777) != 0) {
        if (errno == EACCES || errno == EPERM || errno == EROFS) return 157;
        return 137;
    }
    // The umask may have removed bits from the mode given to mkdir; chmod is not subject to it. A
    // failure here is ignored, as the folder exists by then.
    if (setupInt(SK_FIX_WRITE_PERMISSIONS)) ::chmod(path.c_str(), 0777);
    return 0;
}
