/*
 * Turns a list of signed group sizes into lookup tables by thread and by group for one of four
 * sides, and keeps the two spacing texts and the modified flag as shared state.
 */
#include "simulation/thread_positions.h"

#include <cstdlib>

ThreadPositionRecord threadPositions[4];
uint8_t fabricModified = 0;

namespace {
std::string g_spacingText[2];
}

void setThreadGrouping(int side, const std::vector<int> &sizes, int threads) {
    if (side < 0 || side > 3) return;
    ThreadPositionRecord &r = threadPositions[side];
    r = ThreadPositionRecord();
    if (threads < 0) threads = 0;
    // Sizes {2, -3} over 6 threads give the groups 0 0 1 1 1 2 and the first threads 0, 2, 5,
    // closed by 6.
    r.groupOfThread.assign(size_t(threads), -1);
    r.groupBits.assign(size_t(threads) / 8 + 1, 0);
    int largest = 1;
    bool anyThreads = false;
    for (int s : sizes) {
        if (s != 0) anyThreads = true;
        r.repeatThreads += std::abs(s);
    }
    int t = 0;
    size_t k = 0;
    // With nothing but zeros t would never advance, so such a list makes no groups.
    while (anyThreads && t < threads) {
        const int size = sizes[k % sizes.size()];
        ++k;
        r.groupFirst.push_back(t);
        // A group cut off by the last thread keeps its full size here.
        r.groupSize.push_back(size);
        const int group = int(r.groupFirst.size()) - 1;
        const int n = std::abs(size);
        if (n > largest) largest = n;
        for (int i = 0; i < n && t < threads; ++i, ++t) {
            r.groupOfThread[size_t(t)] = group;
            if (i > 0) r.setGroupBit(t);
        }
    }
    r.groupCount = int(r.groupFirst.size());
    r.groupFirst.push_back(t);
    r.largestGroup = largest;
}

void updateThreadSpacing(int) {}

std::string getSpacingText(int side) { return side == 0 || side == 1 ? g_spacingText[side] : std::string(); }
void setSpacingText(int side, const std::string &text) {
    if (side == 0 || side == 1) g_spacingText[side] = text;
}

void setFabricModified(int flag) { fabricModified = flag ? 1 : 0; }
