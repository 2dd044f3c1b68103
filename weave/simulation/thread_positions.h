// Thread grouping per side (for the warp the ends per reed dent), the
// spacing texts they are parsed from, and the fabric-modified flag.
// Stand-in: the spacing text is not parsed yet; callers (and tests) fill the
// records with setThreadGrouping.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

struct ThreadPositionRecord {
    std::vector<int32_t> groupOfThread;  // group index of every thread
    std::vector<int32_t> groupFirst;     // first thread of each group, plus the length
    std::vector<int32_t> groupSize;      // signed size of each group
    int groupCount = 0;
    int largestGroup = 1;
    // One bit per thread, most significant first: set when the thread belongs
    // to the group of the thread before it. Sized from the thread count.
    std::vector<uint8_t> groupBits;

    // Group of thread t, or -1 when the record does not cover it.
    int groupOf(int t) const {
        return t >= 0 && size_t(t) < groupOfThread.size() ? groupOfThread[size_t(t)] : -1;
    }
    // Signed size of thread t's group; 1 when the record does not cover it.
    int sizeOfThreadGroup(int t) const {
        const int g = groupOf(t);
        return g >= 0 && size_t(g) < groupSize.size() ? groupSize[size_t(g)] : 1;
    }
    // Position of thread t within its group, -1 when not covered.
    int positionInGroup(int t) const {
        const int g = groupOf(t);
        return g >= 0 && size_t(g) < groupFirst.size() ? t - groupFirst[size_t(g)] : -1;
    }
    int repeatThreads = 0;  // threads in one repeat of the grouping (0: none)
    int repeatLength() const { return repeatThreads; }
    int getGroupBit(int t) const {
        return t >= 0 && size_t(t >> 3) < groupBits.size() ? (groupBits[size_t(t >> 3)] >> (7 - (t & 7))) & 1 : 0;
    }
    void setGroupBit(int t) {
        if (t >= 0 && size_t(t >> 3) < groupBits.size()) groupBits[size_t(t >> 3)] |= uint8_t(0x80 >> (t & 7));
    }
};

// 0 warp, 1 weft, 2 and 3 further sources.
extern ThreadPositionRecord threadPositions[4];

// Builds a side's grouping from signed group sizes repeated over `threads`
// threads (a negative size is a group written with a minus sign).
void setThreadGrouping(int side, const std::vector<int> &sizes, int threads);

// Parses a spacing text and rebuilds that side's record (stand-in: keeps the record).
void updateThreadSpacing(int source);
// The warp (0) and weft (1) spacing texts of the variable-density fields.
std::string getSpacingText(int side);
void setSpacingText(int side, const std::string &text);

extern uint8_t fabricModified;
void setFabricModified(int flag);
