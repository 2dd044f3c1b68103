// The colour model of the custom colour-selection box: hue 0..240 (six
// sectors of 40), saturation and brightness 0..255. Logic only.
#pragma once

struct Rgb {
    int r, g, b;
};
struct Hsv {
    int h, s, v;
};

// The colour table at full brightness for saturation s and hue h.
Rgb colorTableEntry(int s, int h);
Rgb hsvToRgb(int h, int s, int v);
Hsv rgbToHsv(int r, int g, int b);
// Swatch i (0..47) of the 48 preset colours, 8-bit components.
Rgb swatchColor(int i);
// x truncated, raised by 1 when the remainder exceeds one half.
int roundHalfUp(double x);
