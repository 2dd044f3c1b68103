// MD5 digests as cache-entry names: the digest of a text as 32 lower-case
// hexadecimal digits, and the entry's place among the 256 sub-folders of a
// cache folder.
#pragma once
#include <cstddef>

// The MD5 digest of `length` bytes of `text` (no terminator needed) as 32
// hexadecimal digits and a terminator, in a static buffer that the next call
// overwrites.
const char *md5string(const char *text, size_t length);

// The same into a caller's buffer of at least 33 bytes.
void md5hex(const void *data, size_t length, char out[33]);

// Turns a digest name (32 digits and a terminator, in a buffer of at least 36
// bytes) in place into its path inside the cache folder: the sub-folder named
// by its first two digits, a slash and the digest ("ab/ab12..."). Returns
// name; a name shorter than two characters is left as it is.
char *insertHexDir(char *name);
