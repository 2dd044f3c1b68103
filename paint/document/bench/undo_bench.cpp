// The undo files: recording and restoring a whole 10000 x 10000 indexed layer
// (a layer-data file) and the pixels of a 4096 x 4096 24-bit stroke (an
// image-data file), beside gzip level 3 on the same bytes.
#include "undofile.h"

#include <benchmark/benchmark.h>
#include <zlib.h>

#include <QtGui/QPolygon>

#include <chrono>
#include <cstdio>
#include <random>
#include <string>
#include <unistd.h>

namespace {

// An empty TMPDIR counts as unset. The process id at the end keeps runs at the same time apart,
// while benchmarks within one run need different names.
std::string benchFile(const char *name)
{
    const char *t = getenv("TMPDIR");
    return std::string(t && *t ? t : "/tmp") + "/" + name + std::to_string(getpid());
}

// A design-like picture: runs of a few colours with some noise.
PictolImage indexedPicture(int w, int h)
{
    PictolImage img;
    img.create(w, h, 8);
    QRgb table[64];
    for (int i = 0; i < 64; ++i) table[i] = qRgb(i * 4, 255 - i * 4, i * 2);
    img.setColorTable(table, 64);
    // The fixed seed gives the same noise on every call, so recording, restoring and the gzip
    // baseline all work on identical bytes.
    std::mt19937 rng(5);
    for (int y = 0; y < h; ++y) {
        uint8 *row = img.scanLine(y);
        // Blocks of 37 x 23 pixels share an index, and about one pixel in 32 has its lowest bit
        // flipped: x = 74, y = 46 gives 2 + 2 = 4, or 5 where the noise hits. The generator
        // advances once per pixel, so the noise depends on the width and the scan order.
        for (int x = 0; x < w; ++x) row[x] = uint8(((x / 37 + y / 23) & 63) ^ ((rng() & 31) == 0));
    }
    return img;
}

// Two channels change only every 16 pixels, and at 4096 pixels x / 16 just reaches 255 without
// wrapping. The third changes from pixel to pixel within six bits, so the rows are not plain runs.
PictolImage rgbPicture(int w, int h)
{
    PictolImage img;
    img.create(w, h, 24);
    for (int y = 0; y < h; ++y) {
        uint8 *row = img.scanLine(y);
        for (int x = 0; x < w; ++x) {
            row[3 * x] = uint8(x / 16);
            row[3 * x + 1] = uint8(y / 16);
            row[3 * x + 2] = uint8((x ^ y) & 0x3f);
        }
    }
    return img;
}

// Takes the geometry from the picture itself, so the record matches the pixels handed to the
// writer. Reading needs the same record again, which is why the restore benchmark keeps it.
LayerDataRecord recordFor(const PictolImage &a)
{
    LayerDataRecord r;
    r.width = a.width();
    r.height = a.height();
    r.changeType = 2;
    r.pixelsSaved = true;
    r.bytesPerLineA = a.bytesPerLine();
    r.bitsPerPixelA = a.depth();
    r.colorCountA = a.colorTableCount();
    return r;
}

// A thick diagonal stroke over the whole square.
ChangeMask strokeMask(int n)
{
    ChangeMask m;
    m.reset(n, n);
    // Row y covers x from y - 40 to y + 39, clipped to the square: row 100 sets 60 to 139, row 0
    // only 0 to 39. For n = 4096 that is 326080 pixels, under 2 percent of the square, so the
    // stroke benchmarks measure a sparse change in a large picture.
    for (int y = 0; y < n; ++y)
        for (int x = std::max(0, y - 40); x < std::min(n, y + 40); ++x) m.set(x, y);
    return m;
}

// Every iteration writes the same path again, so only the first one creates the file. The rate
// counts the uncompressed bytes of the picture, not the size of the file.
void BM_LayerRecord(benchmark::State &state)
{
    const PictolImage img = indexedPicture(10000, 10000);
    const LayerDataRecord r = recordFor(img);
    const QString path = QString::fromStdString(benchFile("undo_layer"));
    for (auto _ : state) benchmark::DoNotOptimize(writeLayerDataFile(path, r, nullptr, QPolygon(), img, img));
    state.SetBytesProcessed(state.iterations() * img.numBytes());
    std::remove(path.toLocal8Bit().constData());
}

void BM_LayerRestore(benchmark::State &state)
{
    const PictolImage img = indexedPicture(10000, 10000);
    const LayerDataRecord r = recordFor(img);
    const QString path = QString::fromStdString(benchFile("undo_layer_r"));
    writeLayerDataFile(path, r, nullptr, QPolygon(), img, img);
    for (auto _ : state) {
        // Fresh targets in each iteration, so the time includes allocating and freeing their
        // pixels as well as reading.
        PictolImage a, b;
        benchmark::DoNotOptimize(readLayerDataFile(path, r, nullptr, nullptr, &a, &b));
    }
    state.SetBytesProcessed(state.iterations() * img.numBytes());
    std::remove(path.toLocal8Bit().constData());
}

// gzip -3 on the same bytes, through the same stream calls.
void BM_Gzip3Baseline(benchmark::State &state)
{
    const PictolImage img = indexedPicture(10000, 10000);
    const std::string path = benchFile("undo_gzip");
    for (auto _ : state) {
        // The 3 in the mode string is the compression level. Opening and closing stay inside the
        // timing because gzclose flushes what is still buffered.
        gzFile f = gzopen(path.c_str(), "wb3");
        gzwrite(f, img.bits(), unsigned(img.numBytes()));
        gzclose(f);
    }
    state.SetBytesProcessed(state.iterations() * img.numBytes());
    std::remove(path.c_str());
}

void BM_StrokeRecord(benchmark::State &state)
{
    const PictolImage img = rgbPicture(4096, 4096);
    ChangeMask mask = strokeMask(4096);
    // Allocated once outside the loop and lent to every call, so its allocation is not timed.
    std::vector<uint8> block(kUndoBlockSize);
    const QString path = QString::fromStdString(benchFile("undo_stroke"));
    for (auto _ : state) benchmark::DoNotOptimize(writeImageDataFile(path, mask, img, 0, 0, block.data()));
    // Pixel data is counted at 3 bytes per pixel, matching the 24-bit picture.
    state.SetBytesProcessed(state.iterations() * imageDataFileSize(mask, 3));
    std::remove(path.toLocal8Bit().constData());
}

void BM_StrokeRestore(benchmark::State &state)
{
    PictolImage img = rgbPicture(4096, 4096);
    ChangeMask mask = strokeMask(4096);
    std::vector<uint8> block(kUndoBlockSize);
    const QString path = QString::fromStdString(benchFile("undo_stroke_r"));
    writeImageDataFile(path, mask, img, 0, 0, block.data());
    // The file was written from this same picture at the same origin, so the pixels it holds are
    // those already in place and each iteration starts from the same state.
    for (auto _ : state) benchmark::DoNotOptimize(readImageDataFile(path, 0, 0, 4096, 4096, img, nullptr));
    state.SetBytesProcessed(state.iterations() * imageDataFileSize(mask, 3));
    std::remove(path.toLocal8Bit().constData());
}

void BM_StrokeGzip3Baseline(benchmark::State &state)
{
    PictolImage img = rgbPicture(4096, 4096);
    ChangeMask mask = strokeMask(4096);
    std::vector<uint8> block(kUndoBlockSize);
    const std::string path = benchFile("undo_stroke_g");
    writeImageDataFile(QString::fromStdString(path), mask, img, 0, 0, block.data());
    // Holds the recorded stroke's uncompressed bytes. They must be read before the loop, which
    // overwrites the same path with gzip output.
    std::vector<uint8> raw;
    {
        gzFile f = gzopen(path.c_str(), "rb");
        uint8 buf[65536];
        // gzread returns 0 at the end and a negative number on an error, and either ends the loop.
        int n;
        while ((n = gzread(f, buf, sizeof buf)) > 0) raw.insert(raw.end(), buf, buf + n);
        gzclose(f);
    }
    for (auto _ : state) {
        gzFile f = gzopen(path.c_str(), "wb3");
        gzwrite(f, raw.data(), unsigned(raw.size()));
        gzclose(f);
    }
    state.SetBytesProcessed(state.iterations() * std::int64_t(raw.size()));
    std::remove(path.c_str());
}

// Recording and gzip -3 of the same bytes taken in turn within each
// iteration, so that a loaded machine slows both alike: the counter
// "ratio" is the recording's time over the compressor's.
void BM_StrokeRecordVsGzip3(benchmark::State &state)
{
    const PictolImage img = rgbPicture(4096, 4096);
    ChangeMask mask = strokeMask(4096);
    const QString path = QString::fromStdString(benchFile("undo_stroke_v"));
    const std::string gzPath = benchFile("undo_stroke_vg");
    // Written once before the loop to obtain the bytes for the gzip half; the timed calls write
    // this path again.
    writeImageDataFile(path, mask, img, 0, 0, nullptr);
    std::vector<uint8> raw;
    {
        gzFile f = gzopen(path.toLocal8Bit().constData(), "rb");
        uint8 buf[65536];
        int n;
        while ((n = gzread(f, buf, sizeof buf)) > 0) raw.insert(raw.end(), buf, buf + n);
        gzclose(f);
    }
    using clock = std::chrono::steady_clock;
    // Summed by hand, since the library's own time for an iteration covers both halves together.
    double record = 0, gzip = 0;
    for (auto _ : state) {
        const auto t0 = clock::now();
        benchmark::DoNotOptimize(writeImageDataFile(path, mask, img, 0, 0, nullptr));
        // Ends the recording and starts the compressor's share, so no time falls between the two.
        const auto t1 = clock::now();
        gzFile f = gzopen(gzPath.c_str(), "wb3");
        gzwrite(f, raw.data(), unsigned(raw.size()));
        gzclose(f);
        const auto t2 = clock::now();
        record += std::chrono::duration<double, std::milli>(t1 - t0).count();
        gzip += std::chrono::duration<double, std::milli>(t2 - t1).count();
    }
    const double n = double(state.iterations());
    state.counters["record_ms"] = record / n;
    state.counters["gzip3_ms"] = gzip / n;
    state.counters["ratio"] = gzip > 0 ? record / gzip : 0;
    // Bytes over milliseconds times 1000 gives megabytes per second: 1000000 bytes in 2 ms is 500.
    // The test avoids dividing by zero.
    state.counters["record_MBps"] = record > 0 ? double(raw.size()) * n / (record * 1e3) : 0;
    std::remove(path.toLocal8Bit().constData());
    std::remove(gzPath.c_str());
}

}  // namespace

// A fixed count replaces the library's search for one. The layer runs handle about 100 MB each and
// get 3 iterations; the much smaller strokes get 40 or 60.
BENCHMARK(BM_LayerRecord)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_LayerRestore)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_Gzip3Baseline)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_StrokeRecord)->Unit(benchmark::kMillisecond)->Iterations(40);
BENCHMARK(BM_StrokeRestore)->Unit(benchmark::kMillisecond)->Iterations(40);
BENCHMARK(BM_StrokeGzip3Baseline)->Unit(benchmark::kMillisecond)->Iterations(40);
BENCHMARK(BM_StrokeRecordVsGzip3)->Unit(benchmark::kMillisecond)->Iterations(60);
BENCHMARK_MAIN();
