// The file commands of the main window: import, layers and brushes from
// files, save, save as, print and revert; the two recent-file menus; a file
// dropped on the window; the Paste state as the system clipboard changes;
// and the import of drawings and page documents (SVG, compressed SVG, PDF,
// PostScript, EPS) as the document or as layers.
#include "pictolapp.h"

#include "brushlist.h"
#include "call_trace.h"
#include "canvasview.h"
#include "clipboard.h"
#include "dialogs.h"
#include "docfile.h"
#include "drawtoolbar.h"
#include "filedecode.h"
#include "iconio/qiconio.h"
#include "importdialogs.h"
#include "layer.h"
#include "layermovetool.h"
#include "messages.h"
#include "pathparts.h"
#include "penbrushutil.h"
#include "pictolimage.h"
#include "pictoldoc.h"
#include "psloader.h"
#include "qbase/bounds.h"
#include "qload.h"
#include "keptsettings.h"
#include "settings.h"
#include "tooldialogs.h"
#include "unredo.h"

#include <QtCore/QDir>
#include <QtCore/QEventLoop>
#include <QtCore/QFile>
#include <QtCore/QFileInfo>
#include <QtCore/QMimeData>
#include <QtCore/QTimer>
#include <QtCore/QUrl>
#include <QtGui/QAction>
#include <QtGui/QClipboard>
#include <QtGui/QDragEnterEvent>
#include <QtGui/QDropEvent>
#include <QtGui/QGuiApplication>
#include <QtGui/QPainter>
#include <QtGui/QPixmap>
#include <QtSvg/QSvgRenderer>
#include <QtWidgets/QApplication>
#include <QtWidgets/QFileDialog>
#include <QtWidgets/QMenu>
#include <QtWidgets/QMessageBox>
#include <QtWidgets/QProgressBar>

#include <poppler-qt6.h>

#include <sys/stat.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <libgen.h>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace {

// The recent-file lists, rebuilt by loadRecentLists.
struct RecentLists {
    QStringList paths1, paths2, texts1, texts2, folders;
    QList<QImage> icons1, icons2;
};
RecentLists &recent()
{
    static RecentLists lists;
    return lists;
}

QByteArray historyFolder() { return QByteArray(getImageIconPath()) + "/history"; }

// The wait cursor for a scope.
struct WaitCursor {
    WaitCursor() { QApplication::setOverrideCursor(Qt::WaitCursor); }
    ~WaitCursor() { QApplication::restoreOverrideCursor(); }
    WaitCursor(const WaitCursor &) = delete;
    WaitCursor &operator=(const WaitCursor &) = delete;
};

// A page rendered at a resolution, or scaled to a size, may be at most this
// large (as the PostScript page loader holds them).
bool pageFits(double w, double h)
{
    return !(std::isnan(w) || std::isnan(h)) && w <= double(PsLoader::kMaxSide) &&
           h <= double(PsLoader::kMaxSide) && w * h <= double(PsLoader::kMaxPixels);
}

// Thumbnails of the import dialogs are pages rendered at 72 dpi. Mend: a
// very large page (longer than PsLoader::kLargePageSide pixels at 72 dpi)
// has its thumbnail rendered at a lower resolution, fitted to this side,
// since at 72 dpi a poster's thumbnail alone takes hundreds of megabytes; a
// page past the page limit gets none. The PostScript dialog's size is the
// first page's measured size at 72 dpi, what its 72-dpi pixmap would be.
constexpr double kThumbnailSide = 256.0;

QString pageTooLarge(int page)
{
    return QStringLiteral("Page %1 is larger than %2 pixels on a side or %3 in all.")
        .arg(page)
        .arg(PsLoader::kMaxSide)
        .arg(PsLoader::kMaxPixels);
}

// A PDF page's thumbnail: none for a page beyond the page limit at 72 dpi,
// the page at 72 dpi, or for a very large page one small enough to fit
// kThumbnailSide.
QImage pageThumbnail(Poppler::Page &page)
{
    const QSizeF points = page.pageSizeF();
    if (!(points.width() > 0 && points.height() > 0) || !pageFits(points.width(), points.height())) return QImage();
    const double longest = std::max(points.width(), points.height());
    const double dpi = longest <= PsLoader::kLargePageSide ? 72.0 : 72.0 * kThumbnailSide / longest;
    return page.renderToImage(dpi, dpi, -1, -1, -1, -1, Poppler::Page::Rotate0);
}

}  // namespace

// --- file dialogs ---

QString PictolApp::setStandardImageFilters() const
{
    return QStringLiteral(
        "All files (*);;Any image (*.png *.gif *.tif *.tiff *.jpg *.jpeg *.bmp *.pcx);;PNG files (*.png);;"
        "JPEG files (*.jpg *.jpeg);;TIFF files (*.tiff *.tif);;GIF files (*.gif);;BMP files (*.bmp);;"
        "PCX files (*.pcx);;");
}

void PictolApp::slotImport()
{
    if (!maySaveIfOpen()) return;
    lastOpenPath = QFileDialog::getOpenFileName(
        this, messageText(11), imagePath,
        QStringLiteral("Any files (*.svg *.pdf *.svgz *.ps *.eps);;SVG files (*.svg);;PDF files (*.pdf);;"
                       "SVGZ files (*.svgz);;PS files (*.ps *.eps);;"));
    if (lastOpenPath.isEmpty()) return;
    QString file = lastOpenPath;
    importDocSlot(file, false);
    imagePath = QFileInfo(file).absolutePath();
}

void PictolApp::slotLayerLoad()
{
    lastOpenPath = QFileDialog::getOpenFileName(this, messageText(604), imagePath, setStandardImageFilters());
    if (lastOpenPath.isEmpty()) return;
    QString file = lastOpenPath;
    loadLayerFile(file);
    imagePath = QFileInfo(file).absolutePath();
}

void PictolApp::loadBrushSlot()
{
    lastOpenPath = QFileDialog::getOpenFileName(this, messageText(604), imagePath, setStandardImageFilters());
    if (lastOpenPath.isEmpty()) return;
    QString file = lastOpenPath;
    loadBrushFile(file);
    imagePath = QFileInfo(file).absolutePath();
}

// --- layers and brushes from files ---

void PictolApp::loadLayerFile(QString &file)
{
    // 1 .. 3: the new layer's corner at the centre of what is visible
    const QRect r = view->visibleImageRect();
    if (!addLayerFromFile(*doc, file)) return;
    doc->setCurrentLayerPos(r.left() + r.width() / 2, r.top() + r.height() / 2);
    // the position fields show where the layer now lies, not where it was made
    if (const Layer *l = doc->currentLayer()) penBrushUtil->showSizeSlot(l->rect());
    // 4, 5
    doc->putUndo(LayerChangeType(0));
    doc->refreshCurrentLayer();
    drawToolBar->setCurrentTool(layerMoveTool, true);
}

void PictolApp::loadBrushFile(QString &file)
{
    PictolBrushList *brushes = PictolBrushList::instance();
    if (file.isEmpty()) return;
    auto *layer = new Layer(file, 2, doc->aspectX(), doc->aspectY());
    iconView->close();
    brushes->addBrushFromLayer(layer);
    delete layer;
}

void PictolApp::slotLayerSave() { saveLayerAs(*doc); }

// --- the file named at start ---

void PictolApp::loadStartFile(QString &file)
{
    // The window comes on the screen, painted, while the picture is read
    // (asked for: a large picture kept the screen black for more than a
    // second before any window came). The picture is read beside the
    // window's events, which go on (the window is shown and painted, the bar
    // moves); the user's input waits until the picture is there. The
    // loaders keep their settings per thread: the reading thread takes the
    // window's.
    const QByteArray name = file.toLocal8Bit();
    const std::string tmp = llibGetTmpDir() ? llibGetTmpDir() : "", gzip = llibGetGzipCommand() ? llibGetGzipCommand() : "",
                      unzip = llibGetUnzipCommand() ? llibGetUnzipCommand() : "",
                      expand = llibGetMsExpandCommand() ? llibGetMsExpandCommand() : "",
                      preview = llibGetVectorPreviewCommand() ? llibGetVectorPreviewCommand() : "";
    PictolImage read;
    QEventLoop wait;
    const bool shown = isVisible();
    if (workProgress) {
        workProgress->setRange(0, 0);  // busy: the reader tells no rows
        const QRect area = view && view->isVisible() ? QRect(view->mapTo(this, QPoint(0, 0)), view->size()) : rect();
        const QSize s(std::min(260, std::max(area.width() / 3, 120)), workProgress->sizeHint().height());
        workProgress->setGeometry(area.right() - s.width() - 8, area.bottom() - s.height() - 8, s.width(), s.height());
        workProgress->show();
        workProgress->raise();
    }
    std::thread reader([&] {
        llibSetTmpDir(tmp.c_str());
        llibSetGzipCommand(gzip.c_str());
        llibSetUnzipCommand(unzip.c_str());
        llibSetMsExpandCommand(expand.c_str());
        llibSetVectorPreviewCommand(preview.c_str());
        PictolImage image;
        if (image.load(QString::fromLocal8Bit(name))) read = image;
        QMetaObject::invokeMethod(&wait, &QEventLoop::quit, Qt::QueuedConnection);
    });
    {
        WaitCursor busy;
        wait.exec(QEventLoop::ExcludeUserInputEvents);
    }
    reader.join();
    if (workProgress) {
        workProgress->hide();
        workProgress->setRange(0, 100);
    }
    // Closed while the picture was read (the window manager's close is no
    // input that waits): the program ends as it would have with its loop
    // running, once that loop runs.
    if (shown && !isVisible()) {
        QTimer::singleShot(0, qApp, &QCoreApplication::quit);
        return;
    }
    // A picture that could not be read is read again here, where its cause
    // is found and said.
    openRasterFile(file, true, read.isNull() ? nullptr : &read);
}

// --- save, print, revert ---

void PictolApp::noteSaved()
{
    // The caption named the file the picture was read from while a floating
    // layer was current (it follows the main layer's changes only), so after
    // a Save as it named another file than the next Save writes: mended, the
    // caption takes the written file's name with the saved state.
    if (const Layer *main = doc->mainLayer()) captionName = main->image().fileName();
    unRedo->setSaved();
}

bool PictolApp::slotFileSave()
{
    QString name;
    view->hideOutline();
    if (!saveDocumentAs(*doc, false, &name)) return false;
    noteSaved();
    return true;
}

bool PictolApp::saveAnswered()
{
    QString name;
    view->hideOutline();
    if (!saveDocumentAs(*doc, false, &name, true)) return false;
    noteSaved();
    return true;
}

bool PictolApp::slotFileSaveAs()
{
    QString name;
    view->hideOutline();
    if (!saveDocumentAs(*doc, true, &name)) return false;
    noteSaved();
    return true;
}

void PictolApp::slotFilePrint()
{
    printDialog->showForCurrentLayer();
    printDialog->setWindowState(printDialog->windowState() | Qt::WindowActive);
}

void PictolApp::revertToSaved()
{
    if (!doc->currentLayer() || !doc->mainLayer()) return;
    const QString name = doc->mainLayer()->image().fileName();
    if (!documentModified() || askRevert() != 0) return;
    // the document is its file again: unchanged, as after an open
    if (openDocument(*doc, name)) unRedo->setSaved();
}

// --- window events ---

void PictolApp::resizeEvent(QResizeEvent *e)
{
    QWidget::resizeEvent(e);
    if (view) view->refresh(-1, -1, -1, -1);
}

void PictolApp::dragEnterEvent(QDragEnterEvent *e)
{
    const QMimeData *data = e->mimeData();
    if (data && data->hasUrls() && data->urls().size() == 1) e->acceptProposedAction();
}

void PictolApp::dropEvent(QDropEvent *e)
{
    const QMimeData *data = e->mimeData();
    if (!data || data->urls().size() != 1) return;
    QString file = data->urls().first().toLocalFile();
    if (file.isEmpty()) return;
    e->acceptProposedAction();
    if (doc->layerCount() > 0) {
        view->hideOutline();
        if (isVectorFile(file))
            importDocSlot(file, true);
        else
            loadLayerFile(file);
    } else if (isVectorFile(file)) {
        importDocSlot(file, false);
    } else {
        loadDocSlot(file);
    }
}

// --- the clipboard ---

void PictolApp::clipBChanged()
{
    const QClipboard *clipboard = QGuiApplication::clipboard();
    const QMimeData *data = clipboard->mimeData();
    const bool ours = data && data->hasFormat(QStringLiteral("application/pictolLayer"));
    if (ours) return;
    const QImage image = clipboard->image();
    const bool foreign = !image.isNull();
    // A foreign picture enables the paste entries now; only a cut or copy in
    // pictol makes `copied` true, which decides Paste after a protected phase.
    for (const char *slot : {"slotEditPaste()", "slotEditMultiplePaste()"})
        if (QAction *a = actionFor(slot)) a->setEnabled(foreign);
    if (foreign) storeClipboardImage(image);
}

// --- the recent-file history ---

void PictolApp::recordRecentFile(QString file)
{
    // A list that cannot be written is said (it was dropped in silence).
    recentListWritten(saveRecentFile(file.toLocal8Bit().constData(), 1, historyFolder().constData(), getNumRecentFiles()),
                      historyFolder());
}

QStringList PictolApp::loadRecentLists()
{
    noteSlotCall("PictolApp::loadRecentLists");
    RecentLists &lists = recent();
    lists = RecentLists();
    char *first[20] = {}, *second[20] = {}, *folders[20] = {};
    getRecentFiles(first, second, folders, historyFolder().constData(), getNumRecentFiles());
    // Every entry of each list, in its order: a file both read and written
    // stands in both lists and so twice in the menus.
    auto take = [this](char **entries, QStringList &paths, QList<QImage> &icons, QStringList &texts) {
        for (int i = 0; i < 20 && entries[i]; ++i) {
            paths.append(QString::fromLocal8Bit(entries[i]));
            QImage icon;
            texts.append(recentFileText(entries[i], icon));
            icons.append(icon);
        }
    };
    take(first, lists.paths1, lists.icons1, lists.texts1);
    take(second, lists.paths2, lists.icons2, lists.texts2);
    for (int i = 0; i < 20 && folders[i]; ++i) {
        lists.folders.append(QString::fromLocal8Bit(folders[i]));
        std::free(folders[i]);
    }
    return lists.folders;
}

QString PictolApp::recentFileText(char *path, QImage &icon)
{
    // 1: the text
    QString text = QString::fromLocal8Bit(path);
    if (!getRecentFileWithPath()) text = text.mid(text.lastIndexOf(QDir::separator()) + 1);
    text = QDir::toNativeSeparators(text);
    // 2: the icon, from the cache or made now, always of the full path
    BrowseImageRecord record;
    std::memset(&record, 0, sizeof record);
    struct stat st {};
    const bool known = ::stat(path, &st) == 0;
    if (known) record.time = int32_t(st.st_mtime);
    static unsigned char scratch[8192];
    setImageBrowseCmap(scratch);
    int result = loadImageI(path, &record, 0);
    if (!(result > 0 && record.icon)) {
        std::free(record.name);
        QByteArray base(path), folder(path);
        record.name = strdup(basename(base.data()));
        setBrowsePath(dirname(folder.data()));
        void *out = nullptr;
        result = loadImageMakeIcon(&record, scratch, &out, 0);
    }
    // 3
    if (result > 0) icon = recentIconImage(record, getImageIconSize());
    // 4: the details
    const bool details = getShowRecentFilesDetail();
    if (details) {
        text += QStringLiteral("\n%1 (%2x%3")
                    .arg(QString::fromLatin1(returnLoaderString(record.format)))
                    .arg(record.width)
                    .arg(record.height);
        if (record.colourType == 1)
            text += QStringLiteral(" %1 %2 ").arg(record.colours == 0 ? 255 : int(record.colours)).arg(messageText(610));
        else if (record.colourType == 7)
            text += QLatin1Char(' ') + messageText(636);
        text += QLatin1Char(')');
    }
    // 5: the date
    if (getShowRecentFilesDate() && known) {
        char date[40];
        struct tm local {};
        const time_t when = st.st_mtime;
        if (localtime_r(&when, &local) && std::strftime(date, sizeof date, "%d.%b.%Y %H:%M", &local) > 0)
            text += (details ? QLatin1Char(' ') : QLatin1Char('\n')) + QString::fromLocal8Bit(date);
    }
    // 6
    std::free(path);
    freeImageI(&record);
    return text;
}

void PictolApp::slotRecent()
{
    loadRecentLists();
    const RecentLists &lists = recent();
    if (!recentFilesMenu || !recentLayersMenu) return;
    recentFilesMenu->clear();
    recentLayersMenu->clear();
    recentFilesMenu->setStyleSheet(QStringLiteral("QMenu:indicator {} "));
    auto add = [this](const QImage &icon, const QString &text) {
        const QIcon shown(QPixmap::fromImage(icon));
        for (QMenu *menu : {recentFilesMenu, recentLayersMenu}) {
            QAction *a = menu->addAction(shown, text);
            const int id = int(menu->actions().size()) - 1;
            a->setData(id);
            if (menu == recentFilesMenu)
                connect(a, &QAction::triggered, this, [this, id] { slotRecentFile(id); });
            else
                connect(a, &QAction::triggered, this, [this, id] { slotRecentLayer(id); });
        }
    };
    for (qsizetype i = 0; i < lists.paths2.size(); ++i) add(lists.icons2[i], lists.texts2[i]);
    if (!lists.paths1.isEmpty()) {
        if (!lists.paths2.isEmpty()) {
            recentFilesMenu->addSeparator();
            recentLayersMenu->addSeparator();
        }
        for (qsizetype i = 0; i < lists.paths1.size(); ++i) add(lists.icons1[i], lists.texts1[i]);
    }
}

namespace {

// The path of the entry whose action in menu carries id: the second list
// first, then (past the separator when both have entries) the first.
QString recentPathFor(const QMenu *menu, int id)
{
    const RecentLists &lists = recent();
    if (!menu) return QString();
    const QList<QAction *> actions = menu->actions();
    auto carries = [&](qsizetype position) {
        return position < actions.size() && actions[position]->data().toInt() == id &&
               !actions[position]->isSeparator();
    };
    const qsizetype count2 = lists.paths2.size(), count1 = lists.paths1.size();
    for (qsizetype i = 0; i < count2; ++i)
        if (carries(i)) return lists.paths2[i];
    const qsizetype s = count1 > 0 && count2 > 0 ? 1 : 0;
    for (qsizetype j = 0; j < count1; ++j)
        if (carries(count2 + s + j)) return lists.paths1[j];
    return QString();
}

}  // namespace

void PictolApp::slotRecentFile(int id)
{
    QString path = recentPathFor(recentFilesMenu, id);
    if (path.isEmpty()) return;
    if (isVectorFile(path)) {
        // an import replaces the document as an open does: ask first
        if (!maySaveIfOpen()) return;
        importDocSlot(path, false);
    } else {
        loadDocSlot(path);
    }
}

void PictolApp::slotRecentLayer(int id)
{
    QString path = recentPathFor(recentLayersMenu, id);
    if (!path.isEmpty()) loadLayerFile(path);
}

// --- importing drawings and page documents ---

namespace {

void importError(QWidget *parent, const QString &cause = QString())
{
    QMessageBox box(QMessageBox::Warning, messageText(9), messageText(512), QMessageBox::Ok, parent);
    box.setObjectName(QStringLiteral("importError"));
    if (!cause.isEmpty()) box.setInformativeText(cause);
    box.exec();
}

// The SVG dialog for a loaded renderer; the picture at the chosen size on
// the background colour when accepted.
bool svgPicture(QWidget *parent, QSvgRenderer &renderer, const QString &file, QRgb background,
                std::vector<QPixmap> *pictures)
{
    const QSize size = renderer.defaultSize();
    QPixmap preview(200, 200);
    preview.fill(Qt::transparent);
    {
        // Asked for (the preview stretched a circle into an ellipse): the
        // drawing keeps its proportions in the square, centred, instead of
        // filling the whole square
        QSizeF fitted(200, 200);
        if (size.width() > 0 && size.height() > 0) fitted = QSizeF(size).scaled(fitted, Qt::KeepAspectRatio);
        QPainter p(&preview);
        renderer.render(&p, QRectF(QPointF((200 - fitted.width()) / 2, (200 - fitted.height()) / 2), fitted));
    }
    ImportSVGDialog dialog(parent);
    dialog.setPixelWidth(size.width());
    dialog.setPixelHeight(size.height());
    dialog.setPreview(preview, size.width(), size.height());
    dialog.setFileName(lastPathComponent(file));
    if (dialog.exec() != QDialog::Accepted) return false;
    QPixmap picture(dialog.pixelWidth(), dialog.pixelHeight());
    picture.fill(QColor::fromRgb(background));
    if (!picture.isNull()) {
        QPainter p(&picture);
        renderer.render(&p);
    }
    pictures->push_back(picture);
    return true;
}

}  // namespace

void PictolApp::importDocSlot(QString &file, bool asLayer)
{
    noteSlotCall("PictolApp::importDocSlot " + file.toStdString() + (asLayer ? " layers" : ""));
    std::vector<QPixmap> pictures;
    int dpiX = 0, dpiY = 0;
    bool resolution = false;
    const QRgb background = penBrushUtil->backgroundColor();
    auto ends = [&file](const char *suffix) { return file.endsWith(QLatin1String(suffix), Qt::CaseInsensitive); };

    // A name without a drawing's or page document's ending imports nothing
    // and shows nothing.
    if (!ends(".svg") && !ends(".pdf") && !ends(".svgz") && !ends(".eps") && !ends(".ps")) return;
    // The readers below open the file as they find it: a FIFO or a device
    // would hold them for ever.
    struct stat st;
    if (stat(file.toLocal8Bit().constData(), &st) == 0 && !S_ISREG(st.st_mode)) {
        importError(this, QStringLiteral("%1 is not a regular file.").arg(file));
        return;
    }
    if (ends(".svg")) {
        QSvgRenderer renderer(file);
        // A drawing that cannot be read (missing, not SVG) gets the import
        // error box with the cause, not an import dialog of 0 x 0 pixels
        // that said nothing of it.
        if (!renderer.isValid()) {
            importError(this, readFailureReason(file));
            return;
        }
        if (!svgPicture(this, renderer, file, background, &pictures)) return;
        recordRecentFile(file);
    } else if (ends(".pdf")) {
        std::unique_ptr<Poppler::Document> pdf = Poppler::Document::load(file, QByteArray(), QByteArray());
        if (!pdf || pdf->isLocked() || pdf->numPages() < 1) {
            importError(this);
            return;
        }
        std::unique_ptr<Poppler::Page> first = pdf->page(0);
        if (!first) {
            importError(this);
            return;
        }
        const QSize pageSize = first->pageSize();
        if (!pageFits(first->pageSizeF().width(), first->pageSizeF().height())) {
            importError(this, pageTooLarge(1));
            return;
        }
        ImportPDFDialog dialog(this);
        dialog.setXResolution(72.0);
        dialog.setYResolution(72.0);
        dialog.setPixelWidth(pageSize.width());
        dialog.setPixelHeight(pageSize.height());
        dialog.captureRatios();
        dialog.updateCmLabels();
        dialog.setFileName(lastPathComponent(file));
        {
            WaitCursor wait;
            QList<QImage> thumbnails;
            for (int i = 0; i < pdf->numPages(); ++i) {
                std::unique_ptr<Poppler::Page> page = pdf->page(i);
                thumbnails.append(page ? pageThumbnail(*page) : QImage());
            }
            dialog.setThumbnails(thumbnails);
        }
        if (dialog.exec() != QDialog::Accepted) return;
        const QList<int> selected = dialog.selectedPages();
        // nothing chosen: nothing imported and nothing recorded
        if (selected.isEmpty()) return;
        const double xRes = dialog.xResolution(), yRes = dialog.yResolution();
        const int w = dialog.pixelWidth(), h = dialog.pixelHeight();
        // every page at that resolution, and the size it is scaled to, must
        // stay within the page limit before anything is rendered
        bool fits = w > 0 && h > 0 && pageFits(w, h);
        for (int index : selected) {
            std::unique_ptr<Poppler::Page> page = pdf->page(index);
            if (!page) {
                fits = false;
                break;
            }
            const QSizeF points = page->pageSizeF();
            fits = fits && pageFits(points.width() * xRes / 72.0, points.height() * yRes / 72.0);
        }
        if (!fits) {
            importError(this);
            return;
        }
        {
            WaitCursor wait;
            for (int index : selected) {
                std::unique_ptr<Poppler::Page> page = pdf->page(index);
                const QImage rendered = page->renderToImage(xRes, yRes, -1, -1, -1, -1, Poppler::Page::Rotate0);
                if (rendered.isNull()) continue;
                pictures.push_back(QPixmap::fromImage(
                    rendered.scaled(w, h, Qt::IgnoreAspectRatio, Qt::FastTransformation)));
            }
            dpiX = int(xRes * 1000.0);
            dpiY = int(yRes * 1000.0);
            resolution = true;
        }
        recordRecentFile(file);
    } else if (ends(".svgz")) {
        // Asked for: the drawing is unpacked in the program (zlib), bounded by
        // the unpack limit, not by an outside "gunzip" waited for 30 s; one
        // over the limit gets the import error with the cause.
        QFile packed(file);
        QByteArray bytes;
        bool tooLarge = false;
        if (packed.open(QIODevice::ReadOnly)) bytes = gunzipBytes(packed.readAll(), &tooLarge);
        if (tooLarge) {
            importError(this, QStringLiteral("The drawing unpacks to more than %1 MB.")
                                  .arg(qbase::kUnpackLimitBytes >> 20));
            return;
        }
        QSvgRenderer renderer(bytes);
        if (!svgPicture(this, renderer, file, background, &pictures)) {
            importError(this);
            return;
        }
        recordRecentFile(file);
    } else if (ends(".eps") || ends(".ps")) {
        const QByteArray name = file.toLocal8Bit();
        PsLoader pages(nullptr);
        {
            WaitCursor wait;
            pages.loadThumbnails(name.constData(), int(kThumbnailSide), 0, PsLoader::kLargePageSide);
        }
        if (pages.pageCount() < 1 || pages.pageSizes().isEmpty()) {
            importError(this, pages.lastError());
            return;
        }
        ImportPSDialog dialog(this);
        dialog.setXResolution(72.0);
        dialog.setYResolution(72.0);
        dialog.setPixelWidth(pages.pageSizes()[0].width());
        dialog.setPixelHeight(pages.pageSizes()[0].height());
        dialog.captureRatios();
        dialog.updateCmLabels();
        dialog.setFileName(lastPathComponent(file));
        dialog.setThumbnails(pages.pages());
        if (dialog.exec() != QDialog::Accepted) return;
        const QList<int> selected = dialog.selectedPages();
        if (!selected.isEmpty()) {
            const double xRes = dialog.xResolution(), yRes = dialog.yResolution();
            auto *again = new PsLoader(nullptr);
            bool loaded = false;
            {
                WaitCursor wait;
                loaded = xRes >= 1.0 && yRes >= 1.0 && xRes < 4294967296.0 && yRes < 4294967296.0 &&
                         again->load(name.constData(), unsigned(xRes), unsigned(yRes));
            }
            if (!loaded) {
                const QString why = again->lastError();
                delete again;
                importError(this, why);
                return;
            }
            for (int index : selected)
                if (QPixmap *page = again->page(index)) pictures.push_back(*page);
            dpiX = int(xRes * 1000.0);
            dpiY = int(yRes * 1000.0);
            resolution = true;
            delete again;
        }
        recordRecentFile(file);
    } else {
        return;
    }

    // placing the pictures
    if (pictures.empty()) return;
    WaitCursor wait;
    size_t next = 0;
    if (!asLayer) {
        openDocumentFromPixmap(*doc, &pictures[0], file);
        next = 1;
    }
    const QRect r = view->visibleImageRect();
    const int n = int(pictures.size() - next);
    if (n > 0) {
        const int dx = (r.width() / 2) / n, dy = (r.height() / 2) / n;
        int ox = dx, oy = dy;
        for (; next < pictures.size(); ++next) {
            if (!addLayerFromPixmap(*doc, &pictures[next], file)) continue;
            if (asLayer) doc->putUndo(LayerChangeType(0));
            doc->setCurrentLayerPos(r.left() + ox, r.top() + oy);
            ox += dx;
            oy += dy;
            doc->refreshCurrentLayer();
            drawToolBar->setCurrentTool(layerMoveTool, true);
        }
    }
    pictures.clear();
    if (resolution && doc->mainLayer()) {
        doc->mainLayer()->image().setDpi(dpiX, dpiY);
        doc->mainLayer()->backup().setDpi(dpiX, dpiY);
    }
    if (doc->mainLayer()) dialogResize->layerChangedSlot(doc->mainLayer());
}
