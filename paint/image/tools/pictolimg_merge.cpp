// pictolimg merge: a document whose main layer is MAIN (laid out in repeat
// when asked), LAYER added as a floating layer and merged into it with one
// of the four merge modes; OUT is the main layer's image (the repeat unit
// when tiled).
#include "layer.h"
#include "pictoldoc.h"
#include "pictolimg.h"

#include <QtCore/QCoreApplication>

#include <cstring>
#include <memory>

namespace pictolimg {

namespace {

// The layer's mask from an image of its size: black pixels belong to it.
QImage maskFrom(const PictolImage &image)
{
    // Only pixels under the threshold are written; the others keep what newMaskImage gave them.
    // qGray is (11 R + 16 G + 5 B) / 32, so pure red (87) and pure green (127) count as part of
    // the layer too, while white (255) does not.
    QImage mask = newMaskImage(image.width(), image.height());
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if (qGray(image.rgbPixel(x, y)) < 128) mask.setPixel(x, y, 1);
    return mask;
}

}  // namespace

// Checks the command line, then the images and the mask's size, and only then builds the document,
// so that most failures come before any layer exists. The merge changes the main layer, whose
// image is written at the end.
int runMerge(int argc, char **argv)
{
    long at[2] = {0, 0}, mode = -1;
    bool haveAt = false;
    const char *maskPath = nullptr;
    RepeatOptions layout;
    uint8 transparent[256] = {}, protect[256] = {};
    const char *files[3] = {};
    int nFiles = 0;
    for (int i = 0; i < argc; ++i) {
        const std::string a = argv[i];
        auto need = [&](int n) { return i + n < argc; };
        std::string bad;
        // Tried first on each argument: 0 falls through to the options below, while 1 means that i
        // already stands on the option's last value.
        if (const int taken = takeRepeatOption(argc, argv, &i, &layout, &bad)) {
            if (taken < 0) return fail(bad);
            continue;
        }
        if (a == "--at") {
            if (!need(2) || !parseNumber(argv[i + 1], -65520, 65520, &at[0]) ||
                !parseNumber(argv[i + 2], -65520, 65520, &at[1]))
                return fail("--at needs two whole numbers");
            // Zero and negative positions are valid, so a flag records that --at was given; mode
            // can use -1 for this, as its range starts at 0.
            haveAt = true;
            i += 2;
        } else if (a == "--mode") {
            if (!need(1) || !parseNumber(argv[++i], 0, 3, &mode))
                return fail("--mode needs 0 (paste), 1 (average), 2 (add) or 3 (difference)");
        } else if (a == "--mask") {
            if (!need(1)) return fail("--mask needs a file");
            maskPath = argv[++i];
        } else if (a == "--transparent" || a == "--protect") {
            if (!need(1)) return fail(a + " needs a list of palette indices");
            if (!parseIndexList(argv[++i], a == "--protect" ? protect : transparent, &bad))
                return fail("bad palette index \"" + bad + "\" in " + a);
        } else if (a.size() > 1 && a[0] == '-') {
            return fail("unknown option \"" + a + "\"");
        } else {
            if (nFiles == 3) return fail("too many files");
            files[nFiles++] = argv[i];
        }
    }
    if (nFiles != 3) return fail("merge needs MAIN, LAYER and OUT");
    if (!haveAt) return fail("merge needs --at X Y");
    if (mode < 0) return fail("merge needs --mode M");
    if (std::string e; !checkRepeatOptions(layout, &e)) return fail(e);

    PictolImage mainImage, layerImage, maskImage;
    std::string error;
    if (!readImage(files[0], &mainImage, &error) || !readImage(files[1], &layerImage, &error))
        return fail(error);
    QImage mask;
    if (maskPath) {
        if (!readImage(maskPath, &maskImage, &error)) return fail(error);
        // maskFrom takes its size from the mask image, so a different size would not match the
        // layer pixel for pixel.
        if (maskImage.width() != layerImage.width() || maskImage.height() != layerImage.height())
            return fail("the mask must have the layer's size");
        mask = maskFrom(maskImage);
    }

    // The document's clock needs an application object.
    std::unique_ptr<QCoreApplication> app;
    // QCoreApplication keeps referring to argc and argv for its whole life, so they are static
    // rather than temporaries.
    static int appArgc = 1;
    static char appName[] = "pictolimg";
    static char *appArgv[] = {appName, nullptr};
    if (!QCoreApplication::instance()) app = std::make_unique<QCoreApplication>(appArgc, appArgv);

    // Declared after app and so destroyed before it, which keeps the application alive for as long
    // as the document.
    PictolDoc doc(nullptr);
    Layer *main = addMainLayer(doc, mainImage, layout, &error);
    if (!main) return fail(error);
    main->setProtectedTable(protect);
    doc.addLayer(&layerImage, maskPath ? &mask : nullptr, int(at[0]), int(at[1]));
    // The result of addLayer is read from the current index: the main layer is number 0, so an
    // added layer is current at 1 and anything else means that it was not added.
    if (doc.currentIndex() != 1) return fail("out of memory");
    // Both tables must be in place before the merge: the protected indices on the main layer, the
    // transparent ones on the floating layer.
    doc.currentLayer()->setTransparentTable(reinterpret_cast<const char *>(transparent));
    doc.mergeCurrentLayer(int(mode));
    if (!writeImage(files[2], doc.mainLayer()->image(), &error)) return fail(error);
    return 0;
}

}  // namespace pictolimg
