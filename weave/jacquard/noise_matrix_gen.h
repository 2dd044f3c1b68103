// The generator of the noise matrix file "matrix" (common data folder): a
// permutation of the 65536 cells of a 256 x 256 matrix drawn with a fixed
// seed, written as 65536 column bytes followed by 65536 row bytes. The file
// in the source tree was made by make_noise_matrix; a test checks that both
// still agree.
#pragma once

#include <cstdint>
#include <vector>

inline std::vector<uint8_t> makeNoiseMatrixBytes() {
    std::vector<uint32_t> cells(65536);
    for (uint32_t i = 0; i < 65536; ++i) cells[i] = i;
    // A 64-bit linear congruential generator (Knuth's MMIX constants), fixed seed.
    uint64_t state = 0x5eed2a7c0ffee1ULL;
    for (uint32_t i = 65535; i > 0; --i) {
        state = state * 6364136223846793005ULL + 1442695040888963407ULL;
        const uint32_t j = uint32_t((state >> 33) % (i + 1));
        const uint32_t t = cells[i];
        cells[i] = cells[j];
        cells[j] = t;
    }
    std::vector<uint8_t> bytes(131072);
    for (size_t i = 0; i < 65536; ++i) {
        bytes[i] = uint8_t(cells[i] & 255);
        bytes[65536 + i] = uint8_t(cells[i] >> 8);
    }
    return bytes;
}
