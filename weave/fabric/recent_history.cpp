// The recent-file histories by kind, and the loads recorded in them.
#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>

#include "fabric/failure_words.h"
#include "fabric/load_dispatch.h"
#include "fabric/recent_menus.h"
#include "iconio/qiconio.h"
#include "shell/setupkeys.h"

// Keeps the recent-file lists: a load type or kind is turned into a history folder, and
// saveRecentFile records the path there. Loads go through recentKindOfLoadType first, while saves
// bring their kind with them. An empty folder name means that nothing is recorded. The history
// folders are built on the first call if both the image and the fabric folder are still empty.
std::string recentHistoryFolder(int kind) {
    // Built at start-up by the program; the tools build them on first use.
    if (historyFolders().image.empty() && historyFolders().fabric.empty()) buildHistoryFolders();
    const HistoryFolders &h = historyFolders();
    switch (kind) {
    case 0: return h.fabric;
    case 1: return h.image;
    case 2: return h.card;
    case 3:
    case 4:
    case 5: return h.weave;
    case 6: return h.warp;
    default: return std::string();
    }
}

int recentKindOfLoadType(int type) {
    switch (type) {
    case kLoadFabric: return 0;
    case kLoadDesignImage: return 1;
    case kLoadForeignWeave:
    case kLoadCardWeave: return 2;
    case kLoadWeave: return 3;
    case kLoadLayoutWeave: return 4;
    case kLoadJacquardWeave: return 5;
    case kLoadTech: return 6;
    default: return -1;
    }
}

void (*recentListFailureShow)(const std::string &text) = nullptr;

int saveRecentFileTold(const char *file, int kind, const char *historyFolder, int maxEntries) {
    // Cleared so that an errno left by some earlier call is not reported as the reason; it is
    // copied below before printf can change it.
    errno = 0;
    const int ok = saveRecentFile(file, kind, historyFolder, maxEntries);
    if (ok || !historyFolder || !*historyFolder) return ok;
    const int why = errno;
    std::printf("The recent-file list %s/recent cannot be written: %s\n", historyFolder,
                why ? std::strerror(why) : "write failed");
    // Said in the window once a session: every later load would say it again.
    static bool told = false;
    // Without a window hook `told` stays false, so the first failure after the hook is set is
    // still shown.
    if (told || !recentListFailureShow) return ok;
    told = true;
    recentListFailureShow(fileFailureText(kRecentListFailureText, std::string(historyFolder) + "/recent",
                                          why ? systemErrorWords(why) : std::string()));
    return ok;
}

void addRecentOfLoad(const std::string &path, int loadType) {
    // A load type without a kind gives -1, for which the folder is empty, so such loads are not
    // recorded.
    const std::string folder = recentHistoryFolder(recentKindOfLoadType(loadType));
    if (!folder.empty()) saveRecentFileTold(path.c_str(), 1, folder.c_str(), recentFileCount());
}

void addRecentOfSave(const std::string &path, int kind) {
    const std::string folder = recentHistoryFolder(kind);
    if (!folder.empty()) saveRecentFileTold(path.c_str(), 0, folder.c_str(), recentFileCount());
}

int recentFileCount() { return std::clamp(setupInt(SK_NUM_RECENT_FILES), 1, 20); }
