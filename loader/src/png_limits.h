// The limits every PNG read struct gets before it reads a chunk: the image
// size libpng accepts, the number of ancillary chunks it keeps, and the most
// it allocates at once, which is what the bytes of the file can give at
// deflate's largest expansion (text and profile chunks are compressed) and
// never less than a row of the widest image takes. libpng takes a chunk
// whose length is beyond its chunk limit for a warning and still allocates
// the claimed length: the allocator refuses such a request, and libpng skips
// the chunk ("insufficient memory to read chunk").
#pragma once
#include <cstdint>
#include <cstdlib>

#include <png.h>

#include "qbase/bounds.h"

namespace qload {

constexpr png_uint_32 kPngMaxSide = 1000000;
constexpr png_uint_32 kPngMaxChunks = 1000;
// The most libpng inflates for one chunk, whatever the file size.
constexpr png_alloc_size_t kPngChunkMax = 8000000;
// One chunk may always take this much (a small file's own chunks).
constexpr png_alloc_size_t kPngChunkMin = 65536;

// The chunk inflation limit for a file of `fileBytes` bytes (-1: unknown).
inline png_alloc_size_t pngChunkLimit(int64_t fileBytes) {
    if (fileBytes < 0) return kPngChunkMax;
    const int64_t bound = qbase::expansionBound(fileBytes, qbase::kDeflateExpansion);
    if (bound < int64_t(kPngChunkMin)) return kPngChunkMin;
    return bound > int64_t(kPngChunkMax) ? kPngChunkMax : png_alloc_size_t(bound);
}

// The most one allocation of libpng may take for a file of `fileBytes` bytes
// (-1: unknown): what the file can inflate to, and at least the claims that
// are always plausible (a row of the widest image is 8 MB).
inline png_alloc_size_t pngAllocationLimit(int64_t fileBytes) {
    const int64_t bound = fileBytes < 0 ? INT64_MAX : qbase::expansionBound(fileBytes, qbase::kDeflateExpansion);
    return bound < qbase::kAlwaysPlausibleBytes ? png_alloc_size_t(qbase::kAlwaysPlausibleBytes)
                                                : png_alloc_size_t(bound);
}

// libpng's allocator: the limit travels as the struct's memory pointer.
inline png_voidp pngLimitedMalloc(png_structp png, png_alloc_size_t size) {
    const auto limit = static_cast<png_alloc_size_t>(reinterpret_cast<uintptr_t>(png_get_mem_ptr(png)));
    return size > limit ? nullptr : std::malloc(size);
}
inline void pngFree(png_structp, png_voidp p) { std::free(p); }

inline void setPngLimits(png_structp png, int64_t fileBytes) {
    png_set_user_limits(png, kPngMaxSide, kPngMaxSide);
    png_set_chunk_cache_max(png, kPngMaxChunks);
    png_set_chunk_malloc_max(png, pngChunkLimit(fileBytes));
}

// A read struct with the limits set for a file of `fileBytes` bytes (-1:
// unknown); null when libpng has no memory.
inline png_structp createPngReader(int64_t fileBytes, png_voidp errorPtr = nullptr, png_error_ptr onError = nullptr,
                                   png_error_ptr onWarning = nullptr) {
    const uintptr_t limit = uintptr_t(pngAllocationLimit(fileBytes));
    png_structp png = png_create_read_struct_2(PNG_LIBPNG_VER_STRING, errorPtr, onError, onWarning,
                                               reinterpret_cast<png_voidp>(limit), pngLimitedMalloc, pngFree);
    if (png) setPngLimits(png, fileBytes);
    return png;
}

}  // namespace qload
