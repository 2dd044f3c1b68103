// What the file commands read from outside files before Qt sees it: the
// bytes of a gzip-compressed drawing, and the icon pixels of a recent-file
// history entry from the icon cache. Both take damaged input quietly.
#pragma once

#include <QtCore/QByteArray>
#include <QtGui/QImage>

struct BrowseImageRecord;

// The bytes a gzip stream (one member or several) unpacks to. A stream that
// is damaged or cut short gives what came out before the damage. A stream
// that unpacks past qbase::unpackLimit gives nothing and sets *tooLarge.
QByteArray gunzipBytes(const QByteArray &packed, bool *tooLarge = nullptr);

// The icon of a cache record as a 32-bit picture: the record's pixels
// (zlib-compressed, packedLength bytes) unpacked into height x rowBytes
// bytes, rowBytes being 3 x width for icon type 2, (width + 7) / 8 for type
// 0 and width otherwise. Type 0: bits, most significant first, set black;
// type 1: indices into the record's R, G, B palette; type 2: R, G, B; types
// 3 and 5: grey; other types: the picture stays transparent. A null picture
// when there is no icon, when a side is above maxSide, or when the pixels do
// not unpack to exactly that many bytes.
QImage recentIconImage(const BrowseImageRecord &record, int maxSide);
