// The main window's numbered operations and colour commands: the
// dispatcher on the document, repeat-last, the contour slots, the help pages
// and the interface language, vectorising through the tracer, repeat
// finding, and the colour commands with the per-column and per-row colour
// lists.
#include "pictolapp.h"

#include "call_trace.h"
#include "canvasview.h"
#include "colordialog.h"
#include "colpalettedlg.h"
#include "dialogs.h"
#include "drawtoolbar.h"
#include "gridpropdlg.h"
#include "layer.h"
#include "messages.h"
#include "operations.h"
#include "penbrushutil.h"
#include "pictoldoc.h"
#include "qbase/process.h"
#include "repeatfind.h"
#include "settings.h"
#include "tempdirs.h"
#include "toolpanels.h"
#include "tools.h"
#include "unredo.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QFileInfo>
#include <QtGui/QAction>
#include <QtWidgets/QApplication>
#include <QtWidgets/QMessageBox>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

// The dispatcher's view of the window: the current layer, the pen panel's
// colours, the measure panel and the document's operations.
class WindowOperations : public ops::Target {
public:
    // Keeps only a reference to the window. menuActivated builds one of these on the stack for a
    // single operation, so the window outlives it. As a friend of PictolApp it reaches the private
    // panels, tools and dialogs directly.
    explicit WindowOperations(PictolApp &app) : w(app) {}

    // Dereferences the current layer without a test, as do width() and height(). The precondition
    // is kept by menuActivated, which returns before building a target when the document has no
    // current layer.
    const PictolImage &image() const { return w.doc->currentLayer()->image(); }
    // Type 1 is the image whose pixels are indices into a colour table; colourList and vectorise
    // test for the same number.
    bool indexed() const override { return image().type() == 1; }
    int width() const override { return w.doc->currentLayer()->rect().width(); }
    int height() const override { return w.doc->currentLayer()->rect().height(); }
    int fgIndex() const override { return w.penBrushUtil->fgIndex(); }
    int bgIndex() const override { return w.penBrushUtil->bgIndex(); }
    QRgb fgColor() const override { return w.penBrushUtil->foregroundColor(); }
    QRgb bgColor() const override { return w.penBrushUtil->backgroundColor(); }
    // Copies the panel's values at the moment of the call, so a later change in the panel does not
    // reach an operation that already holds them.
    ops::MeasureValues measureValues() const override
    {
        const MeasureToolProp *m = w.measureProp;
        ops::MeasureValues v;
        v.x = m->xValue();
        v.y = m->yValue();
        v.third = m->thirdValue();
        v.check1 = m->indexedChecked();
        v.check2 = m->scaleChecked();
        v.check3 = m->bilinearChecked();
        return v;
    }
    void makeMeasureCurrent() override { w.drawToolBar->setCurrentTool(w.measureTool, true); }
    void beep() override { w.beep(); }
    // LayerChangeType(2) is the record this file asks for before it alters the current layer's
    // pixels. Where a layer is about to be added over the main one, as in findRepeat and
    // colourList, it is LayerChangeType(0).
    void putUndo() override { w.doc->putUndo(LayerChangeType(2)); }
    void putLayerFilterData(int type, int fg, int bg, int x, int y, int third) override
    {
        w.unRedo->putLayerFilterData(type, fg, bg, x, y, third);
    }
    void applyFilter(int type, unsigned fg, unsigned bg, int v1, int v2, int v3, bool s1, bool s2, bool s3) override
    {
        w.doc->applyFilter(type, fg, bg, v1, v2, v3, s1, s2, s3);
    }
    // What a and b mean depends on the action: a factor for the scaling cases, a format choice for
    // vectorising, nothing for the dialogs. The grey and contour cases put their undo record here,
    // and crop and repeat finding do so in their own methods. The remaining cases hand over to the
    // document without a record at this level.
    void run(ops::Action action, int a, int b) override
    {
        PictolDoc *doc = w.doc;
        switch (action) {
        case ops::kGridDialog:
            w.gridPropDlg->show();
            // The dialog is modeless and may already be open behind another window, where show()
            // changes nothing. Adding WindowActive to the present state asks for activation and
            // keeps flags such as maximised.
            w.gridPropDlg->setWindowState(w.gridPropDlg->windowState() | Qt::WindowActive);
            break;
        case ops::kHistogram:
            if (doc->currentLayer()) w.histogramDlg->showDialog();
            break;
        case ops::kGuessWeave:
            if (doc->currentLayer()) {
                w.guessWeaveDlg->showDialog();
                w.guessWeaveDlg->setWindowState(w.guessWeaveDlg->windowState() | Qt::WindowActive);
            }
            break;
        case ops::kCrop: w.cropToContent(); break;
        case ops::kGrey:
            // The record has to come before the conversion, because it must hold the layer as it
            // was. The three contour cases below follow the same order.
            putUndo();
            doc->convertCurrentLayer(3, false);
            break;
        case ops::kFindRepeat: w.findRepeat(false); break;
        case ops::kFindExactRepeat: w.findRepeat(true); break;
        case ops::kGradient: doc->colourGradient(a, b); break;
        case ops::kRemoveContours:
            putUndo();
            doc->removeContours(fgIndex());
            break;
        case ops::kThinContours:
            putUndo();
            doc->thinContours(fgIndex());
            break;
        case ops::kPruneContours:
            putUndo();
            doc->pruneContours(fgIndex());
            break;
        case ops::kRepeat: doc->repeat(a); break;
        // 65 is the number slotImageToVectorPDF sends to the dispatcher; another value, such as
        // the 64 of slotImageToVectorSVG, selects SVG.
        case ops::kVectorise: w.vectorise(a == 65); break;
        case ops::kMultiplyX: doc->multiplyX(a); break;
        case ops::kMultiplyY: doc->multiplyY(a); break;
        case ops::kScale:
            // Only 2 and 3 are tested, so every other factor ends up as 4; the shrink case below
            // works the same way.
            if (a == 2) doc->scale2X();
            else if (a == 3) doc->scale3X();
            else doc->scale4X();
            break;
        case ops::kShrink:
            if (a == 2) doc->shrink2X();
            else if (a == 3) doc->shrink3X();
            else doc->shrink4X();
            break;
        case ops::kHalve: doc->halve(a); break;
        case ops::kShrinkAxis: doc->shrinkAxis(a); break;
        case ops::kFilter:
        case ops::kFilterRecorded: break;  // run by the dispatcher itself
        }
    }

private:
    PictolApp &w;
};

void PictolApp::beep()
{
    // The count is what beeps() reports, so a refused command can be noticed even where the sound
    // is off.
    ++beepCount;
    QApplication::beep();
}

void PictolApp::uncheckRepeatView()
{
    // setChecked emits toggled only when the state really changes, so calling this with the repeat
    // view already off has no further effect.
    if (QAction *a = actionFor("setRepeatMode(bool)")) a->setChecked(false);
}

const std::vector<QAction *> &PictolApp::itemActions(int id) const
{
    // The method returns a reference, so an unknown id needs an object that lives on after the
    // call. One shared empty vector serves for all of them, and callers can loop over the result
    // without a test.
    static const std::vector<QAction *> none;
    auto it = items.find(id);
    return it == items.end() ? none : it->second;
}

// --- the dispatcher ---

void PictolApp::menuActivated(int id)
{
    noteSlotCall("PictolApp::menuActivated " + std::to_string(id));
    // Done before the id is looked at, so the outline is hidden for help and language entries too.
    view->hideOutline();
    // Help and language ids are sorted out before the layer test, so they work with no picture
    // open. They also return before lastFilterId is touched: opening a help page between two
    // filters does not change what repeat-last runs.
    if (ops::isHelpId(id)) {
        showHelpPage(id);
        return;
    }
    if (ops::isLanguageId(id)) {
        chooseLanguage(id);
        return;
    }
    if (!doc->currentLayer() || id < 1 || id > 194) return;
    WindowOperations target(*this);
    // The old value goes in and the returned one is stored, which leaves it to the dispatcher
    // whether this id becomes the one to repeat or the earlier one stays.
    lastFilterId = ops::runOperation(target, id, lastFilterId);
}

void PictolApp::cropToContent()
{
    Layer *l = doc->currentLayer();
    if (!l || l->image().type() == 2) return;
    // Remembered now because the current layer changes below: for the main layer a new region
    // layer is added and trimmed in its place, and the last step has to know which case it was.
    const bool wasMain = l->kind() == Layer::kMain;
    if (wasMain) {
        if (l->isTiled()) return;
        // A document of 20 layers has no room for the cropped copy.
        if (doc->layerCount() >= PictolDoc::kMaxLayers) {
            beep();
            return;
        }
        const QRect r(0, 0, l->rect().width(), l->rect().height());
        // The new layer covers the main layer's full size from 0,0. It becomes the current layer,
        // so the undo record and the trimming that follow apply to it and not to the main layer.
        doc->addEmptyLayer(0, 0, r.width(), r.height(), Layer::kRegion, Layer::kShapeRect, false);
        doc->emitLayerChanged(true, false);
        doc->refreshRect(r);
    }
    doc->putUndo(LayerChangeType(2));
    doc->trimCurrentLayer();
    // Only for the main layer: the trimmed region is made the document. Any other layer is simply
    // left trimmed where it is.
    if (wasMain) doc->currentLayerToDocument();
}

// --- repeat-last and the contour slots ---

void PictolApp::contourAverage()
{
    doc->putUndo(LayerChangeType(2));
    doc->smoothContours(penBrushUtil->lineSize(), penBrushUtil->lineSize());
    // 0 lies outside the 1 to 194 that menuActivated accepts. It is a private code which the
    // repeat slots translate back into a call of this method.
    lastFilterId = 0;
}

void PictolApp::despeckleColour(int colour)
{
    doc->putUndo(LayerChangeType(2));
    doc->despeckle(colour, penBrushUtil->lineSize());
    // A negative colour means all colours and is remembered as 6, a single colour as 7. The index
    // itself is not kept: after despeckling colour 3 and then choosing pen colour 5, repeat-last
    // despeckles colour 5.
    lastFilterId = colour < 0 ? 6 : 7;
}

void PictolApp::slotFiltersContourAverage() { contourAverage(); }
void PictolApp::slotFiltersContourDespecleAll() { despeckleColour(-1); }
void PictolApp::slotFiltersContourDespecleSelected() { despeckleColour(penBrushUtil->fgIndex()); }

void PictolApp::slotFiltersRepeatLast1()
{
    if (lastFilterId == -1) {
        beep();
        return;
    }
    // Needed for the codes 0, 6 and 7, which run their methods directly and so bypass the
    // hideOutline call in menuActivated.
    view->hideOutline();
    switch (lastFilterId) {
    case 0: contourAverage(); break;
    case 6: despeckleColour(-1); break;
    case 7: despeckleColour(penBrushUtil->fgIndex()); break;
    default: menuActivated(lastFilterId); break;
    }
}

void PictolApp::slotFiltersRepeatLast10()
{
    if (lastFilterId == -1) {
        beep();
        return;
    }
    view->hideOutline();
    // Each round is a complete run of the operation. For the codes 0, 6 and 7 this means ten undo
    // records, one per round, and the pen's line size is read afresh each time.
    for (int i = 0; i < 10; ++i) {
        switch (lastFilterId) {
        case 0: contourAverage(); break;
        case 6: despeckleColour(-1); break;
        case 7: despeckleColour(penBrushUtil->fgIndex()); break;
        default: menuActivated(lastFilterId); break;
        }
    }
}

// --- the one-line slots ---

void PictolApp::slotFindRepeat() { menuActivated(8); }
void PictolApp::slotFindExactRepeat() { menuActivated(119); }
void PictolApp::slotImageToVectorSVG() { menuActivated(64); }
void PictolApp::slotImageToVectorPDF() { menuActivated(65); }
// The ids run without a gap: X n is 43 + n and Y n is 53 + n, so X3 sends 46 and Y3 sends 56. They
// must agree with the numbers the dispatcher knows.
void PictolApp::slotDuplicateX1() { menuActivated(44); }
void PictolApp::slotDuplicateX2() { menuActivated(45); }
void PictolApp::slotDuplicateX3() { menuActivated(46); }
void PictolApp::slotDuplicateX4() { menuActivated(47); }
void PictolApp::slotDuplicateX5() { menuActivated(48); }
void PictolApp::slotDuplicateX6() { menuActivated(49); }
void PictolApp::slotDuplicateX7() { menuActivated(50); }
void PictolApp::slotDuplicateX8() { menuActivated(51); }
void PictolApp::slotDuplicateX9() { menuActivated(52); }
void PictolApp::slotDuplicateX10() { menuActivated(53); }
void PictolApp::slotDuplicateY1() { menuActivated(54); }
void PictolApp::slotDuplicateY2() { menuActivated(55); }
void PictolApp::slotDuplicateY3() { menuActivated(56); }
void PictolApp::slotDuplicateY4() { menuActivated(57); }
void PictolApp::slotDuplicateY5() { menuActivated(58); }
void PictolApp::slotDuplicateY6() { menuActivated(59); }
void PictolApp::slotDuplicateY7() { menuActivated(60); }
void PictolApp::slotDuplicateY8() { menuActivated(61); }
void PictolApp::slotDuplicateY9() { menuActivated(62); }
void PictolApp::slotDuplicateY10() { menuActivated(63); }
// These start at a factor of 2, so X n is 86 + n and Y n is 95 + n: X2 sends 88, X10 sends 96 and
// Y2 follows with 97.
void PictolApp::slotMultiplyX2() { menuActivated(88); }
void PictolApp::slotMultiplyX3() { menuActivated(89); }
void PictolApp::slotMultiplyX4() { menuActivated(90); }
void PictolApp::slotMultiplyX5() { menuActivated(91); }
void PictolApp::slotMultiplyX6() { menuActivated(92); }
void PictolApp::slotMultiplyX7() { menuActivated(93); }
void PictolApp::slotMultiplyX8() { menuActivated(94); }
void PictolApp::slotMultiplyX9() { menuActivated(95); }
void PictolApp::slotMultiplyX10() { menuActivated(96); }
void PictolApp::slotMultiplyY2() { menuActivated(97); }
void PictolApp::slotMultiplyY3() { menuActivated(98); }
void PictolApp::slotMultiplyY4() { menuActivated(99); }
void PictolApp::slotMultiplyY5() { menuActivated(100); }
void PictolApp::slotMultiplyY6() { menuActivated(101); }
void PictolApp::slotMultiplyY7() { menuActivated(102); }
void PictolApp::slotMultiplyY8() { menuActivated(103); }
void PictolApp::slotMultiplyY9() { menuActivated(104); }
void PictolApp::slotMultiplyY10() { menuActivated(105); }
// Scaling by n is 104 + n and shrinking by n is 107 + n, giving 106 to 108 and 109 to 111.
void PictolApp::slotScale2X() { menuActivated(106); }
void PictolApp::slotScale3X() { menuActivated(107); }
void PictolApp::slotScale4X() { menuActivated(108); }
void PictolApp::slotShrink2X() { menuActivated(109); }
void PictolApp::slotShrink3X() { menuActivated(110); }
void PictolApp::slotShrink4X() { menuActivated(111); }
void PictolApp::slotHalveX() { menuActivated(112); }
void PictolApp::slotHalveY() { menuActivated(113); }
// These do not continue the run of the halving ids 112 and 113; 114 and 115 have no slot in this
// group.
void PictolApp::slotShrinkX() { menuActivated(116); }
void PictolApp::slotShrinkY() { menuActivated(117); }
void PictolApp::slotContourRemove() { menuActivated(41); }
void PictolApp::slotContourThin() { menuActivated(42); }
void PictolApp::slotContourPrune() { menuActivated(43); }

// --- help pages and interface language ---

namespace {

// Starts the program the setting names with one argument, not waiting: the
// setting is the program itself, not shell text.
void startDetached(const QString &command, const QString &argument)
{
    // A setting that is empty or only blanks starts nothing, and the user gets no message.
    if (command.trimmed().isEmpty()) return;
    // Command and argument are separate entries of the argument list, so a path with spaces still
    // arrives as one argument.
    const pid_t pid = qbase::spawnProgram({command.toStdString(), argument.toStdString()});
    // Somebody has to wait for the child, or it would stay as a zombie after it ends. A detached
    // thread does so while the interface goes on; it takes pid by value because this function has
    // returned by then.
    if (pid > 0) std::thread([pid] { qbase::waitProgram(pid); }).detach();
}

}  // namespace

void PictolApp::showHelpPage(int id)
{
    const QString address = ops::helpAddress(id);
    // An id with an address goes to the browser and is finished. An id without one is tried as a
    // document for the other viewer command, and if it has no document either, nothing happens.
    if (!address.isEmpty()) {
        startDetached(getWwwBrowserCommand(), address);
        return;
    }
    QString path = ops::helpDocument(id, getMessagesFile());
    if (path.isEmpty()) return;
    // access gives 0 when the file can be read. Otherwise the path is exchanged for its fallback
    // address, which is handed to the same viewer command.
    if (access(QFile::encodeName(path).constData(), R_OK) != 0) path = ops::helpFallbackAddress(path);
    startDetached(getAcrobatCommand(), path);
}

void PictolApp::chooseLanguage(int id)
{
    // A failed write that sets no errno would otherwise be explained with an error left over from
    // some earlier call.
    errno = 0;
    const bool saved = writeSettings(ops::languageCode(id));
    // Copied at once, because the message lookups and string work below may change errno
    // themselves.
    const int cause = errno;
    // Nothing written (a full disk, a folder that refuses): said, never
    // reported as a language taken over.
    QString text = messageText(825);
    // With no cause known (0), message 897 stands in for the system's text. The two-argument arg()
    // fills both places in one pass, so a percent sign in the path is not taken for a placeholder.
    if (!saved)
        text = messageText(896).arg(settingsFilePath(), cause != 0 ? QString::fromLocal8Bit(std::strerror(cause))
                                                                  : messageText(897));
    // No standard button is asked for, since the one added below takes its label from the
    // program's own message table.
    QMessageBox box(saved ? QMessageBox::Information : QMessageBox::Warning, messageText(saved ? 91 : 9), text,
                    QMessageBox::NoButton, this);
    box.setObjectName("languageBox");
    box.addButton(messageText(3), QMessageBox::AcceptRole);
    box.exec();
}

// --- vectorise ---

QString PictolApp::tracerProgram()
{
    const QString own = QCoreApplication::applicationDirPath() + QStringLiteral("/autotrace");
    // isExecutable is also false for a file that does not exist, so one test covers both cases.
    // The bare name is then left to the search along PATH.
    return QFileInfo(own).isExecutable() ? own : QStringLiteral("autotrace");
}

namespace {

// Runs the tracer and waits for it, at most 60 seconds; false when it could
// not be started or did not end in time (it is then stopped).
bool runTracer(const std::vector<std::string> &argv, int *code, int *status)
{
    const pid_t pid = qbase::spawnProgram(argv);
    if (pid <= 0) return false;
    int s = 0;
    // Polls every 10 ms, at most 6000 times. Only the sleeps are counted, so the real limit is
    // slightly above 60 seconds. No events are handled here: the window does not respond while the
    // tracer runs.
    for (int waited = 0; waited < 60000; waited += 10) {
        const pid_t r = waitpid(pid, &s, WNOHANG);
        if (r == pid) {
            // 127 is the usual exit code of a child whose program could not be executed, so it
            // counts as not started. For a tracer ended by a signal, code is 0 and status is 1,
            // which is why the caller has to look at both. On a false return neither is set.
            if (WIFEXITED(s) && WEXITSTATUS(s) == 127) return false;
            *code = WIFEXITED(s) ? WEXITSTATUS(s) : 0;
            *status = WIFSIGNALED(s) ? 1 : 0;
            return true;
        }
        if (r < 0) return false;
        usleep(10000);
    }
    // SIGKILL cannot be caught, so the blocking wait after it comes to an end; that wait also
    // collects the dead child.
    kill(pid, SIGKILL);
    waitpid(pid, &s, 0);
    return false;
}

}  // namespace

void PictolApp::vectorise(bool pdf)
{
    Layer *current = doc->currentLayer();
    Layer *main = doc->mainLayer();
    // Besides needing both layers, this takes only an indexed current layer, because the number of
    // entries in its colour table is passed to the tracer further down.
    if (!current || !main || current->image().type() != 1) {
        beep();
        return;
    }
    view->hideOutline();
    // The files live in a private directory of this process; the document
    // itself stays as it is: a flattened copy is written.
    QString dir;
    if (!createUniqueTempDir(tempFolder().toLocal8Bit().constData(), "pictol", dir)) {
        std::printf("vectorization not started\n");
        beep();
        return;
    }
    // File names are appended without a separator, so dir has to end in one.
    const QString bitmap = dir + QStringLiteral("image.bmp");
    const QString output = dir + (pdf ? QStringLiteral("vector.pdf") : QStringLiteral("vector.svg"));
    // Starts from a copy of the main image, so the merging below draws into this temporary layer
    // alone. It lives on the stack and is gone when the method returns.
    Layer flat(main->image().copy(), Layer::kMain);
    // Layer 0 is the main layer and already in the copy, so the loop starts at 1 and goes upwards,
    // laying later layers over earlier ones. Hidden layers do not reach the tracer.
    for (int i = 1; i < doc->layerCount(); ++i) {
        Layer *l = doc->layer(i);
        if (!l || l->hidden()) continue;
        doc->mergeLayer(&flat, l->rect(), &l->image(), &l->backup(), false, l->hasMask(),
                        const_cast<QImage *>(&l->mask()), l->transparentColors(), PictolDoc::kMergePaste);
    }
    // Without the bitmap there is nothing to trace. The directory has been created by now, so this
    // early way out has to remove it.
    if (!flat.image().save(bitmap)) {
        QMessageBox::warning(this, messageText(9), messageText(509));
        removeTempDir(dir);
        return;
    }
    // The arguments go to the program one by one, with no shell in between. The colour count is
    // the size of the current layer's table, so a table of 16 entries gives "16".
    const std::vector<std::string> argv = {tracerProgram().toStdString(),
                                           "--output-format",
                                           pdf ? "pdf" : "svg",
                                           "--output-file",
                                           output.toStdString(),
                                           "--despeckle-level",
                                           "20",
                                           "--color-count",
                                           std::to_string(current->image().colorTableCount()),
                                           bitmap.toStdString()};
    int code = 0, status = 0;
    const bool ran = runTracer(argv, &code, &status);
    // A tracer that could not run or failed is printed; the import then
    // says that no drawing came (its failure box names the missing file).
    if (!ran) {
        std::printf("vectorization not started\n");
        // When standard output is a file or a pipe it is buffered; flushing lets the message
        // appear before the import goes on.
        std::fflush(stdout);
    } else if (code != 0 || status != 0) {
        std::printf("vectorization failed %d %d \n", code, status);
        std::fflush(stdout);
    }
    QFile::remove(bitmap);
    // The result replaces the document only after the question about its
    // unsaved changes (an added question: the import replaced unsaved work
    // without a word); "cancel" keeps it.
    if (maySaveIfOpen()) {
        // importDocSlot takes a non-const reference, so it gets its own copy. output keeps the
        // path for the removal below, whatever the import does to its argument.
        QString file = output;
        importDocSlot(file, false);
    }
    // Comes after the import, which has to read the drawing first, and runs as well when the user
    // cancelled. The files are deleted before their directory.
    QFile::remove(output);
    removeTempDir(dir);
}

// --- repeat finding ---

void PictolApp::findRepeat(bool exact)
{
    // Qt keeps override cursors on a stack, so this needs exactly one restoreOverrideCursor. That
    // is why the method has no early return; one added in between would leave the wait cursor on.
    QApplication::setOverrideCursor(Qt::WaitCursor);
    uncheckRepeatView();
    doc->selectLayer(0);
    Layer *main = doc->mainLayer();
    if (main) {
        const PictolImage &img = main->image();
        const int w = img.width(), h = img.height();
        const int rw = exact ? repeatfind::findExactRepeatX(img, w, h) : repeatfind::findRepeatX(img, w, h);
        // The vertical search gets rw instead of w and so looks only at the columns of the repeat
        // just found. In a 300 by 200 picture that repeats every 100 columns, it works on 100 by
        // 200.
        const int rh = exact ? repeatfind::findExactRepeatY(img, rw, h) : repeatfind::findRepeatY(img, rw, h);
        // With 20 layers there is no room for the repeat's layer: a beep and
        // no undo record, rather than a record of a layer the document then
        // refuses (an undo step that takes back nothing).
        if ((rw == w && rh == h) || doc->layerCount() >= PictolDoc::kMaxLayers) {
            // Finding the full size in both directions means there is no smaller repeat. One
            // smaller direction is enough to go on: 100 by 200 in a 300 by 200 picture still gets
            // its layer.
            beep();
        } else {
            // Names the main layer explicitly and comes before the new layer exists, so that undo
            // leads back to the state without it.
            doc->putUndo(main, LayerChangeType(0));
            doc->addEmptyLayer(0, 0, rw, rh, Layer::kRegion, Layer::kShapeRect, false);
            doc->emitLayerChanged(true, false);
            doc->refreshRect(QRect(0, 0, rw, rh));
        }
    }
    QApplication::restoreOverrideCursor();
}

// --- colour commands ---

void PictolApp::slotColorsPopylarity() { doc->sortColors(0); }
// The number selects the sort key in the document: 0 to 4 in the order of these five slots.
void PictolApp::slotColorsHue() { doc->sortColors(1); }
void PictolApp::slotColorsSaturation() { doc->sortColors(2); }
void PictolApp::slotColorsLightness() { doc->sortColors(3); }
void PictolApp::slotColorsSimilarity() { doc->sortColors(4); }
void PictolApp::slotColorInvertAll() { doc->invertColors(0); }
void PictolApp::slotColorInvertRed() { doc->invertColors(1); }
void PictolApp::slotColorInvertGreen() { doc->invertColors(2); }
void PictolApp::slotColorInvertBlue() { doc->invertColors(3); }
void PictolApp::slotColorInvertCyan() { doc->invertColors(4); }
void PictolApp::slotColorInvertYellow() { doc->invertColors(5); }
void PictolApp::slotColorInvertMagenta() { doc->invertColors(6); }
void PictolApp::slotColorInvertGrey() { doc->invertColors(7); }
void PictolApp::slotColorInvertSaturation() { doc->invertColors(8); }
// Channel swaps go through invertColors as well: codes 0 to 8 are the inversions above, 9 to 15
// the swaps. The numbers are an agreement with the document and cannot be renumbered here alone.
void PictolApp::slotColorSwapRGB_GBR() { doc->invertColors(9); }
void PictolApp::slotColorSwapRGB_BRG() { doc->invertColors(10); }
void PictolApp::slotColorSwapRG() { doc->invertColors(11); }
void PictolApp::slotColorSwapRB() { doc->invertColors(12); }
void PictolApp::slotColorSwapGB() { doc->invertColors(13); }
void PictolApp::slotColorSwapSL() { doc->invertColors(14); }
void PictolApp::slotColorSwapPalette() { doc->invertColors(15); }
void PictolApp::slotColorInvertProtected() { doc->invertProtectedColors(); }
void PictolApp::slotColorClearProtected() { doc->clearProtectedColors(); }
void PictolApp::slotColorInvertTransparent() { doc->invertTransparentColors(); }
void PictolApp::slotColorClearTransparent() { doc->clearTransparentColors(); }
void PictolApp::slotContrastStretch() { doc->contrastStretch(); }
void PictolApp::slotColorHighlight() { view->highlightColor(false); }
void PictolApp::slotColorHighlightToggle() { view->highlightColor(true); }
void PictolApp::slotColorBlink() { view->blinkColor(false); }
void PictolApp::slotColorBlinkScroll() { view->blinkColor(true); }

void PictolApp::slotColorEdit()
{
    // Has to come first: the dialog is then fetched from the colour button and used without a null
    // test.
    penBrushUtil->showColorDialog();
    QWidget *dialog = penBrushUtil->colorButton()->colorDialog();
    dialog->setWindowState(dialog->windowState() | Qt::WindowActive);
}

void PictolApp::slotColorTrueToCmap()
{
    view->hideOutline();
    doc->putUndo(LayerChangeType(2));
    // The first argument picks the target: 1 for a colour table, 2 for true colour, and 3 for the
    // grey conversion in WindowOperations::run.
    doc->convertCurrentLayer(1, false);
}

void PictolApp::slotColorCmapToTrue()
{
    view->hideOutline();
    doc->putUndo(LayerChangeType(2));
    doc->convertCurrentLayer(2, false);
}

void PictolApp::slotLoadColormap()
{
    // 4 tells the browser that the chosen file is wanted for its colour map;
    // slotLoadColormapDither passes 5 for the variant with dithering.
    iconView->startBrowse(imagePath, 4);
    iconView->setWindowState(iconView->windowState() | Qt::WindowActive);
}

void PictolApp::slotLoadColormapDither()
{
    iconView->startBrowse(imagePath, 5);
    iconView->setWindowState(iconView->windowState() | Qt::WindowActive);
}

void PictolApp::showReduceColDlg() { reduceColorDlg->showDialog(); }

void PictolApp::showColNumDlg() { colNumDlg->showDialog(); }

void PictolApp::showColorRemapDialog() { colorRemapDlg->showDialog(); }

void PictolApp::insertColor(QRgb, int index)
{
    // The colour value is ignored and only its index is passed on. The two tests are independent,
    // so with both dialogs active each receives the index.
    view->setFocus();
    if (reduceColorDlg->isActive()) reduceColorDlg->showColor(index);
    if (colorRemapDlg->isActive()) colorRemapDlg->insertMainColor(index);
}

void PictolApp::slotColorCountHorizontal() { colourList(true); }
void PictolApp::slotColorCountVertical() { colourList(false); }

void PictolApp::colourList(bool horizontal)
{
    // 1, 2
    uncheckRepeatView();
    doc->selectLayer(0);
    Layer *main = doc->mainLayer();
    if (!main || main->image().type() != 1) return;
    const int n = main->image().colorTableCount();
    // The list needs one more index, n, as filler, and pixels are bytes. With n = 255 the filler
    // is 255 and still fits; with 256 it would wrap to 0 and look like a real colour.
    if (n >= 256) return;
    // A document of 20 layers has no room for the list.
    if (doc->layerCount() >= PictolDoc::kMaxLayers) {
        beep();
        return;
    }
    // 3, 4
    doc->putUndo(main, LayerChangeType(0));
    const PictolImage &img = main->image();
    const int w = img.width(), h = img.height();
    // 5: the used indices of every column (or row), in increasing order
    const int lines = horizontal ? w : h;
    // A line is one column (horizontal) or one row (vertical), and along is its length in pixels.
    // The rest of the method uses these two and does not need separate loops for the directions.
    const int along = horizontal ? h : w;
    std::vector<std::vector<uint8>> used(static_cast<size_t>(lines));
    std::vector<char> mark(256);
    // Starts at 1 so that the new layer is at least one pixel thick even if no line yields an
    // index.
    int maxCount = 1;
    for (int k = 0; k < lines; ++k) {
        std::fill(mark.begin(), mark.begin() + n, 0);
        for (int j = 0; j < along; ++j) {
            // scanLine takes the row: for columns k is the x position and j the row, for rows it
            // is the other way round.
            const int v = horizontal ? img.scanLine(j)[k] : img.scanLine(k)[j];
            if (v < n) mark[size_t(v)] = 1;
        }
        // Walking the marks upwards sorts the indices and drops duplicates: a column with pixels
        // 5, 2, 5 gives 2, 5.
        for (int c = 0; c < n; ++c)
            if (mark[size_t(c)]) used[size_t(k)].push_back(uint8(c));
        maxCount = std::max(maxCount, int(used[size_t(k)].size()));
    }
    // 6
    const QRect visible = view->visibleImageRect();
    // The list spans the full picture along its lines, so every column's colours stand in that
    // same column. Across, it begins at the edge of the visible part, so that it appears where the
    // user is looking.
    if (horizontal)
        doc->addEmptyLayer(0, visible.top(), w, maxCount, Layer::kRegion, Layer::kShapeRect, false);
    else
        doc->addEmptyLayer(visible.left(), 0, maxCount, h, Layer::kRegion, Layer::kShapeRect, false);
    Layer *list = doc->currentLayer();
    // If no new layer became current, writing on would overwrite the picture itself.
    if (!list || list == main) return;
    // 7: the filler colour n, transparent
    list->setColorCount(list->image().colorTableCount() + 1, false);
    // Marks stop at n - 1, so no listed colour shares index n, and making it transparent hides
    // only the padding.
    list->setTransparent(n, true);
    // 8
    PictolImage &out = list->image();
    for (int k = 0; k < lines; ++k) {
        const std::vector<uint8> &u = used[size_t(k)];
        // Shorter lists are padded to the common thickness: with maxCount 3, a column holding 2
        // and 5 is written as 2, 5, n.
        for (int i = 0; i < maxCount; ++i) {
            const uint8 v = i < int(u.size()) ? u[size_t(i)] : uint8(n);
            if (horizontal)
                out.scanLine(i)[k] = v;
            else
                out.scanLine(k)[i] = v;
        }
    }
    // 9
    PictolImage &backup = list->backup();
    // The backup must match what was just drawn. The raw copy is valid only when size and bytes
    // per line agree; with another row length the pixels would land in the wrong places.
    if (!backup.isNull() && backup.width() == out.width() && backup.height() == out.height() &&
        backup.bytesPerLine() == out.bytesPerLine())
        std::memcpy(backup.bits(), out.bits(), size_t(out.numBytes()));
    // Announced only now, when pixels and backup are complete, so that listeners and the repaint
    // do not see a half-filled list.
    doc->emitLayerChanged(true, false);
    doc->refreshRect(list->rect());
}
