/*
 * Samples the sRGB cube on an even grid, converts each colour to L*a*b* with Little CMS and stores
 * it as hundredths in shorts. buildProfileCube returns an empty vector on failure, and
 * writeProfileFile takes its result with the same n.
 */
#include "profile_cube.h"

#include <lcms2.h>

#include <cmath>
#include <cstdio>

std::vector<short> buildProfileCube(int n, const std::string &cmykProfile) {
    std::vector<short> cube;
    if (n < 3 || n > 29) return cube;
    cmsCIExyY d65;
    cmsWhitePointFromTemp(&d65, 6504);
    cmsHPROFILE srgb = cmsCreate_sRGBProfile();
    cmsHPROFILE lab = cmsCreateLab4Profile(&d65);
    cmsHPROFILE cmyk = cmykProfile.empty() ? nullptr : cmsOpenProfileFromFile(cmykProfile.c_str(), "r");
    // sRGB to CMYK and back to L*a*b*, so that the cube holds what the
    // printer can print; or sRGB straight to L*a*b* for the screen.
    cmsHTRANSFORM toCmyk = nullptr, fromCmyk = nullptr, direct = nullptr;
    // A named profile that cannot be opened leaves all three transforms null, so the cube stays
    // empty instead of falling back to the screen.
    if (cmyk) {
        toCmyk = cmsCreateTransform(srgb, TYPE_RGB_8, cmyk, TYPE_CMYK_16, INTENT_RELATIVE_COLORIMETRIC, 0);
        fromCmyk = cmsCreateTransform(cmyk, TYPE_CMYK_16, lab, TYPE_Lab_DBL, INTENT_RELATIVE_COLORIMETRIC, 0);
    } else if (cmykProfile.empty()) {
        direct = cmsCreateTransform(srgb, TYPE_RGB_8, lab, TYPE_Lab_DBL, INTENT_RELATIVE_COLORIMETRIC, 0);
    }
    if (direct || (toCmyk && fromCmyk)) {
        cube.resize(size_t(3) * n * n * n);
        for (int r = 0; r < n; ++r)
            for (int g = 0; g < n; ++g)
                for (int b = 0; b < n; ++b) {
                    // Spreads the steps over 0 to 255, rounded: n = 3 gives 0, 128 and 255.
                    auto grid = [n](int j) { return static_cast<unsigned char>(j * 255.0 / (n - 1) + 0.5); };
                    const unsigned char rgb[3] = {grid(r), grid(g), grid(b)};
                    cmsCIELab v;
                    if (direct) {
                        cmsDoTransform(direct, rgb, &v, 1);
                    } else {
                        unsigned short ink[4];
                        cmsDoTransform(toCmyk, rgb, ink, 1);
                        cmsDoTransform(fromCmyk, ink, &v, 1);
                    }
                    // Blue runs fastest: for n = 3, the colour (1, 2, 0) is triple 15 and starts
                    // at value 45.
                    short *p = &cube[size_t(3) * size_t((r * n + g) * n + b)];
                    p[0] = static_cast<short>(std::lround(v.L * 100));
                    p[1] = static_cast<short>(std::lround(v.a * 100));
                    p[2] = static_cast<short>(std::lround(v.b * 100));
                }
    }
    for (cmsHTRANSFORM t : {toCmyk, fromCmyk, direct})
        if (t) cmsDeleteTransform(t);
    if (cmyk) cmsCloseProfile(cmyk);
    cmsCloseProfile(lab);
    cmsCloseProfile(srgb);
    return cube;
}

bool writeProfileFile(const std::string &path, const std::vector<short> &cube, int n) {
    // Refuses a cube that does not fit n before the file is opened, so an existing file is kept.
    if (cube.size() != size_t(3) * n * n * n) return false;
    FILE *f = fopen(path.c_str(), "wb");
    if (!f) return false;
    bool ok = fprintf(f, "#CPROFILE\n%d\n", n) > 0;
    for (short v : cube) {
        // Splitting by hand fixes the low byte first on any host: -2 becomes 254, 255.
        const unsigned char bytes[2] = {static_cast<unsigned char>(v & 0xff), static_cast<unsigned char>((v >> 8) & 0xff)};
        ok = ok && fwrite(bytes, 1, 2, f) == 2;
    }
    // fclose comes first so that it runs even after a failed write, and it also reports errors in
    // flushing buffered data.
    return fclose(f) == 0 && ok;
}
