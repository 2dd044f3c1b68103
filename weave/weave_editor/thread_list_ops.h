// Weave operations on thread colours, end reports and the threading of the
// draft view (see thread_list_ops.cpp); entered by number through
// threadListOperation (weave_op_calls.h).
#pragma once

#include <string>

// The text field the end reports (86, 141) go to: the loom output's hook
// order field (widget slot 108) when the window has it. May stay null.
struct ThreadListOpsUi {
    void (*setFieldText)(int slot, const char *text) = nullptr;
    // The real view's refresh after a thread list rebuilt the weave.
    void (*realView)() = nullptr;
    // The error box (widget slot 45) with message n: an end report whose
    // buffers cannot be had.
    void (*showError)(int message) = nullptr;
};
extern ThreadListOpsUi threadListOpsUi;
// The last end report written.
extern std::string endReportText;
