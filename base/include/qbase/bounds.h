// Plausibility bounds for readers of outside files. Before a reader allocates
// from a size that a file claims, it compares the bytes that size decodes to
// with the most that the bytes left in the file can decode to at the codec's
// largest expansion; a claim beyond that cannot be filled even in principle
// and is refused with the reader's own error.
#pragma once
#include <cstdint>
#include <cstdio>

namespace qbase {

// The most a deflate stream (zlib, gzip, PNG image data and text chunks)
// gives for one byte of input.
constexpr int64_t kDeflateExpansion = 1032;

// Claims up to this many bytes are never refused: their memory is harmless,
// and small truncated files keep the padding their readers give them.
constexpr int64_t kAlwaysPlausibleBytes = int64_t{16} << 20;

// The most bytes `inputBytes` bytes can decode to when every `inPer` input
// bytes give at most `outPer` bytes (saturating at INT64_MAX; 0 for no input).
inline int64_t expansionBound(int64_t inputBytes, int64_t outPer, int64_t inPer = 1) {
    if (inputBytes <= 0 || outPer <= 0 || inPer <= 0) return 0;
    const __int128 bound = (static_cast<__int128>(inputBytes) + inPer - 1) / inPer * outPer;
    return bound > INT64_MAX ? INT64_MAX : static_cast<int64_t>(bound);
}

// In-process unpacking (gzip files, archives' members) stops at this many
// bytes, or at what the packed bytes can give at the format's largest
// expansion when that is less, and is refused past it.
constexpr int64_t kUnpackLimitBytes = int64_t{256} << 20;
inline int64_t unpackLimit(int64_t packedBytes, int64_t outPer = kDeflateExpansion) {
    const int64_t bound = expansionBound(packedBytes, outPer);
    return bound < kUnpackLimitBytes ? bound : kUnpackLimitBytes;
}

// Bytes between the position of a stream and its end (files and memory
// streams), or -1 for a stream that cannot seek. The position is kept.
int64_t streamBytesLeft(FILE *f);

// Whether `claim` decoded bytes can come from the bytes left in `f` when each
// input byte gives at most `outPer` bytes. Claims up to kAlwaysPlausibleBytes,
// and any claim on a stream whose size cannot be learned, pass.
bool claimFitsStream(uint64_t claim, FILE *f, int64_t outPer);

}  // namespace qbase
