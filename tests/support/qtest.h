// Test helpers shared by all test programs.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

namespace qtest {

std::string testdataDir();  // tests/data of the source tree
std::string runDir();       // build/run
std::string sourceDir();    // the project root
std::string buildDir();

// A fresh folder, removed with its contents when the object goes.
class TempDir {
public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir &) = delete;
    TempDir &operator=(const TempDir &) = delete;
    const std::string &path() const { return path_; }
    std::string file(const std::string &name) const { return path_ + "/" + name; }

private:
    std::string path_;
};

// While it lives, a line waits on this process's input as if typed at a
// terminal: a program started meanwhile that reads its input takes it. The
// input is given back at the end.
class WaitingInput {
public:
    WaitingInput();
    ~WaitingInput();
    WaitingInput(const WaitingInput &) = delete;
    WaitingInput &operator=(const WaitingInput &) = delete;
    bool ok() const { return own_ >= 0; }

private:
    int own_ = -1;  // the input as it was
};

std::vector<uint8_t> readFile(const std::string &path);
// The whole file as text (empty when it cannot be read).
std::string readText(const std::string &path);
bool writeFile(const std::string &path, const std::vector<uint8_t> &data);
bool writeFile(const std::string &path, const std::string &text);

// Runs a program (no shell); returns its exit code (-1 when it could not run)
// and fills `out` with its standard output when asked. "xdotool mousemove
// --sync X Y ..." with the pointer at X Y already runs without --sync: over a
// window, xdotool would wait its whole time-out (about 16 s) for a move.
int run(const std::vector<std::string> &argv, std::string *out = nullptr);
// True when `name` is found in PATH.
bool haveTool(const std::string &name);
// "RRGGBB" of pixel (x, y) of an image file: a PNG of 8-bit samples (or a
// grey or palette PNG of fewer bits) is read in this process, any other file
// by ImageMagick's convert (its whole output when the pixel cannot be read).
std::string imagePixel(const std::string &file, int x, int y);

// Files below a folder (sorted), optionally only those whose name ends in `suffix`.
std::vector<std::string> listFiles(const std::string &dir, const std::string &suffix = "");

// A program started in the background with its own HOME (a fresh folder),
// standard output and error going to out.txt and err.txt there (watched for X
// errors); killed when the object goes, unless it has ended.
class Program {
public:
    Program() = default;
    ~Program();
    Program(const Program &) = delete;
    Program &operator=(const Program &) = delete;
    // Sets HOME to the folder, then starts argv (no shell).
    void start(const std::vector<std::string> &argv);
    // Waits for the end; the exit status, or -1 on time-out or death by a signal.
    int wait(int milliseconds = 10000);
    bool running();
    std::string out() const;
    std::string err() const;
    // Its output is not checked for X errors (a test that provokes one).
    void expectXErrors();
    TempDir home;
    int pid = -1;
    bool ended = false;
};

// ---- X errors ----
// A GUI test fails on any X protocol error of the programs it runs or of its
// own connections. The programs report an error on their standard output
// ("BadValue (...) did X Error: quillo") or Xlib does on standard error
// ("X Error of failed request: ..."): every way a test starts a program hands
// the files that take its output to watchXErrors, and when the running test
// (or, for programs started outside a test, the next one) ends, each such line
// fails it. In-process errors come through recordXError (qxvfb.h installs
// the handler).

// Watches a file that takes a program's output; created (empty) when missing.
// It is read through a descriptor kept open, so the file may be removed (with
// the test's folder) before the test ends. With `echo`, what the file gains
// is copied to the test's standard error at each check (for the error output
// of a child that would otherwise have shared the test's).
void watchXErrors(const std::string &path, bool echo = false);
// Stops watching the file (a test that provokes an X error on purpose).
void unwatchXErrors(const std::string &path);
// Fails the running test at its end with `what`.
void recordXError(const std::string &what);
// The lines of `text` that report an X error or an Xt warning, with the
// lines that describe it.
std::vector<std::string> xErrorLines(const std::string &text);

// Decoded raster for comparisons: 8-bit samples, `channels` per pixel.
struct Raster {
    int width = 0, height = 0, channels = 0, maxval = 255;
    std::vector<uint16_t> samples;
};
// Parses PBM/PGM/PPM/PAM (binary) as written by netpbm or ImageMagick.
bool parsePnm(const std::vector<uint8_t> &data, Raster &out);
// Reads a PNG of the kinds imagePixel reads itself into 8-bit RGB (three
// channels); false for any other file.
bool readPng(const std::string &path, Raster &out);
// A PNG to write: grey (type 0) of 1, 2, 4 or 8 bits, RGB (type 2) of 8, or
// palette (type 3, `palette` holding its RGB triples) of 1 to 8 bits; `rows`
// packed as the file holds them, each row starting on a byte.
struct PngImage {
    PngImage(int w, int h, int bits, int kind) : width(w), height(h), depth(bits), type(kind) {}
    int width = 0, height = 0, depth = 8, type = 2;
    std::vector<uint8_t> rows, palette;
};
// In this process, without ImageMagick; false when nothing was written.
bool writePng(const std::string &path, const PngImage &image);

// A zip archive of stored (not compressed) members, whose directory claims
// `claimed` unpacked bytes for a member (its real size when below 0): the
// archives that lie about their members, made in memory.
struct ZipMember {
    std::string name, data;
    int64_t claimed = -1;
};
std::string storedZip(const std::vector<ZipMember> &members);

}  // namespace qtest
