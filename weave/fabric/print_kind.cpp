#include "fabric/print_kind.h"

#include <sys/stat.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "fabric/load_dispatch.h"
#include "shell/messages.h"
#include "shell/setupkeys.h"
#include "simulation/print/print_dialog.h"
#include "simulation/print/print_job.h"
#include "weave_editor/draft_print.h"

PrintKindHooks printKindHooks;

// The file a print to a file writes, as the print itself builds it: kind 1
// the first directory, 3 the folder of "PRINT_OTHER_DST=", 2 the second
// directory. A USB medium (kind 5) is asked about where the page goes, on
// the medium, not in the second directory: a question about a file the
// print does not touch would let it write over the one it does.
const char *printOutputPath() {
    static std::string path;
    path.clear();
    if (selectPrinterFromSetup() < 0 || !setupInt(SK_PRINT_TO_FILE)) return path.c_str();
    updatePrintInfoText();
    if (buildPrintCommand()) path = printSettings.destination;
    return path.c_str();
}

bool printToPrinter(const char *kindText) {
    const char *kind = kindText ? kindText : "";
    // The output file is named for what is printed (the fabric, its draft).
    if (!isPrintJobRunning()) setPrintKind(std::atoi(kind));
    const char *path = printOutputPath();
    struct stat sb;
    if (*path && !isPrintPreview() && stat(path, &sb) == 0 && printKindHooks.askOverwrite) {
        std::string text = std::string(path) + "\n" + message(158);
        printKindHooks.askOverwrite(text.c_str(), kind);
        return true;
    }
    printByType(kind);
    return false;
}

void printByType(const char *kindText) {
    if (!kindText) return;
    const int kind = std::atoi(kindText);
    // Only the fabric print stacks the second and third fabrics below the
    // current one; any other print lets go of them.
    if (kind != 0) {
        forcedFabricPaths[1].clear();
        forcedFabricPaths[2].clear();
    }
    switch (kind) {
    case 0:
        printFabric();
        break;
    case 1:
    case 27:
    case 46:
        printWeaveDraft(kind);
        break;
    case 2:
        printColorList();
        break;
    case 5:
        printDoubleLayout();
        break;
    case 20:
        printJacquardImage();
        break;
    default:
        break;
    }
}
