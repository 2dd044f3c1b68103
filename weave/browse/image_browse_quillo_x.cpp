// The image browser in the weaving program: its windows in the window table
// (57 the icon area, 79 the list view's search field) and what the program
// gives the browser (its message file, the size format, the format names,
// the recent-list length).
#include <string>

#include "image_browser/image_browse.h"
#include "image_browser/image_browse_x.h"
#include "qload.h"
#include "shell/messages.h"
#include "shell/quillo.h"
#include "shell/setupkeys.h"
#include "shell/texthelpers.h"

Widget getImageBrowserShell() { return imageBrowseArea(); }
Widget getImageBrowserGridShell() { return imageBrowseSearchField(); }

namespace {

struct QuilloImageBrowseTexts {
    QuilloImageBrowseTexts() {
        imageBrowseTexts.message = message;
        imageBrowseTexts.fileSize = [](uint64_t bytes) {
            return std::string(formatThousands((long long)bytes, 1, nullptr));
        };
        imageBrowseTexts.formatName = returnLoaderString;
        imageBrowseTexts.formatMenuLabel = returnLoaderStringNoLogo;
        imageBrowseTexts.formatLogo = returnLoaderStringJustLogo;
        imageBrowseHost.recentListLength = [] { return setupInt(SK_NUM_RECENT_FILES); };
        imageBrowseHost.displayChanged = [](int display) { setSetupInt(SK_BROWSE_IMAGE_DISPLAY, display); };
        imageBrowseHost.sharedFolders = [] { return setupInt(SK_FIX_WRITE_PERMISSIONS); };
        imageBrowseHost.dropCursor = [] { return dropCursor; };
        imageBrowseHost.fontList = [] { return tipFontList; };
    }
} installTexts;

}  // namespace
