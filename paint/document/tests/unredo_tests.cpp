// The undo manager: every change type and entry type made as its callers
// make it, undone back to the state before and redone to the state after,
// byte for byte; the stack signals, the modified state and the work files.
#include "unredo.h"

#include "canvasdraw.h"
#include "colpalettedlg.h"
#include "doc_fixture.h"
#include "pictoldoc.h"
#include "qtest.h"
#include "transformtool.h"

#include <QtCore/QCryptographicHash>
#include <QtCore/QDir>
#include <QtTest/QSignalSpy>
#include <QtGui/QBitmap>
#include <QtGui/QPainter>
#include <QtTest/QSignalSpy>

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <zlib.h>

#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

namespace {

using layertest::indexed;
using layertest::numbered;

// The view does not copy the bytes, so whole images can be hashed cheaply. Hex keeps the snapshot
// printable when a comparison fails.
QByteArray hashOf(const void *p, qsizetype n)
{
    return QCryptographicHash::hash(QByteArrayView(static_cast<const char *>(p), n), QCryptographicHash::Md5).toHex();
}

// Hashes the stored bytes and the colour table apart, so an index that changes to another entry of
// the same colour still counts as a difference. A null image returns early, before its bits are
// asked for.
QString imageText(const PictolImage &img)
{
    if (img.isNull()) return "null";
    QString s = QString("%1x%2 t%3 dpi %4,%5 c%6 ").arg(img.width()).arg(img.height()).arg(img.type())
                    .arg(img.dpiX()).arg(img.dpiY()).arg(img.colorTableCount());
    s += hashOf(img.bits(), img.numBytes());
    s += " " + hashOf(img.colorTable(), qsizetype(img.colorTableCount()) * 4);
    return s;
}

// The state that undo must give back, as text (readable on failure).
QString snapshot(const PictolDoc &doc)
{
    QStringList out;
    // The current index is part of the state, so an undo that restores all pixels but leaves
    // another layer current fails too.
    out << QString("layers %1 current %2").arg(doc.layerCount()).arg(doc.currentIndex());
    for (int i = 0; i < doc.layerCount(); ++i) {
        const Layer *l = doc.layer(i);
        QString s = QString("L%1 kind %2 rect %3,%4 %5x%6 shape %7 ").arg(i).arg(l->kind())
                        .arg(l->rect().x()).arg(l->rect().y()).arg(l->rect().width()).arg(l->rect().height())
                        .arg(l->transformMode());
        // Image and backup are both written out. A later stroke takes its old pixels from the
        // backup, so an undo that restored the image alone would spoil the next record.
        s += "image " + imageText(l->image()) + " backup " + imageText(l->backup());
        if (l->hasMask()) {  // the pixels' bits (the padding after a row holds no state)
            QByteArray bits;
            for (int y = 0; y < l->mask().height(); ++y)
                for (int x = 0; x < l->mask().width(); ++x) bits += maskBitAt(l->mask(), x, y) ? '1' : '0';
            s += QString(" mask %1x%2 ").arg(l->mask().width()).arg(l->mask().height()) + hashOf(bits.constData(), bits.size());
        }
        QStringList pts;
        for (const QPoint &p : l->outline()) pts << QString("%1,%2").arg(p.x()).arg(p.y());
        s += " outline " + pts.join(' ');
        // Each of the two flag tables is hashed over its 256 bytes, one for each possible colour
        // index.
        s += " prot " + hashOf(l->protectedColors(), 256) + " transp " + hashOf(l->transparentColors(), 256);
        // Only a tiled layer writes its repeat. The shifts that an untiled layer may still store
        // do not count as state here.
        if (l->isTiled()) {
            int rx, ry, sx, sy;
            l->getRepeat(&rx, &ry, &sx, &sy);
            s += QString(" tiled %1 %2 %3 %4 mirrors").arg(rx).arg(ry).arg(sx).arg(sy);
            for (int t = 0; t < l->tileCount(); ++t)
                s += QString(" %1%2").arg(l->tile(t)->mirrorX).arg(l->tile(t)->mirrorY);
        }
        out << s;
    }
    return out.join('\n');
}

// A document with its transform tool, palette page and undo manager, joined as the tests need them
// but without a window. The manager works through the other three.
struct Fixture {
    explicit Fixture(const PictolImage &main)
        : doc(doctest::docWith(main)), tool(1, doc.get(), 0, nullptr), palette(nullptr, "ColorPalette", doc.get()),
          undo(doc.get(), &tool, &palette)
    {
        emit doc->newDocSig();  // recording starts with a document
        // The manager undoes single colours through the palette page, so the page has to know the
        // layer it shows.
        palette.layerChangedSlot(doc->currentLayer());
    }
    // The order of these members matters: the other three are built with the document's pointer,
    // and destruction in reverse order takes the manager away while the document still exists.
    std::unique_ptr<PictolDoc> doc;
    TransformTool tool;
    ColPaletteDlg palette;
    PictolUnRedo undo;
};

// One row of the table that the tests run through. The main picture is given as a function, so
// each run starts from a new one and nothing carries over from the case before. A null setup means
// the document is used as it is.
struct Case {
    const char *name;
    std::function<PictolImage()> main;
    std::function<void(PictolDoc &)> setup;   // before recording counts
    std::function<void(Fixture &)> change;   // the undo record first, then the change
};

PictolImage tiledMain() { return indexed(9, 7, 12); }

// Adds a 5 x 3 floating layer at (2, 1) that becomes the current layer. Two opposite corners are
// masked out, so a mask that comes back shifted, mirrored or filled does not match.
void addMasked(PictolDoc &doc, int depth)
{
    PictolImage img = depth == 8 ? indexed(5, 3, 6) : numbered(5, 3);
    QImage mask(5, 3, QImage::Format_MonoLSB);
    mask.fill(1);
    mask.setPixel(0, 0, 0);
    mask.setPixel(4, 2, 0);
    doc.addLayer(&img, &mask, 2, 1);
}

// A tiled main layer with a brick shift and mirrored tiles.
void mirroredTiles(PictolDoc &doc)
{
    // Tiles count along the rows, so in this 2 x 2 layout the four have the four flag states:
    // none, X, Y and both. A restore that mixed up tiles or axes would show.
    Layer *main = doc.layer(0);
    main->setRepeat(2, 2, 3, 0);
    main->tile(1)->mirrorX = true;
    main->tile(2)->mirrorY = true;
    main->tile(3)->mirrorX = main->tile(3)->mirrorY = true;
}

// A masked floating layer (index 1) under a second one, the first current.
void twoFloating(PictolDoc &doc)
{
    addMasked(doc, 8);
    // The masked layer is still current here, so the transparent colour goes to it and not to the
    // layer added next.
    doc.currentLayer()->setTransparent(2, true);
    PictolImage img = indexed(3, 2, 5);
    doc.addLayer(&img, nullptr, 1, 4);
    // Adding the second layer made it current; the first is selected again so that the crop has a
    // layer above it to deal with.
    doc.setCurrentIndex(1);
}

// The crop to the current floating layer, as the window's commands make it.
void cropToFloating(Fixture &f)
{
    f.doc->putUndo(kChangePosition);
    // Two records make this one change, so it takes two undo steps. The main layer is named
    // because the current layer is the floating one. Undo takes the replaced main back first and
    // the position after it.
    f.doc->putUndo(f.doc->mainLayer(), kChangeReplaceMain);
    f.doc->currentLayerToDocument();
}

// A stroke as the draw engine reports it: bits on the screen mask, the
// pixels painted, then the image data recorded.
void stroke(Fixture &f, int value)
{
    // Paints the line into the image while the backup still has the old pixels, then records, then
    // commits. The old values can only come from the backup at that point, so commitBackup before
    // putImageData would save the new pixels as the old ones.
    Layer *l = f.doc->currentLayer();
    // The layer hands out its screen bitmap as const; the cast lets the test draw on it in place
    // of the draw engine.
    QBitmap *bm = const_cast<QBitmap *>(l->screenBitmap());
    bm->clear();
    {
        // The inner scope ends the painter before the bitmap is turned into an image.
        QPainter p(bm);
        p.setPen(Qt::color1);
        p.drawLine(2, 3, 17, 9);
    }
    const QImage bits = bm->toImage();
    for (int y = 0; y < l->image().height(); ++y)
        for (int x = 0; x < l->image().width(); ++x)
            if (maskBitAt(bits, x, y)) l->image().setPixel(x, y, uint(value));
    // Screen and image rectangles are the same here, so one screen pixel stands for one image
    // pixel.
    QRect screen(0, 0, l->image().width(), l->image().height()), image = screen;
    f.undo.putImageData(screen, image);
    l->commitBackup();
}

// The table is built on the first call and shared by the tests that use it. Its rows differ in who
// makes the record: some call putUndo themselves, others call a document method that records on
// its own.
const std::vector<Case> &cases()
{
    static const std::vector<Case> all = [] {
        std::vector<Case> c;
        // These return functions that make the picture, with the size captured by value because
        // the lambda outlives this call.
        auto idx = [](int w, int h) { return [=] { return indexed(w, h, 11); }; };
        auto rgb = [](int w, int h) { return [=] { return numbered(w, h); }; };
        c.push_back({"0 new layer", idx(9, 7), nullptr, [](Fixture &f) {
                         PictolImage img = indexed(3, 2, 5);
                         f.doc->addLayer(&img, nullptr, 4, 3);
                         // The record follows the change here, so it is made while the new layer
                         // exists and is the current one.
                         f.doc->putUndo(kChangeNewLayer);
                     }});
        c.push_back({"1 position", idx(9, 7), [](PictolDoc &d) { addMasked(d, 8); }, [](Fixture &f) {
                         f.doc->putUndo(kChangePosition);
                         f.doc->setCurrentLayerPos(5, 4);
                     }});
        // scale2X is called without putUndo, as it makes its own record; shrink2X, multiplyX,
        // invertColors and swapColors do the same in the cases below. A second record here would
        // add a step.
        c.push_back({"2 image, odd indexed main", idx(9, 7), nullptr, [](Fixture &f) { f.doc->scale2X(); }});
        c.push_back({"2 image, even 24-bit main", rgb(8, 6), nullptr, [](Fixture &f) { f.doc->shrink2X(); }});
        c.push_back({"2 image, masked floating layer", idx(9, 7), [](PictolDoc &d) { addMasked(d, 8); },
                     [](Fixture &f) { f.doc->scale2X(); }});
        c.push_back({"2 image, tiled main", tiledMain, [](PictolDoc &d) { d.layer(0)->setRepeat(2, 2, 3, 0); },
                     [](Fixture &f) { f.doc->multiplyX(2); }});
        // The move tool records a wrap-around shift once it is made.
        c.push_back({"3 wrap shift x", idx(9, 7), nullptr, [](Fixture &f) {
                         f.doc->currentLayer()->rollColumns(4);
                         f.doc->putUndo(kChangeShiftX);
                     }});
        c.push_back({"4 wrap shift y", rgb(9, 7), nullptr, [](Fixture &f) {
                         f.doc->currentLayer()->rollRows(2);
                         f.doc->putUndo(kChangeShiftY);
                     }});
        c.push_back({"5 layer removed", idx(9, 7), [](PictolDoc &d) { addMasked(d, 8); }, [](Fixture &f) {
                         // The record has to come first: after deleteLayer the pixels, mask and
                         // outline would be gone.
                         f.doc->putUndo(kChangeRemoveLayer);
                         f.doc->deleteLayer(f.doc->currentIndex());
                     }});
        c.push_back({"5 layer removed over a tiled main, mirrored tiles", tiledMain,
                     [](PictolDoc &d) { mirroredTiles(d), addMasked(d, 8); }, [](Fixture &f) {
                         f.doc->putUndo(kChangeRemoveLayer);
                         f.doc->deleteLayer(f.doc->currentIndex());
                     }});
        c.push_back({"13 selection committed into a tiled main, mirrored tiles", tiledMain,
                     [](PictolDoc &d) { mirroredTiles(d), addMasked(d, 8); }, [](Fixture &f) {
                         // Merging removes the floating layer and changes the main pixels under
                         // it, so the record must be able to bring back both.
                         f.doc->putUndo(kChangeCommitSelection);
                         f.doc->mergeCurrentLayer(PictolDoc::kMergePaste);
                     }});
        c.push_back({"9 half shift, odd masked floating layer", idx(9, 7), [](PictolDoc &d) { addMasked(d, 8); },
                     [](Fixture &f) {
                         f.doc->putUndo(kChangeHalfShift);
                         f.doc->offsetHalf();
                     }});
        c.push_back({"10 floating layer becomes the document", idx(9, 7), twoFloating, cropToFloating});
        c.push_back({"10 floating layer becomes the document, tiled main", tiledMain,
                     [](PictolDoc &d) { mirroredTiles(d), twoFloating(d); }, cropToFloating});
        c.push_back({"10 24-bit floating layer over a 24-bit main", rgb(8, 6), [](PictolDoc &d) { addMasked(d, 24); },
                     cropToFloating});
        c.push_back({"6 flip vertical", rgb(9, 7), nullptr, [](Fixture &f) {
                         f.doc->putUndo(kChangeFlipVertical);
                         f.doc->flipVertical();
                     }});
        c.push_back({"7 flip horizontal", idx(8, 7), nullptr, [](Fixture &f) {
                         f.doc->putUndo(kChangeFlipHorizontal);
                         f.doc->flipHorizontal();
                     }});
        // A quarter turn is not its own inverse as the flips are. It makes 9 x 6 into 6 x 9, and a
        // second turn the same way would leave the picture upside down.
        c.push_back({"8 quarter turn", idx(9, 6), nullptr, [](Fixture &f) {
                         f.doc->putUndo(kChangeTurn90);
                         f.doc->rotate90();
                     }});
        c.push_back({"27 mirror both, odd 24-bit", rgb(9, 7), nullptr, [](Fixture &f) {
                         f.doc->putUndo(kChangeMirrorBoth);
                         f.doc->flipBoth();
                     }});
        c.push_back({"27 mirror both, odd masked floating layer", idx(9, 7), [](PictolDoc &d) { addMasked(d, 8); },
                     [](Fixture &f) {
                         f.doc->putUndo(kChangeMirrorBoth);
                         f.doc->flipBoth();
                     }});
        // Half of 9 is no whole number: the same shift made twice moves by 8 or 10 columns and not
        // by 9. Repeating the step therefore cannot undo it, while with the even 8 x 6 of the next
        // case it can.
        c.push_back({"9 half shift, odd", idx(9, 7), nullptr, [](Fixture &f) {
                         f.doc->putUndo(kChangeHalfShift);
                         f.doc->offsetHalf();
                     }});
        c.push_back({"9 half shift, even 24-bit", rgb(8, 6), nullptr, [](Fixture &f) {
                         f.doc->putUndo(kChangeHalfShift);
                         f.doc->offsetHalf();
                     }});
        c.push_back({"12 colour table", idx(9, 7), nullptr, [](Fixture &f) {
                         // Only the table entry changes and the indices stay, so the snapshot
                         // differs in the hash of the colour table.
                         f.doc->putUndo(kChangeColorTable);
                         f.doc->currentLayer()->setColor(3, qRgb(1, 2, 3));
                     }});
        c.push_back({"13 selection committed", idx(9, 7), [](PictolDoc &d) { addMasked(d, 8); }, [](Fixture &f) {
                         f.doc->putUndo(kChangeCommitSelection);
                         f.doc->mergeCurrentLayer(PictolDoc::kMergePaste);
                     }});
        for (int n : {0, 1, 2, 3, 4, 5, 6, 9, 10, 11, 12, 13}) {
            // Case::name is a plain pointer, so the strings need a home that lasts. They live in a
            // static vector with room for 16, more than the twelve added, because growing it would
            // move the strings and leave earlier names dangling.
            static std::vector<std::string> names = [] { std::vector<std::string> v; v.reserve(16); return v; }();
            names.push_back("colour operation " + std::to_string(n));
            // Operations 5 and 11 get a 24-bit picture and the others an indexed one.
            const bool rgbLayer = n == 5 || n == 11;
            c.push_back({names.back().c_str(), rgbLayer ? std::function<PictolImage()>(rgb(7, 5)) : std::function<PictolImage()>(idx(7, 5)), nullptr,
                         [n](Fixture &f) { f.doc->invertColors(n); }});
        }
        c.push_back({"26 swap colours", idx(7, 5), nullptr, [](Fixture &f) { f.doc->swapColors(3, 5); }});
        for (bool deep : {false, true})
            c.push_back({deep ? "stroke, 24-bit" : "stroke, indexed",
                         deep ? std::function<PictolImage()>(rgb(21, 13)) : std::function<PictolImage()>(idx(21, 13)), nullptr,
                         [deep](Fixture &f) { stroke(f, deep ? 0x123456 : 9); }});
        return c;
    }();
    return all;
}

// Gives each test its own TMPDIR, under which the manager makes its work directory. A Fixture is
// local to a test body, so it is gone before TearDown sets the variable back.
class UndoTest : public ::testing::Test {
protected:
    // The next test's directory is made before its SetUp: give TMPDIR back.
    void SetUp() override
    {
        // The value is copied into a string at once, since setenv may invalidate the pointer from
        // getenv.
        if (const char *t = std::getenv("TMPDIR")) saved = t, hadTmp = true;
        setenv("TMPDIR", tmp.path().c_str(), 1);
    }
    // A variable that was not set before is removed again and not left empty.
    void TearDown() override { hadTmp ? setenv("TMPDIR", saved.c_str(), 1) : unsetenv("TMPDIR"); }
    qtest::TempDir tmp;
    std::string saved;
    bool hadTmp = false;
};

// The bytes of a gzip file read to its end, or -1 when the stream is not
// whole (short, or damaged).
std::int64_t gzipContentSize(const QString &path)
{
    gzFile f = gzopen(path.toLocal8Bit().constData(), "rb");
    if (!f) return -1;
    std::vector<char> buffer(1 << 16);
    std::int64_t n = 0;
    int got;
    while ((got = gzread(f, buffer.data(), unsigned(buffer.size()))) > 0) n += got;
    int error = Z_OK;
    // At a stream that breaks off, gzread hands out what it has and can then return 0 as at a
    // normal end. Only the error state tells the two apart, so all three conditions are needed. A
    // sound file without content gives 0 and not -1.
    gzerror(f, &error);
    const bool whole = got == 0 && error == Z_OK && gzeof(f);
    gzclose(f);
    return whole ? n : -1;
}

TEST_F(UndoTest, EveryChangeTypeUndoesAndRedoes)
{
    for (const Case &c : cases()) {
        SCOPED_TRACE(c.name);
        Fixture f(c.main());
        if (c.setup) c.setup(*f.doc);
        // The setup may have changed the current layer, so the palette page is told again before
        // anything is recorded.
        f.palette.layerChangedSlot(f.doc->currentLayer());
        const QString before = snapshot(*f.doc);
        c.change(f);
        const QString after = snapshot(*f.doc);
        // A change that did nothing would let the undo check below pass without proving anything.
        ASSERT_NE(before, after);
        ASSERT_FALSE(f.undo.undoStack().empty());
        const QString name = f.undo.undoStack().back()->fileName();
        // Entries that keep their data in memory have an empty name and are skipped.
        if (!name.isEmpty()) EXPECT_GE(gzipContentSize(name), 0) << "the file is whole when the step returns";
        // The depth is read before the first step because undoing shrinks the stack. A case can
        // leave more than one entry, such as the crop with its two records, and the state is
        // compared only after all of them.
        const size_t depth = f.undo.undoStack().size();
        for (size_t i = 0; i < depth; ++i) f.undo.undoStep();
        EXPECT_EQ(snapshot(*f.doc), before);
        for (size_t i = 0; i < depth; ++i) f.undo.redoStep();
        EXPECT_EQ(snapshot(*f.doc), after);
    }
}

// Memory that runs out while an entry is made: every recording writer and
// the undo and redo steps say "PictolUnRedo pointer NULL!", record nothing
// and leave the picture as it is; the program goes on.
TEST_F(UndoTest, RefusedAllocationsRecordNothingAndSaySo)
{
    for (const Case &c : cases()) {
        SCOPED_TRACE(c.name);
        Fixture f(c.main());
        if (c.setup) c.setup(*f.doc);
        f.palette.layerChangedSlot(f.doc->currentLayer());
        // Both output streams are captured and joined, so the check does not depend on which of
        // them carries the message.
        testing::internal::CaptureStderr();
        testing::internal::CaptureStdout();
        // 1000 is far more than one change asks for, so no entry gets through. The setting is not
        // part of the Fixture and has to go back to 0 before the next case starts.
        failUndoEntryAllocations(1000);
        c.change(f);
        failUndoEntryAllocations(0);
        std::string said = testing::internal::GetCapturedStdout();
        said += testing::internal::GetCapturedStderr();
        EXPECT_NE(said.find("PictolUnRedo pointer NULL!"), std::string::npos) << said;
        EXPECT_TRUE(f.undo.undoStack().empty());
    }
    for (bool undoing : {true, false}) {
        SCOPED_TRACE(undoing ? "undo" : "redo");
        Fixture f(indexed(9, 7, 11));
        f.doc->scale2X();
        // The redo round needs something to redo, so one step is undone while allocation still
        // works.
        if (!undoing) f.undo.undoStep();
        const QString before = snapshot(*f.doc);
        testing::internal::CaptureStderr();
        testing::internal::CaptureStdout();
        failUndoEntryAllocations(1000);
        // The step must not touch the picture before it has its counter-entry, or the state would
        // change with no way back. The snapshot taken before it proves that.
        undoing ? f.undo.undoStep() : f.undo.redoStep();
        failUndoEntryAllocations(0);
        std::string said = testing::internal::GetCapturedStdout();
        said += testing::internal::GetCapturedStderr();
        EXPECT_NE(said.find("PictolUnRedo pointer NULL!"), std::string::npos) << said;
        EXPECT_EQ(snapshot(*f.doc), before);
    }
}

// A large picture's undo data goes straight into its gzip file: the file
// holds all of it, as a whole stream, the moment the change returns (no
// copy waits in memory for later compression).
TEST_F(UndoTest, LargeImageDataIsWholeOnDiskWhenTheChangeReturns)
{
    Fixture f(numbered(2400, 1600));
    const QString before = snapshot(*f.doc);
    // Only the record is made here, with no change yet, so the file is examined as putUndo leaves
    // it.
    f.doc->putUndo(kChangeImage);
    ASSERT_FALSE(f.undo.undoStack().empty());
    const QString name = f.undo.undoStack().back()->fileName();
    ASSERT_FALSE(name.isEmpty());
    // The pixels alone are 2400 x 1600 x 3 = 11520000 bytes. The file may hold other parts as
    // well, hence "at least".
    EXPECT_GE(gzipContentSize(name), std::int64_t(2400) * 1600 * 3);
    // invertColors adds a record of its own to the one made above, so the loop below undoes until
    // the stack is empty instead of once.
    f.doc->invertColors(5);
    ASSERT_NE(snapshot(*f.doc), before);
    while (!f.undo.undoStack().empty()) f.undo.undoStep();
    EXPECT_EQ(snapshot(*f.doc), before);
}

TEST_F(UndoTest, ImageDataFromTheScreenMask)
{
    for (int depth : {8, 24}) {
        SCOPED_TRACE(depth);
        Fixture f(depth == 8 ? indexed(21, 13, 30) : numbered(21, 13));
        Layer *l = f.doc->currentLayer();
        // stroke draws through this pointer, so a missing bitmap has to end the test here.
        ASSERT_TRUE(l->screenBitmap());
        const QString before = snapshot(*f.doc);
        stroke(f, depth == 8 ? 29 : 0x123456);
        const QString after = snapshot(*f.doc);
        ASSERT_NE(before, after);
        // One rectangle in an untiled layer gives one plain entry with no group around it.
        ASSERT_EQ(f.undo.undoStack().size(), 1u);
        EXPECT_EQ(f.undo.undoStack().back()->type, UndoObject::kImageData);
        f.undo.undoStep();
        EXPECT_EQ(snapshot(*f.doc), before);
        f.undo.redoStep();
        EXPECT_EQ(snapshot(*f.doc), after);
    }
}

// A stroke drawn through the draw engine reaches the manager through the
// window's connection and one undo step takes it back, in a plain and in a
// tiled layer; the manager's repaint requests reach the engine.
TEST_F(UndoTest, StrokeThroughTheDrawEngineIsUndone)
{
    for (bool tiled : {false, true}) {
        SCOPED_TRACE(tiled);
        Fixture f(indexed(16, 12, 20));
        if (tiled) f.doc->layer(0)->setRepeat(2, 2, 0, 0);
        PictolDraw draw(f.doc.get(), nullptr);
        draw.layerChangedSlot(f.doc->currentLayer());
        // From here on the test does not call the manager to record; the entry has to arrive
        // through this connection.
        connectDrawAndUndo(&draw, &f.undo);
        std::vector<QRect> repaints;
        draw.repaintObserver = [&repaints](const QRect &r) { repaints.push_back(r); };
        Layer *l = f.doc->currentLayer();
        const QString before = snapshot(*f.doc);
        // 19 is the last of the 20 colours.
        draw.setFgColorIndx(19);
        draw.resetGlobalMaxRefs();
        {
            QPainter p(const_cast<QBitmap *>(l->screenBitmap()));
            p.setPen(Qt::color1);
            p.drawLine(1, 2, 12, 9);
        }
        draw.refreshDirectDraw(QRect(1, 2, 12, 8), true, true, true);
        // (1, 2) is where the line starts, so this shows that the engine painted before the stack
        // is looked at.
        EXPECT_EQ(l->image().pixelIndex(1, 2), 19);
        const QString after = snapshot(*f.doc);
        ASSERT_NE(before, after);
        ASSERT_FALSE(f.undo.undoStack().empty());
        // In the tiled layer the stroke is stored as several entries under a group marker, in the
        // plain one as a single entry. Either way one step has to empty the stack.
        EXPECT_EQ(f.undo.undoStack().back()->type, tiled ? UndoObject::kGroup : UndoObject::kImageData);
        // Repaints from the drawing itself are dropped, so those counted below come from the undo
        // step.
        repaints.clear();
        f.undo.undoStep();
        EXPECT_TRUE(f.undo.undoStack().empty());
        EXPECT_EQ(snapshot(*f.doc), before);
        EXPECT_FALSE(repaints.empty());
        f.undo.redoStep();
        EXPECT_EQ(snapshot(*f.doc), after);
    }
}

TEST_F(UndoTest, TiledChangeIsOneGroup)
{
    Fixture f(indexed(8, 6, 20));
    f.doc->layer(0)->setRepeat(2, 2, 0, 0);
    Layer *l = f.doc->currentLayer();
    const QString before = snapshot(*f.doc);
    // Columns 6 to 11 and rows 4 to 8 cross the tile borders at column 8 and row 6. In image
    // coordinates that is columns 6 to 7 and 0 to 3, with rows 4 to 5 and 0 to 2.
    QRect screen(6, 4, 6, 5), image(6, 4, 6, 5);  // across all four tiles
    QBitmap *bm = const_cast<QBitmap *>(l->screenBitmap());
    ASSERT_TRUE(bm);
    // Every screen bit is set, so the rectangle alone decides which pixels are recorded.
    bm->fill(Qt::color1);
    f.undo.putImageData(screen, image);
    ASSERT_GE(f.undo.undoStack().size(), 3u);
    EXPECT_EQ(f.undo.undoStack().back()->type, UndoObject::kGroup);
    // The marker lies on top of its members and its value counts them, so an undo step meets it
    // first and knows how many entries to take with it.
    const int n = f.undo.undoStack().back()->value;
    EXPECT_EQ(n, int(f.undo.undoStack().size()) - 1);
    // The same source rectangles are cleared that the record covers; a pixel changed outside them
    // would not come back.
    for (const QRect &r : l->sourceRects(image)) l->image().fillRect(r.x(), r.y(), r.width(), r.height(), 0);
    l->commitBackup();
    const QString after = snapshot(*f.doc);
    ASSERT_NE(after, before);
    f.undo.undoStep();  // one step undoes the whole group
    EXPECT_TRUE(f.undo.undoStack().empty());
    EXPECT_EQ(snapshot(*f.doc), before);
    f.undo.redoStep();
    EXPECT_EQ(snapshot(*f.doc), after);
}

TEST_F(UndoTest, EntryTypesWithoutFiles)
{
    Fixture f(indexed(9, 7, 12));
    PictolImage img = indexed(3, 2, 5);
    f.doc->addLayer(&img, nullptr, 1, 1);

    // 5: the current layer's index.
    f.undo.putLayerNum(f.doc->currentIndex());
    f.doc->setCurrentIndex(0);
    f.undo.undoStep();
    EXPECT_EQ(f.doc->currentIndex(), 1);
    f.undo.redoStep();
    EXPECT_EQ(f.doc->currentIndex(), 0);

    // 3: one palette colour, through the palette page.
    f.palette.layerChangedSlot(f.doc->layer(0));
    const QRgb old = f.palette.colorAt(4);
    // The entry takes the old colour and its position, so it must be made before setColor replaces
    // the colour.
    f.undo.putColorData(old, 4);
    f.palette.setColorPos(4);
    f.palette.setColor(qRgb(9, 9, 9), false);
    f.undo.undoStep();
    EXPECT_EQ(f.doc->layer(0)->image().color(4), old);
    f.undo.redoStep();
    EXPECT_EQ(f.doc->layer(0)->image().color(4), qRgb(9, 9, 9));

    // 6: the tile layout with mirror flags.
    const QString untiled = snapshot(*f.doc);
    // The layer is not tiled at this point, so undo has to remove the tiling and not just go back
    // to another grid.
    f.undo.putTileData();
    f.doc->layer(0)->setRepeat(2, 3, 0, 2);
    // The flag is set after the record and after setRepeat. Redo can bring it back only if the
    // undo step saved the flags along with the grid.
    f.doc->layer(0)->tile(1)->mirrorX = true;
    const QString tiled = snapshot(*f.doc);
    f.undo.undoStep();
    EXPECT_EQ(snapshot(*f.doc), untiled);
    f.undo.redoStep();
    EXPECT_EQ(snapshot(*f.doc), tiled);

    // 9: a tool's own marker goes across and back; clearSpecificData drops it.
    QSignalSpy undone(&f.undo, &PictolUnRedo::undo);
    // The manager keeps nothing of the tool's data: it moves the marker to the other stack and
    // emits a signal, on which the tool acts for itself.
    f.undo.putSpecificData();
    f.undo.undoStep();
    EXPECT_EQ(undone.count(), 1);
    EXPECT_EQ(f.undo.redoStack().back()->type, UndoObject::kToolMarker);
    f.undo.clearSpecificData();
    EXPECT_TRUE(f.undo.redoStack().empty());
}

TEST_F(UndoTest, TransformEntriesDuringAndAfterATransform)
{
    Fixture f(indexed(9, 7, 12));
    // This entry is put below the transform entries on purpose, so that a later undo step meets
    // something that is no transform entry.
    f.undo.putLayerNum(0);
    f.tool.activate();  // the transform begins on the main layer
    ASSERT_TRUE(f.doc->transformInProgress());
    const size_t before = f.undo.undoStack().size();
    // The record holds the values in force before the change: scale 1, angle 0, 9 x 7. applyValues
    // then doubles the size to 18 x 14.
    f.undo.putTransformData(1.0, 1.0, 0.0, 9, 7);
    f.tool.applyValues(18, 14, 2.0, 2.0, 0.0, false, 0);
    ASSERT_EQ(f.doc->currentLayer()->image().width(), 18);
    f.undo.undoStep();  // the transform entry, re-applied through the tool
    double sx, sy, a;
    int w, h;
    f.tool.getTransform(&sx, &sy, &a, &w, &h);
    EXPECT_EQ(sx, 1.0);
    EXPECT_EQ(w, 9);
    EXPECT_EQ(f.doc->currentLayer()->image().width(), 9);
    EXPECT_EQ(f.doc->currentLayer()->image().height(), 7);
    // While a transform is in progress only transform entries may be undone. Undoing anything else
    // would change the document under the tool, so the step leaves the stack alone.
    f.undo.undoStep();  // not a transform entry: stays
    EXPECT_EQ(f.undo.undoStack().size(), before);
    f.undo.redoStep();
    f.tool.getTransform(&sx, &sy, &a, &w, &h);
    EXPECT_EQ(sx, 2.0);
    EXPECT_EQ(h, 14);
    EXPECT_EQ(f.doc->currentLayer()->image().height(), 14);
    f.tool.deactivate();
    EXPECT_FALSE(f.doc->transformInProgress());
    // After the transform, leftover transform entries are dropped.
    f.undo.putTransformData(1.0, 1.0, 0.0, 9, 7);
    // The size is read right after the push, so the check needs only that the step takes something
    // away; how many leftovers go is left open.
    const size_t left = f.undo.undoStack().size();
    f.undo.undoStep();
    EXPECT_LT(f.undo.undoStack().size(), left);
}

TEST_F(UndoTest, FilterRecordsUndoWithTheInverseFilter)
{
    // The mapping is not symmetric: 19 gives 21, but 21 gives 20. Applying it twice therefore need
    // not lead back to the first type.
    EXPECT_EQ(inverseFilterType(13), 14);
    EXPECT_EQ(inverseFilterType(16), 15);
    EXPECT_EQ(inverseFilterType(19), 21);
    EXPECT_EQ(inverseFilterType(21), 20);
    EXPECT_EQ(inverseFilterType(22), 23);
    EXPECT_EQ(inverseFilterType(40), 21);
    Fixture f(indexed(9, 7, 12));
    const QString before = snapshot(*f.doc);
    // The entry holds the filter's type and parameters. Undo runs filter 14 with them, which works
    // because it reverses filter 13 exactly.
    f.undo.putLayerFilterData(13, 1, 0, 0, 0, 0);
    f.doc->applyFilter(13, 1, 0, 0, 0, 0, false, false, false);
    const QString after = snapshot(*f.doc);
    // the filter's layer is made current and back without layerSelected
    QSignalSpy selected(f.doc.get(), &PictolDoc::layerSelected);
    f.undo.undoStep();
    EXPECT_EQ(selected.count(), 0);
    EXPECT_EQ(f.undo.redoStack().back()->type, UndoObject::kFilter);
    EXPECT_EQ(snapshot(*f.doc), before);
    f.undo.redoStep();
    EXPECT_EQ(snapshot(*f.doc), after);
    // The filtered layer is made current for the filter only, quietly.
    PictolImage img = indexed(3, 2, 5);
    f.doc->addLayer(&img, nullptr, 0, 0);
    ASSERT_EQ(f.doc->currentIndex(), 1);
    f.undo.putLayerFilterData(13, 1, 0, 0, 0, 0);
    f.doc->applyFilter(13, 1, 0, 0, 0, 0, false, false, false);
    // Layer 1 was filtered, but layer 0 is current when the undo comes. The step has to work on
    // layer 1 and then return to 0.
    f.doc->selectLayer(0);
    {
        // A new spy starts at zero, so a signal from the selectLayer call above is not counted.
        QSignalSpy selected(f.doc.get(), &PictolDoc::layerSelected);
        f.undo.undoStep();
        EXPECT_EQ(selected.count(), 0);
    }
    EXPECT_EQ(f.doc->currentIndex(), 0);
    EXPECT_EQ(f.undo.redoStack().back()->type, UndoObject::kFilter);
    // A record whose layer is gone stays on the stack.
    f.doc->selectLayer(1);
    f.undo.putLayerFilterData(13, 1, 0, 0, 0, 0);
    f.doc->deleteLayer(1);
    const size_t depth = f.undo.undoStack().size();
    f.undo.undoStep();
    // Without its layer the filter would hit another picture, so the step refuses and keeps the
    // entry.
    EXPECT_EQ(f.undo.undoStack().size(), depth);
}

TEST_F(UndoTest, InsertedAndRemovedRowsAndColumns)
{
    // The cases include counts beyond the edge: removing 9 columns from column 6 of 9 can take
    // only 3, and removing 20 of 7 rows leaves one. Undo has to restore what was really removed
    // and not the count asked for.
    struct Op {
        const char *name;
        bool columns, insert;
        int position, count;
        int depth;
    } ops[] = {
        {"remove rows", false, false, 2, 3, 8},
        {"remove columns past the edge", true, false, 6, 9, 24},
        {"insert rows", false, true, 1, 2, 24},
        {"insert columns", true, true, 0, 4, 8},
        {"remove all rows keeps one", false, false, 0, 20, 8},
    };
    for (const Op &o : ops) {
        SCOPED_TRACE(o.name);
        Fixture f(o.depth == 8 ? indexed(9, 7, 12) : numbered(9, 7));
        const QString before = snapshot(*f.doc);
        // The record is made before the edit because removed rows or columns have to be saved
        // while they exist. It gets the same position and count as the edit, not cut to the image.
        f.undo.putInsRemData(o.columns, o.position, o.count, o.insert);
        Layer *l = f.doc->currentLayer();
        if (o.columns)
            l->insertRemoveColumns(o.position, o.count, true, o.insert, false, nullptr);
        else
            l->insertRemoveRows(o.position, o.count, true, o.insert, false, nullptr);
        const QString after = snapshot(*f.doc);
        ASSERT_NE(before, after);
        f.undo.undoStep();
        EXPECT_EQ(snapshot(*f.doc), before);
        f.undo.redoStep();
        EXPECT_EQ(snapshot(*f.doc), after);
    }
}

TEST_F(UndoTest, StackSignalsAndTheSavedState)
{
    Fixture f(indexed(9, 7, 12));
    QSignalSpy changed(&f.undo, &PictolUnRedo::documentChanged);
    QSignalSpy emptyRedo(&f.undo, &PictolUnRedo::emptyRedo);
    // what a listener (the window's caption) reads when the signal comes
    std::vector<bool> read;
    // Reading isModified inside the handler checks the order in the manager: its state has to be
    // up to date before the signal goes out, or a caption would show the old one.
    QObject::connect(&f.undo, &PictolUnRedo::documentChanged, [&](bool) { read.push_back(f.undo.isModified()); });
    f.doc->scale2X();
    f.undo.setSaved();
    EXPECT_FALSE(f.undo.isModified());
    f.doc->flipHorizontal();  // no record of its own
    f.doc->shrink2X();
    EXPECT_TRUE(f.undo.isModified());
    // Earlier signals are dropped, so the last one below belongs to the undo step.
    changed.clear();
    f.undo.undoStep();
    ASSERT_FALSE(changed.isEmpty());
    EXPECT_FALSE(changed.last().at(0).toBool());  // back at the saved state
    ASSERT_FALSE(read.empty());
    EXPECT_FALSE(read.back());
    // One more step goes back beyond the saved state, and the document counts as changed again.
    f.undo.undoStep();
    EXPECT_TRUE(changed.last().at(0).toBool());
    EXPECT_TRUE(read.back());
    // The redo brings back the one entry present at the save, while the entry for shrink2X stays
    // on the redo stack for the next change to remove.
    f.undo.redoStep();
    emptyRedo.clear();
    f.doc->scale3X();  // a new change empties the redo stack
    ASSERT_FALSE(emptyRedo.isEmpty());
    EXPECT_TRUE(emptyRedo.last().at(0).toBool());
    EXPECT_TRUE(f.undo.redoStack().empty());
    // undone past the saved state, then another change: as deep as when
    // saved, but another picture, so still changed
    f.undo.undoStep();
    EXPECT_FALSE(f.undo.isModified());
    f.undo.undoStep();
    // The stack again holds one entry, as it did at the save, but from shrink2X instead of
    // scale2X. A saved mark that was a mere depth would report this document as unchanged.
    f.doc->shrink2X();
    ASSERT_EQ(f.undo.undoStack().size(), 1u);
    EXPECT_TRUE(f.undo.isModified());
    EXPECT_TRUE(read.back());
}

TEST_F(UndoTest, WorkFilesAndTheirDirectory)
{
    // Declared outside the block, so the path is still known after the manager is gone and its
    // directory can be looked for.
    QString dir;
    {
        Fixture f(indexed(9, 7, 12));
        dir = f.undo.tempDir();
        ASSERT_TRUE(dir.startsWith(QString::fromStdString(tmp.path()) + "/pictol"));
        struct stat st;
        ASSERT_EQ(stat(dir.toLocal8Bit().constData(), &st), 0);
        // The work files hold picture content, so the directory is open to its owner alone.
        EXPECT_EQ(st.st_mode & 0777, 0700u);
        f.doc->scale2X();
        f.doc->invertColors(0);
        // Names follow the stack's counter; every file is a sound gzip stream.
        EXPECT_EQ(f.undo.undoStack()[0]->fileName(), dir + "undo0");
        EXPECT_EQ(f.undo.undoStack()[1]->fileName(), dir + "undo1");
        for (const auto &e : f.undo.undoStack())
            EXPECT_EQ(qtest::run({"gzip", "-t", e->fileName().toStdString()}), 0);
        // The step deletes undo1 and writes redo0: each stack numbers its own files, starting from
        // 0.
        f.undo.undoStep();
        EXPECT_EQ(f.undo.redoStack()[0]->fileName(), dir + "redo0");
        EXPECT_FALSE(QFile::exists(dir + "undo1"));
    }
    // The manager's destructor removes the directory together with the files still in it, here one
    // undo and one redo file.
    EXPECT_FALSE(QDir(dir).exists());
}

TEST_F(UndoTest, NothingIsRecordedBeforeADocument)
{
    // The parts are built by hand because Fixture emits newDocSig in its constructor.
    auto doc = doctest::docWith(indexed(9, 7, 12));
    TransformTool tool(1, doc.get(), 0, nullptr);
    ColPaletteDlg palette(nullptr, "ColorPalette", doc.get());
    PictolUnRedo undo(doc.get(), &tool, &palette);
    // The picture is scaled all the same; only the record is left out. The same call after the
    // signal gives exactly one entry, so the first one was not kept for later.
    doc->scale2X();
    EXPECT_TRUE(undo.undoStack().empty());
    emit doc->newDocSig();
    doc->scale2X();
    EXPECT_EQ(undo.undoStack().size(), 1u);
}

}  // namespace

// The environment is the one from the document fixture and belongs to googletest once added. It is
// set up before the first test, as the palette page and the screen bitmaps need a running
// application object.
int main(int argc, char **argv)
{
    ::testing::InitGoogleTest(&argc, argv);
    ::testing::AddGlobalTestEnvironment(new doctest::AppEnvironment);
    return RUN_ALL_TESTS();
}
