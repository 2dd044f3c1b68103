// The engine's files: model and texture loads through libQload, the drape
// project writer and reader, and the export of the rendered drape through
// libQprint's file writers.
//
// The project file: every line begins with "#" and ends with a line feed;
// binary data stands only behind "#CPOINTS=n" (n little-endian 32-bit
// words), "#TEXTURE_START=n" (n bytes of text and a zero byte) and the first
// "#START_IMAGE=n" (the model as a PNG file of n bytes). The file begins
// with "#NEW_REGION".
#include "drape_engine/drape_files.h"
#include "drape_engine/drape_render.h"
#include "drape_engine/drape_labels.h"
#include "drape_engine/drape_view.h"
#include "drape_engine/qdrape.h"
#include "engine_internal.h"

#include <algorithm>
#include <cmath>
#include <cerrno>
#include <climits>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <memory>
#include <new>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>
#include <vector>

#include <libdeflate.h>

#include "qbase/bounds.h"
#include "qbase/leftovers.h"
#include "qbase/safefile.h"
#include "qbase/tempdir.h"
#include "qload.h"
#include "qprint.h"
#include "qbase/openfile.h"

namespace {

// A model's block of bytes, in huge pages when it is large (as the show
// image): a fresh block of a large model then costs the system one fault
// per 2 MB instead of one per 4 KB page, the most of an open's time on a
// busy machine. Move-only; the vector's calls the file code uses.
class PictureBytes {
public:
    PictureBytes() = default;
    PictureBytes(PictureBytes &&o) noexcept : mData(std::exchange(o.mData, nullptr)), mSize(std::exchange(o.mSize, 0)) {}
    PictureBytes &operator=(PictureBytes &&o) noexcept
    {
        if (this != &o) {
            std::free(mData);
            mData = std::exchange(o.mData, nullptr);
            mSize = std::exchange(o.mSize, 0);
        }
        return *this;
    }
    PictureBytes(const PictureBytes &) = delete;
    PictureBytes &operator=(const PictureBytes &) = delete;
    ~PictureBytes() { std::free(mData); }

    // count bytes of the given value (std::bad_alloc when memory runs out);
    // set: false leaves them undefined, for a caller that writes them all.
    void assign(size_t count, unsigned char value, bool set = true)
    {
        clear();
        if (count == 0) return;
        unsigned char *p = allocatePictureBuffer(count);
        if (!p) throw std::bad_alloc();
        if (set) std::memset(p, value, count);
        mData = p;
        mSize = count;
    }
    void clear()
    {
        std::free(mData);
        mData = nullptr;
        mSize = 0;
    }
    // The first count bytes kept (count at most the size); the block stays.
    void shrink(size_t count) { mSize = std::min(mSize, count); }
    unsigned char *data() { return mData; }
    const unsigned char *data() const { return mData; }
    size_t size() const { return mSize; }
    bool empty() const { return mSize == 0; }
    unsigned char &operator[](size_t i) { return mData[i]; }
    const unsigned char *begin() const { return mData; }
    const unsigned char *end() const { return mData + mSize; }

private:
    unsigned char *mData = nullptr;
    size_t mSize = 0;
};

struct Model {
    int type = -1;
    bool grey = false;
    int width = 0, height = 0;
    int stride = 0;
    int dpiX = 0, dpiY = 0;
    PictureBytes pixels;
    PictureBytes rgb;  // the colours as rows of 3 bytes, unless the pixels are such rows
    unsigned char palette[768] = {};
    ColorEntry records[256] = {};
    bool coloursMade = false;  // the colour rows and the show image were made
    PictureBytes greyImage;    // made when first asked for
};

struct ProjectState {
    std::string title;
    char *labels[kLabelCount] = {};
    int labelX[kLabelCount] = {}, labelY[kLabelCount] = {};
    int fontHeight = 20;
    int lock = 0;
    int lastMap = 0;
    int multiplied = 1;
    MeasureRecord measure{0, 0, 0, 0, 100.0, 100.0, 1, 0, 0};
    double inputLength = 0.0;
    // The view the project was saved in (kDrapeProjectViewWords words), when
    // its file carries one.
    bool hasView = false;
    int view[kDrapeProjectViewWords] = {};
};

struct FileState {
    bool nowLoading = false;
    bool loadProject = false;
    int imageFormat = 1;
    bool resetModel = false;
    Model model;
    ProjectState project;
};

FileState &files()
{
    static FileState s;
    return s;
}

int modelStride(int type, int width)
{
    switch (type) {
    case LOADER_BILEVEL: return (width + 7) / 8;
    case LOADER_INDEXED: return width;
    case LOADER_RGB: return 3 * width;
    case LOADER_RGBA: return 4 * width;
    default: return 0;
    }
}

// The colour of model pixel x of a row.
void pixelRgb(const Model &m, const unsigned char *row, int x, unsigned char *rgb)
{
    switch (m.type) {
    case LOADER_BILEVEL: {
        unsigned char v = (row[x >> 3] >> (7 - (x & 7))) & 1 ? 0 : 255;
        rgb[0] = rgb[1] = rgb[2] = v;
        break;
    }
    case LOADER_INDEXED: std::memcpy(rgb, m.palette + 3 * row[x], 3); break;
    case LOADER_RGB: std::memcpy(rgb, row + 3 * x, 3); break;
    default: std::memcpy(rgb, row + 4 * x, 3); break;
    }
}

DrapeLoadProgress gLoadProgress = nullptr;
DrapeSaveProgress gSaveProgress = nullptr;

// The save's progress: each percent at most once a file.
class SaveSteps {
public:
    void to(int percent)
    {
        if (gSaveProgress && percent > mShown) gSaveProgress(mShown = percent);
    }

private:
    int mShown = -1;
};

// Reads a picture through libQload into a model record (RGBA as R, G, B, A).
bool readPicture(const char *path, Model &m, std::string &why)
{
    DrapeImageInfo info;
    const std::string reader = getImageInfo(path, &info);
    if (info.width <= 0 || info.height <= 0) {
        why = loaderFailureReason(path, getImageInfoCode() == LOADER_OK ? LOADER_NOT_THIS : getImageInfoCode(),
                                  "mantel");
        endImageLoad();
        return false;
    }
    int stride = modelStride(info.type, info.width);
    if (stride <= 0) {
        why = "unknown pixel type";
        endImageLoad();
        return false;
    }
    Model n;
    n.type = info.type;
    n.width = info.width;
    n.height = info.height;
    n.stride = stride;
    n.dpiX = info.dpiX;
    n.dpiY = info.dpiY;
    std::memcpy(n.palette, info.palette, sizeof n.palette);
    try {
        n.pixels.assign(static_cast<size_t>(stride) * static_cast<size_t>(info.height), 0);
    } catch (const std::exception &) {
        why = "not enough memory";
        endImageLoad();
        return false;
    }
    // PNG and JPEG (the photographs a model comes from) in about fifty
    // bands, so that the program can show how far it is; other readers in
    // one (a BMP puts its bottom-up rows in place only within one band).
    const bool banded = reader == "PNG" || reader == "JPEG";
    const int band = banded ? std::max(1, info.height / 50) : info.height;
    int rc = LOADER_OK, shown = -1;
    for (int done = 0; done < info.height && rc == LOADER_OK; done += band) {
        if (gLoadProgress) {
            int percent = static_cast<int>(int64_t(done) * 100 / info.height);
            if (percent != shown) gLoadProgress(shown = percent);
        }
        rc = loadImage(n.pixels.data() + static_cast<size_t>(done) * stride, std::min(band, info.height - done), stride);
    }
    // A JPEG whose data ends early comes with its missing rows made up
    // (grey): refused as a cut PNG is, so that what was open stays.
    const bool cut = rc == LOADER_OK && reader == "JPEG" && loadImageEndedEarly();
    if (rc == LOADER_OK && !cut && gLoadProgress) gLoadProgress(100);
    endImageLoad();
    if (cut) {
        why = "the file ends early: its picture stops before the last row";
        return false;
    }
    if (rc != LOADER_OK) {
        why = loaderFailureReason(path, rc, "mantel");
        return false;
    }
    if (n.type == LOADER_RGBA)  // loadImage gives A, R, G, B: back to R, G, B, A
        for (size_t i = 0; i + 3 < n.pixels.size(); i += 4) {
            unsigned char a = n.pixels[i];
            n.pixels[i] = n.pixels[i + 1];
            n.pixels[i + 1] = n.pixels[i + 2];
            n.pixels[i + 2] = n.pixels[i + 3];
            n.pixels[i + 3] = a;
        }
    if (n.type == LOADER_INDEXED) {
        n.grey = true;
        for (int i = 0; i < 256 && n.grey; i++)
            n.grey = n.palette[3 * i] == n.palette[3 * i + 1] && n.palette[3 * i] == n.palette[3 * i + 2];
    }
    m = std::move(n);
    return true;
}

void freeTexture(DrapeTexture *t)
{
    if (!t) return;
    std::free(t->icon.fileName);
    std::free(t->icon.pixels);
    for (int i = 0; i < t->bufferCount; i++) std::free(t->buffers ? t->buffers[i].pixels : nullptr);
    std::free(t->buffers);
    std::free(t->relativeRef);
    std::free(t->pixels);
    std::free(t->palette);
    std::free(t);
}

char *copyText(const std::string &s)
{
    char *p = static_cast<char *>(std::malloc(s.size() + 1));
    if (p) std::memcpy(p, s.c_str(), s.size() + 1);
    return p;
}

bool modelRowsAreRgb(const Model &m) { return m.type == LOADER_RGB && m.stride == 3 * m.width; }

// Model pixels as RGB rows and the show image (a copy of them until the
// drape is rendered). The grey image is made from the colour rows when it
// is first asked for (getGreyImageData).
// False when the memory for the shown colours cannot be had: the model is
// then left without them (coloursMade false) and the shown picture as it was.
bool makeShowAndGrey(Model &m)
{
    size_t count = static_cast<size_t>(m.width) * static_cast<size_t>(m.height);
    unsigned char *show = allocatePictureBuffer(count * 3);
    m.rgb.clear();
    m.greyImage.clear();
    m.coloursMade = show != nullptr;
    if (!show) return false;
    // Mend: the colour rows that a model of palette indices needs too are
    // asked for before anything changes; memory that ran out here ended the
    // program (an uncaught std::bad_alloc).
    if (!modelRowsAreRgb(m)) {
        try {
            m.rgb.assign(count * 3, 0, false);
        } catch (const std::bad_alloc &) {
            std::free(show);
            m.coloursMade = false;
            return false;
        }
    }
    // Row by row: the colours (copied at once for rows of RGB).
    const size_t rowBytes = static_cast<size_t>(m.width) * 3;
    for (int y = 0; y < m.height; y++) {
        const unsigned char *row = m.pixels.data() + static_cast<size_t>(y) * m.stride;
        unsigned char *shown = show + static_cast<size_t>(y) * rowBytes;
        if (m.type == LOADER_RGB)
            std::memcpy(shown, row, rowBytes);
        else
            for (int x = 0; x < m.width; x++) pixelRgb(m, row, x, shown + 3 * x);
        if (!m.rgb.empty()) std::memcpy(m.rgb.data() + static_cast<size_t>(y) * rowBytes, shown, rowBytes);
    }
    for (int i = 0; i < 256; i++) {
        m.records[i].screenR = m.palette[3 * i];
        m.records[i].screenG = m.palette[3 * i + 1];
        m.records[i].screenB = m.palette[3 * i + 2];
    }
    forgetLabelBlends();
    takeShowImage(show, m.width, m.height);
    return true;
}

void freeRegions()
{
    DrapeRegion **r = getRegionPointer();
    for (int i = 0; i <= kMaxRegions; i++) {
        freeDrapeRegion(r[i]);
        r[i] = nullptr;
    }
    setPLastRegion(0);
    setRegionSelected(-1);
}

// ---- project file: writer -------------------------------------------------

class Writer {
public:
    void line(const std::string &l) { out += "#" + l + "\n"; }
    void line(const std::string &key, long long v) { line(key + "=" + std::to_string(v)); }
    void words(const std::vector<int32_t> &w)
    {
        line("CPOINTS", static_cast<long long>(w.size()));
        // Little-endian words: the host's own order (as the reader takes them).
        out.append(reinterpret_cast<const char *>(w.data()), w.size() * 4);
    }
    void bytes(const unsigned char *p, size_t n)
    {
        std::vector<int32_t> w((n + 3) / 4, 0);
        if (n) std::memcpy(w.data(), p, n);  // little-endian host
        line("BYTES", static_cast<long long>(n));
        words(w);
    }
    void text(const char *t)
    {
        std::string s = t ? t : "";
        line("TEXTURE_START", static_cast<long long>(s.size()));
        out += s;
        out += '\0';
    }
    std::string out;
};

void pushDouble(std::vector<int32_t> &w, double d)
{
    int32_t two[2];
    std::memcpy(two, &d, 8);
    w.push_back(two[0]);
    w.push_back(two[1]);
}

double takeDouble(const int32_t *p)
{
    double d;
    std::memcpy(&d, p, 8);
    return d;
}

bool readFileBytes(const char *path, std::string &out, std::string &why);

// The project's own copy of a model that is neither RGB nor RGBA (those
// are made by quickModelPng) is written at zlib level 2 whatever level the
// exports use: a 12-megapixel photograph then takes a fifth of
// the time of level 6, for a file about an eighth larger.
constexpr int kProjectPngLevel = 2;

const char kPngSignature[] = "\x89PNG\r\n\x1a\n";

void putBigEndian(std::string &out, uint32_t v)
{
    const char b[4] = {char(v >> 24), char(v >> 16), char(v >> 8), char(v)};
    out.append(b, 4);
}

uint32_t bigEndianAt(const unsigned char *p) { return uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | p[3]; }

void pngChunk(std::string &out, const char *type, const unsigned char *data, size_t n)
{
    putBigEndian(out, static_cast<uint32_t>(n));
    const size_t at = out.size();
    out.append(type, 4);
    if (n) out.append(reinterpret_cast<const char *>(data), n);
    putBigEndian(out, libdeflate_crc32(0, out.data() + at, n + 4));
}

// An RGB or RGBA model as a PNG file made here: every row with the "up"
// filter (the difference to the row above) and the rows compressed in one
// piece by libdeflate at its quickest level. On a 12-megapixel model (the
// first-hour benchmark's) this took about a sixth of the time of libpng's
// choice of filter per row at zlib level 2, for a smaller file, and the
// rows came back in less than half the time: the project's save and open
// are mostly its picture. The same PNG as any other (72 dpi, as the print
// writer's).
bool quickModelPng(const Model &m, std::string &png, SaveSteps &steps)
{
    const int bpp = m.type == LOADER_RGB ? 3 : 4;
    const size_t rowBytes = static_cast<size_t>(m.width) * bpp, height = static_cast<size_t>(m.height);
    const size_t filteredBytes = (rowBytes + 1) * height;
    // Both blocks as large as the picture: in huge pages, as the model's.
    PictureBytes filtered, z;
    try {
        filtered.assign(filteredBytes, 0, false);
    } catch (const std::bad_alloc &) {
        return false;
    }
    for (size_t y = 0; y < height; y++) {
        if (y % 64 == 0) steps.to(static_cast<int>(y * 20 / height));
        const unsigned char *row = m.pixels.data() + y * m.stride;
        unsigned char *out = filtered.data() + y * (rowBytes + 1);
        out[0] = 2;  // up
        if (y == 0) {
            std::memcpy(out + 1, row, rowBytes);
        } else {
            const unsigned char *above = row - m.stride;
            for (size_t i = 0; i < rowBytes; i++) out[1 + i] = static_cast<unsigned char>(row[i] - above[i]);
        }
    }
    steps.to(20);
    std::unique_ptr<libdeflate_compressor, void (*)(libdeflate_compressor *)> compressor(
        libdeflate_alloc_compressor(1), libdeflate_free_compressor);
    if (!compressor) return false;
    const size_t bound = libdeflate_zlib_compress_bound(compressor.get(), filteredBytes);
    try {
        z.assign(bound, 0, false);
    } catch (const std::bad_alloc &) {
        return false;
    }
    const size_t zBytes = libdeflate_zlib_compress(compressor.get(), filtered.data(), filteredBytes, z.data(), bound);
    if (zBytes == 0) return false;
    filtered.clear();
    steps.to(85);
    png.clear();
    png.reserve(zBytes + zBytes / 1000 + 256);
    png.append(kPngSignature, 8);
    unsigned char ihdr[13];
    const uint32_t side[2] = {static_cast<uint32_t>(m.width), static_cast<uint32_t>(m.height)};
    for (int i = 0; i < 2; i++)
        for (int b = 0; b < 4; b++) ihdr[4 * i + b] = static_cast<unsigned char>(side[i] >> (24 - 8 * b));
    ihdr[8] = 8;                        // bits per sample
    ihdr[9] = bpp == 3 ? 2 : 6;         // RGB, RGB with alpha
    ihdr[10] = ihdr[11] = ihdr[12] = 0;  // deflate, adaptive filters, not interlaced
    pngChunk(png, "IHDR", ihdr, sizeof ihdr);
    unsigned char phys[9];
    const uint32_t perMetre = static_cast<uint32_t>(72000 / 25.4 + 0.5);
    for (int i = 0; i < 2; i++)
        for (int b = 0; b < 4; b++) phys[4 * i + b] = static_cast<unsigned char>(perMetre >> (24 - 8 * b));
    phys[8] = 1;  // per metre
    pngChunk(png, "pHYs", phys, sizeof phys);
    constexpr size_t kIdatBytes = size_t(1) << 20;
    for (size_t at = 0; at < zBytes; at += kIdatBytes)
        pngChunk(png, "IDAT", z.data() + at, std::min(kIdatBytes, zBytes - at));
    pngChunk(png, "IEND", nullptr, 0);
    return true;
}

// The model as a PNG file: RGB and RGBA made here, the other kinds through
// libQprint's PNG writer.
bool modelPng(const Model &m, std::string &png, SaveSteps &steps)
{
    if ((m.type == LOADER_RGB || m.type == LOADER_RGBA) && m.width > 0 && m.height > 0)
        return quickModelPng(m, png, steps);
    std::string tmp = qbase::privateTempDir() + "/project-start.png";
    std::string oldDst = getRegistredDstFile() ? getRegistredDstFile() : "";
    std::string oldCmd = getRegistredCommandStr() ? getRegistredCommandStr() : "";
    int oldRemove = getRegistredDoRemove();
    const int exportLevel = getPNGcompression();
    setPNGcompression(kProjectPngLevel);
    setPrinterFunctions(0);
    setEnqueuePrintFile(tmp.c_str(), nullptr, 1);
    int type = m.type == LOADER_BILEVEL ? PRINT_BILEVEL
               : m.type == LOADER_INDEXED ? PRINT_INDEXED
               : m.type == LOADER_RGB    ? PRINT_RGB
                                         : PRINT_RGBA;
    bool ok = getInitPrint()(type, 0, m.width, m.height, 72000, 72000, 0, 0) == PRINT_OK;
    if (ok) {
        // In about fifty bands, so that the program can show how far the
        // model's picture (the most of a project's bytes) is.
        unsigned char palette[768];
        const int bandRows = std::max(1, m.height / 50);
        std::vector<unsigned char> band;
        for (int row = 0; ok && row < m.height; row += bandRows) {
            steps.to(static_cast<int>(int64_t(row) * 90 / m.height));
            const int rows = std::min(bandRows, m.height - row);
            const unsigned char *first = m.pixels.data() + static_cast<size_t>(row) * m.stride;
            band.assign(first, first + static_cast<size_t>(rows) * m.stride);
            std::memcpy(palette, m.palette, sizeof palette);
            ok = getPrintBand()(m.width, band.data(), m.stride, row, rows, type, palette) == PRINT_OK;
        }
    }
    ok = getEndPrint()(ok ? 0 : 1) == PRINT_OK && ok;
    setPNGcompression(exportLevel);
    setEnqueuePrintFile(oldDst.empty() ? nullptr : oldDst.c_str(), oldCmd.empty() ? nullptr : oldCmd.c_str(), oldRemove);
    if (ok) {
        // Read back whole, in one piece of its own size.
        std::string why;
        ok = readFileBytes(tmp.c_str(), png, why);
    }
    unlink(tmp.c_str());
    return ok && !png.empty();
}

std::string serializeProject(SaveSteps &steps)
{
    FileState &s = files();
    const Model &m = s.model;
    Writer w;
    w.line("NEW_REGION");
    w.line("DRAPE_PROJECT", 1);
    std::string png;
    if (!modelPng(m, png, steps)) return "";
    steps.to(90);
    // Room for the picture and every flood bitmap at once: the file is built
    // without copying it again as it grows.
    size_t room = png.size() + 65536;
    {
        const size_t partBytes = static_cast<size_t>((m.width + 1 + 7) / 8) * static_cast<size_t>(m.height + 1);
        DrapeRegion **rs = getRegionPointer();
        for (int r = 0; r < getPLastRegion(); r++)
            if (rs[r]) room += static_cast<size_t>(rs[r]->floodPartCount) * (partBytes + 256);
    }
    w.out.reserve(room);
    w.line("START_IMAGE", static_cast<long long>(png.size()));
    w.out += png;
    w.line("MODEL", static_cast<long long>(m.width) * 100000 + m.height);
    // Textures.
    DrapeTexture **tex = getTextures();
    int last = getLastTexturePos();
    w.line("TEXTURES", last + 1);
    w.line("CURRENT_TEXTURE", getCurTexturePos());
    for (int i = 0; i <= last; i++) {
        DrapeTexture *t = tex[i];
        w.line("TEXTURE", i);
        w.text(t && t->icon.fileName ? t->icon.fileName : "");
        w.text(t && t->relativeRef ? t->relativeRef : "");
        w.words({t ? t->repeatX : 1, t ? t->repeatY : 1});
    }
    // Labels and view state.
    const ProjectState &p = s.project;
    w.line("LABEL_TITLE");
    w.text(p.title.c_str());
    for (int i = 0; i < kLabelCount; i++) {
        w.line("LABEL", i);
        w.text(p.labels[i]);
        w.words({p.labelX[i], p.labelY[i]});
    }
    std::vector<int32_t> state{p.fontHeight, p.lock, p.lastMap, getCurMap(), p.multiplied, p.measure.x1,
                               p.measure.y1, p.measure.x2,  p.measure.y2,  p.measure.unit, p.measure.complete,
                               p.measure.computed};
    pushDouble(state, p.measure.length);
    pushDouble(state, p.measure.scale);
    pushDouble(state, p.inputLength);
    w.line("STATE");
    w.words(state);
    // Regions.
    DrapeRegion **regions = getRegionPointer();
    int count = getPLastRegion();
    w.line("REGIONS", count);
    size_t bitmapBytes = static_cast<size_t>((m.width + 1 + 7) / 8) * static_cast<size_t>(m.height + 1);
    for (int r = 0; r < count; r++) {
        const DrapeRegion *g = regions[r];
        w.line("REGION", r);
        int pc = g ? g->pointCount : 0;
        std::vector<int32_t> pts;
        for (int i = 0; i <= pc && g; i++) {
            pts.push_back(g->points[2 * i]);
            pts.push_back(g->points[2 * i + 1]);
        }
        w.line("POINTS", pc);
        w.words(pts);
        w.words({g ? g->polygon : 1, g ? g->rendered : 0, g ? g->floodDone : 0, g ? g->gridType : 0,
                 g ? g->aspect : 0, g ? g->density : 2, g ? g->showGrid : 0});
        int parts = g ? g->floodPartCount : 0;
        w.line("FLOOD_PARTS", parts);
        for (int i = 0; i < parts; i++) {
            const FloodPart *f = g->floodParts[i];
            w.words({f->tolerance, f->boxX, f->boxY, f->boxWidth, f->boxHeight, f->removed, f->seedX, f->seedY});
            w.bytes(f->bitmap.bits, f->bitmap.bits ? bitmapBytes : 0);
        }
        for (int set = 0; set < 2; set++) {
            int n = g ? (set ? g->vertVectorCount : g->horVectorCount) : 0;
            w.line(set ? "VVECTORS" : "HVECTORS", n);
            for (int i = 0; i < n; i++) {
                const GridVector *v = set ? g->vertVectors[i] : g->horVectors[i];
                int vp = v ? v->pointCount : 0;
                w.line(set ? "VVECT" : "HVECT", 2LL * vp);
                for (int k = 0; k < 2 * vp; k++) {
                    uint32_t u = static_cast<uint32_t>(v->points[k]);
                    for (int b = 0; b < 4; b++) w.out += static_cast<char>((u >> (8 * b)) & 255);
                }
            }
        }
        for (int k = 0; k < kMapsPerRegion; k++) {
            const RegionMap &mp = g->maps[k];
            std::vector<int32_t> mw{mp.texture ? mp.texture->position : -1, mp.mode, mp.shade, mp.scale, mp.angle,
                                    mp.textureValue, mp.shadeStrength, mp.greyLevel, mp.offsetX, mp.offsetY,
                                    mp.anchorX, mp.anchorY};
            for (int c = 0; c < 8; c++) mw.push_back(mp.shadeCurve[c]);
            mw.push_back(mp.colour.screenR);
            mw.push_back(mp.colour.screenG);
            mw.push_back(mp.colour.screenB);
            pushDouble(mw, mp.sizeFactor);
            w.line("MAP", k);
            w.words(mw);
        }
    }
    // The view: mode, zoom code, fit, scroll x and y, global offsets x and
    // y, and whether the image offset is on.
    w.line("VIEW");
    w.words({getViewMode(), getImageZoom(), getFullImage() ? 1 : 0, getSbx(), getSby(), getOffsetXGlobal(),
             getOffsetYGlobal(), getImageXoffset() > 0 || getImageYoffset() > 0 ? 1 : 0});
    w.line("END");
    return w.out;
}

// ---- project file: reader -------------------------------------------------

class Reader {
public:
    Reader(const std::string &data) : d(data) {}
    bool fail(const std::string &why)
    {
        if (error.empty()) error = why;
        return false;
    }
    // The next line without "#" and line feed, split at "=".
    bool line(std::string &key, long long &value, bool needValue = true)
    {
        if (pos >= d.size()) return fail("the file ends early");
        if (d[pos] != '#') return fail("a line without \"#\" at byte " + std::to_string(pos));
        size_t end = d.find('\n', pos);
        if (end == std::string::npos || end - pos >= 1000) return fail("a line without its end at byte " + std::to_string(pos));
        std::string l = d.substr(pos + 1, end - pos - 1);
        pos = end + 1;
        size_t eq = l.find('=');
        key = l.substr(0, eq);
        value = 0;
        if (eq == std::string::npos) return !needValue || fail("a line without value: " + key);
        std::string v = l.substr(eq + 1);
        if (v.empty() || v.size() > 18) return fail("a bad number in " + key);
        char *e = nullptr;
        errno = 0;
        value = std::strtoll(v.c_str(), &e, 10);
        if (errno || *e) return fail("a bad number in " + key);
        return true;
    }
    bool expect(const char *want, long long &value, bool needValue = true)
    {
        std::string key;
        if (!line(key, value, needValue)) return false;
        if (key != want) return fail(std::string("\"") + want + "\" expected, \"" + key + "\" found");
        return true;
    }
    bool expectValue(const char *want, long long min, long long max, long long &value)
    {
        if (!expect(want, value)) return false;
        if (value < min || value > max) return fail(std::string(want) + " out of range: " + std::to_string(value));
        return true;
    }
    bool raw(size_t n, std::string &out)
    {
        if (n > d.size() - pos) return fail("a block larger than the file");
        out = d.substr(pos, n);
        pos += n;
        return true;
    }
    bool words(std::vector<int32_t> &w, long long want = -1, long long max = 1 << 26)
    {
        long long n;
        if (!expect("CPOINTS", n)) return false;
        if (n < 0 || n > max || (want >= 0 && n != want)) return fail("a block of " + std::to_string(n) + " words");
        if (static_cast<unsigned long long>(n) * 4 > d.size() - pos) return fail("a block larger than the file");
        w.resize(static_cast<size_t>(n));
        if (n) std::memcpy(w.data(), d.data() + pos, static_cast<size_t>(n) * 4);
        pos += static_cast<size_t>(n) * 4;
        return true;
    }
    bool vector(const char *key, std::vector<int32_t> &w, long long maxWords)
    {
        long long n;
        if (!expect(key, n)) return false;
        if (n < 0 || n > maxWords || (n & 1)) return fail(std::string(key) + " of " + std::to_string(n) + " words");
        if (static_cast<unsigned long long>(n) * 4 > d.size() - pos) return fail("a block larger than the file");
        w.resize(static_cast<size_t>(n));
        if (n) std::memcpy(w.data(), d.data() + pos, static_cast<size_t>(n) * 4);
        pos += static_cast<size_t>(n) * 4;
        return true;
    }
    bool bytes(std::vector<unsigned char> &b, size_t want)
    {
        long long n;
        if (!expect("BYTES", n)) return false;
        if (n != 0 && static_cast<unsigned long long>(n) != want) return fail("a bitmap of the wrong size");
        std::vector<int32_t> w;
        if (!words(w, (n + 3) / 4)) return false;
        b.assign(static_cast<size_t>(n), 0);
        if (n) std::memcpy(b.data(), w.data(), static_cast<size_t>(n));
        return true;
    }
    bool text(std::string &t)
    {
        long long n;
        if (!expect("TEXTURE_START", n)) return false;
        if (n < 0 || static_cast<unsigned long long>(n) + 1 > d.size() - pos) return fail("a text larger than the file");
        t = d.substr(pos, static_cast<size_t>(n));
        if (d[pos + static_cast<size_t>(n)] != '\0') return fail("a text without its end");
        pos += static_cast<size_t>(n) + 1;
        return true;
    }
    const std::string &d;
    size_t pos = 0;
    std::string error;
};

struct TextureRow {
    std::string name, ref;
    int repeatX = 1, repeatY = 1;
};

struct LoadedProject {
    Model model;
    ProjectState project;
    int curMap = 0;
    std::vector<TextureRow> textures;
    int curTexture = 0;
    std::vector<std::unique_ptr<DrapeRegion, void (*)(DrapeRegion *)>> regions;
    std::vector<std::vector<int>> mapTexture;  // per region, per map: texture position or -1
};

// The rows of a PNG of 8-bit RGB or RGBA samples, not interlaced and
// without transparency chunk (as the project writers have written their
// model), decoded here from the project's bytes: its picture in one piece
// by libdeflate, every filter undone. False for any other PNG and for one
// that does not decode whole (a bad check sum among them): libQload's
// reader then reads it, and refuses it as it would.
bool quickModelFromPng(const unsigned char *p, size_t size, Model &m)
{
    if (size < 8 + 25 || std::memcmp(p, kPngSignature, 8) != 0) return false;
    uint32_t width = 0, height = 0;
    int bpp = 0, dpiX = 0, dpiY = 0;
    bool header = false, end = false;
    std::vector<std::pair<size_t, size_t>> idat;  // offset and length of each IDAT's data
    size_t idatBytes = 0;
    bool idatEnded = false;  // a chunk of another type came after the IDATs
    for (size_t at = 8; !end;) {
        if (size - at < 12) return false;
        const uint32_t n = bigEndianAt(p + at);
        if (n > size - at - 12) return false;
        const unsigned char *type = p + at + 4, *data = p + at + 8;
        if (libdeflate_crc32(0, type, n + 4) != bigEndianAt(data + n)) return false;
        const bool critical = (type[0] & 0x20) == 0;
        if (!header) {
            if (std::memcmp(type, "IHDR", 4) != 0 || n != 13) return false;
            width = bigEndianAt(data);
            height = bigEndianAt(data + 4);
            if (data[8] != 8 || (data[9] != 2 && data[9] != 6) || data[10] || data[11] || data[12]) return false;
            bpp = data[9] == 2 ? 3 : 4;
            header = true;
        } else if (std::memcmp(type, "IDAT", 4) == 0) {
            // The IDATs follow one another; libpng refuses a file where
            // they do not, and so does this reader (libQload then says why).
            if (idatEnded) return false;
            idat.emplace_back(at + 8, n);
            idatBytes += n;
        } else if (std::memcmp(type, "IEND", 4) == 0) {
            end = true;
        } else if (std::memcmp(type, "pHYs", 4) == 0 && n == 9) {
            // As libQload's PNG reader gives it.
            auto dpi = [](uint32_t v) {
                const double d = std::floor(v * 25.4 + 0.5);
                return d >= INT_MAX ? 0 : static_cast<int>(d);
            };
            dpiX = dpi(bigEndianAt(data));
            dpiY = dpi(bigEndianAt(data + 4));
        } else if (critical || std::memcmp(type, "tRNS", 4) == 0) {
            return false;
        }
        if (!idat.empty() && std::memcmp(type, "IDAT", 4) != 0) idatEnded = true;
        at += size_t(n) + 12;
    }
    // The limits of libQload's PNG reader: each side at most a million
    // pixels, no more rows than the data can inflate to.
    constexpr uint32_t kMaxSide = 1000000;
    if (width < 1 || height < 1 || width > kMaxSide || height > kMaxSide || idat.empty()) return false;
    const size_t rowBytes = size_t(width) * bpp, filteredBytes = (rowBytes + 1) * height;
    if (int64_t(filteredBytes) > qbase::expansionBound(int64_t(idatBytes), qbase::kDeflateExpansion)) return false;
    std::string joined;
    const unsigned char *stream = p + idat[0].first;
    if (idat.size() > 1) {
        joined.reserve(idatBytes);
        for (const auto &[offset, length] : idat) joined.append(reinterpret_cast<const char *>(p) + offset, length);
        stream = reinterpret_cast<const unsigned char *>(joined.data());
    }
    // The rows are inflated into the model's own block and their filters
    // undone in place: row y's pixels go to y * rowBytes, before its filtered
    // bytes at y * (rowBytes + 1) + 1, so every byte is read before it is
    // written over, and the row above is whole when it is read.
    Model n;
    try {
        n.pixels.assign(filteredBytes, 0, false);
    } catch (const std::bad_alloc &) {
        return false;
    }
    unsigned char *const base = n.pixels.data();
    // How far it is: the inflating in one piece counts as the first half,
    // the rows' filters the second.
    int shown = -1;
    if (gLoadProgress) gLoadProgress(shown = 0);
    std::unique_ptr<libdeflate_decompressor, void (*)(libdeflate_decompressor *)> inflater(
        libdeflate_alloc_decompressor(), libdeflate_free_decompressor);
    size_t got = 0;
    if (!inflater || libdeflate_zlib_decompress(inflater.get(), stream, idatBytes, base, filteredBytes, &got) !=
                         LIBDEFLATE_SUCCESS ||
        got != filteredBytes)
        return false;
    joined.clear();
    for (size_t y = 0; y < height; y++) {
        if (gLoadProgress) {
            const int percent = 50 + static_cast<int>(y * 50 / height);
            if (percent != shown) gLoadProgress(shown = percent);
        }
        const unsigned char *in = base + y * (rowBytes + 1) + 1;
        const unsigned char filter = in[-1];
        unsigned char *out = base + y * rowBytes;
        const unsigned char *above = y ? out - rowBytes : nullptr;
        switch (filter) {
        case 0: std::memmove(out, in, rowBytes); break;
        case 1:
            for (size_t i = 0; i < rowBytes; i++)
                out[i] = static_cast<unsigned char>(in[i] + (i >= size_t(bpp) ? out[i - bpp] : 0));
            break;
        case 2:
            if (!above) std::memmove(out, in, rowBytes);
            else
                for (size_t i = 0; i < rowBytes; i++) out[i] = static_cast<unsigned char>(in[i] + above[i]);
            break;
        case 3:
            if (!above) {
                for (size_t i = 0; i < size_t(bpp) && i < rowBytes; i++) out[i] = in[i];
                for (size_t i = size_t(bpp); i < rowBytes; i++) out[i] = static_cast<unsigned char>(in[i] + (out[i - bpp] >> 1));
                break;
            }
            for (size_t i = 0; i < size_t(bpp) && i < rowBytes; i++) out[i] = static_cast<unsigned char>(in[i] + (above[i] >> 1));
            for (size_t i = size_t(bpp); i < rowBytes; i++)
                out[i] = static_cast<unsigned char>(in[i] + ((out[i - bpp] + above[i]) >> 1));
            break;
        case 4:
            // The first row, and each row's first pixel, predict from the
            // left or from above alone (the other neighbours are 0).
            if (!above) {
                for (size_t i = 0; i < size_t(bpp) && i < rowBytes; i++) out[i] = in[i];
                for (size_t i = size_t(bpp); i < rowBytes; i++) out[i] = static_cast<unsigned char>(in[i] + out[i - bpp]);
                break;
            }
            for (size_t i = 0; i < size_t(bpp) && i < rowBytes; i++) out[i] = static_cast<unsigned char>(in[i] + above[i]);
            for (size_t i = size_t(bpp); i < rowBytes; i++) {
                const int a = out[i - bpp], b = above[i], c = above[i - bpp];
                const int pa = std::abs(b - c), pb = std::abs(a - c), pc = std::abs(a + b - 2 * c);
                const int bc = pb <= pc ? b : c;
                out[i] = static_cast<unsigned char>(in[i] + (pa <= pb && pa <= pc ? a : bc));
            }
            break;
        default: return false;  // not a filter
        }
    }
    n.pixels.shrink(rowBytes * height);
    if (gLoadProgress) gLoadProgress(100);
    n.type = bpp == 3 ? LOADER_RGB : LOADER_RGBA;
    n.width = int(width);
    n.height = int(height);
    n.stride = int(rowBytes);
    n.dpiX = dpiX;
    n.dpiY = dpiY;
    m = std::move(n);
    return true;
}

bool quickModelFromPng(const std::string &png, Model &m)
{
    return quickModelFromPng(reinterpret_cast<const unsigned char *>(png.data()), png.size(), m);
}

// A model's picture from its file. A PNG that the quick reader takes (8-bit
// RGB or RGBA, as most photographs and the programs' own exports are) is
// inflated in one piece by libdeflate, in about half the time libpng's row
// by row inflating takes, to the same pixels; every other file, and a PNG
// it does not take (a damaged one among them), is read by libQload as
// before and refused in its words.
bool readModelPicture(const char *path, Model &m, std::string &why)
{
    const int fd = qbase::openRegularFile(path);
    if (fd >= 0) {
        // The file's bytes as it is now, in a block of the pictures' kind
        // (large pages, not filled first).
        struct stat st;
        char head[8];
        PictureBytes bytes;
        bool quick = fstat(fd, &st) == 0 && st.st_size > 8 && read(fd, head, 8) == 8 &&
                     std::memcmp(head, kPngSignature, 8) == 0;
        if (quick) {
            try {
                bytes.assign(size_t(st.st_size), 0, false);
            } catch (const std::bad_alloc &) {
                quick = false;
            }
        }
        size_t got = quick ? 8 : 0;
        if (quick) std::memcpy(bytes.data(), head, 8);
        while (quick && got < bytes.size()) {
            const ssize_t n = read(fd, bytes.data() + got, bytes.size() - got);
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) break;
            got += size_t(n);
        }
        close(fd);
        if (quick && quickModelFromPng(bytes.data(), got, m)) return true;
    }
    return readPicture(path, m, why);
}

bool readModelFromPng(const std::string &png, Model &m, std::string &why)
{
    if (quickModelFromPng(png, m)) return true;
    std::string tmp = qbase::privateTempDir() + "/project-read.png";
    FILE *f = fopen(tmp.c_str(), "wb");
    if (!f) {
        why = "no temporary file";
        return false;
    }
    bool ok = fwrite(png.data(), 1, png.size(), f) == png.size();
    ok = fclose(f) == 0 && ok;
    ok = ok && readPicture(tmp.c_str(), m, why);
    unlink(tmp.c_str());
    return ok;
}

bool parseProject(const std::string &data, LoadedProject &lp, std::string &why)
{
    Reader r(data);
    long long v;
    auto done = [&](bool ok) {
        if (!ok) why = r.error.empty() ? why : r.error;
        return ok;
    };
    if (!r.expect("NEW_REGION", v, false) || !r.expectValue("DRAPE_PROJECT", 1, 1, v)) return done(false);
    if (!r.expectValue("START_IMAGE", 1, INT32_MAX, v)) return done(false);
    std::string png;
    if (!r.raw(static_cast<size_t>(v), png)) return done(false);
    if (!readModelFromPng(png, lp.model, why)) {
        why = "the start image is not an image (" + why + ")";
        return false;
    }
    const Model &m = lp.model;
    if (!r.expect("MODEL", v) || v != static_cast<long long>(m.width) * 100000 + m.height)
        return done(r.fail("the model's size does not match its start image"));
    long long tcount;
    if (!r.expectValue("TEXTURES", 0, kMaxTextures, tcount)) return done(false);
    if (!r.expectValue("CURRENT_TEXTURE", 0, kMaxTextures, v)) return done(false);
    lp.curTexture = static_cast<int>(v);
    for (long long i = 0; i < tcount; i++) {
        TextureRow t;
        std::vector<int32_t> w;
        if (!r.expectValue("TEXTURE", i, i, v) || !r.text(t.name) || !r.text(t.ref) || !r.words(w, 2)) return done(false);
        t.repeatX = w[0];
        t.repeatY = w[1];
        lp.textures.push_back(t);
    }
    ProjectState &p = lp.project;
    if (!r.expect("LABEL_TITLE", v, false) || !r.text(p.title)) return done(false);
    for (int i = 0; i < kLabelCount; i++) {
        std::string t;
        std::vector<int32_t> w;
        if (!r.expectValue("LABEL", i, i, v) || !r.text(t) || !r.words(w, 2)) return done(false);
        p.labels[i] = t.empty() ? nullptr : copyText(t);
        p.labelX[i] = w[0];
        p.labelY[i] = w[1];
    }
    std::vector<int32_t> st;
    if (!r.expect("STATE", v, false) || !r.words(st, 18)) return done(false);
    p.fontHeight = st[0];
    p.lock = st[1];
    p.lastMap = st[2];
    lp.curMap = st[3];
    p.multiplied = st[4];
    p.measure.x1 = st[5];
    p.measure.y1 = st[6];
    p.measure.x2 = st[7];
    p.measure.y2 = st[8];
    p.measure.unit = st[9];
    p.measure.complete = st[10];
    p.measure.computed = st[11];
    p.measure.length = takeDouble(&st[12]);
    p.measure.scale = takeDouble(&st[14]);
    p.inputLength = takeDouble(&st[16]);
    if (p.lastMap < 0 || p.lastMap >= kMapsPerRegion || lp.curMap < 0 || lp.curMap >= kMapsPerRegion)
        return done(r.fail("a map number out of range"));
    long long rcount;
    if (!r.expectValue("REGIONS", 0, kMaxRegions, rcount)) return done(false);
    size_t bitmapBytes = static_cast<size_t>((m.width + 1 + 7) / 8) * static_cast<size_t>(m.height + 1);
    for (long long ri = 0; ri < rcount; ri++) {
        std::unique_ptr<DrapeRegion, void (*)(DrapeRegion *)> g(newDrapeRegion(), freeDrapeRegion);
        if (!g) return done(r.fail("not enough memory"));
        long long pc;
        std::vector<int32_t> w;
        if (!r.expectValue("REGION", ri, ri, v) || !r.expectValue("POINTS", 0, kMaxRegionPoints, pc) ||
            !r.words(w, 2 * pc + 2))
            return done(false);
        g->pointCount = static_cast<int32_t>(pc);
        std::memcpy(g->points, w.data(), w.size() * 4);
        // The closing copy repeats point 0 whatever the file says: edits
        // read segment k as points[k] .. points[k + 1].
        if (pc > 0) {
            g->points[2 * pc] = g->points[0];
            g->points[2 * pc + 1] = g->points[1];
        }
        if (!r.words(w, 7)) return done(false);
        g->polygon = w[0];
        g->rendered = w[1];
        g->floodDone = w[2];
        g->gridType = w[3];
        g->aspect = w[4];
        g->density = w[5];
        g->showGrid = w[6];
        g->currentFloodPart = -1;
        g->selectedVector = -1;
        long long parts;
        if (!r.expectValue("FLOOD_PARTS", 0, kMaxFloodParts, parts)) return done(false);
        for (long long i = 0; i < parts; i++) {
            FloodPart *f = static_cast<FloodPart *>(std::calloc(1, sizeof(FloodPart)));
            if (!f) return done(r.fail("not enough memory"));
            g->floodParts[g->floodPartCount++] = f;
            std::vector<unsigned char> bits;
            // 6 words in projects written before the seeds were kept.
            if (!r.words(w, -1, 8) || !r.bytes(bits, bitmapBytes)) return done(false);
            if (w.size() != 6 && w.size() != 8)
                return done(r.fail("a flood part of " + std::to_string(w.size()) + " words"));
            f->tolerance = w[0];
            f->boxX = w[1];
            f->boxY = w[2];
            f->boxWidth = w[3];
            f->boxHeight = w[4];
            f->removed = w[5];
            f->bitmap.width = m.width + 1;
            f->bitmap.height = m.height + 1;
            f->bitmap.rowBytes = (m.width + 1 + 7) / 8;
            if (!bits.empty()) {
                f->bitmap.bits = static_cast<unsigned char *>(std::malloc(bits.size()));
                if (!f->bitmap.bits) return done(r.fail("not enough memory"));
                std::memcpy(f->bitmap.bits, bits.data(), bits.size());
            }
            if (w.size() == 8) {
                f->seedX = w[6];
                f->seedY = w[7];
            } else {
                f->seedX = f->boxX;
                f->seedY = f->boxY;
                bool found = false;
                for (int y = 0; y < f->bitmap.height && f->bitmap.bits && !found; y++)
                    for (int x = 0; x < f->bitmap.width; x++)
                        if (pixelOn(&f->bitmap, x, y)) {
                            f->seedX = x, f->seedY = y, found = true;
                            break;
                        }
            }
        }
        for (int set = 0; set < 2; set++) {
            long long n;
            if (!r.expectValue(set ? "VVECTORS" : "HVECTORS", 0, set ? kMaxVertVectors : kMaxHorVectors, n))
                return done(false);
            for (long long i = 0; i < n; i++) {
                GridVector *gv = static_cast<GridVector *>(std::calloc(1, sizeof(GridVector)));
                if (!gv) return done(r.fail("not enough memory"));
                if (set)
                    g->vertVectors[g->vertVectorCount++] = gv;
                else
                    g->horVectors[g->horVectorCount++] = gv;
                if (!r.vector(set ? "VVECT" : "HVECT", w, 2LL * kMaxVectorPoints)) return done(false);
                gv->pointCount = static_cast<int32_t>(w.size() / 2);
                if (!w.empty()) std::memcpy(gv->points, w.data(), w.size() * 4);
            }
        }
        std::vector<int> texturePos;
        for (int k = 0; k < kMapsPerRegion; k++) {
            // 23 words in projects written before the real-size factor.
            if (!r.expectValue("MAP", k, k, v) || !r.words(w, -1, 25)) return done(false);
            if (w.size() != 23 && w.size() != 25) return done(r.fail("a map of " + std::to_string(w.size()) + " words"));
            RegionMap &mp = g->maps[k];
            if (w[0] < -1 || w[0] >= tcount) return done(r.fail("a map names a texture that is not in the list"));
            texturePos.push_back(w[0]);
            mp.mode = w[1];
            mp.shade = w[2];
            mp.scale = w[3];
            mp.angle = w[4];
            mp.textureValue = w[5];
            mp.shadeStrength = w[6];
            mp.greyLevel = w[7];
            mp.offsetX = w[8];
            mp.offsetY = w[9];
            mp.anchorX = w[10];
            mp.anchorY = w[11];
            for (int c = 0; c < 8; c++) mp.shadeCurve[c] = w[12 + c];
            mp.colour.screenR = static_cast<uint8_t>(w[20]);
            mp.colour.screenG = static_cast<uint8_t>(w[21]);
            mp.colour.screenB = static_cast<uint8_t>(w[22]);
            mp.sizeFactor = w.size() == 25 ? takeDouble(&w[23]) : 1.0;
            if (!std::isfinite(mp.sizeFactor) || mp.sizeFactor <= 0) mp.sizeFactor = 1.0;
        }
        lp.mapTexture.push_back(texturePos);
        lp.regions.push_back(std::move(g));
    }
    // A project of an older writer ends without its view.
    size_t beforeView = r.pos;
    std::string key;
    if (!r.line(key, v, false)) return done(false);
    if (key == "VIEW") {
        std::vector<int32_t> w;
        if (!r.words(w, kDrapeProjectViewWords)) return done(false);
        lp.project.hasView = true;
        std::copy(w.begin(), w.end(), lp.project.view);
    } else {
        r.pos = beforeView;
    }
    if (!r.expect("END", v, false)) return done(false);
    if (r.pos != data.size()) return done(r.fail("bytes after the end"));
    return true;
}

bool readFileBytes(const char *path, std::string &out, std::string &why)
{
    struct stat st;
    if (stat(path, &st) != 0 || !S_ISREG(st.st_mode)) {
        why = "not a regular file";
        return false;
    }
    FILE *f = qbase::fopenRegularFile(path, "rb");
    if (!f) {
        why = errno == EINVAL ? "not a regular file" : strerror(errno);
        return false;
    }
    out.clear();
    // The size the file has now, taken at once; a file that grows meanwhile
    // is still read to its end.
    if (st.st_size > 0) {
        out.resize(static_cast<size_t>(st.st_size));
        out.resize(fread(out.data(), 1, out.size(), f));
    }
    char buf[65536];
    size_t n;
    while ((n = fread(buf, 1, sizeof buf, f)) > 0) out.append(buf, n);
    bool ok = !ferror(f);
    fclose(f);
    if (!ok) why = "read error";
    return ok;
}

void freeProjectTexts(ProjectState &p)
{
    for (auto &l : p.labels) {
        std::free(l);
        l = nullptr;
    }
}

// Loads a texture file into position pos (the list grows to it).
bool loadTextureAt(const char *path, int pos, std::string &why)
{
    if (pos < 0 || pos >= kMaxTextures) {
        why = "the texture list is full";
        return false;
    }
    Model m;
    if (!readPicture(path, m, why)) return false;
    DrapeTexture *t = static_cast<DrapeTexture *>(std::calloc(1, sizeof(DrapeTexture)));
    if (!t) return false;
    t->width = m.width;
    t->height = m.height;
    t->repeatX = t->repeatY = 1;
    t->position = pos;
    t->resolutionX = m.dpiX;
    t->resolutionY = m.dpiY;
    t->pixels = static_cast<unsigned char *>(std::malloc(static_cast<size_t>(m.width) * m.height * 3));
    if (!t->pixels) {
        freeTexture(t);
        return false;
    }
    for (int y = 0; y < m.height; y++)
        for (int x = 0; x < m.width; x++)
            pixelRgb(m, m.pixels.data() + static_cast<size_t>(y) * m.stride, x,
                     t->pixels + (static_cast<size_t>(y) * m.width + x) * 3);
    if (m.type == LOADER_INDEXED) {
        // The palette stays with the texture, its colours as screen colours.
        t->palette = static_cast<ColorEntry *>(std::calloc(256, sizeof(ColorEntry)));
        if (!t->palette) {
            freeTexture(t);
            return false;
        }
        int highest = 0;
        for (int y = 0; y < m.height; y++) {
            const unsigned char *row = m.pixels.data() + static_cast<size_t>(y) * m.stride;
            for (int x = 0; x < m.width; x++) highest = std::max<int>(highest, row[x]);
        }
        for (int i = 0; i < 256; i++) {
            t->palette[i].screenR = m.palette[3 * i];
            t->palette[i].screenG = m.palette[3 * i + 1];
            t->palette[i].screenB = m.palette[3 * i + 2];
        }
        t->colourCount = highest + 1;
    }
    t->icon.fileName = copyText(baseName(path));
    t->relativeRef = copyText(textureRelativeRef(path, getFileTexturesDefault()));
    DrapeTexture **list = getTextures();
    if (list[pos]) {
        // Maps that used the texture at this position now use the new one.
        DrapeRegion **regions = getRegionPointer();
        for (int r = 0; r < getPLastRegion(); r++)
            for (auto &mp : regions[r]->maps)
                if (mp.texture == list[pos]) mp.texture = t;
        freeTexture(list[pos]);
    }
    list[pos] = t;
    return true;
}

}  // namespace

void setLastTexturePos(int last) { setEngineLastTexture(last); }

// ---- flags and formats -----------------------------------------------------

bool getNowLoading() { return files().nowLoading; }
void setNowLoading(bool on) { files().nowLoading = on; }
bool getLoadProject() { return files().loadProject; }
void setLoadProject(bool on) { files().loadProject = on; }
int getImageFormat() { return files().imageFormat; }
void setImageFormat(int format)
{
    if (format >= 0 && format <= 2) files().imageFormat = format;
}
const char *imageFormatSuffix(int format)
{
    static const char *const suffixes[3] = {"jpg", "png", "tif"};
    return format >= 0 && format <= 2 ? suffixes[format] : "png";
}

bool hasModel() { return files().model.type >= 0; }
int getImageType() { return files().model.type; }
bool getImageIsGrey() { return files().model.grey; }
const unsigned char *getModelPixels() { return hasModel() ? files().model.pixels.data() : nullptr; }
int getModelStride() { return files().model.stride; }
const unsigned char *getModelPalette() { return files().model.palette; }
ColorEntry *getModelPaletteRecords() { return files().model.records; }
const unsigned char *getModelRgbData()
{
    const Model &m = files().model;
    if (!hasModel() || !getShowImageData()) return nullptr;
    return modelRowsAreRgb(m) ? m.pixels.data() : m.rgb.data();
}
// The grey image, made on the first call after an open (most opens never
// shade a region): (299 R + 587 G + 114 B + 500) / 1000 of the model's
// colours, black when the model got no show image; null when memory runs out.
const unsigned char *getGreyImageData()
{
    if (!hasModel()) return nullptr;
    Model &m = files().model;
    if (!m.greyImage.empty()) return m.greyImage.data();
    const size_t count = static_cast<size_t>(m.width) * static_cast<size_t>(m.height);
    try {
        m.greyImage.assign(count, 0, !m.coloursMade);
    } catch (const std::bad_alloc &) {
        return nullptr;
    }
    if (!m.coloursMade) return m.greyImage.data();
    const unsigned char *colours = modelRowsAreRgb(m) ? m.pixels.data() : m.rgb.data();
    for (size_t i = 0; i < count; i++) {
        const unsigned char *p = colours + 3 * i;
        m.greyImage[i] = static_cast<unsigned char>((299 * p[0] + 587 * p[1] + 114 * p[2] + 500) / 1000);
    }
    return m.greyImage.data();
}
bool getResetModel() { return files().resetModel; }

void clearModel()
{
    files().model = Model{};
    forgetLabelBlends();
    takeShowImage(nullptr, 0, 0);
    freeRegions();
}

// ---- project state ---------------------------------------------------------

const char *getTitleString() { return files().project.title.c_str(); }
void setTitleString(const char *text) { files().project.title = text ? text : ""; }
const char *getLabelString(int i) { return i >= 0 && i < kLabelCount ? files().project.labels[i] : nullptr; }
char **getLabelStringPtr() { return files().project.labels; }
void setLabelString(int i, const char *text)
{
    if (i < 0 || i >= kLabelCount) return;
    std::free(files().project.labels[i]);
    files().project.labels[i] = text && *text ? copyText(text) : nullptr;
}
int getLabelPosX(int i) { return i >= 0 && i < kLabelCount ? files().project.labelX[i] : 0; }
int getLabelPosY(int i) { return i >= 0 && i < kLabelCount ? files().project.labelY[i] : 0; }
void setLabelPos(int i, int x, int y)
{
    if (i < 0 || i >= kLabelCount) return;
    files().project.labelX[i] = x;
    files().project.labelY[i] = y;
}
int getLabelFontHei() { return files().project.fontHeight; }
void setLabelFontHei(int height) { files().project.fontHeight = height; }
int getLockRegions() { return files().project.lock; }
void setLockRegions(int lock) { files().project.lock = lock; }
int getLastMap() { return files().project.lastMap; }
void setLastMap(int map)
{
    if (map >= 0 && map < kMapsPerRegion) files().project.lastMap = map;
}
int getMultipliedImages() { return files().project.multiplied; }
void setMultipliedImages(int count) { files().project.multiplied = count; }
MeasureRecord *getMsize() { return &files().project.measure; }
double getInputLen() { return files().project.inputLength; }
void setInputLen(double length) { files().project.inputLength = length; }
double *getInputLenPtr() { return &files().project.inputLength; }

double measureUnitCentimetres(int unit)
{
    switch (unit) {
    case kUnitMillimetre: return 0.1;
    case kUnitCentimetre: return 1.0;
    case kUnitMetre: return 100.0;
    case kUnitInch: return 2.54;
    default: return 0.0;
    }
}

void calcValues(MeasureRecord *measure, double typedLength)
{
    if (!measure) return;
    double cm = typedLength * measureUnitCentimetres(measure->unit);
    double dx = double(measure->x2) - measure->x1, dy = double(measure->y2) - measure->y1;
    double length = std::sqrt(dx * dx + dy * dy);
    if (!measure->complete || !(typedLength > 0) || !(cm > 0) || !std::isfinite(cm) || !(length > 0)) {
        measure->computed = 0;
        return;
    }
    measure->length = length;
    measure->scale = length / cm;
    measure->computed = 1;
}

void resetMeasureRecord(MeasureRecord *measure)
{
    if (measure) *measure = MeasureRecord{0, 0, 0, 0, 100.0, 100.0, kUnitCentimetre, 0, 0};
}

// ---- regions ---------------------------------------------------------------

DrapeRegion *newDrapeRegion()
{
    DrapeRegion *r = static_cast<DrapeRegion *>(std::calloc(1, sizeof(DrapeRegion)));
    if (!r) return nullptr;
    r->currentFloodPart = -1;
    r->selectedVector = -1;
    r->polygon = 1;
    r->density = 2;
    r->gridType = GRID_REGULAR;
    for (auto &m : r->maps) {
        m.mode = kMapColour;
        m.shade = kShadeOff;
        m.scale = 100;
        m.textureValue = 100;
        m.shadeStrength = 50;
        m.greyLevel = 128;
        static const int32_t curve[8] = {0, 0, 0, 0, 255, 255, 255, 255};
        std::memcpy(m.shadeCurve, curve, sizeof curve);
        m.colour.screenR = m.colour.screenG = m.colour.screenB = 128;
        m.colour.pixel = 0x808080;
        m.sizeFactor = 1.0;
    }
    if (!initShadeTables(r)) {
        std::free(r);
        return nullptr;
    }
    return r;
}

void freeDrapeRegion(DrapeRegion *r)
{
    if (!r) return;
    std::free(r->mask.bits);
    for (int i = 0; i < r->floodPartCount && i < kMaxFloodParts; i++) {
        if (r->floodParts[i]) std::free(r->floodParts[i]->bitmap.bits);
        std::free(r->floodParts[i]);
    }
    for (int i = 0; i < r->horVectorCount && i < kMaxHorVectors; i++) std::free(r->horVectors[i]);
    for (int i = 0; i < r->vertVectorCount && i < kMaxVertVectors; i++) std::free(r->vertVectors[i]);
    for (int i = 0; i < r->patchCount && r->patches; i++) std::free(r->patches[i].points);
    std::free(r->patches);
    std::free(r->gridRecords);
    for (auto &b : r->engineBlocks) std::free(b.data);
    std::free(r);
}

FloodPart *newFloodPart()
{
    const Model &m = files().model;
    FloodPart *f = static_cast<FloodPart *>(std::calloc(1, sizeof(FloodPart)));
    if (!f) return nullptr;
    f->bitmap.width = m.width + 1;
    f->bitmap.height = m.height + 1;
    f->bitmap.rowBytes = (m.width + 1 + 7) / 8;
    f->bitmap.bits = static_cast<unsigned char *>(
        std::calloc(static_cast<size_t>(f->bitmap.rowBytes) * static_cast<size_t>(f->bitmap.height), 1));
    if (!f->bitmap.bits) {
        std::free(f);
        return nullptr;
    }
    return f;
}

// ---- textures --------------------------------------------------------------

void makeIcon(DrapeTexture *t)
{
    if (!t || !t->pixels || t->width <= 0 || t->height <= 0) return;
    const int size = 64;
    double scale = std::min(static_cast<double>(size) / t->width, static_cast<double>(size) / t->height);
    int w = std::max(1, std::min(size, static_cast<int>(t->width * scale)));
    int h = std::max(1, std::min(size, static_cast<int>(t->height * scale)));
    unsigned char *p = static_cast<unsigned char *>(std::malloc(static_cast<size_t>(w) * h * 3));
    if (!p) return;
    for (int y = 0; y < h; y++)
        for (int x = 0; x < w; x++) {
            int sx = static_cast<int>(static_cast<long long>(x) * t->width / w);
            int sy = static_cast<int>(static_cast<long long>(y) * t->height / h);
            std::memcpy(p + (static_cast<size_t>(y) * w + x) * 3, t->pixels + (static_cast<size_t>(sy) * t->width + sx) * 3, 3);
        }
    std::free(t->icon.pixels);
    t->icon.pixels = p;
    t->icon.width = w;
    t->icon.height = h;
}

void nextTexture()
{
    int cur = getCurTexturePos();
    if (cur < kMaxTextures) setCurTexturePos(cur + 1);
}

void clearTextures()
{
    DrapeTexture **list = getTextures();
    for (int i = 0; i <= kMaxTextures; i++) {
        freeTexture(list[i]);
        list[i] = nullptr;
    }
    texturesInitNoGUI();
}

std::string textureRelativeRef(const std::string &path, const std::string &defaultTextureFolder)
{
    std::string folder = dirName(path.c_str());
    std::string base = dirName(defaultTextureFolder.c_str());
    for (int k = 0; k < 100; k++) {
        std::string prefix = base == "/" ? "" : base;
        if (folder == base || folder.compare(0, prefix.size() + 1, prefix + "/") == 0) {
            char head[3];
            snprintf(head, sizeof head, "%02d", k);
            return head + (folder == base ? std::string() : folder.substr(prefix.size()));
        }
        if (base == "/" || base == ".") break;
        base = dirName(base.c_str());
    }
    return "";
}

std::string textureRefFolder(const std::string &ref, const std::string &defaultTextureFolder)
{
    if (ref.size() < 2 || ref[0] < '0' || ref[0] > '9' || ref[1] < '0' || ref[1] > '9') return "";
    int k = (ref[0] - '0') * 10 + (ref[1] - '0');
    std::string base = dirName(defaultTextureFolder.c_str());
    for (int i = 0; i < k; i++) base = dirName(base.c_str());
    if (base == "/") base.clear();
    return base + ref.substr(2);
}

// ---- loading ---------------------------------------------------------------

namespace {
std::string gLoadError;
std::vector<DrapeMissingTexture> gMissingTextures;

// A texture the project names but whose file is not found: a grey stand-in
// under the project's name and reference, so that its maps keep it and a
// save writes it again.
DrapeTexture *missingTexture(int pos, const std::string &name, const std::string &ref)
{
    constexpr int kSide = 8;
    DrapeTexture *t = static_cast<DrapeTexture *>(std::calloc(1, sizeof(DrapeTexture)));
    if (!t) return nullptr;
    t->width = t->height = kSide;
    t->repeatX = t->repeatY = 1;
    t->position = pos;
    t->pixels = static_cast<unsigned char *>(std::malloc(kSide * kSide * 3));
    t->icon.fileName = copyText(name);
    t->relativeRef = copyText(ref);
    if (!t->pixels || !t->icon.fileName || !t->relativeRef) {
        freeTexture(t);
        return nullptr;
    }
    std::memset(t->pixels, 128, kSide * kSide * 3);
    return t;
}
}

const char *getLoadError() { return gLoadError.c_str(); }
DrapeLoadProgress setDrapeLoadProgress(DrapeLoadProgress progress)
{
    DrapeLoadProgress before = gLoadProgress;
    gLoadProgress = progress;
    return before;
}
const std::vector<DrapeMissingTexture> &getMissingTextures() { return gMissingTextures; }

bool getProjectView(int view[kDrapeProjectViewWords])
{
    const ProjectState &p = files().project;
    if (!p.hasView) return false;
    std::copy(p.view, p.view + kDrapeProjectViewWords, view);
    return true;
}

int doLoad(const char *path, int type)
{
    FileState &s = files();
    std::string why;
    gLoadError.clear();
    if (type == kLoadProject) gMissingTextures.clear();
    int result = 1;
    if (!path) {
        s.nowLoading = false;
        return type == kLoadProject ? 0 : 1;
    }
    if (type == kLoadModel) {
        Model m;
        // Mend: a model whose shown colours do not fit in memory is a model
        // that did not open ("not enough memory"), and what was open stays;
        // it was taken as opened, without a picture, and the program said
        // "Ready" over an empty window.
        bool read = readModelPicture(path, m, why);
        if (read && !makeShowAndGrey(m)) {
            read = false;
            why = "not enough memory";
        }
        if (read) {
            s.resetModel = m.width != s.model.width || m.height != s.model.height;
            if (s.resetModel) freeRegions();
            s.model = std::move(m);
            if (!s.resetModel) renderDrape();
            result = 0;
        } else {
            printf("%s: %s\n", path, why.c_str());
            gLoadError = why;
        }
    } else if (type == kLoadTexture) {
        int pos = getCurTexturePos();
        bool replacing = pos >= 0 && pos < kMaxTextures && getTextures()[pos];
        if (loadTextureAt(path, pos, why)) {
            if (pos > getLastTexturePos()) setLastTexturePos(pos);
            // Maps that showed the texture it replaced show the new one.
            if (replacing) renderDrape();
            result = 0;
        } else {
            printf("%s: %s\n", path, why.c_str());
            gLoadError = why;
        }
    } else if (type == kLoadProject) {
        std::string data;
        LoadedProject lp;
        result = 0;
        if (readFileBytes(path, data, why) && parseProject(data, lp, why)) {
            // The whole file has read: it becomes the engine's state.
            clearModel();
            clearTextures();
            freeProjectTexts(s.project);
            s.model = std::move(lp.model);
            makeShowAndGrey(s.model);
            s.resetModel = true;
            s.project = lp.project;
            for (auto &l : lp.project.labels) l = nullptr;  // now owned by the engine
            setCurMap(lp.curMap);
            std::string projectFolder = dirName(path);
            for (size_t i = 0; i < lp.textures.size(); i++) {
                const TextureRow &t = lp.textures[i];
                std::string folder = textureRefFolder(t.ref, getFileTexturesDefault());
                std::string file = folder + "/" + t.name;
                std::string twhy;
                bool ok = !folder.empty() && access(file.c_str(), R_OK) == 0 &&
                          loadTextureAt(file.c_str(), static_cast<int>(i), twhy);
                if (!ok) ok = loadTextureAt((projectFolder + "/" + t.name).c_str(), static_cast<int>(i), twhy);
                if (!ok && !t.name.empty()) {
                    printf("texture not found: %s\n", t.name.c_str());
                    DrapeMissingTexture miss{t.name, {}};
                    if (!folder.empty()) miss.looked.push_back(file);
                    if (miss.looked.empty() || miss.looked[0] != projectFolder + "/" + t.name)
                        miss.looked.push_back(projectFolder + "/" + t.name);
                    gMissingTextures.push_back(miss);
                    getTextures()[i] = missingTexture(static_cast<int>(i), t.name, t.ref);
                    ok = getTextures()[i] != nullptr;
                }
                if (!ok) continue;
                DrapeTexture *tx = getTextures()[i];
                tx->repeatX = t.repeatX;
                tx->repeatY = t.repeatY;
                std::free(tx->relativeRef);
                tx->relativeRef = copyText(t.ref);
                std::free(tx->icon.fileName);
                tx->icon.fileName = copyText(t.name);
            }
            setLastTexturePos(static_cast<int>(lp.textures.size()) - 1);
            setCurTexturePos(lp.curTexture);
            DrapeRegion **regions = getRegionPointer();
            for (size_t r = 0; r < lp.regions.size(); r++) {
                regions[r] = lp.regions[r].release();
                for (int k = 0; k < kMapsPerRegion; k++) {
                    int tp = lp.mapTexture[r][k];
                    RegionMap &mp = regions[r]->maps[k];
                    mp.texture = tp >= 0 ? getTextures()[tp] : nullptr;
                    if (tp >= 0 && !mp.texture && mp.mode == kMapTexture) mp.mode = kMapColour;
                }
            }
            setPLastRegion(static_cast<int>(lp.regions.size()));
            // The masks are not stored: each polygon's box and mask come
            // from its outline again.
            for (size_t r = 0; r < lp.regions.size(); r++)
                if (regions[r]->polygon) makeVectorBitmap(regions[r], 1.0, nullptr);
                else if (regions[r]->floodDone) subRegionToRegion(regions[r]);
            // Nor are the lattice and the mesh: they come from the vectors.
            for (size_t r = 0; r < lp.regions.size(); r++)
                if (regions[r]->horVectorCount > 0 || regions[r]->vertVectorCount > 0 || regions[r]->showGrid)
                    vectorMap(regions[r]);
            for (size_t r = 0; r < lp.regions.size(); r++)
                for (int k = 0; k < kMapsPerRegion; k++) recalcGammaMap(static_cast<int>(r), k);
            renderDrape();
            result = 1;
        } else {
            // Nothing of the engine's state was touched: the project open
            // before stays as it was.
            freeProjectTexts(lp.project);
            printf("%s: not a drape project: %s\n", path, why.c_str());
            gLoadError = why;
        }
    } else {
        result = 1;
    }
    s.nowLoading = false;
    return result;
}

// ---- saving ----------------------------------------------------------------

namespace {
// Writes data atomically: a temporary file beside the target, every write and
// the close checked, fsync, rename.
bool writeAtomically(const char *path, const std::string &data, bool writeForAll)
{
    std::string p = path;
    // Named and locked so that a killed save's file is known and swept.
    std::string tmp;
    int fd = qbase::openSaveTemp(p, tmp);
    if (fd < 0) return false;
    std::vector<char> name(tmp.begin(), tmp.end());
    name.push_back('\0');
    size_t done = 0;
    bool ok = true;
    while (ok && done < data.size()) {
        ssize_t n = write(fd, data.data() + done, data.size() - done);
        if (n < 0 && errno == EINTR) continue;
        ok = n > 0;
        if (ok) done += static_cast<size_t>(n);
    }
    ok = ok && fsync(fd) == 0;
    // A project saved over keeps its bits; a new one gets a new file's.
    ok = ok && fchmod(fd, writeForAll ? 0666 : qbase::replacementMode(p)) == 0;
    ok = close(fd) == 0 && ok;
    ok = ok && rename(name.data(), path) == 0;
    if (!ok) unlink(name.data());
    return ok;
}
}  // namespace

int saveDrapeProject(const char *path, bool writeForAll)
{
    if (!path || !hasModel()) return 0;
    SaveSteps steps;
    steps.to(0);
    std::string data = serializeProject(steps);
    if (data.empty()) return 0;
    steps.to(95);
    if (!writeAtomically(path, data, writeForAll)) return 0;
    steps.to(100);
    return 1;
}

DrapeSaveProgress setDrapeSaveProgress(DrapeSaveProgress progress)
{
    DrapeSaveProgress before = gSaveProgress;
    gSaveProgress = progress;
    return before;
}

void reduceShowImage(const unsigned char *rgb, int width, int height, int divisor, unsigned char *out, int *outWidth,
                     int *outHeight)
{
    if (divisor < 1) divisor = 1;
    int w = std::max(1, width / divisor), h = std::max(1, height / divisor);
    int bw = std::min(divisor, width), bh = std::min(divisor, height);
    for (int y = 0; y < h; y++)
        for (int x = 0; x < w; x++)
            for (int c = 0; c < 3; c++) {
                long sum = 0;
                for (int dy = 0; dy < bh; dy++)
                    for (int dx = 0; dx < bw; dx++)
                        sum += rgb[(static_cast<size_t>(y * divisor + dy) * width + x * divisor + dx) * 3 + c];
                long n = static_cast<long>(bw) * bh;
                out[(static_cast<size_t>(y) * w + x) * 3 + c] = static_cast<unsigned char>((sum + n / 2) / n);
            }
    if (outWidth) *outWidth = w;
    if (outHeight) *outHeight = h;
}

int saveDrapeImage(const char *path, int writeForAll, int)
{
    const unsigned char *show = getShowImageData();
    if (!path || !show) return 1;
    int width = getImageX(), height = getImageY();
    int divisor = getImageDivisor();
    if (divisor < 1) divisor = 1;
    int w = std::max(1, width / divisor), h = std::max(1, height / divisor);
    std::vector<unsigned char> out(static_cast<size_t>(w) * h * 3);
    reduceShowImage(show, width, height, divisor, out.data(), &w, &h);
    static const int slots[3] = {2, 0, 5};  // JPEG, PNG, TIFF
    int format = getImageFormat();
    std::string oldDst = getRegistredDstFile() ? getRegistredDstFile() : "";
    std::string oldCmd = getRegistredCommandStr() ? getRegistredCommandStr() : "";
    int oldRemove = getRegistredDoRemove();
    setPrinterFunctions(slots[format]);
    setEnqueuePrintFile(path, nullptr, 1);
    SaveSteps steps;
    bool ok = getInitPrint()(PRINT_RGB, 0, w, h, 72000, 72000, 0, 0) == PRINT_OK;
    // In about fifty bands, with how far the file is.
    const int bandRows = std::max(1, h / 50);
    for (int row = 0; ok && row < h; row += bandRows) {
        steps.to(static_cast<int>(int64_t(row) * 95 / h));
        ok = getPrintBand()(w, out.data() + static_cast<size_t>(row) * w * 3, w * 3, row, std::min(bandRows, h - row),
                            PRINT_RGB, nullptr) == PRINT_OK;
    }
    ok = getEndPrint()(ok ? 0 : 1) == PRINT_OK && ok;
    if (ok) steps.to(100);
    // The print library gives the file the bits of the one it replaces, or
    // a new file's.
    if (ok && writeForAll) chmod(path, 0666);
    setEnqueuePrintFile(oldDst.empty() ? nullptr : oldDst.c_str(), oldCmd.empty() ? nullptr : oldCmd.c_str(), oldRemove);
    return ok ? 0 : 1;
}

bool multiplyModelPixels(int m, bool bilinear)
{
    Model &old = files().model;
    if (old.type < 0 || m < 1) return false;
    int w = old.width, h = old.height;
    int channels = old.type == LOADER_RGBA ? 4 : 3;
    size_t nw = static_cast<size_t>(w) * m, nh = static_cast<size_t>(h) * m;
    Model n;
    n.type = channels == 4 ? LOADER_RGBA : LOADER_RGB;
    n.width = static_cast<int>(nw);
    n.height = static_cast<int>(nh);
    n.stride = static_cast<int>(nw) * channels;
    std::vector<unsigned char> source;
    try {
        // The model's colours (and alpha) as plain rows.
        source.resize(static_cast<size_t>(w) * h * channels);
        for (int y = 0; y < h; y++) {
            const unsigned char *row = old.pixels.data() + static_cast<size_t>(y) * old.stride;
            for (int x = 0; x < w; x++) {
                unsigned char *p = source.data() + (static_cast<size_t>(y) * w + x) * channels;
                if (channels == 4) std::memcpy(p, row + 4 * x, 4);
                else pixelRgb(old, row, x, p);
            }
        }
        n.pixels.assign(nh * n.stride, 0);
    } catch (const std::exception &) {
        return false;
    }
    // Per output column and row: the two source positions and the weight of
    // the second in 1/65536 (source position (x + 0.5) / m - 0.5, clamped).
    auto weights = [&](int outSize, int size, std::vector<int> &a, std::vector<int> &b, std::vector<int> &f) {
        a.resize(outSize), b.resize(outSize), f.resize(outSize);
        for (int o = 0; o < outSize; o++) {
            if (!bilinear) {
                a[o] = b[o] = o / m;
                f[o] = 0;
                continue;
            }
            double s = (o + 0.5) / m - 0.5;
            s = std::clamp(s, 0.0, static_cast<double>(size - 1));
            int i = static_cast<int>(s);
            a[o] = i;
            b[o] = std::min(i + 1, size - 1);
            f[o] = static_cast<int>(std::lround((s - i) * 65536.0));
        }
    };
    std::vector<int> xa, xb, xf, ya, yb, yf;
    weights(n.width, w, xa, xb, xf);
    weights(n.height, h, ya, yb, yf);
    for (int y = 0; y < n.height; y++) {
        const unsigned char *r0 = source.data() + static_cast<size_t>(ya[y]) * w * channels;
        const unsigned char *r1 = source.data() + static_cast<size_t>(yb[y]) * w * channels;
        int64_t fy = yf[y];
        unsigned char *o = n.pixels.data() + static_cast<size_t>(y) * n.stride;
        for (int x = 0; x < n.width; x++) {
            int64_t fx = xf[x];
            for (int c = 0; c < channels; c++) {
                int64_t top = r0[xa[x] * channels + c] * (65536 - fx) + r0[xb[x] * channels + c] * fx;
                int64_t bottom = r1[xa[x] * channels + c] * (65536 - fx) + r1[xb[x] * channels + c] * fx;
                int64_t v = top * (65536 - fy) + bottom * fy;
                o[x * channels + c] = static_cast<unsigned char>((v + (int64_t(1) << 31)) >> 32);
            }
        }
    }
    source.clear();
    source.shrink_to_fit();
    unsigned char *probe = static_cast<unsigned char *>(std::malloc(nw * nh * 3));
    if (!probe) return false;
    std::free(probe);
    old = std::move(n);
    makeShowAndGrey(old);
    return true;
}
