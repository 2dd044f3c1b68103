// File helpers of pictolimg: image files through the image file bridge.
#include "pictolimg.h"

#include "imageio.h"
#include "qload.h"

#include <QtCore/QString>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace pictolimg {

// Handlers return this value directly, which makes 2 their exit status on failure.
int fail(const std::string &message)
{
    std::fprintf(stderr, "pictolimg: %s\n", message.c_str());
    return 2;
}

// *out is written only on success, so a caller's default survives a bad value.
bool parseNumber(const char *text, long lo, long hi, long *out)
{
    if (!text || !*text) return false;
    // strtol signals overflow through errno and never clears it. Base 0 reads the radix from the
    // prefix: 0x10 is 16 and 010 is octal, 8.
    errno = 0;
    char *end = nullptr;
    const long v = std::strtol(text, &end, 0);
    if (errno != 0 || *end != '\0' || v < lo || v > hi) return false;
    *out = v;
    return true;
}

bool readImage(const std::string &path, PictolImage *image, std::string *error)
{
    // Loaded into a local first, so *image keeps its old value when the load fails.
    PictolImage img;
    if (!img.load(QString::fromLocal8Bit(path.c_str()))) {
        // Mend: a picture that does not fit in memory is said as such, not
        // as a file that is no image.
        if (PictolImageIO::instance().loadError() == LOADER_NO_MEMORY)
            *error = "not enough memory to read \"" + path + "\"";
        else
            *error = "cannot read \"" + path + "\" as an image file";
        return false;
    }
    *image = img;
    return true;
}

bool writeImage(const std::string &path, const PictolImage &image, std::string *error)
{
    if (image.isNull() || (image.type() != kIndexed && image.type() != kRgb)) {
        *error = "cannot write this pixel type";
        return false;
    }
    // The parameter is const, so save() is called on a local handle.
    PictolImage handle = image;
    if (!handle.save(QString::fromLocal8Bit(path.c_str()))) {
        *error = "cannot write \"" + path + "\"";
        return false;
    }
    return true;
}

int runConvert(int argc, char **argv)
{
    if (argc != 2) return fail("convert needs IN and OUT");
    PictolImage image;
    std::string error;
    // The || stops after a failed read, so OUT is not touched and error holds the message of the
    // step that failed.
    if (!readImage(argv[0], &image, &error) || !writeImage(argv[1], image, &error)) return fail(error);
    return 0;
}

}  // namespace pictolimg
