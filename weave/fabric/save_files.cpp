// The save dispatcher (Wc callbacks doSaveCB and savePreviousCB; saveCB is
// the dialog's side in save_x.cpp).
#include "fabric/save_files.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "fabric/fabric_writer.h"
#include "fabric/save_formats.h"
#include "jacquard/design_image.h"
#include "shell/setupfile.h"
#include "shell/setupkeys.h"
#include "weave_editor/xt_types.h"

const char *message(int n);
// The setup save of the shell (its messages, the root refusal and the restart).
bool saveSetupNow();

SaveDispatchHooks saveDispatchHooks;
std::string saveTargetName;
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
    return saveDispatchHooks.suffixCase ? saveDispatchHooks.suffixCase(suffix) : std::string(suffix);
}

// Targets replaced without the question: XML, HTML, WebGL and 3D.
bool askedFirst(int type) {
    for (int t : {4, 15, 21, 32, 47, 52, 57})
        if (type == t) return false;
    return true;
}

const char *typeText(int type) {
    static char text[16];
    std::snprintf(text, sizeof text, "%d", type);
    return text;
}

}  // namespace

std::string nameWithOwnSuffix(const std::string &name, int type) {
    if (!setupInt(SK_USE_FILENAME_SUFFIX) || name.empty()) return name;
    switch (type) {
    case 0:
        if (carries(name, ".qlf") || carries(name, ".qlb")) return name;
        if (!designImage.loaded && saveDispatchHooks.blanketCurrent && saveDispatchHooks.blanketCurrent())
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
    std::string name = chosen ? chosen : "";
    if (!name.empty() && name.back() == '/') {
        showError(message(147));
        return;
    }
    if (name.empty()) name = std::string(directory ? directory : "") + message(195);
    saveTargetName = nameWithOwnSuffix(name, type);
    if (askedFirst(type) && ::access(saveTargetName.c_str(), F_OK) == 0) {
        const std::string text = saveTargetName + "\n" + message(158);
        if (saveDispatchHooks.askOverwrite) {
            saveDispatchHooks.askOverwrite(text.c_str(), typeText(type));
            return;
        }
    }
    runSave(type);
}

int runSave(int type) {
    if (type == 16) return saveSetupNow() ? 1 : 0;
    // The colour patterns are applied first; an error in their texts ends
    // the save.
    if ((type == 0 || type == 40 || type == 41 || (type == 1 && saveWeaveFormat == 1)) &&
        saveDispatchHooks.applyPatternsFailed &&
        saveDispatchHooks.applyPatternsFailed())
        return 0;
    if (saveTargetName.empty()) {
        bell();
        return 0;
    }
    const int r = writeFileByType(saveTargetName, type);
    if (r == -2) {
        // A format that refuses what the weave or the colours hold says why.
        if (!saveRefusalText.empty()) std::printf("%s: %s\n", saveTargetName.c_str(), saveRefusalText.c_str());
        saveRefusalText.clear();
        bell();
        return 0;
    }
    if (r != 1) {
        if (r == -1) std::perror("quillo");
        showError(message(r == -1 ? 143 : 146));
        return 0;
    }
    if (setupInt(SK_FIX_WRITE_PERMISSIONS) && ::chmod(saveTargetName.c_str(), 0666) != 0)
        std::printf("%s %s\n", saveTargetName.c_str(), message(157));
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
    case 9: {
        const char *home = std::getenv("HOME");
        return rememberFabricPath(home ? home : "", setupPath(SK_PATH_FABRIC)) == SetupSaveResult::Saved ? 1 : 0;
    }
    case 16: return runSave(16);
    default: bell(); return 0;
    }
    saveTargetName = setupPath(key) ? setupPath(key) : "";
    return runSave(type);
}

void doSaveCB(Widget, XtPointer client, XtPointer) {
    runSave(client ? std::atoi(static_cast<const char *>(client)) : 0);
}

void savePreviousCB(Widget, XtPointer client, XtPointer) {
    saveAgain(client ? std::atoi(static_cast<const char *>(client)) : 0);
}
