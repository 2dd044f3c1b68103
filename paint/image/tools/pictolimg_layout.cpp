// Options shared by the commands that build a document: palette index lists
// and the main layer laid out in repeat.
#include "layer.h"
#include "pictoldoc.h"
#include "pictolimg.h"

namespace pictolimg {

// Sets flags without clearing the table first, so a repeated option adds to it. Items ahead of a
// bad one stay set, and an empty item is refused with an empty *bad.
bool parseIndexList(const std::string &list, uint8 flags[256], std::string *bad)
{
    std::size_t start = 0;
    while (start <= list.size()) {
        const std::size_t comma = list.find(',', start);
        const std::string item = list.substr(start, comma == std::string::npos ? std::string::npos : comma - start);
        long v;
        if (!parseNumber(item.c_str(), 0, 255, &v)) {
            *bad = item;
            return false;
        }
        flags[v] = 1;
        if (comma == std::string::npos) break;
        start = comma + 1;
    }
    return true;
}

// Leaves *i on the last value taken, and the caller's loop increment moves on from there:
// "--repeat 3 2" at index 4 ends with *i at 6.
int takeRepeatOption(int argc, char **argv, int *i, RepeatOptions *o, std::string *error)
{
    const std::string a = argv[*i];
    const bool pair = a == "--repeat" || a == "--shift";
    if (!pair && a != "--mirror") return 0;
    if (a == "--mirror") {
        if (*i + 1 >= argc) {
            *error = "--mirror needs a list";
            return -1;
        }
        // Only the pointer is kept; the list itself is checked in addMainLayer, once there is a
        // layer to apply it to.
        o->mirror = argv[++*i];
        return 1;
    }
    const bool repeat = a == "--repeat";
    // Counts start at 1, so a repeat[0] of 0 can mean that --repeat was not given.
    const long lo = repeat ? 1 : -65520;
    long *v = repeat ? o->repeat : o->shift;
    if (*i + 2 >= argc || !parseNumber(argv[*i + 1], lo, 65520, &v[0]) ||
        !parseNumber(argv[*i + 2], lo, 65520, &v[1])) {
        *error = repeat ? "--repeat needs two counts from 1 to 65520" : "--shift needs two whole numbers";
        return -1;
    }
    *i += 2;
    return 1;
}

bool checkRepeatOptions(const RepeatOptions &o, std::string *error)
{
    if (o.mirror && o.repeat[0] == 0) {
        *error = "--mirror needs --repeat";
        return false;
    }
    return true;
}

Layer *addMainLayer(PictolDoc &doc, const PictolImage &image, const RepeatOptions &o, std::string *error)
{
    // The product can pass 32 bits (65520 * 65520 is 4292870400), hence qint64. An image 1000
    // pixels wide may repeat 65 times across, but 66 would give 66000.
    if (o.repeat[0] &&
        (qint64(image.width()) * o.repeat[0] > 65520 || qint64(image.height()) * o.repeat[1] > 65520)) {
        *error = "the repeat would be wider or higher than 65520 pixels";
        return nullptr;
    }
    Layer *main = new Layer(image, Layer::kMain);
    // The layer is deleted here only because the document did not take it. Once appended it stays
    // in doc, even when a bad mirror list makes this function return null.
    if (!doc.appendLayer(main)) {
        delete main;
        *error = "out of memory";
        return nullptr;
    }
    // Without a repeat the shift has no effect. setRepeat comes before the mirror list, whose
    // flags belong to the repeat's tiles.
    if (o.repeat[0]) {
        main->setRepeat(int(o.repeat[0]), int(o.repeat[1]), int(o.shift[0]), int(o.shift[1]));
        if (o.mirror && !applyMirrorList(o.mirror, *main)) {
            *error = "--mirror needs a list of INDEX:x, INDEX:y or INDEX:xy";
            return nullptr;
        }
    }
    return main;
}

}  // namespace pictolimg
