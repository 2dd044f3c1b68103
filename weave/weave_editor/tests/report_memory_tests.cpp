// The end reports (weave operations 86 and 141) when their buffers cannot be
// had. While a case runs, this program's malloc refuses every request of
// the report's text buffer's size or more; the operation must say so in the
// error box (message 41) and leave the report field and the weave alone.
// Not with the sanitizers, which bring their own allocator.
#include <gtest/gtest.h>

#if defined(__SANITIZE_ADDRESS__)
#define Q_WATCH_ALLOCATIONS 0
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define Q_WATCH_ALLOCATIONS 0
#endif
#endif
#ifndef Q_WATCH_ALLOCATIONS
#define Q_WATCH_ALLOCATIONS 1
#endif

#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "weave_editor/shell_services.h"
#include "weave_editor/thread_list_ops.h"
#include "weave_editor/weave_ops.h"
#include "weave_editor/weave_state.h"
#include "weave_test_support.h"

namespace {
constexpr size_t kRefusedBytes = 393198;
std::atomic<bool> refusing{false};
bool refuse(size_t n) { return refusing.load(std::memory_order_relaxed) && n >= kRefusedBytes; }
}  // namespace

#if Q_WATCH_ALLOCATIONS
extern "C" {
void *__libc_malloc(size_t);
void *__libc_calloc(size_t, size_t);
void *__libc_realloc(void *, size_t);

void *malloc(size_t n) { return refuse(n) ? nullptr : __libc_malloc(n); }
void *calloc(size_t n, size_t size) {
    const size_t total = size && n > SIZE_MAX / size ? SIZE_MAX : n * size;
    return refuse(total) ? nullptr : __libc_calloc(n, size);
}
void *realloc(void *old, size_t n) { return refuse(n) ? nullptr : __libc_realloc(old, n); }
}
#endif

namespace {

std::vector<int> errorsShown;

TEST(EndReportMemory, RefusedBuffersShowMessage41AndChangeNothing) {
    if (!Q_WATCH_ALLOCATIONS) GTEST_SKIP() << "the sanitizers' allocator cannot be made to refuse";
    resetWeaveWorld();
    threadListOpsUi = ThreadListOpsUi();
    threadListOpsUi.showError = [](int n) { errorsShown.push_back(n); };
    for (int op : {86, 141}) {
        SCOPED_TRACE(op);
        setStateWeave({"1010", "1001", "1010"});
        endReportText = "kept";
        errorsShown.clear();
        beepCount = 0;
        refusing = true;
        const WeaveOpExit exit = runWeaveOperation(nullptr, std::to_string(op).c_str());
        refusing = false;
        EXPECT_EQ(exit, WeaveOpExit::R);
        EXPECT_EQ(errorsShown, std::vector<int>{41});
        EXPECT_EQ(endReportText, "kept");
        EXPECT_EQ(beepCount, 0);
        // With memory the same report is written.
        EXPECT_EQ(runWeaveOperation(nullptr, std::to_string(op).c_str()), WeaveOpExit::T);
        EXPECT_EQ(endReportText, op == 86 ? "0 0 1 2 " : "1 0 1 2 ");
        EXPECT_EQ(errorsShown, std::vector<int>{41});
    }
    threadListOpsUi = ThreadListOpsUi();
}

}  // namespace
