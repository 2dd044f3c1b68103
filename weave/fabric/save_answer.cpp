// The answer to the question whether unsaved changes are saved before
// another fabric is loaded.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "fabric/fabric_paths.h"
#include "fabric/fabric_writer.h"
#include "fabric/save_files.h"
#include "simulation/view/view_state.h"

std::string pendingLoadFileName;
bool pendingLoadFileSet = false;
void (*pendingLoadAction)(const char *path) = nullptr;
void (*closeQuestionDialog)() = nullptr;
void (*askSaveQuestion)() = nullptr;

namespace {
void (*pendingSaveQuestionAction)() = nullptr;
}

void setFabricModified(int flag);
extern uint8_t fabricModified;
int fabricHasUnsavedWork();

SavedFabricState savedFabricState() {
    const FabricSavedMark mark = fabricSavedMark();
    return {mark.known, mark.historyState};
}

void restoreSavedFabricState(const SavedFabricState &state) { setFabricSavedMark({state.known, state.historyState}); }

int fabricHasUnsavedWork() {
    // The mark says it: an edit undone back to the fabric opened or saved
    // takes it away again (settleFabricModified), a weave replaced by a
    // picture sets it. (Settings that the fabric file also keeps, a view or
    // a zoom chosen, are no work to save.)
    return fabricModified;
}

void saveChangesAnswerCB(Widget, XtPointer client, XtPointer) {
    const char *answer = client ? static_cast<const char *>(client) : "3";
    // A save that fails (it said why) keeps the fabric with its changes and
    // their mark: nothing is loaded over it.
    if (std::strcmp(answer, "2") == 0 && !saveAgain(0)) answer = "3";
    if (std::strcmp(answer, "2") == 0 || std::strcmp(answer, "1") == 0) {
        // "Close without saving" leaves the mark to what follows: a fabric
        // that loads, or a blanket that is built, replaces the changes; a
        // load that fails or a blanket that cannot be built keeps them, and
        // Quit still asks.
        if (std::strcmp(answer, "2") == 0) setFabricModified(0);
        if (pendingLoadFileSet)
            (pendingLoadAction ? pendingLoadAction : loadPendingBrowserFile)(pendingLoadFileName.c_str());
        if (pendingSaveQuestionAction) pendingSaveQuestionAction();
    }
    if (closeQuestionDialog) closeQuestionDialog();
    pendingLoadFileName.clear();
    pendingLoadFileSet = false;
    pendingLoadAction = nullptr;
    pendingSaveQuestionAction = nullptr;
}

void afterSaveQuestion(void (*action)()) {
    if (!askSaveQuestion || !fabricHasUnsavedWork()) {
        action();
        return;
    }
    pendingSaveQuestionAction = action;
    askSaveQuestion();
}
