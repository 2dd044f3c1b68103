// Loading a file through one detected loader of libQload straight into an
// image record, without the file bridge: open, all rows in one band, close,
// normalise. The tests compare other load paths with it.
#pragma once

#include "pictolimage.h"
#include "qload.h"

#include <string>

namespace imgtest {

// presetType: the image type asked of the loader (1 indexed, 2 24-bit).
inline int loadWithDetectedLoader(const std::string &path, PictolImage &img, int presetType,
                                  const QString &title = QString())
{
    const int index = returnLoaderFunctions(0, path.c_str());
    if (index <= 0 || index >= 254) return img.normalizeLoaded(6, false, false);
    PictolImageData *d = img.data();
    char info[512] = {};
    char bottomUp = 0;
    int firstPart = 0;
    d->type = presetType;
    int r = getTryLoad()(path.c_str(), &d->type, &d->width, &d->height, &d->dpiX, &d->dpiY, &d->mulX,
                         &d->mulY, &d->palette[0][0], info, &bottomUp, &firstPart, 1);
    if (r != 0) return img.normalizeLoaded(r, false, false);
    if (img.allocatePixels() != 0) r = 2;
    if (r == 0) r = getLoadBand()(img.bits(), d->height, d->bytesPerLine);
    getEndLoad()();
    return img.normalizeLoaded(r, bottomUp != 0, false, title);
}

}  // namespace imgtest
