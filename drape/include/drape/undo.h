// Region undo and redo: two rings of 30 snapshots (29 usable). Every region
// edit calls takeSnapshot for the region it is about to change. A snapshot
// keeps a deep copy of the region that shares nothing with it; a flood
// part's bitmap is kept as the rows and bytes that hold set bits and is
// spread into a full cleared bitmap again on restore.
#pragma once

#include <cstddef>

#include "drape_engine/drape_records.h"

enum SnapshotKind : int { kSnapCreate = 0, kSnapRegion = 1, kSnapFlood = 2, kSnapGrid = 3, kSnapDelete = 5 };

struct EditorState {
    int lastX, lastY, regionCount, selected, drawing;
};

// The stored rows of a flood part's bitmap: rows firstRow .. firstRow + rows
// - 1, bytes firstByte .. firstByte + bytes - 1 of each.
struct StoredPartRows {
    int firstRow, rows, firstByte, bytes;
};

struct RegionSnapshot {
    int mode;
    DrapeRegion region;
    EditorState editor;
    int kind;
    int index;
    StoredPartRows partRows[kMaxFloodParts];
    long state;  // the number of the edit state the snapshot gives back
};

constexpr int kUndoSlots = 30;

// Empties both rings (start-up and every model or project load).
void initUndoStacks();
void clearUndoStacks();
void takeSnapshot(int region, int kind);
// Whether the drape differs from the project last saved or opened: every
// region edit takes a snapshot first and numbers the state it makes; undo
// and redo go back to the state they give back, so an edit undone to the
// saved state is no change. Other changes (true here) count until the next
// save (false here: the current state becomes the saved one).
bool drapeChangedSinceSave();
void setDrapeChangedSinceSave(bool changed);
// Called after an edit, an undo, a redo or another change when the drape
// then differs from the project last saved (the status line forgets its
// "Saved"); none at start.
void setDrapeChangeNote(void (*note)());
bool undoRegionEdit();
bool redoRegionEdit();
int undoDepth();
int redoDepth();
// The textures removed from the list at a position: maps of every slot lose
// their pointer to it.
void dropSnapshotTexture(int position);
// A texture loaded over another at its list position: maps of every slot
// that held the old record (already freed, compared by address only) hold
// the new one.
void replaceSnapshotTexture(const void *old, DrapeTexture *now);
// Bytes the rings hold in buffers of their own (tests).
size_t snapshotBytes();

// Deep copy: the target's buffers are freed first, the record copied, every
// owned buffer duplicated by its own recorded size; the grab cleared. False
// when memory runs out (the target is then empty).
bool copyRegionDeep(DrapeRegion *target, const DrapeRegion *source);
void freeRegionCopy(DrapeRegion *region);
void clearSnapshotPointers(DrapeRegion *region);
// The allocator of snapshot buffers (tests make it fail); null puts malloc back.
void setSnapshotAllocator(void *(*allocate)(size_t));
// What undo and redo do on the screen: the mapping list's redraw after
// kinds 0, 1 and 5, the grid window and initGrid of kind 3.
struct UndoHooks {
    void (*mappingListChanged)() = nullptr;
    void (*gridRestored)(int region) = nullptr;
};
void setUndoHooks(const UndoHooks &hooks);
