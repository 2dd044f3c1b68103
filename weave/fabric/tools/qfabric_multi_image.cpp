// qfabric --multi-image DIR IMAGE...: the multi-image conversion of the
// images with the settings loaded before, cards into DIR, the whole run at
// once without the window's waits.
#include <cstdio>
#include <string>
#include <vector>

#include "fabric/fabric_aside.h"
#include "fabric/load_dispatch.h"
#include "jacquard/card_writer.h"
#include "jacquard/loom_weaves.h"
#include "jacquard/multi_image.h"
#include "qprint.h"
#include "simulation/print/print_job.h"

// With a count: the window's Stop after that many steps, then the step
// that comes after it (which does nothing).
int multiImageToolSteps = -1;

int runMultiImageTool(const std::string &folder, const std::vector<std::string> &images,
                      const std::vector<int> &commands, const char *commonDir) {
    if (images.empty() || images.size() > size_t(kMultiImageRows)) {
        std::fprintf(stderr, "qfabric: --multi-image takes 1 to %d images\n", kMultiImageRows);
        return 2;
    }
    // The pictures go through the print library's file writers.
    printSettings.printerSlotCount = initPrintLib(commonDir) + 1;
    // No browser from the tool: the report's path is printed instead.
    multiImageUi.runLater = [](const std::string &, const std::string &, int) {};
    multiImageUi.renderSimulation = renderReportSimulation;
    multiImageCommand(12);  // the dated folder field
    multiImageCommand(1);
    for (size_t k = 0; k < images.size(); ++k) {
        if (images[k].empty()) continue;
        multiImagePaths[k] = images[k];
        multiImageIndex = int(k);
        multiImageChosen(int(k));
    }
    multiImageIndex = 0;
    loomOutput.destination = 3;
    loomOutput.otherDestination = folder + "/";
    // The float limits of a fresh program are unset: the tool checks none.
    multiImageRun.floatCheck = 0;
    for (int n : commands) multiImageCommand(n);
    multiImageStart();
    if (multiImageToolSteps >= 0) {
        for (int n = 0; n < multiImageToolSteps && multiImageRun.running && multiImageRun.stepDue; ++n)
            multiImageConvertStep();
        const bool due = multiImageRun.stepDue;
        multiImageCommand(5);
        if (due) multiImageConvertStep();
    }
    multiImageRunAll();
    int status = 0;
    for (int r = 0; r < kMultiImageRows; ++r) {
        if (multiImagePaths[r].empty()) continue;
        std::printf("row %d %d %s\n", r + 1, multiImageRun.state[r],
                    multiImageRun.cardPath[r].empty() ? "-" : multiImageRun.cardPath[r].c_str());
        if (multiImageRun.state[r] != kMiDone) status = 1;
    }
    std::printf("report %s\n", multiImageRun.reportPath.empty() ? "-" : multiImageRun.reportPath.c_str());
    if (!multiImageRun.failure.empty()) std::fprintf(stderr, "qfabric: %s\n", multiImageRun.failure.c_str());
    if (!multiImageRun.lastError.empty()) std::fprintf(stderr, "qfabric: %s\n", multiImageRun.lastError.c_str());
    std::fflush(stdout);
    return status;
}
