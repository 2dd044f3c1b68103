// An ESC/P2 stream read back into dots, written from the printer command
// reference: resets, modes, units, moves, colour selection, and the raster
// commands ESC . and ESC i with compression 0 (none) and 1 (run lengths).
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace ptest {

// Inks as the driver numbers them: cyan, magenta, yellow, black, light cyan,
// light magenta.
constexpr int kInks = 6;

struct DecodedStream {
    bool ok = false;
    std::string error;
    // Per ink: printed row (in vertical units from the start of the page,
    // negative above it) -> one byte per dot column (1 = dot).
    std::map<int, std::vector<uint8_t>> planes[kInks];
    int unit = 0;           // ESC ( U, in 1/3600 inch
    int pageLength = 0;     // ESC ( C
    int top = 0, bottom = 0;
    int dotSize = -1;
    int printingMode = 0;   // ESC ( K
    int microWeave = -1;    // the last ESC ( i
    int direction = -1;     // ESC U
    int formFeeds = 0;
    int rasterCommands = 0;
    int skipped = 0;        // ESC ( commands of other drivers passed over

    // Dots of one ink at (row, column).
    bool dot(int ink, int row, int column) const;
    long long count(int ink) const;
};

DecodedStream decodeEscp2(const std::vector<uint8_t> &stream);

// Unpacks ESC/P2 compression mode 1 (PackBits); false on damaged data.
bool unpackRow(const uint8_t *&p, const uint8_t *end, size_t bytes, std::vector<uint8_t> &out);

}  // namespace ptest
