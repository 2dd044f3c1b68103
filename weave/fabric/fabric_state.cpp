/*
 * Holds the program-wide fabric state and passes window titles from a replaceable builder to a
 * replaceable sink.
 */
#include "fabric/fabric_state.h"

FabricProperties fabricProperties;
int oneDensityFlag = 0;
FabricColourways fabricColourways;
FabricFollowUpFlags fabricFollowUp;
int windowTitleUpdates = 0;

std::string (*windowTitleBuilder)(const char *, int) = nullptr;
void (*windowTitleSink)(int, const std::string &) = nullptr;

void updateWindowTitle(const char *name, int mode) {
    // Counted before the checks, so calls without a builder or with an untitled mode count too.
    ++windowTitleUpdates;
    if (!windowTitleBuilder) return;
    const bool titled = mode == 0 || mode == 1 || mode == 2 || mode == 20 || mode == 23 || mode == 54;
    if (!titled) return;
    const std::string title = windowTitleBuilder(name, mode);
    if (windowTitleSink) windowTitleSink(mode, title);
    // Mode 0 also titles the fabric's second window.
    if (mode == 0 && windowTitleSink) windowTitleSink(100, windowTitleBuilder(name, 100));
}

namespace {
// A depth, not a flag: when a nested scope ends, 2 drops to 1 and the outer operation still reads
// as active.
int fileOperationDepth = 0;
}
int fileOperationActive() { return fileOperationDepth > 0 ? 1 : 0; }
FileOperationScope::FileOperationScope() { ++fileOperationDepth; }
FileOperationScope::~FileOperationScope() { --fileOperationDepth; }
