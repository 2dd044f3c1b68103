// The compressed draft printout: every repeat of ends and of picks printed
// once, with its count beside it. For each direction the walk finds at each
// position the repeating block that covers the most threads and nests the
// search three levels deep; the result is the printed sequence and, per
// printed position and level, the block it belongs to with its count and
// period. The picks are compared by a treadling derived from the lifting plan.
#pragma once

#include <cstdint>
#include <vector>

// Flags of a preparation: 1 compare thread classes, 4 compare the position
// in the group, 8 the variable weft density pattern is in use, 16, 32 and 64
// the pick patterns of kinds 5, 4 and 6 are in use (64 also makes the
// treadling compare the first selvedge weave).
enum : int {
    kCompressClasses = 1,
    kCompressGroupPosition = 4,
    kCompressDensity = 8,
    kCompressPattern5 = 16,
    kCompressPattern4 = 32,
    kCompressPattern6 = 64,
};

constexpr int kCompressLevels = 3;
constexpr int kMaxTreadles = 200;
constexpr int32_t kNoTreadle = 0xfffe;

struct CompressedDirection {
    std::vector<int32_t> printed;  // source position of every printed position
    int depth = 0;                 // 0 nothing repeats, else the deepest level used (1..3)
    std::vector<uint8_t> ids[kCompressLevels];      // block id per printed position, 0 none
    std::vector<uint32_t> count[kCompressLevels];   // at a block's first printed position
    std::vector<uint32_t> period[kCompressLevels];
    void clear();
};

// 0 ends, 1 picks.
extern CompressedDirection compressedDraft[2];
// One treadle per pick (kNoTreadle for none).
extern std::vector<int32_t> draftTreadling;

// The key two positions of a direction compare by: equal keys are equal
// positions. Filled by prepareCompressedDraft from the threading (ends, over
// the page columns of the draft page) and the treadling (picks).
using ThreadClasses = std::vector<uint64_t>;

// Builds both directions; `pageColumns` are the ground's page columns
// (an end, or the negated index minus one of an empty dent's blank column).
// Nothing is compressed when a table cannot be allocated.
void prepareCompressedDraft(int flags, const std::vector<int32_t> &pageColumns);
// The class keys of the ends over page columns and of the picks.
ThreadClasses endClasses(const std::vector<int32_t> &pageColumns, int printKind);
ThreadClasses pickClasses(const std::vector<int32_t> &treadling, int flags);

int findRepeatBlocks(int direction, const ThreadClasses &classes, int flags);
int findRepeatBlock(const ThreadClasses &classes, int direction, int start, int end, int *coverage, int flags);
int deriveTreadling(std::vector<int32_t> &treadling, bool withSelvedge);
bool equalSelvedgeRows(int a, int b);
int repeatDigitRows(int level);

// Expands the printed sequence of a direction with its stored counts and
// periods back to the sequence of source positions it stands for.
std::vector<int32_t> expandCompressed(const CompressedDirection &d);
