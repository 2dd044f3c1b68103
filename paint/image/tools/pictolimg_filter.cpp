// pictolimg filter: the whole-image form of the filter engine on a PNG file.
#include "pictolimg.h"

#include <qbase/random.h>

#include <cstring>
#include <string>

namespace pictolimg {

// Parses the whole command line before it loads, filters in place and writes, so a bad option
// fails before a file is opened. Options and file names may be mixed in any order. The ranges
// given to parseNumber keep the later casts to int lossless.
int runFilter(int argc, char **argv)
{
    long type = -1, fg = 1, bg = 0, seed = -1;
    long spin[3] = {0, 0, 0}, check[3] = {0, 0, 0};
    bool wrap = false, haveType = false;
    uint8 protect[256] = {};
    const char *files[2] = {nullptr, nullptr};
    int nFiles = 0;
    for (int i = 0; i < argc; ++i) {
        const std::string a = argv[i];
        // True when n more arguments follow the current one; i is captured by reference, so the
        // test moves along with the loop.
        auto need = [&](int n) { return i + n < argc; };
        if (a == "--type") {
            if (!need(1) || !parseNumber(argv[++i], -1000000, 1000000, &type))
                return fail("--type needs a filter number");
            // A separate flag, because negative filter numbers are accepted and so -1 in type
            // cannot mean "not given".
            haveType = true;
        } else if (a == "--fg" || a == "--bg") {
            if (!need(1) || !parseNumber(argv[++i], 0, 0xFFFFFF, a == "--fg" ? &fg : &bg))
                return fail(a + " needs a palette index or 0xRRGGBB");
        } else if (a == "--spin") {
            // Tested for all three values at once, so that the ++i in the loop stays inside argv.
            if (!need(3)) return fail("--spin needs three numbers");
            for (long &v : spin)
                if (!parseNumber(argv[++i], -1000000, 1000000, &v)) return fail("--spin needs three numbers");
        } else if (a == "--check") {
            if (!need(3)) return fail("--check needs three switches (0 or 1)");
            for (long &v : check)
                if (!parseNumber(argv[++i], 0, 1, &v)) return fail("--check needs three switches (0 or 1)");
        } else if (a == "--protect") {
            if (!need(1)) return fail("--protect needs a list of palette indices");
            std::string list = argv[++i];
            std::size_t start = 0;
            // In "3," the second item starts at 2, the list's size; <= lets it through as an empty
            // item, which parseNumber refuses.
            while (start <= list.size()) {
                const std::size_t comma = list.find(',', start);
                const std::string item = list.substr(start, comma == std::string::npos ? std::string::npos : comma - start);
                long v;
                if (!parseNumber(item.c_str(), 0, 255, &v)) return fail("bad palette index \"" + item + "\" in --protect");
                protect[v] = 1;
                if (comma == std::string::npos) break;
                start = comma + 1;
            }
        } else if (a == "--wrap") {
            wrap = true;
        } else if (a == "--seed") {
            if (!need(1) || !parseNumber(argv[++i], 0, 0xFFFFFFFFL, &seed)) return fail("--seed needs a number");
        } else if (a.size() > 1 && a[0] == '-') {
            return fail("unknown option \"" + a + "\"");
        } else {
            // A lone "-" also lands here as a file name, being too short for the option test
            // above.
            if (nFiles == 2) return fail("too many files");
            files[nFiles++] = argv[i];
        }
    }
    if (!haveType) return fail("filter needs --type N");
    if (nFiles != 2) return fail("filter needs IN and OUT files");
    PictolImage img;
    std::string error;
    if (!readImage(files[0], &img, &error)) return fail(error);
    // Has to wait for the load: the image's type decides whether the colours are palette indices
    // or 0xRRGGBB values.
    if (img.type() == 1 && (fg > 255 || bg > 255)) return fail("--fg and --bg are palette indices (0 to 255) on an indexed image");
    // seed is still -1 when --seed was not given, and the generator is then left alone.
    if (seed >= 0) qbase::seedRandom(unsigned(seed));
    img.applyFilter(protect, wrap, int(type), int(fg), int(bg), int(spin[0]), int(spin[1]), int(spin[2]),
                    check[0] != 0, check[1] != 0, check[2] != 0);
    if (!writeImage(files[1], img, &error)) return fail(error);
    return 0;
}

}  // namespace pictolimg
