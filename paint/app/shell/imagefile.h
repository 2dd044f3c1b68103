// The image file behind the clipboard's "image": a PictolImage written as PNG
// (indexed images keep their colour table) and read back in the layer types
// of the paint program. Used until the document's own image files replace it.
#pragma once

class PictolImage;
class QImage;
class QIODevice;

// The image as a QImage of its own type: 1-bit Format_Mono, indexed
// Format_Indexed8 with the colour table, RGB Format_RGB888; rows copied byte
// for byte. A null QImage for any other type.
QImage pictolToQImage(const PictolImage &image);
// A QImage as a 1-bit, indexed or RGB PictolImage; false for a null image.
bool pictolFromQImage(const QImage &in, PictolImage *out);

bool writePictolImage(const PictolImage &image, QIODevice *device);
bool readPictolImage(QIODevice *device, PictolImage *out);
