// The save dispatcher (Wc callbacks doSaveCB and savePreviousCB; saveCB is
// the dialog's side in save_x.cpp).
#include "fabric/save_files.h"
#include "fabric/recent_menus.h"
#include "fabric/library_files.h"
#include "fabric/window_titles.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cctype>
#include <cstring>

#include "colour/colour_tables.h"
#include "colour/patterns.h"
#include "colour/variants.h"
#include "colour/yarns.h"
#include "fabric/failure_words.h"
#include "fabric/fabric_state.h"
#include "fabric/fabric_paths.h"
#include "fabric/fabric_writer.h"
#include "fabric/fabric_xml.h"
#include "fabric/file_dialog.h"
#include "fabric/image_exports.h"
#include "fabric/name_templates.h"
#include "fabric/save_formats.h"
#include "fabric/weft_blanket.h"
#include "jacquard/design_image.h"
#include "jacquard/loom_ftp.h"
#include "jacquard/loom_weaves.h"
#include "shell/setupfile.h"
#include "shell/setupkeys.h"
#include "weave_editor/weave_state.h"
#include "weave_editor/xt_types.h"

const char *message(int n);
// The setup save of the shell (its messages, the root refusal and the restart).
bool saveSetupNow();
void setFabricModified(int flag);


SaveDispatchHooks saveDispatchHooks;
std::string saveTargetName;
std::string multiImageOutputPath;
int saveWeaveFormat = 0;

namespace {

void showError(const char *text) {
    if (saveDispatchHooks.showError)
        saveDispatchHooks.showError(text);
    else
        std::fprintf(stderr, "%s\n", text);
}

void bell() {
    if (saveDispatchHooks.bell)
        saveDispatchHooks.bell();
    else
        std::fputc('\a', stderr);
}

bool carries(const std::string &name, const char *suffix) {
    std::string upper = suffix;
    for (char &c : upper) c = char(std::toupper(static_cast<unsigned char>(c)));
    return name.find(suffix) != std::string::npos || name.find(upper) != std::string::npos;
}

std::string suffixCase(const char *suffix) {
    if (saveDispatchHooks.suffixCase) return saveDispatchHooks.suffixCase(suffix);
    const char *name = cardNameUpperCase(suffix);
    return name ? name : suffix;
}

bool blanketIsCurrent() {
    return saveDispatchHooks.blanketCurrent ? saveDispatchHooks.blanketCurrent() : isBlanketCurrent() != 0;
}

// Targets replaced without the question: XML, HTML, WebGL and 3D.
bool askedFirst(int type) {
    for (int t : {4, 15, 21, 32, 47, 52, 57})
        if (type == t) return false;
    return true;
}

// The remembered path of a kind names the file just written, so that saving
// again writes there; a saved fabric is no longer modified.
void rememberSavedName(int type, const std::string &name) {
    switch (type) {
    case 0: {
        // A weave that bears the fabric file's name (a WIF draft's, a
        // picture's) takes the new one with it.
        const char *old = setupPath(SK_PATH_FABRIC);
        const bool weaveNamedAfterFile = old && *old && weaveState.weaveName == dialogFileName(old);
        setFabricPath(name.c_str());
        setFabricModified(0);
        updateWindowTitle(name.c_str(), 0);
        // The fabric saved is one of the recent fabrics.
        addRecentOfSave(name, 0);
        if (weaveNamedAfterFile) {
            weaveState.weaveName = dialogFileName(name);
            updateWindowTitle(weaveState.weaveName.c_str(), 1);
        }
        break;
    }
    case 1:
        setSetupPath(SK_PATH_WEAVES, name.c_str());
        updateWindowTitle(name.c_str(), 1);
        break;
    case 12: setSetupPath(SK_PATH_YARNS, name.c_str()); break;
    case 27: setSetupPath(SK_PATH_DRAFTINGS, name.c_str()); break;
    case 23:
        setSetupPath(SK_PATH_LOOM, name.c_str());
        windowTitleState.loomLayoutPath = name;
        updateWindowTitle(name.c_str(), 23);
        break;
    case 40: setSetupPath(SK_PATH_WARP_PATTERN, name.c_str()); break;
    case 41: setSetupPath(SK_PATH_WEFT_PATTERN, name.c_str()); break;
    default: break;
    }
}

// The fabric file's name without its folder (and its suffix when the own
// suffixes are on).
std::string fabricStem() {
    const std::string path = setupPath(SK_PATH_FABRIC) ? setupPath(SK_PATH_FABRIC) : "";
    const size_t slash = path.rfind('/');
    return hideFileExtension(slash == std::string::npos ? path : path.substr(slash + 1));
}

const char *typeText(int type) {
    static char text[16];
    std::snprintf(text, sizeof text, "%d", type);
    return text;
}

}  // namespace

bool handsNameOn(int type) { return type == 30 || type == 31 || type == 51 || type == 55; }

void handOnName(int type, const std::string &name) {
    switch (type) {
    case 30:
        loomOutput.otherDestination = name;
        selectLoomFormat(103);
        break;
    case 31: setSetupPath(SK_PATH_HTML, name.c_str()); break;
    case 51:
        multiImageOutputPath = name;
        selectLoomFormat(103);
        break;
    case 55: setSetupPath(SK_PRINT_OTHER_DST, name.c_str()); break;
    default: return;
    }
    if (saveDispatchHooks.handedOn) saveDispatchHooks.handedOn(type);
}

std::string nameWithOwnSuffix(const std::string &name, int type) {
    if (!setupInt(SK_USE_FILENAME_SUFFIX) || name.empty()) return name;
    switch (type) {
    case 0:
        if (carries(name, ".qlf") || carries(name, ".qlb")) return name;
        if (!designImage.loaded && blanketIsCurrent())
            return name + suffixCase(".qlb");
        return name + suffixCase(".qlf");
    case 1:
    case 5:
        if (saveWeaveFormat != 0 || carries(name, ".qlw")) return name;
        return name + suffixCase(".qlw");
    case 23: return carries(name, ".qll") ? name : name + suffixCase(".qll");
    case 12: return carries(name, ".qly") ? name : name + suffixCase(".qly");
    default: return name;
    }
}

void saveChosenName(const char *chosen, const char *directory, int type) {
    // The XML export of the save dialog names the colour patterns from the
    // library first.
    if (type == 4 && setupInt(SK_SAVE_CODES_WITH_XML)) nameStoredPatterns();
    // The HTML pages name themselves after the fabric in the HTML folder and
    // replace an older page; the dialog's name is not theirs.
    if (type == 15 || type == 21 || type == 32) {
        saveTargetName = buildHtmlFileName();
        runSave(type);
        return;
    }
    std::string name = chosen ? chosen : "";
    if (!name.empty() && name.back() == '/') {
        showError(message(147));
        return;
    }
    if (name.empty()) name = std::string(directory ? directory : "") + message(195);
    // A colour file in the program's own format carries ".col", whatever
    // the suffix setting.
    if (type == 2 && saveColourFormat == 0 && name.find(".col") == std::string::npos) name += ".col";
    saveTargetName = nameWithOwnSuffix(name, type);
    // The XML export is named after the fabric in the chosen folder.
    if (type == 4) {
        const size_t slash = name.rfind('/');
        saveTargetName = (slash == std::string::npos ? std::string(".") : name.substr(0, slash)) + "/" +
                         fabricStem() + ".xml";
    }
    if (handsNameOn(type)) {
        handOnName(type, saveTargetName);
        return;
    }
    if (askedFirst(type) && ::access(saveTargetName.c_str(), F_OK) == 0) {
        const std::string text = saveTargetName + "\n" + message(158);
        if (saveDispatchHooks.askOverwrite) {
            saveDispatchHooks.askOverwrite(text.c_str(), typeText(type));
            return;
        }
    }
    runSave(type);
}

namespace {

// The colours a pattern of the fabric uses (warp 0..24, weft 25..49).
void coloursInUse(bool used[50]) {
    for (int side = 0; side < 2; ++side) {
        const PatternRecord &p = patternRecords[side];
        for (int i = 0; i < p.threadCount && size_t(i) < p.sequence.size(); ++i)
            if (p.sequence[size_t(i)] < 50) used[p.sequence[size_t(i)]] = true;
    }
}

bool emptyText(const char *t) { return !t || !*t; }

char colourLetter(int n) { return char(n < 25 ? 'A' + n : 'a' + n - 25); }

std::string fieldText(int slot) {
    return saveDispatchHooks.fieldText ? saveDispatchHooks.fieldText(slot) : std::string();
}

}  // namespace

void checkFabricXmlFields(std::string &text) {
    const int bits = setupInt(SK_CHECK_FABRIC_XML);
    const std::string missing = message(760);
    // The name field counts only while the name property is in use.
    const std::pair<int, int> fields[] = {{221, 34}, {222, 662}, {223, 240}, {224, 241}, {225, 672}};
    for (int i = 0; i < 5; ++i) {
        if (i == 0 && !setupInt(SK_USE_NAME_PROPERTY)) continue;
        if ((bits & (1 << i)) && fieldText(fields[i].first).empty())
            text += missing + ": " + message(fields[i].second) + "\n";
    }
    if (fabricProperties.numberOfFabrics == 0) text += std::string(message(1015)) + ": 0\n";
    if (!(bits & 32)) return;
    bool used[50] = {};
    coloursInUse(used);
    const size_t before = text.size();
    for (int n = 0; n < 50; ++n) {
        if (!used[n]) continue;
        const char *name = ThreadColorTable ? ThreadColorTable[n].name : nullptr;
        const bool code = emptyText(yarnTable[n].code) && emptyText(name);
        const bool colour = emptyText(yarnTable[n].colorCode) && emptyText(name);
        if (code || colour)
            text += missing + ": " + message(239) + " " + colourLetter(n) + " " + (code ? message(40) : "") + " " +
                    (colour ? message(58) : "") + "\n";
    }
    if (text.size() != before || fabricColourways.count <= 1) return;
    for (size_t i = 0; i < variantTable.size(); ++i) {
        const VariantRecord &r = *variantTable[i];
        for (int n = 0; n < 50; ++n) {
            if (!used[n]) continue;
            const char *name = r.colors ? r.colors[n].name : nullptr;
            const bool code = emptyText(r.yarns[n].code);
            const bool colour = emptyText(r.yarns[n].colorCode) && emptyText(name);
            if (code || colour)
                text += missing + ": " + message(1166) + " " + std::to_string(i) + " - " + message(239) + " " +
                        colourLetter(n) + " " + (code ? message(40) : "") + " " + (colour ? message(58) : "") + "\n";
        }
    }
}

int runSave(int type) {
    const FileOperationScope active;
    if (type == 16) return saveSetupNow() ? 1 : 0;
    // The XML export checks its fields first; what is missing ends the save.
    if (type == 4 && setupInt(SK_CHECK_FABRIC_XML)) {
        std::string missing;
        checkFabricXmlFields(missing);
        if (!missing.empty()) {
            showError(missing.c_str());
            return 0;
        }
    }
    // The colour patterns are applied first; an error in their texts ends
    // the save.
    if ((type == 0 || type == 28 || type == 40 || type == 41 || ((type == 1 || type == 5) && saveWeaveFormat == 1)) &&
        saveDispatchHooks.applyPatternsFailed &&
        saveDispatchHooks.applyPatternsFailed())
        return 0;
    if (saveTargetName.empty()) {
        bell();
        return 0;
    }
    // A draft of more than 100 shafts has no file of type 27.
    if (type == 27 && weaveState.shafts > kMaxShafts) {
        bell();
        return 0;
    }
    // Kinds that have no file format of their own say so and leave the
    // target as it was.
    if (!hasFileWriter(type)) {
        showError(message(221));
        return 0;
    }
    // The yarn of the colour editor's current colour, when it is a thread colour.
    if (type == 12) currentSaveColour = currentColorKind == kThreadColor ? currentColorIndex : -1;
    errno = 0;
    const int r = writeFileByType(saveTargetName, type);
    const int why = errno;
    // The image exports give their own messages and keep their own paths.
    if (type == 17 || type == 20 || type == 29) return r == 1 ? 1 : 0;
    if (r == -2) {
        // A format that refuses what the weave or the colours hold says why.
        if (!saveRefusalText.empty()) std::printf("%s: %s\n", saveTargetName.c_str(), saveRefusalText.c_str());
        saveRefusalText.clear();
        bell();
        return 0;
    }
    if (r != 1) {
        // The file and the cause, in the dialog as on the terminal.
        const std::string text =
            fileFailureText(message(r == -1 ? 143 : 146), saveTargetName, why ? systemErrorWords(why) : "");
        std::fprintf(stderr, "quillo: %s\n", text.c_str());
        showError(text.c_str());
        return 0;
    }
    if (setupInt(SK_FIX_WRITE_PERMISSIONS) && ::chmod(saveTargetName.c_str(), 0666) != 0)
        std::printf("%s %s\n", saveTargetName.c_str(), message(157));
    rememberSavedName(type, saveTargetName);
    // The yarn colour lists go to the server log as written, when it is kept.
    // The save-again table copies the file before the save, while the save
    // path is said to copy the files it saved (from the dialog too); of the
    // two this follows the one a user expects: the log holds the list as
    // sent, where a copy made first would hold the list the save replaced.
    if ((type == 48 || type == 58) && setupInt(SK_LOG_XML_SERVER)) {
        std::string copy;
        copyToServerLog(codeListNameOfType(type), saveTargetName.c_str(), copy);
    }
    return 1;
}

int saveAgain(int type) {
    SetupKey key = SK_COUNT;
    switch (type) {
    case 0: key = SK_PATH_FABRIC; break;
    case 1: key = SK_PATH_WEAVES; break;
    case 12: key = SK_PATH_YARNS; break;
    case 40: key = SK_PATH_WARP_PATTERN; break;
    case 41: key = SK_PATH_WEFT_PATTERN; break;
    case 20: key = SK_PATH_IMAGES; break;
    case 29:
        // The texture's name as the dialog would make it.
        buildExportFileName(0);
        key = SK_PATH_TEXTURES;
        break;
    case 9: {
        const char *home = std::getenv("HOME");
        return rememberFabricPath(home ? home : "", setupPath(SK_PATH_FABRIC)) == SetupSaveResult::Saved ? 1 : 0;
    }
    case 16: return runSave(16);
    case 4:
        saveTargetName = xmlFolder() + "/" + fabricStem() + ".xml";
        return runSave(4);
    case 15:
        saveTargetName = buildHtmlFileName();
        return runSave(15);
    case 48:
    case 49:
    case 50:
    case 58:
        saveTargetName = xmlFolder() + "/" + codeListNameOfType(type) + ".xml";
        return runSave(type);
    case 28: {
        // The TECH file named in the TECH field, in the folder of the warp
        // path.
        const std::string name = fieldText(446);
        if (name.empty()) {
            bell();
            return 0;
        }
        const char *warp = setupPath(SK_PATH_WARP);
        const std::string path = warp ? warp : "";
        const size_t slash = path.rfind('/');
        saveTargetName = (slash == std::string::npos ? std::string(".") : path.substr(0, slash)) + "/" + name;
        return runSave(28);
    }
    default: bell(); return 0;
    }
    saveTargetName = setupPath(key) ? setupPath(key) : "";
    // A fabric opened from a WIF draft is saved beside it, not over it.
    if (type == 0) saveTargetName = fabricSaveTarget(saveTargetName);
    return runSave(type);
}

void doSaveCB(Widget, XtPointer client, XtPointer) {
    runSave(client ? std::atoi(static_cast<const char *>(client)) : 0);
}

void savePreviousCB(Widget, XtPointer client, XtPointer) {
    saveAgain(client ? std::atoi(static_cast<const char *>(client)) : 0);
}
