// pictolimg tile: a main layer made from IN, laid out in repeat, composed
// whole with its mirrored tiles.
#include "layer.h"
#include "pictolimg.h"

#include <cstring>
#include <sstream>

namespace pictolimg {

// Composes one picture from NX by NY copies of the input, with chosen copies mirrored. runTile
// takes options up to the last two arguments, then reads, lays out, mirrors, renders and writes.
// setRepeat has to come before applyMirrorList, which checks each index against tileCount. Flags
// are only switched on, so "0:x,0:y" mirrors tile 0 both ways; a bad entry returns false with
// earlier ones already applied, and runTile then stops without writing.
bool applyMirrorList(const char *text, Layer &layer)
{
    std::stringstream list(text);
    std::string item;
    bool any = false;
    while (std::getline(list, item, ',')) {
        const size_t colon = item.find(':');
        if (colon == std::string::npos) return false;
        long index = 0;
        if (!parseNumber(item.substr(0, colon).c_str(), 0, layer.tileCount() - 1, &index)) return false;
        const std::string axes = item.substr(colon + 1);
        if (axes != "x" && axes != "y" && axes != "xy") return false;
        Tile *t = layer.tile(int(index));
        if (axes.find('x') != std::string::npos) t->mirrorX = true;
        if (axes.find('y') != std::string::npos) t->mirrorY = true;
        any = true;
    }
    // False for an empty list, so an empty --mirror value is refused like a malformed one.
    return any;
}

int runTile(int argc, char **argv)
{
    long nx = 0, ny = 0, sx = 0, sy = 0;
    const char *mirror = nullptr;
    bool haveRepeat = false;
    int i = 0;
    for (; i + 2 < argc; ++i) {
        if (!std::strcmp(argv[i], "--repeat") && i + 2 < argc) {
            if (!parseNumber(argv[i + 1], 1, 65520, &nx) || !parseNumber(argv[i + 2], 1, 65520, &ny))
                return fail("--repeat needs two counts from 1 to 65520");
            haveRepeat = true;
            i += 2;
        } else if (!std::strcmp(argv[i], "--shift") && i + 2 < argc) {
            if (!parseNumber(argv[i + 1], -65520, 65520, &sx) || !parseNumber(argv[i + 2], -65520, 65520, &sy))
                return fail("--shift needs two whole numbers");
            i += 2;
        } else if (!std::strcmp(argv[i], "--mirror") && i + 1 < argc) {
            mirror = argv[++i];
        } else {
            return fail(std::string("unknown option \"") + argv[i] + "\"");
        }
    }
    // Option values may have used up the last two arguments: "--repeat 2 3 out.png" ends with i at
    // 3 of 4, leaving one.
    if (argc - i != 2) return fail("tile needs IN and OUT");
    if (!haveRepeat) return fail("tile needs --repeat NX NY");
    PictolImage image;
    std::string error;
    if (!readImage(argv[i], &image, &error)) return fail(error);
    // Widened to 64 bits because 65520 * 65520 is 4292870400, too much for a 32-bit product.
    if (qint64(image.width()) * nx > 65520 || qint64(image.height()) * ny > 65520)
        return fail("the repeat would be wider or higher than 65520 pixels");
    Layer layer(image);
    layer.setRepeat(int(nx), int(ny), int(sx), int(sy));
    if (mirror && !applyMirrorList(mirror, layer))
        return fail("--mirror needs a list of INDEX:x, INDEX:y or INDEX:xy");
    const PictolImage out = layer.renderTiles(layer.rect(), true);
    if (out.isNull()) return fail("out of memory");
    if (!writeImage(argv[i + 1], out, &error)) return fail(error);
    return 0;
}

}  // namespace pictolimg
