// Replays a fuzz corpus through the target's entry point, as an ordinary test.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "qtest.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size);

int main(int argc, char **argv) {
    size_t count = 0;
    for (int i = 1; i < argc; i++) {
        for (const auto &path : qtest::listFiles(argv[i])) {
            auto data = qtest::readFile(path);
            LLVMFuzzerTestOneInput(data.data(), data.size());
            count++;
        }
    }
    printf("replayed %zu inputs\n", count);
    return count ? 0 : 1;
}
