// Region undo and redo (drape/undo.h).
#include "drape/undo.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>

#include "drape/regions.h"
#include "drape/view_logic.h"
#include "drape_engine/drape_files.h"
#include "drape_engine/qdrape.h"

namespace {

// Keeps two rings of region snapshots, one for undo and one for redo, and moves edits between
// them. An edit calls takeSnapshot before it changes a region: the redo ring is emptied and the
// region is copied into the undo ring. Undo and redo share step(), which pops one snapshot, pushes
// the present region into the other ring and then restores the popped one. copyRegion does the
// copying in both directions, storing flood bitmaps cut down to their set part and spreading them
// out again on the way back. A state number travels with each snapshot, so the change flag can
// tell when undo or redo has come back to the saved state.
void *(*gAllocate)(size_t) = std::malloc;
UndoHooks gUndoHooks;

// A circular buffer: head is the next slot to write, tail the oldest step. Since head equal to
// tail means empty, one slot stays unused and the ring holds at most kUndoSlots - 1 steps.
struct Ring {
    RegionSnapshot *slots = nullptr;
    int head = 0, tail = 0;
    bool empty() const { return head == tail; }
    // Adding kUndoSlots keeps the difference positive once head has wrapped. With 8 slots, head 1
    // and tail 6 the depth is (1 - 6 + 8) % 8 = 3.
    int depth() const { return (head - tail + kUndoSlots) % kUndoSlots; }
};

Ring gRings[2];  // 0 undo, 1 redo

void ensureSlots(Ring &ring)
{
    // The slots are allocated on first use and kept from then on. calloc leaves null pointers and
    // zero counts, so push can free a slot that was never written.
    if (ring.slots) return;
    // Slots are plain records; their buffers are the snapshot's own.
    ring.slots = static_cast<RegionSnapshot *>(std::calloc(kUndoSlots, sizeof(RegionSnapshot)));
    if (!ring.slots) throw std::bad_alloc();
}

// Full copies bitmaps at their whole size, Store cuts them down for a snapshot, and Load rebuilds
// them for a live region.
enum class Copy { Full, Store, Load };

// Null is returned both when there is nothing to copy and when memory runs out; ok tells the two
// apart. It is set to false on failure and left alone otherwise, so one flag can run through a
// chain of calls. The buffers are later released with std::free, so a replaced gAllocate must
// return memory that free accepts.
void *duplicate(const void *data, size_t bytes, bool &ok)
{
    if (!data || bytes == 0) return nullptr;
    void *p = gAllocate(bytes);
    if (!p) {
        ok = false;
        return nullptr;
    }
    std::memcpy(p, data, bytes);
    return p;
}

void *zeroed(size_t bytes, bool &ok)
{
    if (bytes == 0) return nullptr;
    void *p = gAllocate(bytes);
    if (!p) {
        ok = false;
        return nullptr;
    }
    std::memset(p, 0, bytes);
    return p;
}

size_t bitmapBytes(const DrapeBitmap &b)
{
    // A bitmap without bits or with a size that is not positive counts as 0 bytes, which makes
    // duplicate return null without reporting a failure.
    return b.bits && b.rowBytes > 0 && b.height > 0 ? static_cast<size_t>(b.rowBytes) * static_cast<size_t>(b.height) : 0;
}

// Copies the record and duplicates every buffer the source owns. Store keeps
// flood part bitmaps as their rows and bytes with set bits (rows noted in
// rows[]); Load spreads such bitmaps back into full cleared ones.
bool copyRegion(DrapeRegion *t, const DrapeRegion *s, Copy how, StoredPartRows *rows, const StoredPartRows *fromRows)
{
    // The raw copy also brings over the source's pointers. They must be cleared before the first
    // allocation, because a failure ends in freeRegionCopy(t), which would otherwise free the
    // source's buffers.
    std::memcpy(static_cast<void *>(t), s, sizeof *t);
    clearSnapshotPointers(t);
    t->mask.bits = nullptr;
    t->patches = nullptr;
    t->gridRecords = nullptr;
    for (int i = 0; i < kMaxFloodParts; i++) t->floodParts[i] = nullptr;
    for (int i = 0; i < kMaxHorVectors; i++) t->horVectors[i] = nullptr;
    for (int i = 0; i < kMaxVertVectors; i++) t->vertVectors[i] = nullptr;
    for (auto &b : t->engineBlocks) b.data = nullptr;
    // clearSnapshotPointers has just nulled the textures, so they are set again here. Textures are
    // shared with the source, not duplicated; dropSnapshotTexture and replaceSnapshotTexture keep
    // these pointers valid.
    for (int k = 0; k < kMapsPerRegion; k++) t->maps[k].texture = s->maps[k].texture;
    t->grabbed = 0;
    bool ok = true;
    // The mask by its own recorded size.
    t->mask = s->mask;
    t->mask.bits = static_cast<unsigned char *>(duplicate(s->mask.bits, bitmapBytes(s->mask), ok));
    if (!t->mask.bits) t->mask = DrapeBitmap{};
    int parts = std::clamp<int>(s->floodPartCount, 0, kMaxFloodParts);
    for (int i = 0; i < parts && ok; i++) {
        const FloodPart *sp = s->floodParts[i];
        if (!sp) continue;
        FloodPart *tp = static_cast<FloodPart *>(duplicate(sp, sizeof *sp, ok));
        if (!tp) break;
        tp->bitmap.bits = nullptr;
        t->floodParts[i] = tp;
        // The count grows with the parts copied, so after a failure freeRegionCopy reaches the
        // parts made so far. Null parts at the end are not counted.
        t->floodPartCount = i + 1;
        const DrapeBitmap &b = sp->bitmap;
        if (how == Copy::Full) {
            tp->bitmap.bits = static_cast<unsigned char *>(duplicate(b.bits, bitmapBytes(b), ok));
        } else if (how == Copy::Store) {
            StoredPartRows r{0, 0, 0, 0};
            if (b.bits) {
                // Finds the box of bytes that have a set bit. In a bitmap of 6 rows of 10 bytes
                // with set bytes at row 2 byte 3 and row 4 byte 7, y runs from 2 to 4 and x from 3
                // to 7, so r becomes {2, 3, 3, 5} and 15 bytes are kept instead of 60.
                int y0 = -1, y1 = -1, x0 = b.rowBytes, x1 = -1;
                for (int y = 0; y < b.height; y++) {
                    const unsigned char *row = b.bits + static_cast<size_t>(y) * b.rowBytes;
                    for (int x = 0; x < b.rowBytes; x++)
                        if (row[x]) {
                            if (y0 < 0) y0 = y;
                            y1 = y;
                            x0 = std::min(x0, x);
                            x1 = std::max(x1, x);
                        }
                }
                // A bitmap with no set bit keeps no bytes and leaves r at zero rows; Load turns
                // that back into a full cleared bitmap. The part's rowBytes and height still give
                // the full size, which Load needs.
                if (y0 >= 0) {
                    r = {y0, y1 - y0 + 1, x0, x1 - x0 + 1};
                    unsigned char *c = static_cast<unsigned char *>(zeroed(static_cast<size_t>(r.rows) * r.bytes, ok));
                    if (c)
                        for (int y = 0; y < r.rows; y++)
                            std::memcpy(c + static_cast<size_t>(y) * r.bytes,
                                        b.bits + static_cast<size_t>(y0 + y) * b.rowBytes + x0, static_cast<size_t>(r.bytes));
                    tp->bitmap.bits = c;
                }
            }
            rows[i] = r;
        } else {
            const StoredPartRows &r = fromRows[i];
            size_t full = b.rowBytes > 0 && b.height > 0 ? static_cast<size_t>(b.rowBytes) * b.height : 0;
            unsigned char *c = static_cast<unsigned char *>(zeroed(full, ok));
            // The stored box is copied only if it lies inside the full bitmap; otherwise the
            // bitmap stays cleared. With r = {2, 3, 3, 5} and 10 bytes per row, the first stored
            // row lands at offset 2 * 10 + 3 = 23.
            if (c && b.bits && r.rows > 0 && r.firstRow + r.rows <= b.height && r.firstByte + r.bytes <= b.rowBytes)
                for (int y = 0; y < r.rows; y++)
                    std::memcpy(c + static_cast<size_t>(r.firstRow + y) * b.rowBytes + r.firstByte,
                                b.bits + static_cast<size_t>(y) * r.bytes, static_cast<size_t>(r.bytes));
            tp->bitmap.bits = c;
        }
    }
    if (ok && s->patches && s->patchCount > 0) {
        // Zeroed rather than merely allocated: patchCount is set to the full count before the
        // loop, so after a failure freeRegionCopy also visits patches not yet filled and must find
        // null points there.
        t->patches = static_cast<GridPatch *>(zeroed(sizeof(GridPatch) * static_cast<size_t>(s->patchCount), ok));
        if (t->patches) {
            t->patchCount = s->patchCount;
            for (int i = 0; i < s->patchCount && ok; i++) {
                const GridPatch &sp = s->patches[i];
                t->patches[i] = sp;
                // A grid point is two 32-bit values, so 3 columns by 4 rows make 24 values or 96
                // bytes.
                size_t n = sp.columns > 0 && sp.rows > 0 ? 2 * static_cast<size_t>(sp.columns) * sp.rows : 0;
                t->patches[i].points = static_cast<int32_t *>(duplicate(sp.points, n * sizeof(int32_t), ok));
            }
        }
    }
    if (ok && s->gridRecords && s->gridRecordCount > 0) {
        int n = std::min(s->gridRecordCount, kMaxGridRecords);
        t->gridRecords = duplicate(s->gridRecords, static_cast<size_t>(n) * kGridRecordBytes, ok);
        if (t->gridRecords) t->gridRecordCount = n;
    }
    // Runs first over the horizontal vectors, then over the vertical ones. A null vector has size
    // 0 and stays null without counting as a failure.
    for (int set = 0; set < 2 && ok; set++) {
        int n = std::clamp<int>(set ? s->vertVectorCount : s->horVectorCount, 0, set ? kMaxVertVectors : kMaxHorVectors);
        GridVector *const *from = set ? s->vertVectors : s->horVectors;
        GridVector **to = set ? t->vertVectors : t->horVectors;
        for (int i = 0; i < n && ok; i++) {
            to[i] = static_cast<GridVector *>(duplicate(from[i], from[i] ? sizeof(GridVector) : 0, ok));
            (set ? t->vertVectorCount : t->horVectorCount) = i + 1;
        }
    }
    for (int i = 0; i < 4 && ok; i++) {
        t->engineBlocks[i].data = duplicate(s->engineBlocks[i].data, s->engineBlocks[i].size, ok);
        t->engineBlocks[i].size = t->engineBlocks[i].data ? s->engineBlocks[i].size : 0;
    }
    // After a failure the buffers copied so far are freed here, so the caller has just the record
    // itself to deal with.
    if (!ok) freeRegionCopy(t);
    return ok;
}

void freeSlot(RegionSnapshot &s)
{
    freeRegionCopy(&s.region);
}

// Writes a snapshot of the region at the index into the ring; false (the
// ring unchanged) when memory runs out.
bool push(Ring &ring, int index, int kind)
{
    ensureSlots(ring);
    RegionSnapshot &s = ring.slots[ring.head];
    // The slot at head lies outside the live steps, so what it still holds can go. This comes
    // before the copy because copyRegion overwrites the slot's pointers.
    freeSlot(s);
    s.mode = regionEditorMode();
    s.kind = kind;
    s.index = index;
    const RegionEditor &e = regionEditor();
    s.editor = {e.lastX, e.lastY, getPLastRegion(), getRegionSelected(), getDrawingRegion() ? 1 : 0};
    const DrapeRegion *g = index >= 0 && index <= kMaxRegions ? getRegionPointer()[index] : nullptr;
    if (g) {
        if (!copyRegion(&s.region, g, Copy::Store, s.partRows, nullptr)) {
            printf("Not enough memory for the undo step of region %d: it is dropped.\n", index);
            fflush(stdout);
            return false;
        }
    } else {
        // An index out of range or an empty place is stored as a blank region, so the step still
        // has a record to restore from.
        std::memset(static_cast<void *>(&s.region), 0, sizeof s.region);
        s.region.polygon = 1;
        s.region.currentFloodPart = -1;
        s.region.selectedVector = -1;
    }
    ring.head = (ring.head + 1) % kUndoSlots;
    // The ring is full when head catches up with tail. The oldest step is then freed and tail
    // moves on, which keeps head different from tail.
    if (ring.head == ring.tail) {
        freeSlot(ring.slots[ring.tail]);
        ring.tail = (ring.tail + 1) % kUndoSlots;
    }
    return true;
}

void emptyRing(Ring &ring)
{
    if (!ring.slots) return;
    while (!ring.empty()) {
        ring.head = (ring.head + kUndoSlots - 1) % kUndoSlots;
        freeSlot(ring.slots[ring.head]);
    }
    ring.head = ring.tail = 0;
}

void restoreEditor(const EditorState &e)
{
    RegionEditor &r = regionEditor();
    r.lastX = e.lastX;
    r.lastY = e.lastY;
    setPLastRegion(e.regionCount);
    setRegionSelected(e.selected);
    setDrawingRegion(e.drawing != 0);
}

// Puts a full copy of the snapshot's region at its index.
void copyBack(const RegionSnapshot &s)
{
    // The new region is built completely before the old one is freed, so when memory runs out the
    // region in place stays as it was. The index is used unchecked here; restore has tested it.
    DrapeRegion *g = newDrapeRegion();
    if (!g) return;
    if (!copyRegion(g, &s.region, Copy::Load, nullptr, s.partRows)) {
        // copyRegion has already released its partial buffers, which leaves the bare record to
        // free.
        std::free(g);
        printf("Not enough memory to restore region %d.\n", s.index);
        fflush(stdout);
        return;
    }
    DrapeRegion **t = getRegionPointer();
    freeDrapeRegion(t[s.index]);
    t[s.index] = g;
}

void redrawOrRender(int index)
{
    const RegionEditorHooks &h = regionEditorHooks();
    const DrapeRegion *g = getRegionPointer()[index];
    if (g && g->floodDone) {
        if (h.renderRegion) h.renderRegion(index);
    } else if (h.renderAll) {
        // A map given back (a mapping mode, a copied map) must show in the
        // drape, not only the outline on the picture as it was.
        h.renderAll();
    } else if (h.redrawView) {
        h.redrawView();
    }
}

void restoreModelBox(int index)
{
    const RegionEditorHooks &h = regionEditorHooks();
    const DrapeRegion *g = getRegionPointer()[index];
    if (g && g->floodDone && h.restoreModelRect) h.restoreModelRect(g->boxX, g->boxY, g->boxWidth, g->boxHeight);
}

void restore(const RegionSnapshot &s)
{
    // Each kind has its own order of steps. The mapping list hook at the end runs for create,
    // region and delete steps, the flood and grid kinds do without it.
    if (s.index < 0 || s.index > kMaxRegions) return;
    const RegionEditorHooks &h = regionEditorHooks();
    switch (s.kind) {
    case kSnapCreate:
        // In these two modes the created region is deleted as a whole. Otherwise it may still be
        // under construction, and then it is dropped together with the drawing state.
        if (regionEditorMode() == EditRegions || regionEditorMode() == Locked) {
            deleteRegion(s.index);
        } else if (getDrawingRegion() && s.index == getPLastRegion()) {
            // The region being built goes with its creation.
            freeRegionData(s.index);
            setDrawingRegion(false);
            setRegionSelected(getPLastRegion() - 1);
        }
        regionEditorSetMode(s.mode);
        if (h.redrawView) h.redrawView();
        break;
    case kSnapRegion:
        regionEditorSetMode(s.mode);
        restoreEditor(s.editor);
        // Must come before copyBack: it reads the box of the region now in place, which copyBack
        // replaces.
        restoreModelBox(s.index);
        copyBack(s);
        redrawOrRender(s.index);
        break;
    case kSnapFlood:
        restoreEditor(s.editor);
        copyBack(s);
        regionEditorSetMode(s.mode);
        if (h.redrawView) h.redrawView();
        break;
    case kSnapGrid:
        regionEditorSetMode(s.mode);
        copyBack(s);
        // Called after copyBack, so the hook finds the restored region at the index.
        if (gUndoHooks.gridRestored) gUndoHooks.gridRestored(s.index);
        if (h.renderRegion) h.renderRegion(s.index);
        break;
    case kSnapDelete:
        // The deleted region needs a place at its index before copyBack can fill it. If none can
        // be made, the step stops before touching the editor's state.
        if (!insertNewRegion(s.index, s.region.polygon)) return;
        restoreEditor(s.editor);
        copyBack(s);
        regionEditorSetMode(s.mode);
        redrawOrRender(s.index);
        break;
    default: return;
    }
    if ((s.kind == kSnapCreate || s.kind == kSnapRegion || s.kind == kSnapDelete) && gUndoHooks.mappingListChanged)
        gUndoHooks.mappingListChanged();
}

// The edit states: the current one, the one last saved, the last number
// given, and changes no snapshot gives back.
long gState = 0, gSavedState = 0, gLastState = 0;
bool gOtherChange = false;

// The slot push wrote last.
RegionSnapshot &lastPushed(Ring &ring) { return ring.slots[(ring.head + kUndoSlots - 1) % kUndoSlots]; }

// Undo (from 0 to 1) or redo (from 1 to 0).
bool step(int from)
{
    Ring &src = gRings[from], &dst = gRings[1 - from];
    if (src.empty()) return false;
    src.head = (src.head + kUndoSlots - 1) % kUndoSlots;
    RegionSnapshot &s = src.slots[src.head];
    // Undoing a creation is redone as the reverse of a deletion and the other way round; the
    // remaining kinds are their own opposite.
    int opposite = s.kind == kSnapCreate ? kSnapDelete : s.kind == kSnapDelete ? kSnapCreate : s.kind;
    const long back = s.state;
    // The present region must be pushed before restore replaces it. The snapshot takes the present
    // state number along. An edit at state 0 stores 0 and moves to 1; undo stores 1 in the redo
    // ring and returns to 0; redo then brings back 1. If the push fails, the step still happens
    // but cannot be reversed.
    if (push(dst, s.index, opposite)) lastPushed(dst).state = gState;
    restore(s);
    freeSlot(s);
    gState = back;
    return true;
}

// Stored bitmaps are counted by rows[], because their rowBytes and height still describe the full
// size and would give too much.
size_t regionBytes(const DrapeRegion &g, const StoredPartRows *rows)
{
    size_t n = bitmapBytes(g.mask);
    for (int i = 0; i < g.floodPartCount && i < kMaxFloodParts; i++)
        if (g.floodParts[i])
            n += sizeof(FloodPart) + (g.floodParts[i]->bitmap.bits ? static_cast<size_t>(rows[i].rows) * rows[i].bytes : 0);
    for (int i = 0; i < g.patchCount && g.patches; i++)
        n += sizeof(GridPatch) + 8 * static_cast<size_t>(std::max(0, g.patches[i].columns * g.patches[i].rows));
    n += static_cast<size_t>(g.gridRecords ? g.gridRecordCount : 0) * kGridRecordBytes;
    n += sizeof(GridVector) * static_cast<size_t>(g.horVectorCount + g.vertVectorCount);
    for (const auto &b : g.engineBlocks) n += b.data ? b.size : 0;
    return n;
}

}  // namespace

void initUndoStacks()
{
    for (Ring &r : gRings) {
        ensureSlots(r);
        // Nothing is freed here, so call this while the rings hold no steps; clearUndoStacks is
        // the call that releases them.
        for (int i = 0; i < kUndoSlots; i++) clearSnapshotPointers(&r.slots[i].region);
        r.head = r.tail = 0;
    }
}

void clearUndoStacks()
{
    for (Ring &r : gRings) emptyRing(r);
}

namespace {
void (*gChangeNote)() = nullptr;
void noteChange()
{
    // Reaching the saved state again through undo or redo gives no note, since the state numbers
    // then match.
    if (gChangeNote && drapeChangedSinceSave()) gChangeNote();
}
}  // namespace

void setDrapeChangeNote(void (*note)()) { gChangeNote = note; }

bool drapeChangedSinceSave() { return gOtherChange || gState != gSavedState; }
void setDrapeChangedSinceSave(bool changed)
{
    if (changed) {
        // A change marked this way is tied to no snapshot, so undo cannot take it back; it lasts
        // until the flag is set to false.
        gOtherChange = true;
        noteChange();
    } else {
        gOtherChange = false;
        gSavedState = gState;
    }
}

void takeSnapshot(int region, int kind)
{
    // The redo steps belong to the course of edits that this new edit leaves.
    emptyRing(gRings[1]);
    if (push(gRings[0], region, kind)) lastPushed(gRings[0]).state = gState;
    // A new number is taken even if the snapshot could not be stored, and numbers are not reused.
    // Saved at state 1, undone to 0 and edited again, the state becomes 2, not 1, so the document
    // still counts as changed.
    gState = ++gLastState;
    noteChange();
}

bool undoRegionEdit()
{
    bool done = step(0);
    if (done) noteChange();
    return done;
}
bool redoRegionEdit()
{
    bool done = step(1);
    if (done) noteChange();
    return done;
}
int undoDepth() { return gRings[0].depth(); }
int redoDepth() { return gRings[1].depth(); }

void dropSnapshotTexture(int position)
{
    for (Ring &r : gRings) {
        if (!r.slots) continue;
        // Reads the position through the texture pointer, so it must run while the texture still
        // exists. Slots outside the live range are scanned too; freed ones hold null textures.
        for (int i = 0; i < kUndoSlots; i++)
            for (auto &m : r.slots[i].region.maps)
                if (m.texture && m.texture->position == position) m.texture = nullptr;
    }
}

void replaceSnapshotTexture(const void *old, DrapeTexture *now)
{
    if (!old) return;
    for (Ring &r : gRings) {
        if (!r.slots) continue;
        // Only the address is compared, so old may already have been freed. A null replacement
        // detaches the texture.
        for (int i = 0; i < kUndoSlots; i++)
            for (auto &m : r.slots[i].region.maps)
                if (static_cast<const void *>(m.texture) == old) m.texture = now;
    }
}

size_t snapshotBytes()
{
    size_t n = 0;
    for (Ring &r : gRings) {
        if (!r.slots) continue;
        // Counts the buffers of the live steps from tail to head, not the slot records themselves.
        for (int i = r.tail; i != r.head; i = (i + 1) % kUndoSlots) n += regionBytes(r.slots[i].region, r.slots[i].partRows);
    }
    return n;
}

bool copyRegionDeep(DrapeRegion *target, const DrapeRegion *source)
{
    // The target must be a valid record, since its old buffers are freed first. Copying a region
    // onto itself is refused because that would free the source before it is read.
    if (!target || !source || target == source) return false;
    freeRegionCopy(target);
    return copyRegion(target, source, Copy::Full, nullptr, nullptr);
}

// Frees what the region owns but not the record itself or the shared textures. The loops go by the
// counts, so these are cleared last; a second call then finds nothing left to free.
void freeRegionCopy(DrapeRegion *g)
{
    if (!g) return;
    std::free(g->mask.bits);
    for (int i = 0; i < g->floodPartCount && i < kMaxFloodParts; i++) {
        if (g->floodParts[i]) std::free(g->floodParts[i]->bitmap.bits);
        std::free(g->floodParts[i]);
        g->floodParts[i] = nullptr;
    }
    for (int i = 0; i < g->patchCount && g->patches; i++) std::free(g->patches[i].points);
    std::free(g->patches);
    g->patches = nullptr;
    std::free(g->gridRecords);
    g->gridRecords = nullptr;
    for (int i = 0; i < g->horVectorCount && i < kMaxHorVectors; i++) std::free(g->horVectors[i]);
    for (int i = 0; i < g->vertVectorCount && i < kMaxVertVectors; i++) std::free(g->vertVectors[i]);
    for (auto &b : g->engineBlocks) {
        std::free(b.data);
        b.data = nullptr;
    }
    clearSnapshotPointers(g);
}

void clearSnapshotPointers(DrapeRegion *g)
{
    if (!g) return;
    // Drops the mask, counts, textures and block sizes without freeing a buffer, so release them
    // first or be sure the pointers belong to somebody else.
    g->mask = DrapeBitmap{};
    g->floodPartCount = 0;
    g->patchCount = 0;
    g->gridRecordCount = 0;
    g->horVectorCount = 0;
    g->vertVectorCount = 0;
    for (auto &m : g->maps) m.texture = nullptr;
    for (auto &b : g->engineBlocks) b.size = 0;
}

void setSnapshotAllocator(void *(*allocate)(size_t)) { gAllocate = allocate ? allocate : std::malloc; }
void setUndoHooks(const UndoHooks &hooks) { gUndoHooks = hooks; }
