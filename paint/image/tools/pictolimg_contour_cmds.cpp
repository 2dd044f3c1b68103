// The pictolimg commands of the contour, smoothing and resampling kernels.
#include "pictolimg_contour_cmds.h"

#include "contour.h"
#include "resample.h"

#include <qbase/random.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <map>

namespace pictolimg {
namespace {

// Options of one command: name -> number of values (0 for a flag).
using OptionArity = std::map<std::string, int>;

// Holds the parsed options of one handler call. parse() checks names, value counts, the --protect
// list and the seed; other values stay strings until the handler asks for them through number() or
// real(). Each failure goes through fail(), so a handler can chain these calls with || and report
// error() once.
class Options {
public:
    // Parses `args` against `known` (option -> value count) plus the common options; false with `error` set.
    bool parse(const std::vector<std::string> &args, OptionArity known)
    {
        // The common options join each handler's own set, so cmdResample accepts --wrap although
        // its kernel call makes no use of it.
        known["--protect"] = 1;
        known["--wrap"] = 0;
        known["--seed"] = 1;
        for (std::size_t i = 0; i < args.size(); ++i) {
            const auto it = known.find(args[i]);
            if (it == known.end()) return fail("unknown option " + args[i]);
            // The last value sits at i + count, which must be below args.size(): for "--size 40"
            // with a count of 2, 0 + 2 >= 2 fails. Testing this first keeps the iterators below
            // from running past the end.
            if (it->second > 0 && i + std::size_t(it->second) >= args.size())
                return fail(args[i] + " needs " + std::to_string(it->second) + " value(s)");
            std::vector<std::string> vals(args.begin() + std::ptrdiff_t(i) + 1,
                                          args.begin() + std::ptrdiff_t(i) + 1 + it->second);
            // A repeated option overwrites its earlier values, so the last one counts. A flag
            // stores an empty vector, which is all has() needs.
            values_[args[i]] = vals;
            // Steps over the values so that they are not looked up as option names; "--colour -1"
            // depends on this.
            i += std::size_t(it->second);
        }
        // Runs after the loop, so only the last --protect list is parsed.
        if (has("--protect") && !parseProtect(values_["--protect"][0])) return false;
        // The generator is seeded here, before the handler reaches its kernel; without --seed it
        // is left as it was.
        if (has("--seed")) {
            long s;
            if (!number("--seed", 0, &s, 0, UINT_MAX)) return false;
            qbase::seedRandom(unsigned(s));
        }
        return true;
    }

    bool has(const std::string &name) const { return values_.count(name) != 0; }
    bool wrap() const { return has("--wrap"); }
    // Null, not an all-zero table, when --protect was not given. The table is part of this object,
    // so the pointer must not outlive the Options.
    const uint8 *protect() const { return has("--protect") ? protect_ : nullptr; }
    const std::string &error() const { return error_; }

    // Value k of an option, held to lo .. hi; false with `error` set.
    bool number(const std::string &name, int k, long *out, long lo, long hi)
    {
        const auto it = values_.find(name);
        // This is how a handler makes an option required: it asks for the value without testing
        // has() first.
        if (it == values_.end()) return fail("missing " + name);
        const std::string &s = it->second[std::size_t(k)];
        // strtol reports overflow through errno but never resets it, hence the clearing. Base 0
        // takes the radix from the prefix, so 0xff is 255, and *end catches trailing text as in
        // "12px".
        errno = 0;
        char *end = nullptr;
        const long v = std::strtol(s.c_str(), &end, 0);
        if (s.empty() || *end || errno)
            return fail("bad number '" + s + "' for " + name);
        if (v < lo || v > hi)
            return fail(name + " " + s + " is outside " + std::to_string(lo) + ".." + std::to_string(hi));
        *out = v;
        return true;
    }
    // Narrows the long result, so hi must not be above INT_MAX.
    bool number(const std::string &name, int k, int *out, long lo, long hi)
    {
        long v;
        if (!number(name, k, &v, lo, hi)) return false;
        *out = int(v);
        return true;
    }
    // Applies no range, and at() throws when the option is absent, so the caller must test has()
    // first.
    bool real(const std::string &name, int k, double *out)
    {
        const std::string &s = values_.at(name)[std::size_t(k)];
        char *end = nullptr;
        *out = std::strtod(s.c_str(), &end);
        if (s.empty() || *end) return fail("bad number '" + s + "' for " + name);
        return true;
    }
    // Returns false so that the callers above can record the message and leave in one statement.
    bool fail(const std::string &text)
    {
        error_ = text;
        return false;
    }

private:
    // Rebuilds the flag table from single indices and inclusive ranges: 1,4-6 sets entries 1, 4, 5
    // and 6. A bad item makes parse() fail, so a table filled only in part is not used.
    bool parseProtect(const std::string &list)
    {
        std::memset(protect_, 0, sizeof protect_);
        std::size_t p = 0;
        // With <= an empty list or a trailing comma still yields an empty item, which is refused
        // below: for "1," the second pass starts at p = 2, the list's size.
        while (p <= list.size()) {
            std::size_t q = list.find(',', p);
            if (q == std::string::npos) q = list.size();
            const std::string item = list.substr(p, q - p);
            char *end = nullptr;
            const long a = std::strtol(item.c_str(), &end, 0);
            // A single index is handled as a range of one.
            long b = a;
            if (*end == '-') b = std::strtol(end + 1, &end, 0);
            // Keeps a and b within 0 .. 255 before the loop writes to protect_; a reversed range
            // such as 6-4 is refused too.
            if (item.empty() || *end || a < 0 || b > 255 || a > b)
                return fail("bad --protect list '" + list + "'");
            for (long i = a; i <= b; ++i) protect_[i] = 1;
            p = q + 1;
        }
        return true;
    }

    std::map<std::string, std::vector<std::string>> values_;
    uint8 protect_[256] = {};
    std::string error_;
};

CommandResult failure(const std::string &text) { return {PictolImage(), text}; }

// A deep copy of an image of the wanted type, or an error.
bool workCopy(const PictolImage &in, bool indexedOnly, bool rgbOnly, const char *name,
              CommandResult &r)
{
    // On each failure r already holds the complete error result, so the handlers return it as it
    // stands.
    if (in.isNull()) {
        r = failure(std::string(name) + ": no input image");
        return false;
    }
    if (indexedOnly && in.type() != kIndexed) {
        r = failure(std::string(name) + " needs an indexed image");
        return false;
    }
    if (rgbOnly && in.type() != kRgb) {
        r = failure(std::string(name) + " needs a 24-bit image");
        return false;
    }
    // The kernels that follow change the image in place, so they get this copy and the caller's
    // input stays as it was.
    PictolImage c = in.copy();
    in.copyInfoTo(&c);
    if (c.isNull()) {
        r = failure(std::string(name) + ": out of memory");
        return false;
    }
    r.image = c;
    return true;
}

CommandResult cmdResample(const std::vector<std::string> &args, const PictolImage &in)
{
    Options o;
    int method = 0, w = 0, h = 0;
    if (!o.parse(args, {{"--method", 1}, {"--size", 2}}) || !o.number("--method", 0, &method, 0, 9) ||
        !o.number("--size", 0, &w, 1, 65520) || !o.number("--size", 1, &h, 1, 65520))
        return failure("resample: " + o.error());
    if (in.isNull()) return failure("resample: no input image");
    // resample() returns a new image, so no working copy is made here.
    const PictolImage out = resample(in, w, h, method);
    if (out.isNull()) return failure("resample: out of memory");
    return {out, {}};
}

// Takes 24-bit images only. --protect, a list of palette indices, is parsed like the other common
// options but not handed to this kernel.
CommandResult cmdAverageRgb(const std::vector<std::string> &args, const PictolImage &in)
{
    Options o;
    int rx = 0, ry = 0;
    if (!o.parse(args, {{"--radius", 2}}) || !o.number("--radius", 0, &rx, 0, INT_MAX) ||
        !o.number("--radius", 1, &ry, 0, INT_MAX))
        return failure("average-rgb: " + o.error());
    CommandResult r;
    if (!workCopy(in, false, true, "average-rgb", r)) return r;
    averageRgb(&r.image, o.wrap(), rx, ry);
    return r;
}

CommandResult cmdAverageDisc(const std::vector<std::string> &args, const PictolImage &in)
{
    Options o;
    int rx = 0, ry = 0;
    if (!o.parse(args, {{"--radius", 2}}) || !o.number("--radius", 0, &rx, 0, INT_MAX) ||
        !o.number("--radius", 1, &ry, 0, INT_MAX))
        return failure("average-disc: " + o.error());
    CommandResult r;
    if (!workCopy(in, true, false, "average-disc", r)) return r;
    averageContourDisc(&r.image, o.protect(), o.wrap(), rx, ry);
    return r;
}

CommandResult cmdAverageContour(const std::vector<std::string> &args, const PictolImage &in)
{
    Options o;
    int radius = 0;
    double sx = 0, sy = 0;
    // --brush is optional: without it the kernel gets 0 for radius, sx and sy. The has() test must
    // come first, because number() would report the option as missing and real() would throw.
    if (!o.parse(args, {{"--brush", 3}}) ||
        (o.has("--brush") && (!o.number("--brush", 0, &radius, 0, 65520) || !o.real("--brush", 1, &sx) ||
                              !o.real("--brush", 2, &sy))))
        return failure("average-contour: " + o.error());
    CommandResult r;
    if (!workCopy(in, true, false, "average-contour", r)) return r;
    averageContour(&r.image, o.protect(), o.wrap(), radius, sx, sy);
    return r;
}

CommandResult cmdDespeckle(const std::vector<std::string> &args, const PictolImage &in)
{
    Options o;
    int colour = 0, size = 0;
    // --colour may be -1 here as well as a palette index; it reaches the kernel unchanged.
    if (!o.parse(args, {{"--colour", 1}, {"--size", 1}}) || !o.number("--colour", 0, &colour, -1, 255) ||
        !o.number("--size", 0, &size, 0, 13))
        return failure("despeckle: " + o.error());
    CommandResult r;
    if (!workCopy(in, true, false, "despeckle", r)) return r;
    despecleContour(&r.image, o.protect(), o.wrap(), colour, size);
    return r;
}

CommandResult cmdThicken(const std::vector<std::string> &args, const PictolImage &in)
{
    Options o;
    int colour = 0, dirs = 0, tx = 0, ty = 0, angle = 0;
    if (!o.parse(args, {{"--colour", 1}, {"--dirs", 1}, {"--thick", 2}, {"--angle", 1}, {"--shade", 0},
                        {"--lines", 0}, {"--gradient", 0}, {"--bidirectional", 0}, {"--stepwise", 0}}) ||
        !o.number("--colour", 0, &colour, 0, 255) || !o.number("--dirs", 0, &dirs, 0, 255) ||
        !o.number("--thick", 0, &tx, 0, 999) || !o.number("--thick", 1, &ty, 0, 999) ||
        (o.has("--angle") && !o.number("--angle", 0, &angle, 0, 270)))
        return failure("thicken: " + o.error());
    CommandResult r;
    if (!workCopy(in, true, false, "thicken", r)) return r;
    if (tx == 0 && ty == 0) return r;  // as the layer: nothing to thicken
    const bool stepwise = o.has("--stepwise");
    // Stepwise thickening grows one pixel a run, as many runs as the thickness.
    const int runs = stepwise ? std::max(tx, ty) : 1;
    // Each run starts from the result of the one before and gets the same arguments: --stepwise
    // with --thick 3 5 makes 5 runs, all with tx = 3 and ty = 5. Without --stepwise there is a
    // single call.
    for (int k = 0; k < runs; ++k)
        contourThick(&r.image, colour, unsigned(dirs), o.protect(), tx, ty, angle, o.wrap(),
                     o.has("--shade"), o.has("--lines"), o.has("--gradient"),
                     o.has("--bidirectional"), stepwise);
    return r;
}

// The five options that take values are required, --onto even when --onto-only is absent; the
// flags are off unless given.
CommandResult cmdAddContour(const std::vector<std::string> &args, const PictolImage &in)
{
    Options o;
    int line = 0, region = 0, onto = 0, dirs = 0, tx = 0, ty = 0;
    if (!o.parse(args, {{"--line", 1}, {"--region", 1}, {"--onto", 1}, {"--onto-only", 0}, {"--dirs", 1},
                        {"--into", 0}, {"--taper", 0}, {"--thick", 2}}) ||
        !o.number("--line", 0, &line, 0, 255) || !o.number("--region", 0, &region, 0, 255) ||
        !o.number("--onto", 0, &onto, 0, 255) || !o.number("--dirs", 0, &dirs, 0, 255) ||
        !o.number("--thick", 0, &tx, 0, 999) || !o.number("--thick", 1, &ty, 0, 999))
        return failure("add-contour: " + o.error());
    CommandResult r;
    if (!workCopy(in, true, false, "add-contour", r)) return r;
    // Zero thickness both ways is a success that returns the unchanged copy.
    if (tx == 0 && ty == 0) return r;
    contourAdd(&r.image, line, region, onto, o.has("--onto-only"), unsigned(dirs), o.has("--into"),
               o.protect(), o.wrap(), o.has("--taper"), tx, ty);
    return r;
}

// remove, prune and thin take one colour.
template <int Kind>
CommandResult cmdOneColour(const std::vector<std::string> &args, const PictolImage &in)
{
    // Kind indexes this table and picks the kernel below, so the order here, the three Kind tests
    // and the cmdOneColour entries of kContourCommands must change together.
    static const char *const names[3] = {"remove", "prune", "thin"};
    const char *name = names[Kind];
    Options o;
    int colour = 0;
    // Only remove works on 24-bit images, where the colour is a whole RGB value; in the other
    // cases it is a palette index.
    const long hi = (Kind == 0 && in.type() == kRgb) ? 0xffffff : 255;
    if (!o.parse(args, {{"--colour", 1}}) || !o.number("--colour", 0, &colour, 0, hi))
        return failure(std::string(name) + ": " + o.error());
    CommandResult r;
    // prune and thin demand an indexed image here. remove takes two types, which workCopy cannot
    // express, so it asks for neither and the next test narrows the choice.
    if (!workCopy(in, Kind != 0, false, name, r)) return r;
    if (Kind == 0 && r.image.type() != kIndexed && r.image.type() != kRgb)
        return failure("remove needs an indexed or 24-bit image");
    if (Kind == 0) contourRemove(&r.image, colour, o.protect(), o.wrap());
    if (Kind == 1) contourPrun(&r.image, colour, o.protect(), o.wrap());
    if (Kind == 2) contourThin(&r.image, colour);
    return r;
}

}  // namespace

// The extern declaration in the header gives this const array external linkage; without it the
// array would be private to this file. The usage strings are not derived from the option sets the
// handlers parse, so a new option has to be added in both places.
const ContourCommand kContourCommands[] = {
    {"resample", cmdResample, "--method M --size W H"},
    {"average-rgb", cmdAverageRgb, "--radius RX RY [--wrap]"},
    {"average-disc", cmdAverageDisc, "--radius RX RY [--protect LIST] [--wrap]"},
    {"average-contour", cmdAverageContour, "[--brush R SX SY] [--protect LIST] [--wrap]"},
    {"despeckle", cmdDespeckle, "--colour C --size S [--protect LIST] [--wrap]"},
    {"thicken", cmdThicken,
     "--colour C --dirs D --thick TX TY [--angle A] [--shade] [--lines] [--gradient] "
     "[--bidirectional] [--stepwise] [--protect LIST] [--wrap] [--seed S]"},
    {"add-contour", cmdAddContour,
     "--line L --region R --onto O [--onto-only] --dirs D [--into] [--taper] --thick TX TY "
     "[--protect LIST] [--wrap] [--seed S]"},
    {"remove", cmdOneColour<0>, "--colour C [--protect LIST] [--wrap]"},
    {"prune", cmdOneColour<1>, "--colour C [--protect LIST] [--wrap]"},
    {"thin", cmdOneColour<2>, "--colour C"},
};
// Computed here because the header declares the array without a bound, so sizeof would not work
// there.
const int kContourCommandCount = int(sizeof kContourCommands / sizeof kContourCommands[0]);

// Exact, case-sensitive match. The result points into the static table, so the caller must not
// free it.
const ContourCommand *findContourCommand(const std::string &name)
{
    for (const ContourCommand &c : kContourCommands)
        if (name == c.name) return &c;
    return nullptr;
}

}  // namespace pictolimg
