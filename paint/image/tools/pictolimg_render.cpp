// pictolimg render: a document whose main layer is MAIN (laid out in repeat
// when asked), with an optional floating layer drawn in one of the four draw
// modes, rendered whole by the canvas's zoomed renderer through the screen
// buffer; OUT is the picture as an RGB PNG.
#include "layer.h"
#include "pictoldoc.h"
#include "pictolimg.h"
#include "screenbuffer.h"
#include "windowservices.h"

#include <QtGui/QGuiApplication>
#include <QtGui/QImage>
#include <QtGui/QPainter>

#include <cstdlib>
#include <cstring>
#include <memory>

namespace pictolimg {

namespace {

// Refuses an empty string, since strtod then gives 0, which is below the range. The negated
// comparison also refuses NaN, which would pass a test written as v < 0.05 || v > 30. *out is
// untouched on failure.
bool parseZoom(const char *text, double *out)
{
    char *end = nullptr;
    const double v = std::strtod(text, &end);
    if (!end || *end || !(v >= 0.05 && v <= 30)) return false;
    *out = v;
    return true;
}

// The draw mode of the floating layer for the renderer.
class RenderServices : public WindowServices {
public:
    QString getImagePath() const override { return QString(); }
    bool rulerOn() const override { return false; }
    bool penPreview() const override { return false; }
    bool keepOriginalCmap() const override { return false; }
    bool integerView() const override { return true; }
    int windowWidth() const override { return 0; }
    int windowHeight() const override { return 0; }
    // Gives the same mode for whichever layer is asked about; runRender sets it from --mode before
    // the services are installed.
    int layerDrawMode(const Layer *) const override { return mode; }
    int mode = 0;
};

}  // namespace

// Parses the command line, loads the images, sets up the application and the services, then builds
// the document and draws it into a QImage that is copied to a 24-bit picture. The set-up order
// matters, because drawing needs both the application and the services.
int runRender(int argc, char **argv)
{
    double zoom[2] = {0, 0};
    bool antialias = false, grid = false, majorGrid = false;
    long at[2] = {0, 0}, mode = 0;
    RepeatOptions layout;
    const char *layerPath = nullptr;
    uint8 protect[256] = {}, transparent[256] = {}, layerProtect[256] = {};
    const char *files[2] = {};
    int nFiles = 0;
    for (int i = 0; i < argc; ++i) {
        const std::string a = argv[i];
        auto need = [&](int n) { return i + n < argc; };
        std::string bad;
        if (const int taken = takeRepeatOption(argc, argv, &i, &layout, &bad)) {
            if (taken < 0) return fail(bad);
            continue;
        }
        if (a == "--zoom") {
            if (!need(1) || !parseZoom(argv[i + 1], &zoom[0]))
                return fail("--zoom needs a factor from 0.05 to 30");
            ++i;
            zoom[1] = zoom[0];
            // The second factor is optional. In "--zoom 2 in.png" the name does not parse, so
            // zoom[1] keeps the 2 and in.png is left for the next pass; "--zoom 2 3" gives 2
            // across and 3 down. A file name that is itself a number in range would be taken as
            // the factor.
            if (need(1) && argv[i + 1][0] != '-' && parseZoom(argv[i + 1], &zoom[1])) ++i;
        } else if (a == "--antialias") {
            antialias = true;
        } else if (a == "--grid") {
            grid = true;
        } else if (a == "--major-grid") {
            // The major grid switches the plain grid on as well.
            grid = majorGrid = true;
        } else if (a == "--protect" || a == "--transparent" || a == "--layer-protect") {
            if (!need(1)) return fail(a + " needs a list of palette indices");
            uint8 *flags = a == "--protect" ? protect : a == "--transparent" ? transparent : layerProtect;
            if (!parseIndexList(argv[++i], flags, &bad)) return fail("bad palette index \"" + bad + "\" in " + a);
        } else if (a == "--layer") {
            // The file name is argv[i + 1], so the two numbers start at i + 2.
            if (!need(3) || !parseNumber(argv[i + 2], -65520, 65520, &at[0]) ||
                !parseNumber(argv[i + 3], -65520, 65520, &at[1]))
                return fail("--layer needs a file and two whole numbers");
            layerPath = argv[i + 1];
            i += 3;
        } else if (a == "--mode") {
            if (!need(1) || !parseNumber(argv[++i], 0, 3, &mode))
                return fail("--mode needs 0 (replace), 1 (average), 2 (sum) or 3 (difference)");
        } else if (a.size() > 1 && a[0] == '-') {
            return fail("unknown option \"" + a + "\"");
        } else {
            if (nFiles == 2) return fail("too many files");
            files[nFiles++] = argv[i];
        }
    }
    if (nFiles != 2) return fail("render needs MAIN and OUT");
    // The smallest accepted factor is 0.05, so 0 can only mean that --zoom was not given.
    if (zoom[0] == 0) return fail("render needs --zoom ZX [ZY]");
    if (std::string e; !checkRepeatOptions(layout, &e)) return fail(e);

    PictolImage mainImage, layerImage;
    std::string error;
    if (!readImage(files[0], &mainImage, &error)) return fail(error);
    if (layerPath && !readImage(layerPath, &layerImage, &error)) return fail(error);

    // The renderer draws through pixmaps and screen bitmaps: a GUI
    // application, on the offscreen platform unless one is set.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    std::unique_ptr<QGuiApplication> app;
    static int appArgc = 1;
    static char appName[] = "pictolimg";
    static char *appArgv[] = {appName, nullptr};
    if (!QCoreApplication::instance()) app = std::make_unique<QGuiApplication>(appArgc, appArgv);

    RenderServices services;
    services.mode = int(mode);
    setWindowServices(&services);
    // Clears the global pointer on every return from here on, since services is a local. Locals
    // are destroyed in reverse order, so doc goes first, then this guard, then services, and the
    // pointer never refers to a dead object.
    struct Restore {
        ~Restore() { setWindowServices(nullptr); }
    } restore;

    PictolDoc doc(nullptr);
    Layer *main = addMainLayer(doc, mainImage, layout, &error);
    if (!main) return fail(error);
    main->setProtectedTable(protect);
    if (layerPath) {
        doc.addLayer(&layerImage, nullptr, int(at[0]), int(at[1]));
        // As the main layer is number 0, a current index other than 1 means that the layer was not
        // added.
        if (doc.currentIndex() != 1) return fail("out of memory");
        doc.currentLayer()->setTransparentTable(reinterpret_cast<const char *>(transparent));
        doc.currentLayer()->setProtectedTable(layerProtect);
    }
    const QRect r = main->rect();
    // The casts drop the fraction: 101 pixels at 1.5 give 151, and 10 pixels at 0.05 give 0, which
    // is refused on the next line.
    const qint64 w = qint64(zoom[0] * r.width()), h = qint64(zoom[1] * r.height());
    if (w < 1 || h < 1) return fail("the rendered picture would be empty");
    // The limit is 268435456 pixels, so 16384 x 16384 just passes. As neither side is below 1, it
    // also keeps w and h small enough for the casts to int.
    if (w * h > (qint64(1) << 28)) return fail("the rendered picture would be too large");
    QImage out(int(w), int(h), QImage::Format_RGB32);
    if (out.isNull()) return fail("out of memory");
    // Gives a defined grey to whatever the renderer leaves undrawn; a new QImage has uninitialised
    // pixels.
    out.fill(qRgb(128, 128, 128));
    {
        // The inner scope ends the painter before the pixels of out are read.
        QPainter p(&out);
        drawZoomedDocument(screenBuffer(), &doc, &p, 0, 0, int(w), int(h), zoom[0], zoom[1], grid, majorGrid,
                           antialias);
    }
    PictolImage picture;
    picture.create(int(w), int(h), 24);
    if (picture.isNull()) return fail("out of memory");
    // Copied row by row through the scan lines, as the two images have different pixel sizes: each
    // 32-bit QRgb becomes three bytes in the order red, green, blue.
    for (int y = 0; y < int(h); ++y) {
        const QRgb *row = reinterpret_cast<const QRgb *>(out.constScanLine(y));
        uint8 *dst = picture.scanLine(y);
        for (int x = 0; x < int(w); ++x)
            dst[3 * x] = uint8(qRed(row[x])), dst[3 * x + 1] = uint8(qGreen(row[x])), dst[3 * x + 2] = uint8(qBlue(row[x]));
    }
    // Done while app still exists, because pixmaps must not outlive the GUI application; picture
    // has its own pixels by now and can still be written.
    freeScreenBuffer();
    if (!writeImage(files[1], picture, &error)) return fail(error);
    return 0;
}

}  // namespace pictolimg
