// make_noise_matrix FILE: writes the noise matrix of the RGB conversion.
#include <cstdio>

#include "jacquard/noise_matrix_gen.h"

// Exit status is 2 for a wrong argument count, 1 for a file that cannot be written.
int main(int argc, char **argv) {
    if (argc != 2) {
        std::fputs("usage: make_noise_matrix FILE\n", stderr);
        return 2;
    }
    const std::vector<uint8_t> bytes = makeNoiseMatrixBytes();
    FILE *f = std::fopen(argv[1], "wb");
    // fclose is part of the test because buffered bytes may only fail when flushed.
    if (!f || std::fwrite(bytes.data(), 1, bytes.size(), f) != bytes.size() || std::fclose(f) != 0) {
        std::fprintf(stderr, "make_noise_matrix: cannot write %s\n", argv[1]);
        return 1;
    }
    return 0;
}
