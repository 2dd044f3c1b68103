// The insert panel's thread operations: inserting empty threads, repeating a
// block of threads, multiplying each thread of a block and deleting threads
// (operation 81 in the panel's mode and side, with colours, grouping and the
// variable weft density carried along), deleting the selected ends or picks
// (191, 192), repeating a block over a second rectangle (76), and the panel's
// controls (195 and updateInsertControls). Entered by number through
// insertThreadsOperation (weave_op_calls.h).
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

// The texts the operations read from the panel: the colour text (slot 153),
// the spacing text (155), the delete colour letter (380) and the density
// text (980). Without a window they come from insertPanelTexts.
struct InsertOpsUi {
    std::string (*text)(int slot) = nullptr;
    // The error box (widget slot 45) with the message.
    void (*showError)(int message) = nullptr;
    // Spin entry 144 (k of modes 1 and 2) shown or hidden.
    void (*showRepeatEntry)(int on) = nullptr;
};
extern InsertOpsUi insertOpsUi;
extern std::map<int, std::string> insertPanelTexts;
// The message the last refusal showed in the error box (0: none).
extern int lastInsertError;

// Inserts n empty ends after the last end and n before the first; the
// panel's settings stay as they were. Returns the ends added.
int addWarpEndsBothSides(int n);

// Shared with the thread lists: the codes a colour text decodes to (through
// the scratch record), relative to the side, empty when it yields none; and
// a spacing text parsed as spacing source 3 (its grouping in thread
// position record 3).
std::vector<uint8_t> decodeColourText(const std::string &text);
void parseSpacingAsSource3(const std::string &text);
