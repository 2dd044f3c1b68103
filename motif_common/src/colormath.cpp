/*
 * Converts colours between RGB and HSV and computes table colours from an index. Hue runs from 0
 * to 239, 40 steps to each sixth of the colour circle; the other parts run from 0 to 255. The
 * functions share no state.
 */
#include "motifc/colormath.h"

#include <algorithm>
#include <cmath>

// An exact half goes down: 127.5 gives 127.
int roundHalfUp(double x) {
    double t = std::trunc(x);
    return int(t) + (x - t > 0.5 ? 1 : 0);
}

// In each band one part moves between lo and 255: s 200, h 20 gives {255, 155, 55}.
Rgb colorTableEntry(int s, int h) {
    float k = float(s) / 40.0f;
    int lo = 255 - s;
    if (h < 40) return {255, lo + int(std::trunc(h * k)), lo};
    if (h < 80) return {255 - int(std::trunc((h - 40) * k)), 255, lo};
    if (h < 120) return {lo, 255, lo + int(std::trunc((h - 80) * k))};
    if (h < 160) return {lo, 255 - int(std::trunc((h - 120) * k)), 255};
    if (h < 200) return {lo + int(std::trunc((h - 160) * k)), lo, 255};
    return {255, lo, 255 - int(std::trunc((h - 200) * k))};
}

Rgb hsvToRgb(int h, int s, int v) {
    double S = s / 255.0, V = v / 255.0;
    double r, g, b;
    if (std::fabs(S) < 0.000001) {
        r = g = b = V;
    } else {
        // The whole part of x picks the sixth, f is the position in it: hue 60 gives 1 and 0.5.
        double x = h / 240.0 * 6.0;
        int i = int(std::trunc(x));
        double f = x - i;
        double p = V * (1 - S), q = V * (1 - S * f), t = V * (1 - S * (1 - f));
        auto near = [&](int n) { return std::fabs(double(i) - n) < 0.000001; };
        if (near(0)) {
            r = V, g = t, b = p;
        } else if (near(1)) {
            r = q, g = V, b = p;
        } else if (near(2)) {
            r = p, g = V, b = t;
        } else if (near(3)) {
            r = p, g = q, b = V;
        } else if (near(4)) {
            r = t, g = p, b = V;
        } else {
            r = V, g = p, b = q;
        }
    }
    return {roundHalfUp(r * 255), roundHalfUp(g * 255), roundHalfUp(b * 255)};
}

Hsv rgbToHsv(int ri, int gi, int bi) {
    double r = ri / 255.0, g = gi / 255.0, b = bi / 255.0;
    double mx = std::max({r, g, b}), mn = std::min({r, g, b}), d = mx - mn;
    int degrees = 0;
    if (std::fabs(d) >= 0.000001) {
        // Adding 360 keeps the sum positive when blue exceeds green: magenta gives 300 degrees,
        // hue 200.
        if (mx == r)
            degrees = int(std::trunc(360 + 60 * (g - b) / d)) % 360;
        else if (mx == g)
            degrees = roundHalfUp(120 + 60 * (b - r) / d);
        else
            degrees = roundHalfUp(240 + 60 * (r - g) / d);
    }
    int hue = int(std::trunc(degrees * 240.0 / 360.0));
    // Black has mx 0 and would divide by zero.
    double sat = std::fabs(mx) < 0.000001 ? 0.0 : 1.0 - mn / mx;
    return {hue, roundHalfUp(sat * 255), roundHalfUp(mx * 255)};
}

// Red changes fastest, then green, then blue; i must not be negative. Index 29 gives {255, 170,
// 0}.
Rgb swatchColor(int i) {
    static const int lowRed[2] = {0x00, 0xAA}, highRed[2] = {0x55, 0xFF};
    static const int greens[4] = {0x00, 0x55, 0xAA, 0xFF};
    static const int blues[3] = {0x00, 0x7F, 0xFF};
    int r = i < 24 ? lowRed[i % 2] : highRed[i % 2];
    return {r, greens[(i / 2) % 4], blues[(i / 8) % 3]};
}
