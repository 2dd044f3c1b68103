// The 12 MP model and the small texture that mantel's benchmarks work on.
#pragma once

#include <cstdio>
#include <string>
#include <vector>

namespace drapebench {

constexpr int kW = 4000, kH = 3000;

// A garment of one colour with a little noise over the left 60 %, a noisy
// background beside it.
inline bool writeModel(const std::string &path)
{
    FILE *f = fopen(path.c_str(), "wb");
    if (!f) return false;
    fprintf(f, "P6\n%d %d\n255\n", kW, kH);
    std::vector<unsigned char> row(size_t(kW) * 3);
    unsigned seed = 7;
    for (int y = 0; y < kH; y++) {
        for (int x = 0; x < kW; x++) {
            seed = seed * 1103515245u + 12345u;
            int n = int((seed >> 16) % 9) - 4;
            bool garment = x < kW * 6 / 10;
            row[3 * x] = static_cast<unsigned char>(garment ? 150 + n : (seed >> 8) & 255);
            row[3 * x + 1] = static_cast<unsigned char>(garment ? 60 + n : (seed >> 12) & 255);
            row[3 * x + 2] = static_cast<unsigned char>(garment ? 70 - n : 30);
        }
        fwrite(row.data(), 1, row.size(), f);
    }
    return fclose(f) == 0;
}

inline bool writeTexture(const std::string &path)
{
    FILE *f = fopen(path.c_str(), "wb");
    if (!f) return false;
    fprintf(f, "P6\n%d %d\n255\n", 256, 256);
    for (int y = 0; y < 256; y++)
        for (int x = 0; x < 256; x++) fputc((x * 3) & 255, f), fputc((y * 5) & 255, f), fputc((x ^ y) & 255, f);
    return fclose(f) == 0;
}

}  // namespace drapebench
