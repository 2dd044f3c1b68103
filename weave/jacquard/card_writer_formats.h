// Byte layouts of the card files, one encoder per loom format, and the two
// packers the card formats use (gzip and SZDD). Each layout is what
// libQload's reader of that format reads back as the card.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

struct LoomCard;

namespace cardfiles {

// The card's hook count and weft control bytes as the writer sees them.
struct CardShape {
    int hooks = 0;      // hook bits at the start of every row
    int weftBytes = 0;  // control bytes after the hook bytes
    int rows = 0;
    int rowBits = 0;    // the whole card row (hooks, padding, weft bits)
};
CardShape cardShape(const LoomCard &card, int layoutHooks);

// Column `c` of the row when hooks and weft bits stand side by side (the
// padding between them left out).
int sideBySideBit(const LoomCard &card, const CardShape &s, int row, int c);

// The Staubli module the writer lays the hooks out for, or 0 when the width
// allows none: the one `mapping` names (1 1344, 2 1536, 3 3072) where it
// divides the width, else the smallest that does.
int staubliModule(int width, int mapping);

std::vector<uint8_t> gzipBytes(const std::vector<uint8_t> &in);
// SZDD, mode "A" (LZSS over a 4096-byte window).
std::vector<uint8_t> szddBytes(const std::vector<uint8_t> &in, char lastNameChar);

// Encoders: the file's bytes, or an empty vector with `why` set.
std::vector<uint8_t> encodeBonas(const LoomCard &card, const CardShape &s, const std::string &name, int padding,
                                 std::string &why);
std::vector<uint8_t> encodeJc3(const LoomCard &card, const CardShape &s, const std::string &name, std::string &why);
// `header` 1: the ".jc4" file with its 64-byte header; 0: pick data only.
std::vector<uint8_t> encodeJc4(const LoomCard &card, const CardShape &s, const std::string &name, int header,
                               int mapping, std::string &why);
std::vector<uint8_t> encodeJc5(const LoomCard &card, const CardShape &s, const std::string &name,
                               const std::string &zones, std::string &why);

std::vector<uint8_t> encodeGrosse(const LoomCard &card, const CardShape &s, std::string &why);
std::vector<uint8_t> encodeUpt(const LoomCard &card, const CardShape &s, std::string &why);

// Schleicher: the hooks read back; the control bytes ride along unread.
std::vector<uint8_t> encodeSchleicher(const LoomCard &card, const CardShape &s, const std::string &name,
                                      std::string &why);
std::vector<uint8_t> encodeTakemura(const LoomCard &card, const CardShape &s, std::string &why);
std::vector<uint8_t> encodeSophis(const LoomCard &card, const CardShape &s, const std::string &name,
                                  std::string &why);
std::vector<uint8_t> encodeVaritex(const LoomCard &card, const CardShape &s, std::string &why);
std::vector<uint8_t> encodeEat(const LoomCard &card, const CardShape &s, std::string &why);
// `header` 1: the TIS header file; 0: its data file.
std::vector<uint8_t> encodeTis(const LoomCard &card, const CardShape &s, int header, std::string &why);
// Formats 13 BMP, 14 GIF, 16 PNG, 19 TIFF.
std::vector<uint8_t> encodeImage(const LoomCard &card, const CardShape &s, int format, std::string &why);

// The dobby loom files: `card` is the lifting plan (shaft 1 in the first
// column, one row per pick); `second` selects the second file of the Somet
// and Vamatex programs (.COP, .PIW).
std::vector<uint8_t> encodeDobby(int format, const LoomCard &card, const std::string &name, int second,
                                 std::string &why);
// The card as a WIF weave (hooks as ends, rows as picks).
std::vector<uint8_t> encodeWif(const LoomCard &card, std::string &why);

// The width in bits of a JC4 pick for a layout of `hooks` hooks and
// `weftBytes` control bytes (whole bytes).
int jc4PickBits(int hooks, int weftBytes);

// One design of a controller's execution list: the card file (name without
// folder), how often it is woven, and a pick count to weave instead (0:
// the executions count).
struct ExecutionListEntry {
    std::string card;
    uint32_t executions = 0;
    uint32_t picks = 0;
};
// The execution list that closes a run of cards, under the list's name.
// 100, the JC5 controller's: big-endian, in the JC5 card's container:
//   81 FE 01 00, first-list count 1, descriptor 1 (the name, at most 64
//   bytes, as the card's design name), the entry count, then per entry
//   descriptor 200: length 8 + m, executions (4), picks (4), the m bytes of
//   the card file's name. It has no sections, so no reader takes it for a card.
// 101, the JC4 controller's: text, the name on the first line, then one line
//   per entry "EXECUTIONS PICKS CARDFILE"; lines end in CR LF when
//   `dosLineEnds`, else LF.
// Refused: no entry, and names holding control characters.
std::vector<uint8_t> encodeExecutionList(int format, const std::string &name,
                                         const std::vector<ExecutionListEntry> &entries, int dosLineEnds,
                                         std::string &why);

}  // namespace cardfiles
