// The clipboard directory.
//
// The directory lives in the shared temporary folder, so it is trusted only
// when it is the user's own: a directory (not a link), owned by the user,
// mode 0700. It is opened once and every file is reached through that open
// directory; files are written under a hidden temporary name and renamed into
// place, never through a link. Each instance holds a shared lock on the
// hidden mark ".lock" for as long as it uses the directory: the clean-up of
// stale directories leaves it alone meanwhile, and the last instance to end
// removes the directory.
#include "clipboard.h"

#include "imageio.h"
#include "pictolimage.h"
#include "tempdirs.h"

#include <QtCore/QFile>
#include <QtCore/QList>
#include <QtCore/QMimeData>
#include <QtGui/QClipboard>
#include <QtGui/QGuiApplication>
#include <QtGui/QImage>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <functional>
#include <pwd.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

struct ClipState {
    QString path;
    int dirFd = -1;
    int markFd = -1;
    bool usable = false;
};

ClipState &state()
{
    static ClipState s;
    return s;
}

QByteArray userName()
{
    const char *u = std::getenv("USER");
    if (u && *u && !std::strchr(u, '/') && std::strcmp(u, ".") && std::strcmp(u, ".."))
        return QByteArray(u);
    if (const passwd *pw = getpwuid(geteuid())) return QByteArray(pw->pw_name);
    return QByteArray::number(qulonglong(geteuid()));
}

// Writes `name` in the directory through a temporary file and a rename.
bool writeClipFile(const char *name, const std::function<bool(QIODevice *)> &write)
{
    ClipState &s = state();
    static unsigned counter = 0;
    QByteArray temp;
    int fd = -1;
    for (int tries = 0; tries < 100 && fd < 0; ++tries) {
        temp = QByteArray(".") + name + '.' + QByteArray::number(getpid()) + '.' +
               QByteArray::number(++counter);
        fd = openat(s.dirFd, temp.constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC,
                    0600);
        if (fd < 0 && errno != EEXIST) return false;
    }
    if (fd < 0) return false;
    bool ok;
    {
        QFile f;
        ok = f.open(fd, QIODevice::WriteOnly, QFileDevice::DontCloseHandle);
        ok = ok && write(&f) && f.flush() && f.error() == QFileDevice::NoError;
        f.close();
    }
    ok = (fsync(fd) == 0) && ok;
    ok = (close(fd) == 0) && ok;
    if (ok) ok = renameat(s.dirFd, temp.constData(), s.dirFd, name) == 0;
    if (!ok) unlinkat(s.dirFd, temp.constData(), 0);
    return ok;
}

// Reads `name` of the directory (never through a link) with `read`.
bool readClipFile(const char *name, const std::function<bool(QIODevice *)> &read)
{
    const int fd = openat(state().dirFd, name, O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) return false;
    QFile f;
    bool ok = f.open(fd, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle);
    if (!ok) {
        close(fd);
        return false;
    }
    ok = read(&f);
    f.close();
    return ok;
}

bool saveQImage(const QImage &image, QIODevice *d) { return image.save(d, "PNG"); }

// A new "image" without a mask of its own: the mask of an earlier copy would
// cut the pasted picture to that copy's outline, so it goes.
void dropStaleMask() { unlinkat(state().dirFd, "mask", 0); }

// The layer image as a QImage for the system clipboard.
QImage pictolToQImage(const PictolImage &image)
{
    if (image.isNull()) return QImage();
    QImage::Format format;
    switch (image.type()) {
    case kBilevel: format = QImage::Format_Mono; break;
    case kIndexed: format = QImage::Format_Indexed8; break;
    case kRgb: format = QImage::Format_RGB888; break;
    default: return QImage();
    }
    QImage q(image.width(), image.height(), format);
    if (q.isNull()) return q;
    const size_t row = size_t(std::min<qsizetype>(image.bytesPerLine(), q.bytesPerLine()));
    for (int y = 0; y < image.height(); ++y) std::memcpy(q.scanLine(y), image.scanLine(y), row);
    if (image.type() == kIndexed) {
        QList<QRgb> table;
        for (int i = 0; i < image.colorTableCount(); ++i) table.append(image.color(i));
        q.setColorTable(table);
    } else if (image.type() == kBilevel) {
        q.setColorTable({qRgb(0, 0, 0), qRgb(255, 255, 255)});
    }
    return q;
}


}  // namespace

void initClipboardDirectory()
{
    ClipState &s = state();
    if (s.usable) return;
    const QByteArray dir = tempFolder().toLocal8Bit() + "/pictolClipboard_" + userName();
    s.path = QString::fromLocal8Bit(dir) + QLatin1Char('/');
    mkdir(dir.constData(), 0700);
    const int fd = open(dir.constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    struct stat st;
    const char *why = nullptr;
    if (fd < 0)
        why = "it is not a directory";
    else if (fstat(fd, &st) != 0 || !S_ISDIR(st.st_mode))
        why = "it is not a directory";
    else if (st.st_uid != geteuid())
        why = "it belongs to another user";
    else if ((st.st_mode & 07777) != 0700)
        why = "others may use it (mode is not 0700)";
    if (why) {
        std::fprintf(stderr, "pictol: clipboard directory %s not usable: %s\n", dir.constData(), why);
        if (fd >= 0) close(fd);
        return;
    }
    s.dirFd = fd;
    s.markFd = openat(fd, ".lock", O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (s.markFd >= 0) flock(s.markFd, LOCK_SH);
    s.usable = true;
}

bool clipboardDirectoryUsable() { return state().usable; }
QString clipboardDirectory() { return state().path; }

QImage clipboardImageOfLayer(const ClipboardLayer &layer)
{
    const PictolImage &img = layer.image();
    QImage q = pictolToQImage(img);
    if (q.isNull()) return q;
    if (img.type() == kIndexed && img.colorTableCount() == 2) {
        auto sum = [&img](int i) { return qRed(img.color(i)) + qGreen(img.color(i)) + qBlue(img.color(i)); };
        if ((sum(0) == 0 && sum(1) == 765) || (sum(0) == 765 && sum(1) == 0))
            q = q.convertToFormat(QImage::Format_Mono);
    }
    const QImage *mask = layer.hasMask() ? layer.maskImage() : nullptr;
    // A mask of another size than the image gives no alpha channel.
    if (mask && !mask->isNull() && !layer.maskIsFull() && mask->size() == q.size()) {
        QImage alpha = *mask;
        if (layer.maskInverted()) alpha.invertPixels(QImage::InvertRgba);
        q = q.convertToFormat(QImage::Format_ARGB32);
        q.setAlphaChannel(alpha);
    }
    return q;
}

void copyLayerToClipboard(const ClipboardLayer *layer)
{
    if (!state().usable || !layer) return;
    // Through the image file bridge (a name without suffix is written as
    // PNG); the layer's image keeps its type and its file name.
    PictolImage image = layer->image();
    bool imageWritten = false;
    if (!image.isNull()) {
        image.syncPaletteFromTable();
        const QByteArray path = (state().path + QLatin1String("image")).toLocal8Bit();
        // The clipboard stays private: the writable-for-all mode of saved
        // designs is taken back.
        imageWritten = PictolImageIO::instance().saveFile(path.constData(), image);
        if (imageWritten) fchmodat(state().dirFd, "image", 0600, 0);
    }
    const QImage *mask = layer->hasMask() ? layer->maskImage() : nullptr;
    if (mask && !mask->isNull())
        writeClipFile("mask", [mask](QIODevice *d) { return saveQImage(*mask, d); });
    else if (imageWritten)
        dropStaleMask();
    // An image type the clipboard does not know puts nothing there.
    const QImage q = clipboardImageOfLayer(*layer);
    if (q.isNull() || !QGuiApplication::instance()) return;
    // marked as pictol's own, so that the clipboard-changed handler does not
    // take it for another program's picture and store it over the layer
    auto *data = new QMimeData;
    data->setImageData(q);
    data->setData(QStringLiteral("application/pictolLayer"), QByteArray());
    QGuiApplication::clipboard()->setMimeData(data, QClipboard::Clipboard);
}

bool storeClipboardImage(const QImage &image)
{
    if (!state().usable || image.isNull()) return false;
    if (!writeClipFile("image", [&image](QIODevice *d) { return saveQImage(image, d); })) return false;
    if (image.hasAlphaChannel()) {
        const QImage mask = image.createAlphaMask(Qt::ImageConversionFlags(2));
        writeClipFile("mask", [&mask](QIODevice *d) { return saveQImage(mask, d); });
    } else {
        dropStaleMask();
    }
    return true;
}

void pasteLayerFromClipboardDir(ClipboardDocument *doc, int x, int y)
{
    if (!state().usable || !doc) return;
    PictolImage image;
    if (!image.load(state().path + QLatin1String("image"))) return;
    QImage mask;
    const bool haveMask =
        readClipFile("mask", [&mask](QIODevice *d) { return mask.load(d, "PNG"); }) &&
        !(mask = mask.convertToFormat(QImage::Format_Mono)).isNull() &&
        mask.size() == QSize(image.width(), image.height());
    if (doc->layerCount() > 1) {
        const QRect r = doc->currentLayerRect();
        x = r.left();
        y = r.top();
        doc->putUndo(5);
        doc->mergeCurrentLayer(0);
    }
    doc->putUndo(0);
    doc->addLayer(image, haveMask ? &mask : nullptr, x, y);
    const PictolImage *current = doc->currentLayerImage();
    if (current && current->type() == kRgb && current->colorCount() != 0)
        doc->convertCurrentLayer(1, 0);
    doc->refreshCurrentLayer();
}

void removeClipboardDirectory()
{
    ClipState &s = state();
    if (!s.usable) return;
    unlinkat(s.dirFd, "image", 0);
    unlinkat(s.dirFd, "mask", 0);
    // The last instance takes the mark and the directory with it.
    bool last = s.markFd < 0;
    if (s.markFd >= 0 && flock(s.markFd, LOCK_EX | LOCK_NB) == 0) {
        unlinkat(s.dirFd, ".lock", 0);
        last = true;
    }
    if (last) rmdir(s.path.toLocal8Bit().constData());
    if (s.markFd >= 0) close(s.markFd);
    close(s.dirFd);
    s = ClipState{};
}
