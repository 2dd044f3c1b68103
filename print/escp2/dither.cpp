// Dithering of the Stylus driver: the threshold tables built from the matrix
// file and the inks' lightness curves, and the separation of palette colours
// into ink amounts.
#include "qprint_escp2.h"
#include "separation.h"
#include "qbase/openfile.h"

#include <algorithm>
#ifdef __SSE2__
#include <emmintrin.h>
#endif
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <type_traits>

namespace qprint::escp2 {

// L* of coverage 0/16 .. 16/16 of each ink on paper.
const LightnessCurve kLightnessCurves[28] = {
    // all four inks, group 0, 720 dpi
    {"A0", {93.24f, 78.65f, 62.64f, 49.27f, 38.57f, 31.18f, 26.28f, 22.80f, 20.60f, 19.37f, 18.77f, 18.30f, 18.07f, 17.64f, 17.55f, 17.34f, 17.04f}},
    // all four inks, group 0, 360 dpi
    {"A1", {95.12f, 88.04f, 79.86f, 71.98f, 64.53f, 57.62f, 51.80f, 46.36f, 40.30f, 36.93f, 33.52f, 31.27f, 29.05f, 27.72f, 26.45f, 25.57f, 24.52f}},
    // black, group 1, 720 dpi
    {"B0", {94.60f, 78.02f, 63.53f, 50.92f, 40.66f, 33.08f, 27.70f, 23.02f, 19.98f, 18.00f, 17.50f, 17.27f, 17.20f, 16.13f, 15.63f, 15.13f, 14.92f}},
    // cyan, group 1, 720 dpi
    {"B1", {94.45f, 87.00f, 80.92f, 75.78f, 71.74f, 68.29f, 65.57f, 63.01f, 60.84f, 58.71f, 56.89f, 55.16f, 53.55f, 52.29f, 51.30f, 50.35f, 49.64f}},
    // magenta, group 1, 720 dpi
    {"B2", {94.45f, 86.17f, 79.43f, 73.84f, 69.34f, 65.72f, 62.80f, 60.36f, 58.26f, 56.53f, 55.18f, 53.82f, 52.85f, 51.90f, 51.25f, 50.60f, 49.93f}},
    // yellow, group 1, 720 dpi
    {"B3", {94.57f, 92.41f, 90.81f, 89.54f, 88.54f, 87.56f, 86.82f, 86.17f, 85.61f, 85.12f, 84.48f, 83.86f, 83.36f, 82.82f, 82.52f, 82.07f, 81.51f}},
    // black, group 1, 360 dpi
    {"B4", {95.90f, 86.46f, 76.30f, 66.13f, 57.25f, 49.49f, 42.18f, 34.22f, 28.27f, 24.21f, 20.30f, 19.51f, 18.05f, 17.67f, 17.29f, 17.05f, 17.01f}},
    // cyan, group 1, 360 dpi
    {"B5", {95.90f, 90.91f, 85.56f, 80.78f, 76.07f, 72.25f, 68.43f, 64.20f, 60.75f, 58.99f, 55.80f, 54.07f, 52.29f, 50.97f, 50.29f, 48.98f, 48.46f}},
    // magenta, group 1, 360 dpi
    {"B6", {95.90f, 91.80f, 87.55f, 82.99f, 79.28f, 75.31f, 72.63f, 70.01f, 67.65f, 65.72f, 64.45f, 62.94f, 62.05f, 61.38f, 60.83f, 60.37f, 60.23f}},
    // yellow, group 1, 360 dpi
    {"B7", {95.90f, 95.41f, 94.72f, 94.16f, 93.48f, 92.91f, 92.45f, 92.13f, 91.77f, 91.35f, 90.98f, 90.60f, 90.30f, 90.05f, 89.80f, 89.79f, 89.63f}},
    // black, group 2
    {"C0", {94.33f, 79.74f, 65.42f, 53.10f, 42.96f, 35.46f, 29.12f, 24.46f, 20.82f, 18.66f, 17.51f, 16.47f, 15.91f, 15.39f, 15.32f, 15.31f, 15.26f}},
    // cyan, group 2
    {"C1", {94.33f, 87.37f, 81.10f, 76.08f, 71.69f, 68.30f, 65.36f, 62.89f, 60.63f, 58.40f, 56.66f, 55.04f, 53.56f, 52.36f, 51.34f, 50.45f, 49.62f}},
    // light cyan, group 2
    {"C2", {94.33f, 91.28f, 88.46f, 86.03f, 83.81f, 81.77f, 79.94f, 78.17f, 76.64f, 75.07f, 73.63f, 72.33f, 71.11f, 70.01f, 69.01f, 68.09f, 67.23f}},
    // magenta, group 2
    {"C3", {94.33f, 87.17f, 80.19f, 74.50f, 69.62f, 65.87f, 62.91f, 60.47f, 58.30f, 56.49f, 55.11f, 53.93f, 52.90f, 52.07f, 51.31f, 50.64f, 50.08f}},
    // light magenta, group 2
    {"C4", {94.33f, 91.21f, 88.07f, 85.20f, 82.67f, 80.31f, 78.11f, 76.08f, 74.26f, 72.39f, 70.75f, 69.20f, 67.93f, 66.72f, 65.60f, 64.68f, 63.81f}},
    // yellow, group 2
    {"C5", {94.33f, 92.70f, 91.18f, 89.96f, 88.81f, 87.89f, 87.18f, 86.53f, 85.90f, 85.29f, 84.62f, 84.24f, 83.65f, 83.15f, 82.77f, 82.23f, 81.88f}},
    // black, group 3
    {"D0", {92.75f, 80.32f, 69.07f, 59.01f, 49.82f, 43.41f, 37.22f, 31.99f, 28.23f, 25.88f, 23.66f, 21.53f, 20.36f, 19.16f, 18.20f, 17.63f, 17.09f}},
    // cyan, group 3
    {"D1", {92.76f, 87.34f, 82.72f, 78.50f, 74.74f, 71.95f, 69.63f, 67.41f, 65.26f, 64.04f, 62.23f, 60.09f, 58.58f, 57.56f, 56.41f, 55.03f, 53.46f}},
    // light cyan, group 3
    {"D2", {92.50f, 91.00f, 89.03f, 86.43f, 84.81f, 82.71f, 81.43f, 80.17f, 79.11f, 77.73f, 76.69f, 76.11f, 74.35f, 73.47f, 72.56f, 71.53f, 70.59f}},
    // magenta, group 3
    {"D3", {92.47f, 86.98f, 81.67f, 77.27f, 73.11f, 70.18f, 66.85f, 64.27f, 62.21f, 60.65f, 59.11f, 57.37f, 56.15f, 55.15f, 54.24f, 53.17f, 52.28f}},
    // light magenta, group 3
    {"D4", {92.83f, 89.58f, 87.01f, 84.66f, 82.82f, 80.81f, 79.69f, 77.58f, 76.23f, 74.79f, 73.16f, 71.97f, 70.16f, 68.89f, 67.78f, 66.66f, 65.54f}},
    // yellow, group 3
    {"D5", {93.06f, 91.50f, 90.44f, 89.33f, 88.32f, 87.53f, 86.60f, 85.90f, 85.30f, 84.80f, 84.60f, 84.10f, 83.70f, 83.20f, 82.80f, 82.40f, 82.00f}},
    // black, group 4
    {"E0", {94.37f, 70.97f, 54.78f, 42.22f, 29.88f, 24.81f, 20.20f, 18.37f, 17.06f, 16.46f, 16.34f, 16.29f, 15.99f, 15.94f, 15.90f, 15.80f, 15.77f}},
    // cyan, group 4
    {"E1", {94.46f, 82.85f, 74.75f, 68.01f, 62.77f, 58.80f, 55.80f, 53.47f, 51.86f, 50.47f, 49.53f, 48.83f, 48.33f, 47.96f, 47.77f, 47.25f, 47.24f}},
    // light cyan, group 4
    {"E2", {94.50f, 89.02f, 84.67f, 80.87f, 77.77f, 74.99f, 72.81f, 70.90f, 69.53f, 68.14f, 67.13f, 66.16f, 65.29f, 64.56f, 63.91f, 63.35f, 62.81f}},
    // magenta, group 4
    {"E3", {94.51f, 82.19f, 73.14f, 66.35f, 60.83f, 57.67f, 55.49f, 53.65f, 52.63f, 51.68f, 50.93f, 50.45f, 49.87f, 49.54f, 49.14f, 48.84f, 48.60f}},
    // light magenta, group 4
    {"E4", {94.39f, 87.30f, 81.64f, 76.76f, 72.67f, 69.22f, 66.67f, 64.56f, 63.04f, 61.71f, 60.60f, 59.83f, 59.14f, 58.51f, 58.01f, 57.65f, 57.34f}},
    // yellow, group 4
    {"E5", {94.59f, 92.30f, 90.50f, 89.25f, 88.12f, 87.00f, 86.29f, 85.53f, 84.87f, 84.21f, 83.81f, 83.37f, 82.94f, 82.63f, 82.36f, 82.09f, 81.94f}},
};

const LightnessCurve *findCurve(const char *id) {
    for (const auto &c : kLightnessCurves)
        if (strcmp(c.id, id) == 0) return &c;
    return nullptr;
}

void inkCurves(int group, int dpiX, InkCurve out[6]) {
    bool hi = dpiX == 720;
    // cyan, magenta, yellow, black, light cyan, light magenta
    static const InkCurve kGroups[5][6] = {
        {{"A0", 1.0f}, {"A0", 1.0f}, {"A0", 1.0f}, {"A0", 1.0f}, {nullptr, 0}, {nullptr, 0}},
        {{"B1", 0.0f}, {"B2", 0.0f}, {"B3", 0.0f}, {"B0", 1.0f}, {nullptr, 0}, {nullptr, 0}},
        {{"C1", 2.0f}, {"C3", 2.0f}, {"C5", 1.0f}, {"C0", 3.0f}, {"C2", 1.0f}, {"C4", 1.0f}},
        {{"D1", 0.0f}, {"D3", 0.0f}, {"D5", 0.0f}, {"D0", 0.0f}, {"D2", 0.0f}, {"D4", 0.0f}},
        {{"E1", 3.0f}, {"E3", 3.0f}, {"E5", 2.0f}, {"E0", 5.0f}, {"E2", 2.0f}, {"E4", 2.0f}},
    };
    // The 360 dpi curves of the four-ink groups.
    static const InkCurve kLow[2][4] = {
        {{"A1", 1.0f}, {"A1", 1.0f}, {"A1", 1.0f}, {"A1", 1.0f}},
        {{"B5", 0.0f}, {"B6", 0.0f}, {"B7", 0.0f}, {"B4", 1.0f}},
    };
    if (group < 0 || group > 4) group = 0;
    for (int i = 0; i < 6; ++i) out[i] = kGroups[group][i];
    if (group < 2 && !hi)
        for (int i = 0; i < 4; ++i) out[i] = kLow[group][i];
}

void FreeDeleter::operator()(void *p) const { free(p); }

}  // namespace qprint::escp2

extern "C" {

QPRINT_API uchar_t *makeDither(unsigned short *counts) {
    // The matrix folder may be of any length.
    std::string path = std::string(matrixPath ? matrixPath : "") + "/matrix";
    FILE *f = qbase::fopenRegularFile(path, "rb");
    if (!f) {
        printf("open %s failed!\n", path.c_str());
        return nullptr;
    }
    auto *order = static_cast<uchar_t *>(malloc(131072));
    auto *table = static_cast<uchar_t *>(malloc(65536));
    // A matrix file shorter than its 131072 bytes is refused as one that
    // cannot be opened, with the same line naming it: mended, because the
    // table would otherwise be built from bytes never read (dots printed at
    // random levels), and the line tells the user which file to replace.
    bool ok = order && table && fread(order, 1, 131072, f) == 131072;
    fclose(f);
    if (!ok) {
        if (order && table) printf("open %s failed!\n", path.c_str());
        free(order);
        free(table);
        return nullptr;
    }
    // Cells a damaged file leaves out of the order remain: level 255.
    memset(table, 255, 65536);
    int level = 0;
    for (int j = 0; j < 65536; ++j) {
        while (level < 255 && counts[level] == 0) ++level;
        if (level < 255) --counts[level];
        table[order[65536 + j] * 256 + order[j]] = uchar_t(level);
    }
    free(order);
    return table;
}

QPRINT_API uchar_t *linearizeDither(const float *L, float reserve) {
    for (int i = 1; i <= 16; ++i)
        if (L[i] > L[i - 1]) return nullptr;
    float step = (L[0] - L[16]) / 16;
    if (!(step > 0)) return nullptr;
    float t[17];
    t[0] = 0;
    t[16] = 256;
    for (int j = 1; j <= 15; ++j) {
        float target = std::trunc(L[0] - float(j) * step);
        int k = 1;
        while (k <= 16 && L[k] > target) ++k;
        if (k > 16) return nullptr;
        t[j] = 16 * (float(k - 1) + (L[k - 1] - target) / (L[k - 1] - L[k]));
    }
    unsigned short counts[256] = {};
    counts[0] = reserve > 0 ? static_cast<unsigned short>(std::trunc(4080 * reserve)) : 0;
    float low = std::trunc(std::max(0.0f, 17 * (256 - t[15]) + 0.5f - 272 * reserve));
    for (int i = 1; i <= 15; ++i) counts[i] = static_cast<unsigned short>(low);
    for (int j = 1; j <= 15; ++j) {
        float n = std::trunc(16 * (t[16 - j] - t[15 - j]) + 0.5f);
        for (int l = 16 * j; l < 16 * j + 16; ++l) counts[l] = static_cast<unsigned short>(std::max(0.0f, n));
    }
    return makeDither(counts);
}

QPRINT_API void setDots(int *dots, const uchar_t *table) {
    int perLevel[256] = {};
    for (int i = 0; i < 65536; ++i) ++perLevel[table[i]];
    int atOrBelow = 0;  // cells with level <= 255 - v
    int cumulative[256];
    for (int l = 0; l < 256; ++l) cumulative[l] = atOrBelow += perLevel[l];
    for (int v = 0; v < 256; ++v) dots[v] = 65536 - cumulative[255 - v];
    for (int v = 256; v < 512; ++v) dots[v] = 65535;
}

}  // extern "C"

namespace qprint::escp2 {

namespace {

const int kInkOffset[6] = {0, 64, 128, 192, 32, 96};

int inkLimit(int group, int dpiX) {
    bool hi = dpiX == 720;
    switch (group) {
    case 0: return hi ? 65536 : 105000;
    case 1: return hi ? 95000 : 75000;
    case 2: return hi ? 110000 : 75000;
    case 4: return 75000;
    default: return 0;  // group 3: no limit
    }
}

inline int at(const int *dots, int a) { return dots[a < 0 ? 0 : a > 511 ? 511 : a]; }

}  // namespace

bool Separation::init(int group, int dpiX) {
    group_ = group;
    dpiX_ = dpiX;
    inks_ = group >= 2 ? 6 : 4;
    limit_ = inkLimit(group, dpiX);
    InkCurve curves[6];
    inkCurves(group, dpiX, curves);
    for (int i = 0; i < inks_; ++i) {
        tables_[i].reset();
        threshold_[i] = nullptr;
        // Group 0 shares one table among its four inks.
        if (group == 0 && i > 0) {
            threshold_[i] = threshold_[0];
        } else {
            const LightnessCurve *c = findCurve(curves[i].curve);
            tables_[i].reset(c ? linearizeDither(c->lightness, curves[i].reserve) : nullptr);
            threshold_[i] = tables_[i].get();
        }
        if (!threshold_[i]) {
            printf("dither matrix generation error\n");
            return false;
        }
        setDots(dots_[i], threshold_[i]);
    }
    if (inks_ == 6) {
        int s = 128, u = 131, t = 100;
        if (group == 3 || group == 4) s = 128, u = 128, t = 80;
        else if (dpiX != 720) s = 112, u = 172, t = 128;
        uint8_t *darkC = split_[0], *lightC = split_[1], *darkM = split_[2], *lightM = split_[3];
        for (int i = 0; i < 256; ++i) darkC[i] = darkM[i] = uint8_t(i), lightC[i] = lightM[i] = 0;
        for (int i = 0; i <= 130; ++i) lightC[i] = uint8_t(s * i / 80);
        for (int i = 0; i <= 80; ++i) darkC[i] = 0;
        for (int i = 0; i <= t + 50 && i < 256; ++i) lightM[i] = uint8_t(u * i / t);
        for (int i = 0; i <= t; ++i) darkM[i] = 0;
        for (int i = 1; i <= 50; ++i) {
            double fade = (50.0 - i) / 50.0, rise = std::pow(i / 50.0, 0.6);
            lightC[80 + i] = uint8_t(lightC[80 + i] * fade);
            darkC[80 + i] = uint8_t(darkC[80 + i] * rise);
            if (t + i < 256) {
                lightM[t + i] = uint8_t(lightM[t + i] * fade);
                darkM[t + i] = uint8_t(darkM[t + i] * rise);
            }
        }
    }
    return true;
}

void Separation::release() {
    for (int i = 0; i < 6; ++i) tables_[i].reset(), threshold_[i] = nullptr;
    rowDots_ = {};
}

bool Separation::holdsTables() const {
    for (const Table &t : tables_)
        if (t) return true;
    return false;
}

void Separation::rawAmounts(uint8_t r, uint8_t g, uint8_t b, int out[4]) const {
    int c = 255 - r, m = 255 - g, y = 255 - b;
    int k = std::min(c, std::min(m, y));
    if (k == 255) {
        out[kCyan] = out[kMagenta] = out[kYellow] = 0;
        out[kBlack] = 255;
        return;
    }
    int K = k;
    if (group_ == 2 || group_ == 4) K = k <= 100 ? 0 : k <= 200 ? 2 * k - 200 : k;
    else if (group_ == 3) K = k <= 170 ? 0 : 3 * k - 510;
    out[kCyan] = (c - K) * 255 / (255 - K);
    out[kMagenta] = (m - K) * 255 / (255 - K);
    out[kYellow] = (y - K) * 255 / (255 - K);
    out[kBlack] = K;
}

long Separation::estimate(const int a[6]) const {
    const int K = at(dots_[kBlack], a[kBlack]);
    double f = double(K) / dots_[kBlack][255];
    int C = at(dots_[kCyan], a[kCyan]), M = at(dots_[kMagenta], a[kMagenta]), Y = at(dots_[kYellow], a[kYellow]);
    if (inks_ == 4)
        return K + C - std::lround(C * f) + M - std::lround(M * f) + Y - std::lround(Y * f);
    int LC = at(dots_[kLightCyan], a[kLightCyan]), LM = at(dots_[kLightMagenta], a[kLightMagenta]);
    double e = K + (C + LC + M + LM + Y) * (1 - f) -
               (1 - f) * (double(C) / dots_[kCyan][255] * LC + double(M) / dots_[kMagenta][255] * LM);
    return std::lround(e);
}

void Separation::limit(int a[6]) const {
    if (limit_ <= 0) return;
    long e0 = estimate(a);
    if (e0 <= limit_) return;
    int base[6];
    memcpy(base, a, sizeof base);
    auto scaled = [&](long s, int out[6]) {
        for (int i = 0; i < 6; ++i) out[i] = int(base[i] * s / e0);
    };
    int trial[6];
    scaled(limit_, trial);
    long s = estimate(trial);
    long step = limit_ - s;
    int dir = 1;
    // At most 64 rounds: mended, because where the estimate stops growing
    // with s (amounts that reach the top of the dot tables) the direction
    // never turns, the step is never halved and the search would run for ever
    // (a hang while printing); 64 rounds of halving reach a step of 1 from
    // any start the tables allow.
    for (int iter = 0; iter < 64; ++iter) {
        s += dir * step;
        scaled(s, trial);
        long e = estimate(trial);
        int nd = e <= limit_ ? 1 : -1;
        if (nd != dir) step /= 2;
        dir = nd;
        if (std::labs(limit_ - e) <= limit_ / 100 || step <= 1) break;
    }
    scaled(s, a);
    for (int i = 0; i < 6; ++i) a[i] = std::clamp(a[i], 0, 255);
}

void Separation::amounts(uint8_t r, uint8_t g, uint8_t b, int out[6]) const {
    int raw[4];
    rawAmounts(r, g, b, raw);
    for (int i = 0; i < 4; ++i) out[i] = raw[i];
    out[kLightCyan] = out[kLightMagenta] = 0;
    if (inks_ == 6) {
        out[kCyan] = split_[0][raw[kCyan]];
        out[kLightCyan] = split_[1][raw[kCyan]];
        out[kMagenta] = split_[2][raw[kMagenta]];
        out[kLightMagenta] = split_[3][raw[kMagenta]];
    }
    limit(out);
}

void Separation::separate(const uint8_t *palette) {
    for (int p = 0; p < 256; ++p) {
        int a[6];
        amounts(palette[3 * p], palette[3 * p + 1], palette[3 * p + 2], a);
        for (int i = 0; i < 6; ++i) ink_[p][i] = uint8_t(a[i]);
    }
}

// The dots of one palette index at the 256 columns of the current row: a dot
// of an ink where the threshold at its row and column is above 255 minus the
// amount. Black suppresses every other ink there, light inks print only
// where their dark ink has none.
void Separation::buildDots(uint8_t index, const uint8_t *const rows[6]) {
    const uint8_t *a = ink_[index];
    uint8_t *out = indexDots_[index];
#ifdef __SSE2__
    const __m128i zero = _mm_setzero_si128();
    __m128i limit[6];
    for (int i = 0; i < 6; ++i) limit[i] = _mm_set1_epi8(char(255 - (i < inks_ ? a[i] : 0)));
    bool none[6];
    for (int i = 0; i < 6; ++i) none[i] = i >= inks_ || a[i] == 0;  // no dot at any threshold
    auto dot = [&](int i, int c) {
        if (none[i]) return zero;
        __m128i t = _mm_loadu_si128(reinterpret_cast<const __m128i *>(rows[i] + ((c * 16 + kInkOffset[i]) & 255)));
        // All ones where the ink has a dot.
        return _mm_andnot_si128(_mm_cmpeq_epi8(_mm_subs_epu8(t, limit[i]), zero), _mm_set1_epi8(-1));
    };
    for (int c = 0; c < 16; ++c) {
        __m128i k = dot(kBlack, c);
        __m128i cy = _mm_andnot_si128(k, dot(kCyan, c)), mg = _mm_andnot_si128(k, dot(kMagenta, c));
        __m128i yl = _mm_andnot_si128(k, dot(kYellow, c));
        __m128i lc = _mm_andnot_si128(_mm_or_si128(k, cy), dot(kLightCyan, c));
        __m128i lm = _mm_andnot_si128(_mm_or_si128(k, mg), dot(kLightMagenta, c));
        __m128i bits = _mm_or_si128(
            _mm_or_si128(_mm_and_si128(cy, _mm_set1_epi8(1 << kCyan)), _mm_and_si128(mg, _mm_set1_epi8(1 << kMagenta))),
            _mm_or_si128(_mm_or_si128(_mm_and_si128(yl, _mm_set1_epi8(1 << kYellow)),
                                      _mm_and_si128(k, _mm_set1_epi8(1 << kBlack))),
                         _mm_or_si128(_mm_and_si128(lc, _mm_set1_epi8(1 << kLightCyan)),
                                      _mm_and_si128(lm, _mm_set1_epi8(1 << kLightMagenta)))));
        _mm_store_si128(reinterpret_cast<__m128i *>(out + c * 16), bits);
    }
#else
    for (int x = 0; x < 256; ++x) {
        bool d[6] = {};
        for (int i = 0; i < inks_; ++i) d[i] = rows[i][(x + kInkOffset[i]) & 255] + a[i] > 255;
        bool k = d[kBlack], c = d[kCyan] && !k, m = d[kMagenta] && !k;
        bool lc = d[kLightCyan] && !k && !c, lm = d[kLightMagenta] && !k && !m;
        out[x] = uint8_t(c << kCyan | m << kMagenta | (d[kYellow] && !k) << kYellow | k << kBlack |
                         lc << kLightCyan | lm << kLightMagenta);
    }
#endif
}

namespace {

// Bit 7 - j of byte x / 8 of each ink's plane for pixel x = 8 * (x / 8) + j,
// from the dots of the row stored as `dots[x ^ 7]` (bit i for ink i; padded
// with zeros to a multiple of 16). Writes every byte of the planes' rowBytes.
template <int Inks>
void toPlanes(const uint8_t *dots, size_t rowBytes, uint8_t *planes, size_t stride) {
    size_t at = 0;
#ifdef __SSE2__
    // Thirty-two pixels at a time: four bytes of each plane.
    for (; at + 4 <= rowBytes; at += 4) {
        __m128i lo = _mm_loadu_si128(reinterpret_cast<const __m128i *>(dots + at * 8));
        __m128i hi = _mm_loadu_si128(reinterpret_cast<const __m128i *>(dots + at * 8 + 16));
        auto plane = [&](auto ink) {
            constexpr int i = decltype(ink)::value;
            uint32_t bits = uint32_t(_mm_movemask_epi8(_mm_slli_epi16(lo, 7 - i))) |
                            uint32_t(_mm_movemask_epi8(_mm_slli_epi16(hi, 7 - i))) << 16;
            uint8_t b[4] = {uint8_t(bits), uint8_t(bits >> 8), uint8_t(bits >> 16), uint8_t(bits >> 24)};
            memcpy(planes + size_t(i) * stride + at, b, 4);
        };
        plane(std::integral_constant<int, 0>());
        plane(std::integral_constant<int, 1>());
        plane(std::integral_constant<int, 2>());
        plane(std::integral_constant<int, 3>());
        if constexpr (Inks == 6) {
            plane(std::integral_constant<int, 4>());
            plane(std::integral_constant<int, 5>());
        }
    }
#endif
    for (; at < rowBytes; ++at) {
        const uint8_t *e = dots + at * 8;
        for (int i = 0; i < Inks; ++i) {
            unsigned byte = 0;
            for (int k = 7; k >= 0; --k) byte = byte << 1 | ((e[k] >> i) & 1u);
            planes[size_t(i) * stride + at] = uint8_t(byte);
        }
    }
}

}  // namespace

void Separation::reserveRow(int width) {
    size_t padded = (size_t(width > 0 ? width : 0) + 31) & ~size_t(31);
    if (rowDots_.size() < padded) rowDots_.resize(padded);
}

unsigned Separation::placeRow(const uint8_t *pixels, int width, int y, uint8_t *planes, int stride) {
    if (width <= 0) return 0;
    const uint8_t *rows[6] = {};
    for (int i = 0; i < inks_; ++i) rows[i] = threshold_[i] + ((y + kInkOffset[i]) & 255) * 256;
    // The dots of every palette index that occurs in the row.
    const size_t n = size_t(width);
    bool *seen = seen_;
    size_t x = 0;
    for (; x + 4 <= n; x += 4) {
        seen[pixels[x]] = true;
        seen[pixels[x + 1]] = true;
        seen[pixels[x + 2]] = true;
        seen[pixels[x + 3]] = true;
    }
    for (; x < n; ++x) seen[pixels[x]] = true;
    for (int p = 0; p < 256; ++p)
        if (seen[p]) {
            seen[p] = false;
            buildDots(uint8_t(p), rows);
        }
    // Each pixel's dots, from its index and its column in the threshold rows.
    size_t padded = (n + 31) & ~size_t(31);
    reserveRow(width);  // made at the job's start: no allocation here
    uint8_t *d = rowDots_.data();
    const uint8_t *table = &indexDots_[0][0];
    for (x = 0; x + 8 <= n; x += 8) {
        const uint8_t *col = table + (x & 255);
        const uint8_t *px = pixels + x;
        uint8_t o[8];
        o[7] = col[(size_t(px[0]) << 8) + 0];
        o[6] = col[(size_t(px[1]) << 8) + 1];
        o[5] = col[(size_t(px[2]) << 8) + 2];
        o[4] = col[(size_t(px[3]) << 8) + 3];
        o[3] = col[(size_t(px[4]) << 8) + 4];
        o[2] = col[(size_t(px[5]) << 8) + 5];
        o[1] = col[(size_t(px[6]) << 8) + 6];
        o[0] = col[(size_t(px[7]) << 8) + 7];
        memcpy(d + x, o, 8);
    }
    memset(d + x, 0, padded - x);
    for (; x < n; ++x) d[x ^ 7] = indexDots_[pixels[x]][x & 255];
    // Which inks got a dot.
    unsigned used = 0;
#ifdef __SSE2__
    __m128i any = _mm_setzero_si128();
    for (size_t x0 = 0; x0 < padded; x0 += 16)
        any = _mm_or_si128(any, _mm_loadu_si128(reinterpret_cast<const __m128i *>(d + x0)));
    alignas(16) uint8_t lanes[16];
    _mm_store_si128(reinterpret_cast<__m128i *>(lanes), any);
    for (uint8_t l : lanes) used |= l;
#else
    for (size_t x0 = 0; x0 < padded; ++x0) used |= d[x0];
#endif
    const size_t rowBytes = (n + 7) / 8;
    if (inks_ == 6) toPlanes<6>(d, rowBytes, planes, size_t(stride));
    else toPlanes<4>(d, rowBytes, planes, size_t(stride));
    return used & ((1u << inks_) - 1);
}

}  // namespace qprint::escp2
