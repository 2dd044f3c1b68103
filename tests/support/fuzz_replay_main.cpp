// Replays a fuzz corpus through the target's entry point, as an ordinary test.
// Built with Q_REPLAY_TABLE, it is the main of a shared replay program (the
// replays of a folder built as one): each replay's name is a link to it, and
// started by that name it replays through that replay's own entry, found in
// the table generated with the program (q_batch_make_replay_program).
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "qtest.h"

#ifdef Q_REPLAY_TABLE
struct QReplayEntry {
    const char *name;
    int (*entry)(const uint8_t *data, size_t size);
};
extern const QReplayEntry qReplayTable[];
#else
extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size);
#endif

int main(int argc, char **argv) {
#ifdef Q_REPLAY_TABLE
    const char *self = argc > 0 ? argv[0] : "";
    if (const char *slash = std::strrchr(self, '/')) self = slash + 1;
    int (*entry)(const uint8_t *, size_t) = nullptr;
    for (const QReplayEntry *e = qReplayTable; e->name; ++e)
        if (std::strcmp(e->name, self) == 0) entry = e->entry;
    if (!entry) {
        std::fprintf(stderr, "%s: no replay of this name is built into this shared program; it holds:\n", self);
        for (const QReplayEntry *e = qReplayTable; e->name; ++e) std::fprintf(stderr, "  %s\n", e->name);
        return 2;
    }
#else
    int (*entry)(const uint8_t *, size_t) = LLVMFuzzerTestOneInput;
#endif
    size_t count = 0;
    for (int i = 1; i < argc; i++) {
        for (const auto &path : qtest::listFiles(argv[i])) {
            auto data = qtest::readFile(path);
            entry(data.data(), data.size());
            count++;
        }
    }
    printf("replayed %zu inputs\n", count);
    return count ? 0 : 1;
}
