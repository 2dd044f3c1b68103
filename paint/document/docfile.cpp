// Document creation, open and save.
#include "docfile.h"

#include "imageio.h"
#include "layer.h"
#include "messages.h"
#include "pictoldoc.h"
#include "settings.h"

#include "iconio/qiconio.h"
#include "keptsettings.h"
#include "qload.h"

#include <QtCore/QFile>
#include <QtCore/QFileInfo>
#include <QtGui/QImageReader>
#include <QtGui/QPixmap>
#include <QtWidgets/QApplication>
#include <QtWidgets/QFileDialog>
#include <QtWidgets/QMessageBox>

#include "qbase/openfile.h"

#include <QtWidgets/QPushButton>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

namespace {

// Whether the file is a BMP of a kind the loader does not read: it takes
// uncompressed pictures of 1, 4, 8, 24 and 32 bits with a Windows header
// (version 3, 4 or 5, and the two between), not OS/2 ones.
bool isUnreadBmpKind(const QByteArray &name)
{
    QFile f(QFile::decodeName(name));
    if (!f.open(QIODevice::ReadOnly)) return false;
    const QByteArray h = f.read(34);
    if (h.size() < 18 || !h.startsWith("BM")) return false;
    auto le32 = [&h](int at) {
        return at + 4 <= h.size() ? quint32(uchar(h[at])) | quint32(uchar(h[at + 1])) << 8 |
                                        quint32(uchar(h[at + 2])) << 16 | quint32(uchar(h[at + 3])) << 24
                                  : quint32(0);
    };
    const quint32 header = le32(14);
    // the headers of the BMP kinds: OS/2 1 and 2, Windows 3, 4 and 5 (and the two between)
    if (header != 12 && header != 16 && header != 40 && header != 52 && header != 56 && header != 64 &&
        header != 108 && header != 124)
        return false;
    if (header == 12 || header == 16 || header == 64) return true;
    if (h.size() < 34) return false;
    const int bits = uchar(h[28]) | uchar(h[29]) << 8;
    return le32(30) != 0 || (bits != 1 && bits != 4 && bits != 8 && bits != 24 && bits != 32);
}

// The format's name for a message: the loader's own, else Qt's, else the
// file's suffix.
QString formatName(const char *info, const QString &path)
{
    if (info && *info) return QString::fromLatin1(info).section(QLatin1Char(' '), 0, 0);
    QImageReader reader(path);
    reader.setDecideFormatFromContent(true);
    const QByteArray f = reader.format();
    return f.isEmpty() ? QFileInfo(path).suffix().toUpper() : QString::fromLatin1(f).toUpper();
}

// A loader's result code as the cause of a failure.
QString loaderCodeReason(int code, const char *info, const QString &path)
{
    switch (code) {
    case LOADER_NO_MEMORY: return messageText(891);
    case LOADER_UNSUPPORTED: return messageText(892).arg(formatName(info, path));
    default: return messageText(867);  // damaged, cut short, or a read error inside the file
    }
}

// Whether the loaders render the file through the converter command
// (drawings and page documents).
bool convertedName(const QString &path)
{
    for (const char *suffix : {".pdf", ".eps", ".svg", ".svgz"})
        if (path.endsWith(QLatin1String(suffix), Qt::CaseInsensitive)) return true;
    return false;
}

// The converter of drawings and page documents failed on the file: the
// cause in a sentence, then how it ended and its own words. A system whose
// ImageMagick policy forbids a format names it ("... security policy `PDF'
// @ ...").
QString converterReason(const QString &failure)
{
    const QString policy = QStringLiteral("security policy `");
    const qsizetype at = failure.indexOf(policy);
    QString cause = QStringLiteral("The converter that renders drawings and page documents (the setting "
                                   "VECTOR_PREVIEW_COMMAND in .velmor) could not render this file.");
    if (at >= 0) {
        const qsizetype from = at + policy.size(), to = failure.indexOf(QLatin1Char('\''), from);
        const QString format = to > from ? failure.mid(from, to - from) : QStringLiteral("these");
        cause = QStringLiteral("The system's ImageMagick security policy forbids reading %1 files, so the converter "
                               "(the setting VECTOR_PREVIEW_COMMAND in .velmor) cannot render this file.")
                    .arg(format);
    }
    return cause + QStringLiteral("\n\n") + failure;
}

}  // namespace

QString readFailureReason(const QString &path)
{
    const QByteArray name = QFile::encodeName(path);
    struct stat st;
    if (name.isEmpty() || stat(name.constData(), &st) != 0) return messageText(863);
    if (!S_ISREG(st.st_mode)) return messageText(866);
    if (st.st_size == 0) return messageText(864);
    if (access(name.constData(), R_OK) != 0) return messageText(865);
    if (isUnreadBmpKind(name)) return messageText(890);
    int w = 0, h = 0, firstPart = 0;
    unsigned char loader = 255;
    PictolImageIO &io = PictolImageIO::instance();
    const char *info = io.probeFile(name.constData(), &w, &h, &loader, &firstPart);
    // The probe ran the converter on this very file: what it said is the
    // cause, not only the terminal's.
    if (!*info && convertedName(path) && *llibGetConverterFailure())
        return converterReason(QString::fromLocal8Bit(llibGetConverterFailure()));
    if (*info) {
        // The head was read: the size, or what the failed load just said.
        if (w < 1 || h < 1 || w > kMaxPictureSide || h > kMaxPictureSide)
            return messageText(893).arg(w).arg(h).arg(kMaxPictureSide);
        const QByteArray format(info);
        return loaderCodeReason(io.loadError(), format.constData(), path);
    }
    if (io.probeError() != 0) return loaderCodeReason(io.probeError(), nullptr, path);
    // a picture Qt knows in a format or a kind of one the loaders do not read
    QImageReader reader(path);
    reader.setDecideFormatFromContent(true);
    return reader.canRead() ? messageText(892).arg(formatName(nullptr, path)) : messageText(866);
}

namespace {

class WaitCursor {
public:
    explicit WaitCursor(bool on = true) : on_(on)
    {
        if (on_) QApplication::setOverrideCursor(Qt::WaitCursor);
    }
    ~WaitCursor() { release(); }
    void release()
    {
        if (on_) QApplication::restoreOverrideCursor();
        on_ = false;
    }

private:
    bool on_;
};

void warn(const QString &text, const QString &detail = QString())
{
    QMessageBox box(QMessageBox::Warning, messageText(9), text);
    box.setInformativeText(detail);
    box.addButton(messageText(3), QMessageBox::AcceptRole);
    box.exec();
}

// A write that failed: the file's name and the cause (asked for: message
// 509 alone named neither).
// (The file's name follows the text after a colon, without a space before
// it: mended, " : " read as a typing slip.)
void saveFailed(const QString &path) { warn(QStringLiteral("%1: %2").arg(messageText(509), path), writeFailureReason(path)); }

// what: the file's path, or the name of a picture that came from no file;
// with the cause of a file that cannot be read (asked for, as 512 said none)
void openFailed(const QString &what, bool isFile)
{
    warn(QStringLiteral("%1: %2").arg(messageText(512), what), isFile ? readFailureReason(what) : QString());
}

}  // namespace

void warnOpenFailed(const QString &path) { openFailed(path, true); }

namespace {

// A new picture whose pixels cannot be had: the debug text, no box (the
// document stays as it was).
void newPictureFailed() { qDebug("PictolDoc: NULL pointer!"); }

// A flattened copy for a save that cannot be had: the save's failure, with
// the cause.
void flatCopyFailed(const QString &path)
{
    warn(QStringLiteral("%1: %2").arg(messageText(509), path), messageText(891));
}

// The new main layer replaces every layer; then the signals of a new document.
void becomeDocument(PictolDoc &doc, Layer *l, const QString &path)
{
    doc.clearLayers();
    doc.appendLayer(l);
    l->setFilePath(path);
    emit doc.newLayerSig(l);
    emit doc.layerChanged(l);
    emit doc.newDocSig();
}

bool canAdd(const PictolDoc &doc) { return doc.layerCount() > 0 && doc.layerCount() < PictolDoc::kMaxLayers; }

// Appends a floating layer made by `make`; see addLayerFromFile.
template <typename Make>
bool addLayer(PictolDoc &doc, Make make, const QString &what, bool cursor, bool message, bool fromPicture,
              bool fromFile = false)
{
    if (!canAdd(doc)) return false;
    WaitCursor wait(cursor);
    Layer *l = make();
    if (!l) {
        qDebug("PictolDoc: NULL pointer!");
        return false;
    }
    if (!l->ready() || l->image().isNull()) {
        delete l;
        wait.release();
        // A picture handed over by an import: the importer's wait cursor
        // goes before the box, which asks for the user's attention.
        if (!cursor && message) QApplication::restoreOverrideCursor();
        if (message)
            openFailed(what, fromFile);
        else
            newPictureFailed();
        return false;
    }
    if (!doc.appendLayer(l)) {
        delete l;
        return false;
    }
    if (fromPicture) {
        l->autoTransparent();
        l->setFilePath(what);
    } else {
        l->setFilePath(QString());
        l->buildShapeMask();
    }
    wait.release();
    emit doc.newLayerSig(l);
    emit doc.layerChanged(l);
    if (!fromPicture) doc.refreshCurrentLayer();
    return true;
}

}  // namespace

QString writeFailureReason(const QString &path)
{
    const QFileInfo target(path);
    const QByteArray folder = QFile::encodeName(target.absolutePath());
    struct stat st;
    int cause = 0;
    // The writer makes its file beside the target first, so a folder that
    // refuses a new file is the cause even where the file itself may be
    // written: the folder is named with it.
    // A file that is not there yet has no old one to take the place of:
    // the folder is named without that sentence (mended, as it spoke of an
    // old file where the user saved a new one).
    const bool replaces = QFileInfo::exists(target.absoluteFilePath());
    auto folderCause = [&](int e) {
        return messageText(replaces ? 901 : 932).arg(target.absolutePath(), QString::fromLocal8Bit(strerror(e)));
    };
    if (stat(folder.constData(), &st) != 0)
        return folderCause(errno);
    else if (!S_ISDIR(st.st_mode))
        return folderCause(ENOTDIR);
    else if (stat(QFile::encodeName(target.absoluteFilePath()).constData(), &st) == 0 && S_ISDIR(st.st_mode))
        cause = EISDIR;
    else {
        // what making a file there says
        QByteArray trial = folder + "/.pictol-XXXXXX";
        const int fd = mkstemp(trial.data());
        if (fd < 0) {
            return folderCause(errno);
        } else {
            close(fd);
            unlink(trial.constData());
            struct statvfs fs;
            if (statvfs(folder.constData(), &fs) == 0 && fs.f_bavail == 0) cause = ENOSPC;
        }
    }
    return cause ? QString::fromLocal8Bit(strerror(cause)) : QString();
}

int pngBitDepth(const QString &path)
{
    const int fd = qbase::openRegularFile(QFile::encodeName(path).constData());
    QFile f;
    if (fd < 0 || !f.open(fd, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle)) {
        if (fd >= 0) close(fd);
        return 0;
    }
    const QByteArray head = f.read(25);
    if (head.size() < 25 || !head.startsWith("\x89PNG\r\n\x1a\n") || head.mid(12, 4) != "IHDR") return 0;
    return uchar(head[24]);
}

bool saveNeedsNewFile(const QString &path, int imageType)
{
    if (path.isEmpty()) return false;
    QString written = path;
    return fixSaveName(&written, imageType);
}

// --- whole documents ---

void newDocument(PictolDoc &doc, int w, int h, int depth, QRgb fill, int colorCount)
{
    WaitCursor wait;
    // The new picture is made before the old one goes, not after the old
    // layers are cleared: a picture whose pixels cannot be had leaves the
    // document as it was instead of an empty one (the user's picture lost).
    Layer *l = new (std::nothrow) Layer(w, h, depth, fill, colorCount, Layer::kMain, doc.aspectX(), doc.aspectY());
    if (!l || !l->ready() || l->image().isNull()) {
        delete l;
        wait.release();
        newPictureFailed();
        return;
    }
    doc.clearLayers();
    becomeDocument(doc, l, QString());
}

bool openDocument(PictolDoc &doc, const QString &path)
{
    WaitCursor wait;
    Layer *l = new (std::nothrow) Layer(path, Layer::kMain, doc.aspectX(), doc.aspectY());
    if (!l || !l->ready()) {
        delete l;
        wait.release();
        openFailed(path, true);
        return false;
    }
    becomeDocument(doc, l, path);
    return true;
}

bool openDocumentRead(PictolDoc &doc, const QString &path, const PictolImage &image)
{
    WaitCursor wait;
    if (!openDocumentFromImage(doc, image, path)) return false;
    const QByteArray history = QByteArray(getImageIconPath()) + "/history";
    saveRecentFile(path.toLocal8Bit().constData(), 1, history.constData(), getNumRecentFiles());
    return true;
}

bool openDocumentFromImage(PictolDoc &doc, const PictolImage &image, const QString &path)
{
    if (image.isNull()) return false;
    Layer *l = new (std::nothrow) Layer(image, 0, 0, nullptr, Layer::kMain, doc.aspectX(), doc.aspectY());
    if (!l || !l->ready()) {
        delete l;
        return false;
    }
    becomeDocument(doc, l, path);
    return true;
}

bool openDocumentFromPixmap(PictolDoc &doc, QPixmap *pixmap, const QString &name)
{
    WaitCursor wait;
    Layer *l = pixmap ? new (std::nothrow) Layer(*pixmap, name, Layer::kMain, doc.aspectX(), doc.aspectY()) : nullptr;
    if (!l || !l->ready()) {
        delete l;
        wait.release();
        openFailed(name, false);
        return false;
    }
    becomeDocument(doc, l, name);
    return true;
}

// --- new layers ---

bool addLayerFromFile(PictolDoc &doc, const QString &path)
{
    return addLayer(doc, [&] { return new (std::nothrow) Layer(path, Layer::kPicture, doc.aspectX(), doc.aspectY()); },
                    path, true, true, true, true);
}

bool addLayerFromPixmap(PictolDoc &doc, QPixmap *pixmap, const QString &name)
{
    if (!pixmap) return false;
    return addLayer(doc, [&] { return new (std::nothrow) Layer(*pixmap, name, Layer::kPicture, doc.aspectX(), doc.aspectY()); },
                    name, false, true, true);
}

bool addNewLayer(PictolDoc &doc, int w, int h, int depth, QRgb fill, int colorCount)
{
    return addLayer(doc, [&] {
        return new (std::nothrow) Layer(w, h, depth, fill, colorCount, Layer::kPicture, doc.aspectX(), doc.aspectY());
    }, QString(), true, false, false);
}

// --- names ---

namespace {

// The formats the save dialogs write: their suffixes and filters. The
// document's TIFF entry also lists every file; the layer's only "*.tif".
constexpr const char *kDocumentTiffFilter = "TIFF files (*.tif *)";
constexpr const char *kLayerTiffFilter = "TIFF files (*.tif)";

// A filter's text as the dialog of the document or of a layer lists it.
QString listedFilter(const char *filter, bool layer)
{
    if (qstrcmp(filter, kLayerTiffFilter) == 0) return QLatin1String(layer ? kLayerTiffFilter : kDocumentTiffFilter);
    return QLatin1String(filter);
}

// Whether a file may be written over: a file that is there is written over
// only when the user says so. An added question (the dialog runs without
// its own): a save that replaced a file without a word lost the user's data.
bool mayWriteOver(const QString &path)
{
    if (!QFileInfo::exists(path)) return true;
    const QString text = QObject::tr("%1 already exists.\nDo you want to replace it?").arg(path);
    QMessageBox box(QMessageBox::Question, messageText(9), text, QMessageBox::Yes | QMessageBox::No);
    box.setDefaultButton(QMessageBox::No);
    if (pngBitDepth(path) == 16) box.setInformativeText(messageText(862).arg(path));
    return box.exec() == QMessageBox::Yes;
}

enum class DepthAnswer { Write, SaveAs, Cancel };

// Writing a 16-bit picture over its file loses half of each channel: asked
// first (an added question; without it the depth went without a word).
DepthAnswer askDepthLoss(PictolDoc &doc, const QString &path)
{
    QMessageBox box(QMessageBox::Warning, messageText(9), messageText(862).arg(path), QMessageBox::NoButton,
                    doc.mainWindow());
    box.setObjectName(QStringLiteral("askDepthLoss"));
    QAbstractButton *write = box.addButton(messageText(12), QMessageBox::AcceptRole);
    QAbstractButton *saveAs = box.addButton(messageText(13) + QStringLiteral("..."), QMessageBox::ActionRole);
    QAbstractButton *cancel = box.addButton(messageText(5), QMessageBox::RejectRole);
    box.setDefaultButton(static_cast<QPushButton *>(saveAs));
    box.setEscapeButton(cancel);
    box.exec();
    if (box.clickedButton() == write) return DepthAnswer::Write;
    return box.clickedButton() == saveAs ? DepthAnswer::SaveAs : DepthAnswer::Cancel;
}

bool isJpegSuffix(const QString &suffix)
{
    return suffix == QLatin1String("jpg") || suffix == QLatin1String("jpeg");
}

// What the file will not hold of the picture on screen, asked before it is
// written: an indexed picture under a JPEG name is written as PNG (JPEG
// holds true colour only), a true-colour one in a GIF file is reduced to
// 256 colours. True when there is nothing to say or the user writes. An
// added question: a save that silently changed the format or reduced the
// colours changed the user's data without a word.
bool mayWriteFormat(PictolDoc &doc, bool jpegAsked, const QString &path, int imageType,
                    const QString &note = QString())
{
    const QString suffix = fileSuffix(path).toLower();
    QString text;
    if (jpegAsked && !isJpegSuffix(suffix))
        text = messageText(898).arg(path);
    else
        text = note;
    if (imageType == kRgb && suffix == QLatin1String("gif"))
        text += (text.isEmpty() ? QString() : QStringLiteral("\n")) + messageText(899).arg(path);
    if (text.isEmpty()) return true;
    QMessageBox box(QMessageBox::Warning, messageText(9), text, QMessageBox::NoButton, doc.mainWindow());
    box.setObjectName(QStringLiteral("askFormatChange"));
    QAbstractButton *write = box.addButton(messageText(12), QMessageBox::AcceptRole);
    QAbstractButton *cancel = box.addButton(messageText(5), QMessageBox::RejectRole);
    box.setDefaultButton(static_cast<QPushButton *>(write));
    box.setEscapeButton(cancel);
    box.exec();
    return box.clickedButton() == write;
}

// What the format notices say when the written name is not the typed one:
// a typed image ending that the chosen type replaced (pic.jpg with "PNG
// files" is written as pic.png). Empty when the name is written as typed,
// or only given the chosen type's ending. Mended: the file appeared under
// another name than the user typed without a word.
QString typedNameNote(const QString &typed, const QString &written, const QString &filter)
{
    if (typed == written) return QString();
    const QString suffix = fileSuffix(typed).toLower();
    static const char *const kImageSuffixes[] = {"png", "gif", "jpg", "jpeg", "tif", "tiff", "bmp"};
    bool image = false;
    for (const char *s : kImageSuffixes) image = image || suffix == QLatin1String(s);
    if (!image) return QString();
    return messageText(933).arg(QFileInfo(typed).fileName(), QFileInfo(written).fileName(),
                                filter.section(QStringLiteral(" ("), 0, 0));
}

}  // namespace

QString saveFilterList(bool layer, bool trueColour)
{
    return QObject::tr("PNG files (*.png);;") +
           QObject::tr(trueColour ? "JPEG files (*.jpg *.jpeg);;" : "GIF files (*.gif);;") +
           QObject::tr(layer ? "TIFF files (*.tif);;" : "TIFF files (*.tif *);;") + QObject::tr("BMP files (*.bmp);;");
}

void resolveSaveName(QString *path, int imageType, QString *filter, bool)
{
    // The chosen filter's suffix replaces a typed one of a format written
    // (pic.jpg with PNG chosen is pic.png); `fixSaveName` then adds ".png"
    // where no image suffix is left. The chosen filter stays the format.
    applyFilterSuffix(path, *filter);
    fixSaveName(path, imageType);
}

QString preselectedSaveFilter(bool layer)
{
    const QString f = getImageFormat().toUpper();
    if (f.startsWith(QLatin1String("PNG"))) return QStringLiteral("PNG files (*.png)");
    // The TIFF entry as the dialog lists it ("TIFF files (*.tif *)" for the
    // document), not "TIFF files (*.tif)": a filter the list does not hold
    // selects nothing, and the dialog then wrote PNG where TIFF was set.
    if (f.startsWith(QLatin1String("TIF"))) return listedFilter(kLayerTiffFilter, layer);
    if (f.startsWith(QLatin1String("BMP"))) return QStringLiteral("BMP files (*.bmp)");
    if (f.startsWith(QLatin1String("JPG"))) return QStringLiteral("JPEG files (*.jpg *.jpeg)");
    if (f.startsWith(QLatin1String("GIF"))) return QStringLiteral("GIF files (*.gif)");
    return QString();
}

void applyFilterSuffix(QString *path, const QString &filter)
{
    const QString lower = path->toLower();
    bool cut = false;
    for (const char *s : {".gif", ".png", ".jpg", ".tif", ".bmp"})
        if (lower.endsWith(QLatin1String(s))) {
            path->chop(4);
            cut = true;
            break;
        }
    if (!cut && (lower.endsWith(QLatin1String(".tiff")) || lower.endsWith(QLatin1String(".jpeg")))) path->chop(5);
    if (filter.startsWith(QLatin1String("GIF")))
        path->append(QLatin1String(".gif"));
    else if (filter.startsWith(QLatin1String("TIFF")))
        path->append(QLatin1String(".tif"));
    else if (filter.startsWith(QLatin1String("BMP")))
        path->append(QLatin1String(".bmp"));
    else if (filter.startsWith(QLatin1String("JPEG")))
        path->append(QLatin1String(".jpg"));
}

bool fixSaveName(QString *path, int imageType)
{
    bool changed = ensureImageSuffix(*path);
    const QString suffix = fileSuffix(*path).toLower();
    if ((suffix == QLatin1String("jpg") || suffix == QLatin1String("jpeg")) && imageType == kIndexed) {
        replaceSuffix(*path, QStringLiteral("png"));
        changed = true;
    }
    return changed;
}

// --- saving ---

bool saveDocumentAs(PictolDoc &doc, bool saveAs, QString *name, bool asked)
{
    Layer *main = doc.mainLayer();
    if (!main || doc.layerCount() == 0) return false;
    const Layer *current = doc.currentLayer();
    const bool trueColour = current && current->image().type() == kRgb;
    const QString filters = saveFilterList(false, trueColour);
    QString selected = preselectedSaveFilter(false);
    if (name) name->clear();
    QString path = main->filePath();
    bool changed = false;
    const bool askName = path.isEmpty() || saveAs;
    if (!askName && !asked && !saveNeedsNewFile(path, main->image().type()) && pngBitDepth(path) == 16) {
        // Writing a 16-bit picture back with 8 bits is asked first.
        switch (askDepthLoss(doc, path)) {
        case DepthAnswer::Write: break;
        case DepthAnswer::SaveAs: return saveDocumentAs(doc, true, name);
        case DepthAnswer::Cancel: return false;
        }
    }
    if (askName) {
        // The question about a file written over is asked below, for the
        // file that is really written.
        const QString start = path.isEmpty() ? doc.imageDirectory() : path;
        const QString result = QFileDialog::getSaveFileName(doc.mainWindow(), messageText(13), start, filters,
                                                            &selected, QFileDialog::DontConfirmOverwrite);
        if (result.isEmpty()) return false;
        path = result;
        const bool jpegAsked = selected.startsWith(QLatin1String("JPEG"));
        resolveSaveName(&path, main->image().type(), &selected, false);
        QString chosen = selected;
        setImageFormatFromFilter(chosen);
        if (!mayWriteFormat(doc, jpegAsked, path, main->image().type(), typedNameNote(result, path, selected)))
            return false;
        if (!mayWriteOver(path)) return false;
        changed = true;
    } else {
        // A picture from a file pictol does not write (an opened .pcx, an
        // imported page) is written beside it under its name plus ".png",
        // and an indexed one from a JPEG file under its name as .png.
        const QString own = path;
        if (fixSaveName(&path, main->image().type())) changed = true;
        // Said before it is written, as the question before leaving says
        // it (mended: Save wrote "flower.svg.png" without a word).
        if (!asked && !mayWriteFormat(doc, isJpegSuffix(fileSuffix(own)), path, main->image().type(),
                                      changed ? messageText(861).arg(path) : QString()))
            return false;
        // That file is another than the picture's own: one already there
        // is only replaced when the user says so.
        if (changed && !asked && !mayWriteOver(path)) return false;
    }
    if (fixSaveName(&path, main->image().type())) changed = true;
    // The file holds the picture flattened, as the window shows it; the
    // document keeps its floating layers. Merging them into the document
    // itself lost them without a word and without an undo step, and an
    // undo after such a save showed a picture that was not the document.
    PictolImage flat = doc.flattenedImage();
    if (flat.isNull()) {
        flatCopyFailed(path);
        return false;
    }
    // Said as a merge into the main layer says it: the window takes the
    // layer again, which paints it over the closed dialogs before the write.
    emit doc.layerChanged(doc.currentLayer());
    // The dialogs are gone: the window is painted again before the write,
    // which holds the event loop (its progress shows over the picture).
    if (QWidget *window = doc.mainWindow(); window && window->isVisible()) window->repaint();
    if (!flat.save(path)) {
        saveFailed(path);
        return false;
    }
    if (changed) {
        main->backup() = main->image().copy();
        emit doc.layerChanged(doc.currentLayer());
    }
    main->setFilePath(path);
    // The picture is now the file written: its name (the caption's) is that
    // file's, also when the written copy was a flattened one.
    main->image().setFileName(path);
    main->backup().setFileName(path);
    if (name) *name = path;
    const QByteArray history = QByteArray(getImageIconPath()) + "/history";
    recentListWritten(saveRecentFile(path.toLocal8Bit().constData(), 0, history.constData(), getNumRecentFiles()),
                      history);
    return true;
}

void saveLayerAs(PictolDoc &doc)
{
    Layer *l = doc.currentLayer();
    const bool trueColour = l && l->image().type() == kRgb;
    const QString filters = saveFilterList(true, trueColour);
    QString selected = preselectedSaveFilter(true);
    if (!l) {
        // The entry is there before any picture: said why nothing is saved
        // (mended: message 509 alone named no cause).
        warn(messageText(509), messageText(931));
        return;
    }
    QString path = QFileDialog::getSaveFileName(doc.mainWindow(), messageText(605), doc.imageDirectory(),
                                                filters, &selected, QFileDialog::DontConfirmOverwrite);
    if (path.isEmpty()) return;
    const QString typed = path;
    resolveSaveName(&path, l->image().type(), &selected, true);
    QString chosen = selected;
    setImageFormatFromFilter(chosen);
    if (!mayWriteFormat(doc, false, path, l->image().type(), typedNameNote(typed, path, selected))) return;
    if (!mayWriteOver(path)) return;

    const PictolImage &source = l->backup();
    PictolImage copy = source.copy();
    if (copy.type() == kIndexed) {
        const int n = copy.colorTableCount();
        if (n < 255) {
            // One entry more, of the layer's background colour, fills what
            // the layer does not cover.
            const bool bgInTable = l->bgIndex() >= 0 && l->bgIndex() < n;
            const QRgb bg = bgInTable ? source.color(l->bgIndex()) : l->bgRgb();
            copy.setColorCount(n + 1);
            copy.setColor(n, bg | 0xff000000);
            copy.fill(unsigned(n));
        }
        // A table of 255 colours or more has no room to spare: the copy
        // keeps the layer's pixels everywhere.
    } else {
        copy.fill(l->bgRgb());
    }
    copyRect(copy, 0, 0, source, 0, 0, source.width(), source.height(), false, l->hasMask(),
             l->hasMask() ? &l->mask() : nullptr, l->protectedColors(), l->transparentColors());
    if (!copy.save(path)) {
        saveFailed(path);
        return;
    }
    l->setFilePath(path);
}

bool saveDocumentTo(PictolDoc &doc, const QString &path)
{
    if (!doc.mainLayer() || doc.layerCount() == 0) return false;
    // flattened into the file only, as saveDocumentAs writes it
    PictolImage flat = doc.flattenedImage();
    if (flat.isNull()) {
        flatCopyFailed(path);
        return false;
    }
    if (!flat.save(path)) {
        saveFailed(path);
        return false;
    }
    return true;
}
