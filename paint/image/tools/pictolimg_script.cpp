// pictolimg script: a document opened from IN, a list of steps run on it as
// the program's commands run them (each with its undo record first), and the
// main layer written to OUT. Steps are single arguments of blank-separated
// words; "undo" and "redo" step through the history.
#include "colpalettedlg.h"
#include "docfile.h"
#include "layer.h"
#include "pictoldoc.h"
#include "pictolimg.h"
#include "transformtool.h"
#include "unredo.h"

#include <QtCore/QStringList>
#include <QtWidgets/QApplication>

#include <cstdlib>
#include <memory>

namespace pictolimg {

namespace {

// Turns the arguments after the first two into operations on one document. runScript reads
// argv[0], builds the document with the tool, palette and undo objects that point to it, and hands
// the steps in order to runStep, which splits each one with Words. The first complaint ends the
// loop and the closing write to argv[1] is skipped, though files from earlier "save" steps remain.
// Where runStep puts an undo record itself, it does so before the change, while the old state is
// still there to record.
struct Words {
    QStringList w;
    // Gives false both for a missing word and for one that parseNumber refuses, so callers cannot
    // tell the two apart; word 0 is the operation's name.
    bool number(int i, long lo, long hi, long *out) const
    {
        return i < w.size() && parseNumber(w[i].toLatin1().constData(), lo, hi, out);
    }
};

// Runs one step; an empty result is success, else the complaint.
std::string runStep(const QString &text, PictolDoc &doc, PictolUnRedo &undo)
{
    // Runs of blanks make no empty words, and there is no quoting: a "save" path with a blank in
    // it splits into three words and is refused.
    Words s{text.split(QLatin1Char(' '), Qt::SkipEmptyParts)};
    if (s.w.isEmpty()) return "empty step";
    const QString op = s.w[0];
    long a = 0, b = 0;
    Layer *l = doc.currentLayer();
    if (!l) return "no document";
    if (op == "filter" || op == "filter-inverse") {
        // v[0] is the type and v[1] to v[8] its options; trailing options may be left out and keep
        // these defaults. "filter 3 255" gives {3, 255, 0, 0, 0, 0, 0, 0, 0}.
        long v[9] = {0, 1, 0, 0, 0, 0, 0, 0, 0};
        if (!s.number(1, 0, 1000, &v[0])) return "filter needs a type";
        // lo[i] and hi[i] bound v[i + 1], which comes from word i + 2; the last three options are
        // flags, 0 or 1.
        const long lo[8] = {0, 0, -1000000, -1000000, -1000000, 0, 0, 0};
        const long hi[8] = {0xFFFFFF, 0xFFFFFF, 1000000, 1000000, 1000000, 1, 1, 1};
        for (int i = 0; i < 8 && i + 2 < s.w.size(); ++i)
            if (!s.number(i + 2, lo[i], hi[i], &v[i + 1])) return "bad filter option \"" + s.w[i + 2].toStdString() + "\"";
        // Both operations apply the same filter and differ only in the record: "filter-inverse"
        // stores the type and the first five options, not the flags.
        if (op == "filter")
            doc.putUndo(kChangeImage);
        else
            undo.putLayerFilterData(int(v[0]), int(v[1]), int(v[2]), int(v[3]), int(v[4]), int(v[5]));
        doc.applyFilter(int(v[0]), unsigned(v[1]), unsigned(v[2]), int(v[3]), int(v[4]), int(v[5]), v[6] != 0,
                        v[7] != 0, v[8] != 0);
    } else if (op == "invert" && s.number(1, 0, 15, &a)) {
        // The argument test is part of the condition, so "invert 16" matches no branch and ends in
        // the last else with its complaint.
        doc.invertColors(int(a));
    } else if (op == "swap" && s.number(1, 0, 255, &a) && s.number(2, 0, 255, &b)) {
        doc.swapColors(int(a), int(b));
    } else if (op == "sort" && s.number(1, 0, 100, &a)) {
        doc.sortColors(int(a));
    } else if (op == "contrast") {
        doc.contrastStretch();
    } else if (op == "gradient" && s.number(1, 0, 255, &a) && s.number(2, 0, 255, &b)) {
        doc.colourGradient(int(a), int(b));
    } else if (op == "scale2x") {
        doc.scale2X();
    } else if (op == "scale3x") {
        doc.scale3X();
    } else if (op == "scale4x") {
        doc.scale4X();
    } else if (op == "shrink2x") {
        doc.shrink2X();
    } else if (op == "shrink3x") {
        doc.shrink3X();
    } else if (op == "shrink4x") {
        doc.shrink4X();
    } else if (op == "repeat" && s.number(1, 0, 100, &a)) {
        doc.repeat(int(a));
    } else if (op == "multiply-x" && s.number(1, 1, 100, &a)) {
        doc.multiplyX(int(a));
    } else if (op == "multiply-y" && s.number(1, 1, 100, &a)) {
        doc.multiplyY(int(a));
    } else if (op == "flip-h") {
        doc.putUndo(kChangeFlipHorizontal);
        doc.flipHorizontal();
    } else if (op == "flip-v") {
        doc.putUndo(kChangeFlipVertical);
        doc.flipVertical();
    } else if (op == "rotate90") {
        doc.putUndo(kChangeTurn90);
        doc.rotate90();
    } else if (op == "offset-half") {
        doc.putUndo(kChangeHalfShift);
        doc.offsetHalf();
    } else if ((op == "insert-rows" || op == "remove-rows" || op == "insert-columns" || op == "remove-columns") &&
               s.number(1, 0, 65520, &a) && s.number(2, 1, 65520, &b)) {
        const bool columns = op.endsWith("columns"), insert = op.startsWith("insert");
        // Must come before the change, while rows or columns about to be removed still exist.
        undo.putInsRemData(columns, int(a), int(b), insert);
        if (columns)
            l->insertRemoveColumns(int(a), int(b), true, insert, false, nullptr);
        else
            l->insertRemoveRows(int(a), int(b), true, insert, false, nullptr);
        // The rows or columns were changed on the layer itself, not through the document, so the
        // change has to be announced here.
        doc.emitLayerChanged(true, l == doc.mainLayer());
    } else if (op == "undo") {
        undo.undoStep();
    } else if (op == "redo") {
        undo.redoStep();
    } else if (op == "save" && s.w.size() == 2) {
        std::string error;
        // Writes the main layer even if another one is current, and the script goes on, so one run
        // can write several stages.
        if (!writeImage(s.w[1].toStdString(), doc.mainLayer()->image(), &error)) return error;
    } else {
        return "unknown or incomplete step \"" + text.toStdString() + "\"";
    }
    return std::string();
}

}  // namespace

int runScript(int argc, char **argv)
{
    if (argc < 2) return fail("script needs IN and OUT");
    // Has to be set before the QApplication is made, which picks its platform then; a value
    // already in the environment is kept.
    if (!getenv("QT_QPA_PLATFORM")) setenv("QT_QPA_PLATFORM", "offscreen", 1);
    // QApplication keeps references to argc and argv for as long as it lives, hence static
    // storage.
    static int appArgc = 1;
    static char appName[] = "pictolimg";
    static char *appArgv[] = {appName, nullptr};
    std::unique_ptr<QApplication> app;
    if (!QCoreApplication::instance()) app = std::make_unique<QApplication>(appArgc, appArgv);

    PictolImage probe;
    std::string error;
    if (!readImage(argv[0], &probe, &error)) return fail(error);
    int status = 0;
    {
        // Destruction runs backwards, so the undo object, palette and tool go before the document
        // they point to, and the block ends before app is destroyed.
        PictolDoc doc(nullptr);
        TransformTool tool(1, &doc, 0, nullptr);
        ColPaletteDlg palette(nullptr, "ColorPalette", &doc);
        PictolUnRedo undo(&doc, &tool, &palette);
        QObject::connect(&doc, &PictolDoc::layerChanged, &palette, &ColPaletteDlg::layerChangedSlot);
        if (!openDocumentFromImage(doc, probe, QString::fromLocal8Bit(argv[0])))
            return fail("cannot open " + std::string(argv[0]));
        probe = PictolImage();  // the layer holds the picture now
        for (int i = 2; i < argc && status == 0; ++i) {
            const std::string complaint = runStep(QString::fromLocal8Bit(argv[i]), doc, undo);
            if (!complaint.empty()) status = fail(complaint);
        }
        if (status == 0 && !writeImage(argv[1], doc.mainLayer()->image(), &error)) status = fail(error);
    }
    return status;
}

}  // namespace pictolimg
