// Any bytes as a compressed drawing (".svgz"): unpacked as the import does
// and handed to the SVG renderer, which draws into a small picture.
#include "filedecode.h"

#include <QtCore/QFile>
#include <QtCore/QTemporaryDir>
#include <QtGui/QGuiApplication>
#include <QtGui/QImage>
#include <QtGui/QPainter>
#include <QtSvg/QSvgRenderer>

#include <cstdint>
#include <cstdlib>

namespace {

void quiet(QtMsgType, const QMessageLogContext &, const QString &) {}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    static QGuiApplication *app = [] {
        qputenv("QT_QPA_PLATFORM", "offscreen");
        // the platform's runtime folder, private to the run and removed after it
        static QTemporaryDir runtime;
        qputenv("XDG_RUNTIME_DIR", QFile::encodeName(runtime.path()));
        std::atexit([] { runtime.remove(); });
        qInstallMessageHandler(quiet);
        static int argc = 1;
        static char name[] = "svgz_fuzz";
        static char *argv[] = {name, nullptr};
        return new QGuiApplication(argc, argv);
    }();
    (void)app;
    const QByteArray packed(reinterpret_cast<const char *>(data), qsizetype(size));
    const QByteArray svg = gunzipBytes(packed);
    QSvgRenderer renderer(svg);
    QImage picture(64, 48, QImage::Format_ARGB32);
    picture.fill(Qt::white);
    QPainter p(&picture);
    renderer.render(&p);
    p.end();
    return 0;
}
