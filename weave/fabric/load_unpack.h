// Packed files chosen in the load dialog: ".gz" files and ".zc5" card files
// are unpacked in the program (no outside command), into a temporary file
// beside the target that is renamed to the target's name once complete.
#pragma once

#include <string>

// 1 when `path` ends in ".gz" (any case) after at least one other character
// and not right after a '/'.
int isGzipName(const std::string &path);
// 1 when `path` ends in ".zc5" (any case) and is at least 6 characters long.
int isPackedCardName(const std::string &path);
// The name a packed card file unpacks to: ".zc5" becomes ".jc5", ".ZC5"
// becomes ".JC5" (the 'z' or 'Z' decides the case of the 'j').
std::string unpackedCardName(const std::string &path);

// The most a packed card file unpacks to: the largest card the card reader
// takes (65520 x 65520 bits) and room for its header.
constexpr long long kLargestUnpackedCardBytes = 65520LL * 65520 / 8 + (1LL << 24);

// Unpacks the gzip (or zlib) stream of `packed` into `target`. The packed
// file is removed only after a complete unpack; a damaged or short one stays
// and nothing is left at the target or beside it. A stream that unpacks past
// kLargestUnpackedCardBytes (a packed card) or qbase::unpackLimit of the
// packed size (any other file) fails the same way. 1 done, 0 failed.
int unpackFileTo(const std::string &packed, const std::string &target);
