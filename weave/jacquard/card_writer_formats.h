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

}  // namespace cardfiles
