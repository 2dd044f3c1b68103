#include "weave_editor/thread_ops.h"

#include "weave_editor/weave_state.h"

void clearThreadingRange(int first, int count) {
    if (first < 0) {
        count += first;
        first = 0;
    }
    for (int e = first; e < first + count && e < kThreadLimit; ++e) weaveState.threading[size_t(e)] = kUnthreaded;
}
