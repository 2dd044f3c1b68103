// pictol's undo manager.
#include "unredo.h"

#include "canvasdraw.h"
#include "colpalettedlg.h"
#include "layer.h"
#include "pictoldoc.h"
#include "tempdirs.h"
#include "transformtool.h"
#include "windowservices.h"
#include "workprogress.h"

#include <QtCore/QFile>
#include <QtCore/QtDebug>
#include <QtGui/QBitmap>
#include <QtGui/QImage>

#include <algorithm>
#include <array>
#include <cstring>
#include <new>

namespace {

// Gives null both for a missing document and for an index without a layer, so the callers below
// test this one result instead of testing the document and the layer separately.
Layer *currentOf(PictolDoc *doc) { return doc ? doc->layer(doc->currentIndex()) : nullptr; }

// An entry that cannot be allocated is not recorded: said on the debug
// output, and the program goes on (the entries are made with make_unique,
// whose failure would otherwise end it).
void noEntry() { qDebug("PictolUnRedo pointer NULL!"); }

// Decides whether fileName() may look for a file at all. A new entry type that writes a file must
// be added here, otherwise its file is not removed together with the entry.
bool isFileBacked(int type)
{
    return type == UndoObject::kImageData || type == UndoObject::kLayerData ||
           type == UndoObject::kInsRem || type == UndoObject::kSelectionCommit;
}

// The change type recorded before restoring an entry of `type`.
int inverseChangeType(int type)
{
    // An entry of type 0 is restored by deleting the layer, so the step back needs that layer's
    // pixels and is recorded as 5, and the other way round. The same pairing holds for 10 and 11.
    // Types that fall to the default are taken back by a record of the same type, made from the
    // state before the restore.
    switch (type) {
    case 0: return 5;
    case 5: return 0;
    case 10: return 11;
    case 11: return 10;
    // Colour operations 9 and 10 undo each other, in both directions.
    case 21: return 22;
    case 22: return 21;
    default: return type;
    }
}

// Marks the restores in progress: the document operations they call must not
// record entries of their own.
struct Guard {
    // The old value is put back rather than false, so a nested guard does not end the outer one.
    // As this happens in the destructor, early returns and exceptions in a restore also leave the
    // flag right.
    explicit Guard(bool &flag) : flag_(flag), old_(flag) { flag = true; }
    ~Guard() { flag_ = old_; }
    bool &flag_;
    bool old_;
};

// The mask with pixel (x, y) taken from ((x + dx) mod w, (y + dy) mod h),
// in its own bit order: the wrap-around shift that the half shift makes by
// (w / 2, h / 2).
QImage rolledMask(const QImage &mask, int dx, int dy)
{
    // For a width of 5 the half shift takes each pixel from 2 columns further on. Calling this
    // with dx = 5 - 2 = 3 makes the total 5, a whole turn, and every bit is back in its column. An
    // empty mask, or one that cannot be copied, is returned unshifted.
    const int w = mask.width(), h = mask.height();
    if (w < 1 || h < 1) return mask;
    QImage out = mask.copy();  // the padding bits stay as they were
    if (out.isNull()) return mask;
    const bool lsb = mask.format() == QImage::Format_MonoLSB;
    for (int y = 0; y < h; ++y) {
        // dx and dy must not be negative, because % keeps the sign in C++ and the row or column
        // would then fall before the start. Reading from the untouched mask while writing to the
        // copy keeps shifted bits from being read again.
        const uchar *from = mask.constScanLine((y + dy % h) % h);
        uchar *to = out.scanLine(y);
        for (int x = 0; x < w; ++x) {
            const int sx = (x + dx % w) % w;
            // Bit sx & 7 counts from the low end in the least-significant-bit-first format and
            // from the high end otherwise. Column 10, for example, is in byte 1, at mask 0x04 in
            // the first case and 0x20 in the second.
            const bool bit = lsb ? (from[sx >> 3] >> (sx & 7)) & 1 : (from[sx >> 3] >> (7 - (sx & 7))) & 1;
            const uchar b = uchar(lsb ? 1u << (x & 7) : 0x80u >> (x & 7));
            to[x >> 3] = bit ? uchar(to[x >> 3] | b) : uchar(to[x >> 3] & ~b);
        }
    }
    return out;
}

// What an undo file leaves out of a layer's image and no recorded step
// changes: the file the picture came from (the caption shows it) and its
// repeat multipliers. A restored image takes them from the present one.
void keepFileInfo(PictolImage &restored, const PictolImage &present)
{
    // With a null image on either side there is nothing to carry over, and the restored image
    // keeps what it has.
    if (restored.isNull() || present.isNull()) return;
    restored.setFileName(present.fileName());
    restored.setMultipliers(present.mulX(), present.mulY());
}

}  // namespace

int inverseFilterType(int type)
{
    // The mapping is not symmetrical: 17 is undone by 21, but 21 is undone by 20. That does not
    // add up over repeated steps, because step() moves the recorded entry itself between the
    // stacks and maps its original type afresh for each undo. Redo uses the recorded type
    // unmapped.
    switch (type) {
    case 13: return 14;
    case 14: return 13;
    case 15: return 16;
    case 16: return 15;
    case 17: case 18: case 19: case 20: return 21;
    case 21: return 20;
    case 22: return 23;
    case 23: return 22;
    default: return 21;
    }
}

// --- entries ---

namespace {
// How many of the next entry allocations are still to be refused; 0 is normal running.
int refusedEntryAllocations = 0;
}  // namespace

// A negative count is taken as 0. With 2, the next two entries fail to allocate and the third
// succeeds.
void failUndoEntryAllocations(int n) { refusedEntryAllocations = std::max(n, 0); }

// Being a member of the class, this is what make_unique<UndoObject> calls, so a refusal takes the
// same path as real memory shortage: bad_alloc, caught in the recording slots and in undoStep and
// redoStep. The records inside an entry are allocated elsewhere and are not counted.
void *UndoObject::operator new(std::size_t size)
{
    if (refusedEntryAllocations > 0) {
        --refusedEntryAllocations;
        throw std::bad_alloc();
    }
    return ::operator new(size);
}

// Needed as the partner of the operator new above, which takes its memory from the global one.
void UndoObject::operator delete(void *p) noexcept { ::operator delete(p); }

// An entry owns its files, so popping, clearing or dropping it deletes them from disk. Whatever a
// restore needs from a file must therefore be read while the entry is still alive. The floating
// layer of a crop has a second file, which fileName() does not report.
UndoObject::~UndoObject()
{
    const QString name = fileName();
    if (!name.isEmpty()) QFile::remove(name);
    if (floating && !floating->data.fileName.isEmpty()) QFile::remove(floating->data.fileName);
}

// Returns the name from the first record present, and an empty string for entries kept in memory
// alone, which the destructor takes as nothing to remove.
QString UndoObject::fileName() const
{
    if (!isFileBacked(type)) return QString();
    if (image) return image->fileName;
    if (layer) return layer->fileName;
    if (insRem) return insRem->fileName;
    return QString();
}

// --- the manager ---

PictolUnRedo::PictolUnRedo(PictolDoc *doc, TransformTool *transformTool, ColPaletteDlg *palette)
    : block_(kUndoBlockSize), doc_(doc), transformTool_(transformTool), palette_(palette)
{
    // The byte array is kept in a variable so that its constData() pointer stays valid during the
    // call below. If the directory cannot be made, dirMade_ stays false and beginRecording()
    // refuses every step.
    const QByteArray base = tempFolder().toLocal8Bit();
    dirMade_ = createUniqueTempDir(base.constData(), "pictol", tempDir_);
    if (doc_) {
        // These connections are matched by the text of the signatures at run time. Renaming a slot
        // or changing its parameter types still compiles, but the connection then fails with just
        // a warning on the debug output.
        connect(doc_, SIGNAL(newDocSig()), this, SLOT(newDocSlot()));
        connect(doc_, SIGNAL(putUndoStackSig(Layer*,LayerChangeType)), this,
                SLOT(putLayerData(Layer*,LayerChangeType)));
    }
}

PictolUnRedo::~PictolUnRedo()
{
    // The entries stop their background writes and remove their files first.
    undoStack_.clear();
    redoStack_.clear();
    if (dirMade_) removeTempDir(tempDir_);
}

// The saved state is remembered as a depth of the undo stack, not as content. Saving at depth 3
// means that coming back to depth 3 by undo or redo counts as unchanged, as long as
// beginRecording() has not declared that depth unreachable.
void PictolUnRedo::setSaved()
{
    savedDepth_ = int(undoStack_.size());
    emit documentChanged(false);
}

// Takes back a layer record that turned out not to be needed. The depth is counted from 1, as the
// stack's size just after the record was pushed. With depth 3 and five entries, entry 3 must be
// layer data and entries 4 and 5 transforms; then all three go and two remain. In any other case
// the stack is left alone.
void PictolUnRedo::discardUnusedLayerRecord(int depth)
{
    const int size = int(undoStack_.size());
    if (depth < 1 || depth > size || undoStack_[size_t(depth - 1)]->type != UndoObject::kLayerData) return;
    for (int i = depth; i < size; ++i)
        if (undoStack_[size_t(i)]->type != UndoObject::kTransform) return;
    while (int(undoStack_.size()) >= depth) popEntry(kUndo);  // each entry goes with its file
    // said again once it is gone: the window asks isModified for its caption
    emit documentChanged(isModified());
}

QString PictolUnRedo::nextFileName(Which w) const
{
    // The number is not reserved here: it moves on in pushEntry(), so two calls without a push
    // between them give the same name. A popped entry still owns its number's file while it is
    // being restored, which is why inverse entries go to the other stack, under the other word. No
    // separator is inserted, so tempDir_ must end with one for the files to lie inside it.
    return QStringLiteral("%1%2%3")
        .arg(tempDir_, w == kUndo ? QStringLiteral("undo") : QStringLiteral("redo"))
        .arg(w == kUndo ? undoCounter_ : redoCounter_);
}

// Takes ownership of the entry and advances the counter that names files, also for entries without
// a file. It does not ask restoring_, so step() can push inverse entries while the recording slots
// are shut.
void PictolUnRedo::pushEntry(std::unique_ptr<UndoObject> entry, Which w)
{
    UndoStack &s = stack(w);
    if (s.empty()) {
        if (w == kUndo)
            emit emptyUndo(false);
        else
            emit emptyRedo(false);
    }
    s.push_back(std::move(entry));
    if (w == kUndo) {
        ++undoCounter_;
        // Redo also ends here: with the state saved at depth 3, undone to 2 and redone, the sizes
        // agree again and the document is reported as unchanged.
        emit documentChanged(int(undoStack_.size()) != savedDepth_);
    } else {
        ++redoCounter_;
    }
}

// The caller becomes the owner, and the entry's file lives until the caller lets go of it.
// Lowering the counter keeps it in step with pushEntry(), so putting the same entry back leaves
// its file name in line with the numbering. An empty stack gives null and sends no signal.
std::unique_ptr<UndoObject> PictolUnRedo::popEntry(Which w)
{
    UndoStack &s = stack(w);
    if (s.empty()) return nullptr;
    if (w == kUndo)
        --undoCounter_;
    else
        --redoCounter_;
    // At this point the last entry still lies on the stack, so a listener of this signal must go
    // by its argument and not by the stack's size.
    if (s.size() == 1) {
        if (w == kUndo)
            emit emptyUndo(true);
        else
            emit emptyRedo(true);
    }
    std::unique_ptr<UndoObject> e = std::move(s.back());
    s.pop_back();
    // Said after the entry is gone: the window's caption asks isModified,
    // which must already count the stack without it (else "(changed)"
    // stayed after the last step was undone while the questions saw none).
    if (w == kUndo) emit documentChanged(isModified());
    return e;
}

// Destroying the entries removes their files. The name counters are not reset, which does no harm:
// the numbers just go on from where they were.
void PictolUnRedo::clearStack(Which w)
{
    stack(w).clear();
    if (w == kUndo) {
        emit emptyUndo(true);
        // The depth is now 0, so the document counts as unchanged if it was saved at depth 0.
        emit documentChanged(savedDepth_ != 0);
    } else {
        emit emptyRedo(true);
    }
}

// The common gate of the slots that record a change. It must come before the new entry is written,
// and a true result has already thrown away the redo steps, which no longer fit the document once
// a new change is made.
bool PictolUnRedo::beginRecording()
{
    if (!enabled_ || !dirMade_ || restoring_) return false;
    // A new step after undoing past the saved state: the saved state can
    // no more be reached by a stack of the same depth.
    if (savedDepth_ > int(undoStack_.size())) savedDepth_ = -1;
    if (!redoStack_.empty()) clearStack(kRedo);
    return true;
}

// --- recording slots ---

void PictolUnRedo::putLayerFilterData(int type, int o1, int o2, int o3, int o4, int o5)
{
    // A filter entry holds no pixels, just the layer's address, the filter type and its five
    // options; undo runs the opposite filter. The address does not keep the layer alive, so step()
    // asks the document whether it still contains the layer.
    try {
        Layer *l = currentOf(doc_);
        // The layer is tested first because beginRecording() clears the redo stack: without a
        // layer nothing is recorded and the redo steps survive.
        if (!l || !beginRecording()) return;
        auto e = std::make_unique<UndoObject>(UndoObject::kFilter);
        e->filter = std::make_unique<FilterRecord>();
        e->filter->layer = l;
        e->filter->type = type;
        const int o[5] = {o1, o2, o3, o4, o5};
        std::memcpy(e->filter->options, o, sizeof o);
        pushEntry(std::move(e), kUndo);
    } catch (const std::bad_alloc &) {
        noEntry();
    }
}

// Records the pixels that a drawing has touched. A layer that is not tiled gives one entry. On a
// tiled one the area can fall into several rectangles of the source image, each with its own
// entry, and the marker pushed last lets a single undo take them together.
void PictolUnRedo::putImageData(QRect &screenRect, QRect &imageRect)
{
    try {
        if (!beginRecording()) return;
        currentLayer_ = currentOf(doc_);
        if (!currentLayer_) return;
        if (!currentLayer_->isTiled()) {
            writeImageData(screenRect, imageRect, nullptr, kUndo);
            return;
        }
        // One entry per source rectangle, then a group marker.
        const std::vector<QRect> sources = currentLayer_->sourceRects(imageRect);
        const double ax = currentLayer_->aspectX(), ay = currentLayer_->aspectY();
        int n = 0;
        for (const QRect &r : sources) {
            // The screen rectangle is worked out anew for each source rectangle, cut to whole
            // pixels. At an aspect of 2 in both directions, (10, 5) with size 20 x 8 becomes (20,
            // 10) with size 40 x 16.
            const QRect screen(int(r.x() * ax), int(r.y() * ay), int(r.width() * ax), int(r.height() * ay));
            if (writeImageData(screen, r, nullptr, kUndo)) ++n;
        }
        if (n == 0) return;
        auto g = std::make_unique<UndoObject>(UndoObject::kGroup);
        g->value = n;
        pushEntry(std::move(g), kUndo);
    } catch (const std::bad_alloc &) {
        noEntry();
    }
}

// Reads the layer as it is at the time of the call, so for changes that are undone from saved
// pixels or positions it must run before the change is made.
void PictolUnRedo::putLayerData(Layer *layer, LayerChangeType type)
{
    try {
        if (!layer || !beginRecording()) return;
        writeLayerData(layer, int(type), kUndo);
    } catch (const std::bad_alloc &) {
        noEntry();
    }
}

// Transform entries are of use while the transform is running. Once it has finished, step() drops
// those it meets on its way to the next real entry.
void PictolUnRedo::putTransformData(double scaleX, double scaleY, double angle, int width, int height)
{
    try {
        if (!beginRecording()) return;
        auto e = std::make_unique<UndoObject>(UndoObject::kTransform);
        e->transform = std::make_unique<TransformRecord>(TransformRecord{scaleX, scaleY, angle, width, height});
        pushEntry(std::move(e), kUndo);
    } catch (const std::bad_alloc &) {
        noEntry();
    }
}

void PictolUnRedo::putColorData(QRgb colour, int index)
{
    try {
        if (!beginRecording()) return;
        auto e = std::make_unique<UndoObject>(UndoObject::kColor);
        // The index is kept in one byte, so it must lie between 0 and 255.
        e->color = std::make_unique<ColorRecord>(ColorRecord{uint8(index), colour});
        pushEntry(std::move(e), kUndo);
    } catch (const std::bad_alloc &) {
        noEntry();
    }
}

// Records which layer is to become current again; step() does nothing with it when that layer is
// current already.
void PictolUnRedo::putLayerNum(int index)
{
    try {
        if (!beginRecording()) return;
        auto e = std::make_unique<UndoObject>(UndoObject::kLayerNum);
        e->value = index;
        pushEntry(std::move(e), kUndo);
    } catch (const std::bad_alloc &) {
        noEntry();
    }
}

void PictolUnRedo::putTileData()
{
    try {
        if (!beginRecording()) return;
        writeTiles(kUndo);
    } catch (const std::bad_alloc &) {
        noEntry();
    }
}

// The old entries describe layers of the previous document, and filter entries even hold their
// addresses, so none may outlive the change of document. Recording is switched on again here.
void PictolUnRedo::newDocSlot()
{
    clearStack(kUndo);
    clearStack(kRedo);
    enabled_ = true;
}

// For a removal this must be called before the rows or columns go, because writeInsRem() copies
// them out of the layer's present image.
void PictolUnRedo::putInsRemData(bool columns, int position, int count, bool insert)
{
    try {
        if (!beginRecording()) return;
        writeInsRem(columns, position, count, insert, kUndo);
    } catch (const std::bad_alloc &) {
        noEntry();
    }
}

// A marker stands for a step that a tool handles itself. It bypasses beginRecording(), so the redo
// stack stays. step() just moves the marker to the other stack and sends undo() or redo().
void PictolUnRedo::putSpecificData()
{
    try {
        pushEntry(std::make_unique<UndoObject>(UndoObject::kToolMarker), kUndo);
    } catch (const std::bad_alloc &) {
        noEntry();
    }
}

// Removes the markers from the top of both stacks and stops at the first entry of another type, so
// markers lying beneath such an entry remain.
void PictolUnRedo::clearSpecificData()
{
    for (Which w : {kUndo, kRedo}) {
        while (!stack(w).empty() && stack(w).back()->type == UndoObject::kToolMarker) popEntry(w);
    }
}

// --- writers ---

namespace {

// The set bits of a 1-bit picture into the change mask, row by row: bytes
// with their bit order reversed when the picture's is least significant bit
// first; bits past either width stay clear.
void copyMaskBits(const QImage &part, ChangeMask &mask)
{
    // Built once, at the first call. Byte 0x06, pixels 1 and 2 with the lowest bit first, becomes
    // 0x60, the same pixels with the highest bit first.
    static const auto reversed = [] {
        std::array<uint8, 256> t{};
        for (int i = 0; i < 256; ++i) {
            int r = 0;
            for (int b = 0; b < 8; ++b)
                if (i & (1 << b)) r |= 0x80 >> b;
            t[size_t(i)] = uint8(r);
        }
        return t;
    }();
    const bool lsb = part.format() == QImage::Format_MonoLSB;
    const int w = std::min(mask.width, part.width());
    const int bytes = (w + 7) / 8;
    // Keeps the columns that exist in the last byte. With 3 columns in it, 0xff00 >> 3 is 0x1fe0,
    // of which the low byte 0xe0 keeps the top three bits. A full last byte shifts by 8 and gives
    // 0xff.
    const uint8 lastKeep = uint8(0xff00 >> (w % 8 ? w % 8 : 8));
    for (int y = 0; y < std::min(mask.height, part.height()) && bytes > 0; ++y) {
        const uchar *src = part.constScanLine(y);
        uint8 *dst = mask.bits.data() + std::int64_t(y) * mask.bytesPerLine();
        for (int i = 0; i < bytes; ++i) dst[i] = lsb ? reversed[src[i]] : src[i];
        dst[bytes - 1] &= lastKeep;
    }
}

}  // namespace

// Saves the pixels under a mask and pushes the entry once the file is written; on false the stack
// is unchanged. The mask is either built from the layer's screen bitmap inside maskRect or passed
// in, and then maskRect is not used. The pixels come from backup(), not image(), so backup() must
// still hold what the entry is to bring back.
bool PictolUnRedo::writeImageData(const QRect &maskRect, const QRect &imageRect, const ChangeMask *given,
                                  Which w)
{
    Layer *l = currentLayer_ = currentOf(doc_);
    if (!l) return false;
    auto rec = std::make_unique<ImageDataRecord>();
    rec->x = imageRect.x();
    rec->y = imageRect.y();
    rec->width = imageRect.width();
    rec->height = imageRect.height();
    ChangeMask mask;
    if (given) {
        // A copy is needed because writing the file clears the bits that lie over no source pixel,
        // and the caller's mask is const.
        mask = *given;
    } else {
        // A negative or too large size ends here, before any file exists. Without a screen bitmap
        // the mask simply stays clear.
        if (!mask.reset(rec->width, rec->height)) return false;
        const QBitmap *bitmap = l->screenBitmap();
        QImage part;
        if (bitmap) part = bitmap->copy(maskRect).toImage().convertToFormat(QImage::Format_MonoLSB);
        if (!part.isNull() && maskRect.size() != imageRect.size()) {
            // Drawn at the image's scale through the layer's screen maps.
            int ox = 0, oy = 0, ow = 0, oh = 0;
            // The piece comes back with its own origin (ox, oy) in image pixels and may stick out
            // of the wanted area. With ox = 12 and rec->x = 10, its column 0 lands in column 2 of
            // the mask, and bits that fall outside are dropped.
            QImage scaled = drawToImage(maskRect.x(), maskRect.y(), part, maskRect, l->screenToImageX(),
                                        l->screenToImageY(), &ox, &oy, &ow, &oh);
            if (!scaled.isNull()) {
                part = QImage(rec->width, rec->height, QImage::Format_MonoLSB);
                part.fill(0);
                for (int y = 0; y < scaled.height(); ++y)
                    for (int x = 0; x < scaled.width(); ++x)
                        if (maskBitAt(scaled, x, y) && ox + x - rec->x >= 0 && oy + y - rec->y >= 0 &&
                            ox + x - rec->x < rec->width && oy + y - rec->y < rec->height)
                            part.setPixel(ox + x - rec->x, oy + y - rec->y, 1);
            } else {
                // When the screen maps yield no picture, the bitmap is stretched to the size of
                // the image rectangle instead.
                part = part.scaled(imageRect.size());
            }
        }
        if (!part.isNull()) copyMaskBits(part, mask);
    }
    rec->fileName = nextFileName(w);
    if (!writeImageDataFile(rec->fileName, mask, l->backup(), rec->x, rec->y, block_.data())) return false;
    auto e = std::make_unique<UndoObject>(UndoObject::kImageData);
    e->image = std::move(rec);
    pushEntry(std::move(e), w);
    return true;
}

// Describes the layer and writes its file, returning null if the file cannot be written. It pushes
// nothing: the caller owns the record and must remove the file itself if it gives up before an
// entry holds it.
std::unique_ptr<LayerDataRecord> PictolUnRedo::recordLayer(Layer *l, int changeType, const QString &fileName)
{
    auto rec = std::make_unique<LayerDataRecord>();
    LayerDataRecord &r = *rec;
    const PictolImage &a = l->backup();
    // A type 0 record takes the size from the layer's rectangle. The others take that of the
    // backup image, because its pixels may go into the file and are read back by this size.
    if (changeType == 0) {
        r.x = l->rect().x();
        r.y = l->rect().y();
        r.width = l->rect().width();
        r.height = l->rect().height();
    } else {
        r.x = l->rect().x();
        r.y = l->rect().y();
        r.width = a.width();
        r.height = a.height();
    }
    // A wrap-around shift is undone by going on to the full turn. A width of 100 shifted by 30
    // leaves 70, and rolling by those 70 puts each column back in place.
    r.widthLessShift = r.width - l->rollX();
    r.heightLessShift = r.height - l->rollY();
    r.swapA = l->swapFrom();
    r.swapB = l->swapTo();
    r.dpiX = a.dpiX();
    r.dpiY = a.dpiY();
    r.hasMask = l->hasMask() && !l->mask().isNull();
    r.maskBytesPerLine = (changeType == 0 || !r.hasMask) ? 0 : int(l->mask().bytesPerLine());
    r.bytesPerLineA = a.bytesPerLine();
    r.bitsPerPixelA = a.depth();
    r.colorCountA = a.colorTableCount();
    r.pointCount = int(l->outline().size());
    r.pixelsSaved = changeTypeSavesPixels(changeType);
    r.kind = l->kind();
    r.transformMode = l->transformMode();
    r.changeType = changeType;
    std::memcpy(r.protectedTable, l->protectedColors(), 256);
    std::memcpy(r.transparentTable, l->transparentColors(), 256);
    PictolImage b;
    Layer *main = doc_ ? doc_->mainLayer() : nullptr;
    // Image B is the part of the main layer that lies under this layer, so that committing or
    // adding the layer can be taken back. A tiled main layer has to be rendered first, as its own
    // image holds one repeat of the picture.
    if ((changeType == 0 || changeTypeSavesImageB(changeType)) && main && main != l) {
        const QRect area(r.x, r.y, r.width, r.height);
        if (main->isTiled())
            b = main->renderTiles(area, true);
        else
            b = main->backup().copy(r.x, r.y, r.width, r.height);
        r.bytesPerLineB = b.isNull() ? 0 : b.bytesPerLine();
        r.bitsPerPixelB = b.isNull() ? 0 : b.depth();
        r.colorCountB = b.isNull() ? 0 : b.colorTableCount();
    }
    if (changeTypeSavesImageB(changeType) && b.isNull()) r.colorCountB = 0;
    r.fileName = fileName;
    const bool writeB = changeTypeSavesImageB(changeType) && !b.isNull();
    LayerDataRecord written = r;
    if (changeTypeSavesImageB(changeType) && !writeB) written.bytesPerLineB = 0;
    if (!writeLayerDataFile(r.fileName, written, &l->mask(), l->outline(), a, b)) return nullptr;
    // For type 0, B was fetched just for its sizes. The row size is cleared in the kept record,
    // which must not promise pixels of B that the change type does not save.
    if (!writeB) r.bytesPerLineB = 0;
    return rec;
}

// Describes the current floating layer for a crop, with its pixels in a second file, along with
// those properties of the main layer that the crop would lose. It gives null if the main layer
// itself is current, since there is then no floating layer to keep.
std::unique_ptr<FloatingRecord> PictolUnRedo::recordFloating(Layer *main, const QString &fileName)
{
    Layer *cur = currentOf(doc_);
    if (!doc_ || !cur || cur == main || doc_->currentIndex() < 1) return nullptr;
    std::unique_ptr<LayerDataRecord> data = recordLayer(cur, 2, fileName);
    if (!data) return nullptr;
    auto f = std::make_unique<FloatingRecord>();
    f->data = *data;
    f->index = doc_->currentIndex();
    f->filePath = cur->filePath();
    f->atSourcePosition = cur->atSourcePosition();
    TileRecord &t = f->mainTiles;
    t.tiled = main->isTiled();
    if (t.tiled) {
        main->getRepeat(&t.repeatX, &t.repeatY, &t.shiftX, &t.shiftY);
        for (int i = 0; i < main->tileCount(); ++i) {
            // Two flags for each tile, X before Y, so tile i is found at 2 * i and 2 * i + 1 when
            // the flags are read back.
            t.mirror.push_back(main->tile(i)->mirrorX);
            t.mirror.push_back(main->tile(i)->mirrorY);
        }
    }
    f->mainFgIndex = main->fgIndex();
    f->mainBgIndex = main->bgIndex();
    f->mainFgRgb = main->fgRgb();
    f->mainBgRgb = main->bgRgb();
    f->mainFilePath = main->filePath();
    return f;
}

// Used both for recording and for the inverse entries of step(). The entry is pushed last, when
// its files are complete, so a failure leaves the stack as it was.
bool PictolUnRedo::writeLayerData(Layer *l, int changeType, Which w)
{
    const QString name = nextFileName(w);
    std::unique_ptr<LayerDataRecord> rec = recordLayer(l, changeType, name);
    if (!rec) return false;
    // A crop to the current floating layer keeps that layer too.
    std::unique_ptr<FloatingRecord> floating;
    if (changeType == 10 && doc_ && l == doc_->mainLayer() && currentOf(doc_) != l) {
        floating = recordFloating(l, name + QStringLiteral("f"));
        if (!floating) {
            // No entry owns the first file yet, so no destructor would remove it. The second file
            // has the same name with an f added, which keeps both under one number.
            QFile::remove(name);
            return false;
        }
    }
    // A commit gets an entry type of its own because its redo is not a restore from the file:
    // step() merges the floating layer again, with the merge mode kept in the flag below.
    const int type = changeType == 13 ? UndoObject::kSelectionCommit : UndoObject::kLayerData;
    auto e = std::make_unique<UndoObject>(type);
    e->layer = std::move(rec);
    e->floating = std::move(floating);
    // The main layer's repeat goes with its pixels: turning the repeat into
    // pixels is undone to the tiled layer it came from.
    if (changeType == 2 && doc_ && l == doc_->mainLayer()) e->tiles = recordTiles(l);
    e->flag = windowServices().selectionMergeMode() != 0;
    e->imageName = l->image().fileName();
    e->layerFile = l->filePath();
    pushEntry(std::move(e), w);
    return true;
}

// Records an insertion or a removal at a position. An insertion can be undone from position and
// count alone, while a removal must also save the bytes that are about to disappear.
bool PictolUnRedo::writeInsRem(bool columns, int position, int count, bool insert, Which w)
{
    Layer *l = currentOf(doc_);
    if (!l) return false;
    auto rec = std::make_unique<InsRemRecord>();
    rec->insert = insert;
    rec->columns = columns;
    rec->position = position;
    rec->count = count;
    std::unique_ptr<uint8[]> data;
    if (!insert) {
        // Exactly what the removal takes: it keeps at least one row or column.
        const PictolImage &img = l->image();
        const int extent = columns ? img.width() : img.height();
        // For an extent of 10, position 6 and count 8 there are 4 left to take. Position 0 and
        // count 10 would take all, so the count becomes 9 and one row or column remains. The
        // recorded count has to match the real removal, or undo would insert too many.
        const int taken = std::max(0, std::min(count, extent - position));
        const int keep = extent - taken;
        rec->count = keep < 1 ? std::max(0, taken - 1) : taken;
        if (rec->count > 0) {
            std::int64_t n = 0;
            // The buffer returned by the layer now belongs to data, which releases it as an array
            // when this method ends.
            data.reset(columns ? Layer::copyColumns(img, position, rec->count, &n)
                               : Layer::copyRows(img, position, rec->count, &n));
            rec->length = data ? n : 0;
        }
    }
    rec->fileName = nextFileName(w);
    if (!writeBytesFile(rec->fileName, data.get(), rec->length)) return false;
    auto e = std::make_unique<UndoObject>(UndoObject::kInsRem);
    e->insRem = std::move(rec);
    pushEntry(std::move(e), w);
    return true;
}

// For a layer that is not tiled the remaining fields keep their defaults, so two such records
// compare equal in sameTiles().
std::unique_ptr<TileRecord> PictolUnRedo::recordTiles(Layer *main)
{
    auto rec = std::make_unique<TileRecord>();
    rec->tiled = main->isTiled();
    if (rec->tiled) {
        main->getRepeat(&rec->repeatX, &rec->repeatY, &rec->shiftX, &rec->shiftY);
        for (int i = 0; i < main->tileCount(); ++i) {
            rec->mirror.push_back(main->tile(i)->mirrorX);
            rec->mirror.push_back(main->tile(i)->mirrorY);
        }
    }
    return rec;
}

bool PictolUnRedo::writeTiles(Which w)
{
    Layer *main = doc_ ? doc_->mainLayer() : nullptr;
    if (!main) return false;
    auto e = std::make_unique<UndoObject>(UndoObject::kTiles);
    e->tiles = recordTiles(main);
    pushEntry(std::move(e), w);
    return true;
}

// --- undo and redo ---

void PictolUnRedo::undoStep()
{
    // If memory runs out inside step(), its Guard is unwound before the exception arrives here, so
    // recording is not left shut.
    try {
        step(kUndo, kRedo);
    } catch (const std::bad_alloc &) {
        noEntry();
    }
}

void PictolUnRedo::redoStep()
{
    try {
        step(kRedo, kUndo);
    } catch (const std::bad_alloc &) {
        noEntry();
    }
}

// Moves one step from one stack to the other. Apart from markers and filters, whose entry itself
// changes stacks, an inverse entry is made from the present state first, then the popped entry is
// restored and destroyed. Where an entry is put back on its own stack, nothing has changed and no
// signal is sent.
void PictolUnRedo::step(Which from, Which to)
{
    const bool undoing = from == kUndo;
    std::unique_ptr<UndoObject> e = popEntry(from);
    if (!e) return;
    // From here on the document's own calls to the recording slots are refused. Inverse entries
    // still get through, since they use the writers and pushEntry() directly.
    Guard guard(restoring_);
    WorkProgress work;
    auto finish = [&]() {
        if (undoing)
            emit undo();
        else
            emit redo();
    };
    if (e->type == UndoObject::kToolMarker) {
        pushEntry(std::move(e), to);
        finish();
        return;
    }
    if (e->type == UndoObject::kFilter) {
        FilterRecord &f = *e->filter;
        if (!doc_ || !doc_->containsLayer(f.layer)) {
            pushEntry(std::move(e), from);
            return;
        }
        // Copied before the entry is moved away, because e is null afterwards. Type 13, for
        // instance, is undone by running 14 and redone by running 13.
        const FilterRecord copy = f;
        pushEntry(std::move(e), to);
        applyFilterTo(copy, undoing ? inverseFilterType(copy.type) : copy.type);
        finish();
        return;
    }
    // While a transform is running, only its own steps can be undone; another entry goes back to
    // its stack until the transform ends.
    if (doc_ && doc_->transformInProgress()) {
        if (e->type != UndoObject::kTransform) {
            pushEntry(std::move(e), from);
            return;
        }
        auto inv = std::make_unique<UndoObject>(UndoObject::kTransform);
        inv->transform = std::make_unique<TransformRecord>();
        TransformRecord &t = *inv->transform;
        // The tool's present values have to be read before applyValues() replaces them, as they
        // are what the opposite step returns to.
        if (transformTool_) transformTool_->getTransform(&t.scaleX, &t.scaleY, &t.angle, &t.width, &t.height);
        pushEntry(std::move(inv), to);
        const TransformRecord &s = *e->transform;
        if (transformTool_)
            transformTool_->applyValues(s.width, s.height, s.scaleX, s.scaleY, s.angle, true,
                                        transformTool_->qualityOption());
        finish();
        return;
    }
    // Transform entries left over from a finished transform are dropped.
    while (e && e->type == UndoObject::kTransform) e = popEntry(from);
    if (!e) return;
    switch (e->type) {
    case UndoObject::kImageData: {
        ImageDataRecord &r = *e->image;
        currentLayer_ = currentOf(doc_);
        ChangeMask mask;
        // The old file tells which pixels are concerned. Their present values must be saved under
        // the same mask before restoreImageData() overwrites them.
        if (currentLayer_ && readChangeMaskFile(r.fileName, r.width, r.height, &mask))
            writeImageData(QRect(), QRect(r.x, r.y, r.width, r.height), &mask, to);
        restoreImageData(*e);
        break;
    }
    case UndoObject::kLayerData:
    case UndoObject::kSelectionCommit: {
        if (!undoing && e->type == UndoObject::kSelectionCommit) {
            // Redo commits the floating selection again.
            Layer *l = currentOf(doc_);
            if (l && !doc_->transformInProgress() && l->kind() == Layer::kRegion && !doc_->protectLayer()) {
                // The undo entry is written while the selection still floats. The rectangle is
                // taken before the merge too, and l is not used after it.
                writeLayerData(l, 13, to);
                const QRect rect = l->rect();
                doc_->mergeCurrentLayer(e->flag);
                doc_->refreshRect(rect);
            }
            break;
        }
        Layer *main = doc_ ? doc_->mainLayer() : nullptr;
        const QString mainName = main ? main->name() : QString();
        const auto sizeOf = [](const Layer *l) { return QSize(l->image().width(), l->image().height()); };
        const QSize mainSize = main ? sizeOf(main) : QSize();
        // the layer written and read back in rows: the bar moves with them
        WorkProgress::setPhase(0, 3);
        // The inverse describes the document before the restore, so these two calls must keep
        // their order. Name, size and address of the main layer were noted above for the same
        // reason: the restore may put another layer in its place.
        saveInverse(*e, to);
        WorkProgress::setPhase(1, 3);
        restoreLayerData(*e, undoing);
        WorkProgress::setPhase(2, 3);
        // Pixels of another size on the main layer (a repeat turned into
        // pixels, or that step redone) take back the repeat they had.
        if (e->tiles && main && doc_->mainLayer() == main && sizeOf(main) != mainSize && !sameTiles(*e->tiles, main))
            restoreTiles(*e->tiles);
        if (doc_ && doc_->mainLayer()) doc_->mainLayer()->setName(mainName);
        if (doc_) {
            // A main layer of another size, or another main layer, is
            // announced as such: the view takes its size, and the window its
            // caption and rulers, also while a floating layer is current.
            Layer *now = doc_->mainLayer();
            const bool mainResized = now && (now != main || sizeOf(now) != mainSize);
            if (mainResized && now != currentOf(doc_)) emit doc_->layerChanged(now);
            doc_->emitLayerChanged(true, mainResized);
        }
        break;
    }
    case UndoObject::kColor: {
        const ColorRecord &c = *e->color;
        if (palette_) {
            auto inv = std::make_unique<UndoObject>(UndoObject::kColor);
            // The colour now at that index is read before setColor() replaces it below.
            inv->color = std::make_unique<ColorRecord>(ColorRecord{c.index, palette_->colorAt(c.index)});
            pushEntry(std::move(inv), to);
            palette_->setColorPos(c.index);
            palette_->setColor(c.colour, false);
        }
        break;
    }
    case UndoObject::kGroup:
        restoreGroup(*e, from, to);
        break;
    case UndoObject::kLayerNum: {
        auto inv = std::make_unique<UndoObject>(UndoObject::kLayerNum);
        inv->value = doc_ ? doc_->currentIndex() : 0;
        pushEntry(std::move(inv), to);
        if (doc_ && e->value != doc_->currentIndex()) doc_->setCurrentIndex(e->value);
        break;
    }
    case UndoObject::kTiles:
        writeTiles(to);
        restoreTiles(*e->tiles);
        break;
    case UndoObject::kInsRem: {
        const InsRemRecord &r = *e->insRem;
        // The direction is turned round, so the inverse of an insertion is a removal and saves the
        // bytes. With 3 rows inserted at position 5, rows 5 to 7 are copied to the new file, and
        // restoreInsRem() then takes them out.
        writeInsRem(r.columns, r.position, r.count, !r.insert, to);
        restoreInsRem(*e);
        break;
    }
    default:
        break;
    }
    // The entry and its file are gone before the listeners of undo() or redo() run.
    e.reset();
    finish();
}

void PictolUnRedo::applyFilterTo(const FilterRecord &f, int type)
{
    // the filter's layer made current for the filter without the usual
    // signals, then the previous one again
    const int previous = doc_->currentIndex();
    // step() has already checked that the document contains this layer. Without a match the filter
    // would run on whichever layer is current.
    for (int i = 0; i < doc_->layerCount(); ++i)
        if (doc_->layer(i) == f.layer) doc_->setCurrentIndexQuietly(i);
    doc_->applyFilter(type, unsigned(f.options[0]), unsigned(f.options[1]), f.options[2], f.options[3],
                      f.options[4], false, false, false);
    doc_->setCurrentIndexQuietly(previous);
}

// Writes the saved pixels into both the image and the backup, so that the next recording, which
// reads the backup, starts from the restored state.
void PictolUnRedo::restoreImageData(UndoObject &e)
{
    ImageDataRecord &r = *e.image;
    Layer *l = currentLayer_ = currentOf(doc_);
    if (!l) return;
    PictolImage backup = l->backup();
    if (!readImageDataFile(r.fileName, r.x, r.y, r.width, r.height, l->image(), &backup)) return;
    // The record counts from the layer's corner and the view from the document's: (5, 5) in a
    // layer at (100, 40) is refreshed at (105, 45).
    const QRect moved = QRect(r.x, r.y, r.width, r.height).translated(l->rect().topLeft());
    if (l->isTiled())
        emit refreshRepeat(moved.x(), moved.y(), moved.width(), moved.height());
    else
        emit refresh(moved.x(), moved.y(), moved.width(), moved.height(), 1);
}

// The marker has been popped already and its image entries lie directly beneath it. Their inverses
// are pushed one by one and the new marker last, so that it is again on top when the step is taken
// back.
void PictolUnRedo::restoreGroup(UndoObject &group, Which from, Which to)
{
    const int n = group.value;
    int done = 0;
    for (int i = 0; i < n; ++i) {
        std::unique_ptr<UndoObject> e = popEntry(from);
        if (!e) break;
        if (e->type == UndoObject::kImageData) {
            ImageDataRecord &r = *e->image;
            currentLayer_ = currentOf(doc_);
            ChangeMask mask;
            if (currentLayer_ && readChangeMaskFile(r.fileName, r.width, r.height, &mask) &&
                writeImageData(QRect(), QRect(r.x, r.y, r.width, r.height), &mask, to))
                ++done;
            restoreImageData(*e);
        }
    }
    // The new group counts the inverse entries really written, not the
    // group's own count: one that could not be written is no entry, and a
    // larger count would take an unrelated entry with it.
    auto g = std::make_unique<UndoObject>(UndoObject::kGroup);
    g->value = done;
    pushEntry(std::move(g), to);
}

// Pushes the entry that takes the coming restore back. Undoing a crop needs the whole main layer,
// so type 10 records that one, and the other types record the current layer. If writing fails,
// nothing is pushed and the other stack's top must not be touched.
void PictolUnRedo::saveInverse(UndoObject &e, Which to)
{
    if (!doc_) return;
    const int type = inverseChangeType(e.layer->changeType);
    Layer *l = type == 10 ? doc_->mainLayer() : currentOf(doc_);
    if (!l || !writeLayerData(l, type, to)) return;
    // A wrap-around shift is undone by the rest of the extent; the inverse
    // entry holds what takes the restore back.
    LayerDataRecord &inv = *stack(to).back()->layer;
    const LayerDataRecord &r = *e.layer;
    // With a width of 100 and a recorded 70, the restore rolls by 70, so the inverse gets 30.
    // Rolling by 30 afterwards brings the shifted state back.
    if (type == 3) inv.widthLessShift = r.width - r.widthLessShift;
    if (type == 4) inv.heightLessShift = r.height - r.heightLessShift;
    // Redo crops to the same floating layer again.
    if (type == 11 && e.floating) stack(to).back()->value = e.floating->index;
}

bool PictolUnRedo::sameTiles(const TileRecord &t, Layer *main)
{
    const std::unique_ptr<TileRecord> now = recordTiles(main);
    return now->tiled == t.tiled && now->repeatX == t.repeatX && now->repeatY == t.repeatY &&
           now->shiftX == t.shiftX && now->shiftY == t.shiftY && now->mirror == t.mirror;
}

void PictolUnRedo::restoreTiles(const TileRecord &t)
{
    Layer *main = doc_ ? doc_->mainLayer() : nullptr;
    if (!main) return;
    if (!t.tiled) {
        doc_->setMainLayerTiled(false);
    } else {
        // The repeat has to be set before the mirror flags, because the loop goes over the tiles
        // the layer has after this call. The loop also stops at the end of the recorded flags if
        // there are fewer of them than tiles.
        doc_->setMainLayerRepeat(t.repeatX, t.repeatY, t.shiftX, t.shiftY, false);
        for (int i = 0; i < main->tileCount() && size_t(2 * i + 1) < t.mirror.size(); ++i) {
            main->tile(i)->mirrorX = t.mirror[size_t(2 * i)];
            main->tile(i)->mirrorY = t.mirror[size_t(2 * i + 1)];
        }
    }
    doc_->refreshCurrentLayer();
}

void PictolUnRedo::restoreInsRem(const UndoObject &e)
{
    const InsRemRecord &r = *e.insRem;
    Layer *l = currentOf(doc_);
    if (!l || r.count < 1) return;
    if (r.insert) {
        // A recorded insertion: the rows or columns go again.
        if (r.columns)
            l->insertRemoveColumns(r.position, r.count, false, false, false, nullptr);
        else
            l->insertRemoveRows(r.position, r.count, false, false, false, nullptr);
    } else {
        // Filled with zeros first, so a file that ends early gives zero bytes for the rest instead
        // of undefined ones. A file that cannot be opened leaves the layer unchanged.
        std::vector<uint8> data(size_t(std::max<std::int64_t>(r.length, 0)), 0);
        if (readBytesFile(r.fileName, data.data(), r.length) < 0) return;
        if (r.columns)
            l->insertRemoveColumns(r.position, r.count, false, true, true, data.data());
        else
            l->insertRemoveRows(r.position, r.count, false, true, true, data.data());
    }
    doc_->emitLayerChanged(true, l == doc_->mainLayer());
    doc_->refreshCurrentLayer();
}

// Reads the file and then acts by change type: some types bring back saved pixels, others repeat
// or reverse an operation on the current layer. A file that cannot be opened ends the restore for
// all of them. The colour tables are set after the switch, except where a case returns early.
void PictolUnRedo::restoreLayerData(UndoObject &e, bool undoDirection)
{
    const LayerDataRecord &r = *e.layer;
    Layer *l = currentOf(doc_);
    QImage mask;
    QPolygon points;
    PictolImage a, b;
    if (!readLayerDataFile(r.fileName, r, &mask, &points, &a, &b)) return;
    const QRect stored(r.x, r.y, r.width, r.height);
    switch (r.changeType) {
    case 0:
        // The index test protects the main layer at index 0 from being deleted here.
        if (l && doc_->currentIndex() > 0) doc_->deleteLayer(doc_->currentIndex());
        emit refresh(r.x, r.y, r.width, r.height, 4);
        l = nullptr;
        break;
    case 1:
        if (l) {
            const QRect old = l->rect();
            l->moveTo(r.x, r.y);
            doc_->emitRefreshLayer(old, l->rect(), 3);
        }
        break;
    case 2:
        if (l && !a.isNull()) {
            keepFileInfo(a, l->image());
            l->setImageAt(a, r.x, r.y, r.hasMask ? &mask : nullptr);
            if (r.pointCount > 0) l->setOutline(points);
            doc_->emitRefreshLayer(stored, l->rect(), 3);
        }
        break;
    case 3:
        if (l) {
            // Rolls on by the rest of the turn that recordLayer() or saveInverse() worked out, so
            // the same call serves undo and redo.
            l->rollColumns(r.widthLessShift);
            emit refresh(l->rect().x(), l->rect().y(), l->rect().width(), l->rect().height(), 0);
        }
        break;
    case 4:
        if (l) {
            l->rollRows(r.heightLessShift);
            emit refresh(l->rect().x(), l->rect().y(), l->rect().width(), l->rect().height(), 0);
        }
        break;
    case 5:
    case 13: {
        if (a.isNull()) break;
        // The layer comes back of its kind and under its own name, as the
        // layer list shows it when it is added: the undo file holds its
        // pixels only (mended: a loaded layer was listed as "Selection"
        // after Undo and Redo of its load).
        if (!e.imageName.isEmpty()) a.setFileName(e.imageName);
        doc_->addLayer(&a, r.hasMask ? &mask : nullptr, r.x, r.y, r.kind);
        l = currentOf(doc_);
        if (l) {
            l->setFilePath(e.layerFile);
            doc_->setKindOfCurrentLayer(r.kind);
            l->setTransformMode(r.transformMode);
            if (r.pointCount > 0) l->setOutline(points);
        }
        Layer *main = doc_->mainLayer();
        if (main && !b.isNull() && main != l && main->isTiled()) {
            // Back through the tile layout: shifts and mirrored tiles.
            main->putBackTiles(stored, b);
            for (const QRect &s : main->sourceRects(stored)) {
                const QRect g = s.adjusted(-4, -4, 4, 4);
                emit refreshRepeat(main, g.x(), g.y(), g.width(), g.height());
            }
        } else if (main && !b.isNull() && main != l) {
            PictolImage &img = main->image();
            PictolImage backup = main->backup();
            const int bpp = img.depth() / 8;
            // Pixels are copied as whole bytes, so both images need the same depth. A depth below
            // 8 bits gives 0 here and skips the copying.
            if (bpp == b.depth() / 8 && bpp > 0) {
                for (int y = 0; y < b.height(); ++y) {
                    for (int x = 0; x < b.width(); ++x) {
                        int px = r.x + x, py = r.y + y;
                        if (main->isTiled()) {
                            px = ((px % img.width()) + img.width()) % img.width();
                            py = ((py % img.height()) + img.height()) % img.height();
                        }
                        // The layer may stick out of the main image. With r.x at -3, its first
                        // three columns have no pixel beneath them and are passed over.
                        if (px < 0 || py < 0 || px >= img.width() || py >= img.height()) continue;
                        std::memcpy(img.scanLine(py) + std::int64_t(px) * bpp, b.scanLine(y) + std::int64_t(x) * bpp,
                                    size_t(bpp));
                        // A backup with pixels of its own gets the same bytes, so that it stays
                        // equal to the image in this area.
                        if (!backup.sharesWith(img) && px < backup.width() && py < backup.height())
                            std::memcpy(backup.scanLine(py) + std::int64_t(px) * bpp,
                                        b.scanLine(y) + std::int64_t(x) * bpp, size_t(bpp));
                    }
                }
            }
            if (main->isTiled()) {
                for (const QRect &s : main->sourceRects(stored)) {
                    const QRect g = s.adjusted(-4, -4, 4, 4);
                    emit refreshRepeat(main, g.x(), g.y(), g.width(), g.height());
                }
            } else {
                emit refresh(r.x, r.y, r.width, r.height, 4);
            }
        }
        break;
    }
    case 6:
        // A flip is its own inverse, so the same call undoes and redoes it without any saved
        // pixels. The same goes for the two cases below.
        if (l) l->flipVertical();
        break;
    case 7:
        if (l) l->flipHorizontal();
        break;
    case 27:
        if (l) l->flipBoth();
        break;
    case 8:
        if (l) {
            // Three more quarter turns after the recorded one complete the circle, and redo makes
            // the single turn again.
            for (int i = 0; i < (undoDirection ? 3 : 1); ++i) l->rotate90();
            doc_->emitLayerChanged(true, l == doc_->mainLayer());
        }
        break;
    case 9:
        if (l) {
            const int w = l->image().width(), h = l->image().height();
            // Two half shifts make a full turn only for even sizes. A width of 5 is shifted by 2,
            // and 2 more would give 4, so the way back must be 3.
            if (!undoDirection || (w % 2 == 0 && h % 2 == 0)) {
                l->offsetHalf();
            } else {
                // Back by the rest of the shift, so odd sizes return exactly.
                l->image().rollColumns(w - w / 2);
                l->image().rollRows(h - h / 2);
                if (l->hasMask() && !l->mask().isNull()) l->setMask(rolledMask(l->mask(), w - w / 2, h - h / 2));
                l->commitBackup();
            }
        }
        break;
    case 10:
        // restoreFloating() sets the colour tables of both layers itself, hence the return past
        // the end of the switch. If it fails, the document is still unchanged and the main layer
        // alone is replaced below.
        if (!a.isNull() && e.floating && restoreFloating(r, *e.floating, a)) return;
        if (!a.isNull()) {
            Layer *old = doc_->mainLayer();
            const double ax = old ? old->aspectX() : 1.0, ay = old ? old->aspectY() : 1.0;
            // Aspect ratio, file information and path have to be taken from the old layer before
            // replaceLayer() puts the new one in its place.
            if (old) keepFileInfo(a, old->image());
            auto *fresh = new (std::nothrow) Layer(a, Layer::kMain);
            if (!fresh) {
                qDebug("PictolUnRedo pointer NULL!");
                break;
            }
            fresh->setAspectRatio(ax, ay);
            if (old) fresh->setFilePath(old->filePath());
            doc_->replaceLayer(0, fresh);
            doc_->emitLayerChanged(true, true);
            l = fresh;
        }
        break;
    case 11:
        // The floating layer that the crop took becomes the document again;
        // its tables are cleared as the crop clears them.
        if (e.value > 0 && e.value < doc_->layerCount() && e.value != doc_->currentIndex())
            doc_->setCurrentIndex(e.value);
        doc_->currentLayerToDocument();
        return;
    case 12:
        if (l && a.colorTableCount() > 0) l->setColorTable(a.colorTable(), a.colorTableCount());
        break;
    default:
        if (l && r.changeType >= 14 && r.changeType <= 25) {
            // Types 14 to 20 stand for operations 0 to 6, and 23 to 25 for 11 to 13. Types 21 and
            // 22 are crossed over to 10 and 9, each running the opposite of what was recorded.
            // This has to agree with inverseChangeType(), which pairs 21 with 22 for the step
            // back.
            int n = r.changeType <= 20 ? r.changeType - 14 : r.changeType - 21 + 9;
            if (r.changeType == 21) n = 10;
            else if (r.changeType == 22) n = 9;
            l->invertColors(n, l->protectedColors());
        } else if (l && r.changeType == 26) {
            l->swapColors(r.swapA, r.swapB);
        }
        break;
    }
    // Fetched again because the cases above may have added or replaced layers. After type 0 the
    // recorded tables belong to the layer just deleted, so they are not given to the one that is
    // current now.
    l = currentOf(doc_);
    if (l && r.changeType != 0) {
        l->setProtectedTable(r.protectedTable);
        l->setTransparentTable(reinterpret_cast<const char *>(r.transparentTable));
    }
}

// Takes back a crop to a floating layer: a new main layer is built from the saved whole image, and
// the cropped one floats above it again with its own pixels. Every check that can return false
// comes before insertMainLayer(), so the caller can still fall back on the plain restore.
bool PictolUnRedo::restoreFloating(const LayerDataRecord &r, const FloatingRecord &f, const PictolImage &a)
{
    Layer *cropped = doc_->mainLayer();
    // The restore adds one layer, so there must be room for it.
    if (!cropped || doc_->layerCount() >= PictolDoc::kMaxLayers) return false;
    QImage mask;
    QPolygon points;
    PictolImage image, unused;
    if (!readLayerDataFile(f.data.fileName, f.data, &mask, &points, &image, &unused) || image.isNull())
        return false;
    PictolImage whole = a;
    keepFileInfo(whole, cropped->image());
    auto *fresh = new (std::nothrow) Layer(whole, Layer::kMain);
    if (!fresh) return false;
    fresh->setAspectRatio(cropped->aspectX(), cropped->aspectY());
    if (f.mainTiles.tiled) {
        fresh->setRepeat(f.mainTiles.repeatX, f.mainTiles.repeatY, f.mainTiles.shiftX, f.mainTiles.shiftY);
        for (int i = 0; i < fresh->tileCount() && size_t(2 * i + 1) < f.mainTiles.mirror.size(); ++i) {
            fresh->tile(i)->mirrorX = f.mainTiles.mirror[size_t(2 * i)];
            fresh->tile(i)->mirrorY = f.mainTiles.mirror[size_t(2 * i + 1)];
        }
    }
    fresh->setFgIndex(f.mainFgIndex);
    fresh->setBgIndex(f.mainBgIndex);
    fresh->setFgRgb(f.mainFgRgb);
    fresh->setBgRgb(f.mainBgRgb);
    fresh->setFilePath(f.mainFilePath);
    // The tables in r belong to the whole main layer, and those in f.data, set further down, to
    // the floating one.
    fresh->setProtectedTable(r.protectedTable);
    fresh->setTransparentTable(reinterpret_cast<const char *>(r.transparentTable));
    // The cropped layer floats again, at its place in the stack.
    doc_->insertMainLayer(fresh);
    cropped->setFilePath(f.filePath);
    cropped->setKind(f.data.kind);
    cropped->setImageAt(image, f.data.x, f.data.y, f.data.hasMask ? &mask : nullptr);
    cropped->setHasMask(f.data.hasMask);
    cropped->setTransformMode(f.data.transformMode);
    if (f.data.pointCount > 0) cropped->setOutline(points);
    cropped->setAtSourcePosition(f.atSourcePosition);
    cropped->setProtectedTable(f.data.protectedTable);
    cropped->setTransparentTable(reinterpret_cast<const char *>(f.data.transparentTable));
    // The raising is done in the condition. From index 1 to a recorded 3 it takes two raises, and
    // the loop also ends when the layer cannot be raised further.
    while (doc_->currentIndex() < f.index && doc_->raiseCurrentLayer()) {
    }
    doc_->emitLayerChanged(true, true);
    doc_->refreshRect(fresh->rect());
    return true;
}

// Call it once for each pair: Qt does not merge repeated connections, so after a second call each
// drawing would be recorded twice. With a null pointer on either side nothing is connected.
void connectDrawAndUndo(PictolDraw *draw, PictolUnRedo *undo)
{
    if (!draw || !undo) return;
    QObject::connect(draw, &PictolDraw::unRedoData, undo, &PictolUnRedo::putImageData);
    QObject::connect(undo, &PictolUnRedo::refresh, draw,
                     qOverload<int, int, int, int, int>(&PictolDraw::screenRefresh));
    // refreshRepeat has two forms, with and without a layer, so qOverload is needed to name the
    // one meant. Both must be connected, as restoring image data sends the first and restoring a
    // layer over a tiled main layer the second.
    QObject::connect(undo, qOverload<int, int, int, int>(&PictolUnRedo::refreshRepeat), draw,
                     qOverload<int, int, int, int>(&PictolDraw::screenRefreshRepeat));
    QObject::connect(undo, qOverload<Layer *, int, int, int, int>(&PictolUnRedo::refreshRepeat), draw,
                     qOverload<Layer *, int, int, int, int>(&PictolDraw::screenRefreshRepeat));
}
