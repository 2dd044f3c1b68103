// make_profile OUT N [CMYK_PROFILE]: writes a colour profile file of cube size
// N for the sRGB screen, or for a CMYK printer through the given ICC profile.
#include "profile_cube.h"

#include <cstdio>
#include <cstdlib>

int main(int argc, char **argv) {
    if (argc < 3 || argc > 4) {
        fprintf(stderr, "usage: make_profile OUT N [CMYK_PROFILE]\n");
        return 2;
    }
    const int n = atoi(argv[2]);
    const std::vector<short> cube = buildProfileCube(n, argc == 4 ? argv[3] : "");
    if (cube.empty() || !writeProfileFile(argv[1], cube, n)) {
        fprintf(stderr, "make_profile: cannot make %s\n", argv[1]);
        return 1;
    }
    return 0;
}
