// Any bytes as the clipboard directory's "image" and "mask", which another
// pictol of the same user writes: pasting reads both and hands the layer to
// the document (here a fake that takes it and answers as a document of
// one or two layers would). The first byte picks the layer count; the next
// four give the length of "image" (little-endian), the rest is "mask".
#include "clipboard.h"

#include "pictolimage.h"
#include "qbase/tempdir.h"

#include <QtGui/QImage>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

class FuzzDocument : public ClipboardDocument {
public:
    int layers = 1;
    PictolImage layer;
    int layerCount() const override { return layers; }
    QRect currentLayerRect() const override { return QRect(3, 4, 10, 10); }
    void putUndo(int) override {}
    void mergeCurrentLayer(int) override {}
    void addLayer(const PictolImage &image, QImage *mask, int, int) override
    {
        layer = image;
        if (mask && (mask->width() != image.width() || mask->height() != image.height())) std::abort();
    }
    const PictolImage *currentLayerImage() const override { return &layer; }
    void convertCurrentLayer(int, int) override {}
    void refreshCurrentLayer() override {}
};

void write(const std::string &path, const uint8_t *data, size_t size)
{
    FILE *f = std::fopen(path.c_str(), "wb");
    if (!f) std::abort();
    if (size && std::fwrite(data, 1, size, f) != size) std::abort();
    std::fclose(f);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    static const std::string dir = [] {
        const std::string base = qbase::privateTempDir();
        if (base.empty()) std::abort();
        setenv("TMPDIR", base.c_str(), 1);
        initClipboardDirectory();
        if (!clipboardDirectoryUsable()) std::abort();
        std::atexit(removeClipboardDirectory);
        return clipboardDirectory().toStdString();
    }();
    if (size < 5) return 0;
    const size_t imageBytes = std::min<size_t>(size - 5, data[1] | data[2] << 8 | data[3] << 16 | size_t(data[4]) << 24);
    write(dir + "image", data + 5, imageBytes);
    write(dir + "mask", data + 5 + imageBytes, size - 5 - imageBytes);
    FuzzDocument doc;
    doc.layers = 1 + (data[0] & 1);
    pasteLayerFromClipboardDir(&doc, data[0] >> 1, 7);
    return 0;
}
