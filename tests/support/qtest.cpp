/*
 * Gives tests their files, child programs and pictures. run() starts a program and waits for it,
 * while Program keeps one running with its output in files. Those files are watched for X errors:
 * watchXErrors registers a file and adds a googletest listener, which reads what the files gained
 * after each test and suite and fails on error lines. PNG and PNM pictures are decoded into a
 * Raster, and imagePixel turns to convert where the PNG reader gives up. Watched files, recorded
 * errors and the last picture are statics shared by the whole process.
 */
#include "qtest.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <fstream>
#include <thread>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <cerrno>
#include <dirent.h>
#include <fcntl.h>
#include <spawn.h>
#include <sstream>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <zlib.h>

#include "qbase/process.h"
#include "qbase/tempdir.h"

extern char **environ;

namespace qtest {

namespace {
// A variable that is set but empty counts as unset.
std::string envOr(const char *name, const char *fallback) {
    const char *v = getenv(name);
    return (v && *v) ? v : fallback;
}
}  // namespace

std::string testdataDir() { return envOr("Q_TESTDATA_DIR", Q_DEFAULT_TESTDATA_DIR); }
std::string runDir() { return envOr("Q_RUN_DIR", Q_DEFAULT_RUN_DIR); }
std::string sourceDir() { return envOr("Q_SOURCE_DIR", Q_DEFAULT_SOURCE_DIR); }
std::string buildDir() { return envOr("Q_BUILD_DIR", Q_DEFAULT_BUILD_DIR); }

TempDir::TempDir() {
    std::string base = envOr("TMPDIR", "/tmp");
    std::string tmpl = base + "/qtest-XXXXXX";
    // mkdtemp writes the chosen name over the X's, so it needs a writable buffer that ends in a
    // zero.
    std::vector<char> buf(tmpl.begin(), tmpl.end());
    buf.push_back('\0');
    if (!mkdtemp(buf.data())) {
        // Without its folder a test would write into "/" (every file name
        // below starts with path_ + "/"): stop here, loudly.
        std::fprintf(stderr, "cannot make a temporary folder %s: %s\n", tmpl.c_str(), std::strerror(errno));
        std::abort();
    }
    path_ = buf.data();
}

TempDir::~TempDir() {
    if (!path_.empty()) qbase::removeTree(path_);
}

// Puts a pipe holding one typed line in the place of standard input: a reader gets "typed\n" and
// then the end of input, as the writing end is closed. own_ keeps the real standard input for the
// destructor, and a negative own_ means there is nothing to put back.
WaitingInput::WaitingInput() {
    int typed[2];
    if (pipe(typed) != 0) return;
    // Six bytes fit into an empty pipe, so the write does not block although nobody reads yet.
    const bool written = write(typed[1], "typed\n", 6) == 6;
    close(typed[1]);
    // The real input is copied before it is replaced; if replacing fails, the copy is closed and
    // own_ reset, so that the destructor leaves descriptor 0 alone.
    if (written && (own_ = dup(0)) >= 0 && dup2(typed[0], 0) < 0) {
        close(own_);
        own_ = -1;
    }
    close(typed[0]);
}

WaitingInput::~WaitingInput() {
    if (own_ < 0) return;
    dup2(own_, 0);
    close(own_);
}

// A file that cannot be opened gives the same empty result as an empty file.
std::vector<uint8_t> readFile(const std::string &path) {
    std::vector<uint8_t> data;
    FILE *f = fopen(path.c_str(), "rb");
    if (!f) return data;
    uint8_t buf[65536];
    size_t n;
    while ((n = fread(buf, 1, sizeof buf, f)) > 0) data.insert(data.end(), buf, buf + n);
    fclose(f);
    return data;
}

bool writeFile(const std::string &path, const std::vector<uint8_t> &data) {
    FILE *f = fopen(path.c_str(), "wb");
    if (!f) return false;
    bool ok = data.empty() || fwrite(data.data(), 1, data.size(), f) == data.size();
    // fclose writes out what is still buffered, so a full disk may show only here; it runs first
    // so that the file is closed even after a short write.
    return fclose(f) == 0 && ok;
}

bool writeFile(const std::string &path, const std::string &text) {
    return writeFile(path, std::vector<uint8_t>(text.begin(), text.end()));
}

namespace {
// True when the pointer stands at (x, y) of the screen.
bool pointerAt(const std::string &x, const std::string &y) {
    std::string where;
    // Asking with an output string keeps this call away from sendInputInProcess, which run() uses
    // only without one.
    if (run({"xdotool", "getmouselocation", "--shell"}, &where) != 0) return false;
    // The newline closes the number, so X=10 does not match X=100.
    return where.find("X=" + x + "\n") != std::string::npos && where.find("Y=" + y + "\n") != std::string::npos;
}
}  // namespace

// Set by the X server helpers (qxvfb.cpp) when a test links them: answers
// "xdotool search [--onlyvisible] --name PATTERN" in this process (the
// output in `out`) and gives its exit status, or -1 to leave it to xdotool.
// Tests ask it many times a second while they wait for a window, and each
// xdotool start costs more than the search.
int (*searchWindowsByName)(const std::vector<std::string> &argv, std::string *out) = nullptr;
// Set there too: sends xdotool's input commands (keys, typing, pointer
// moves and buttons) to the X server from this process and gives xdotool's
// exit status, or -1 to leave the command to xdotool. A walk sends hundreds.
int (*sendInputInProcess)(const std::vector<std::string> &argv) = nullptr;

// Gives the exit status, or -1 when the program could not be started, was ended by a signal or
// exited with 127. With `out`, standard output is collected there; standard error stays the test's
// own.
int run(const std::vector<std::string> &argv, std::string *out) {
    if (argv.empty()) return -1;
    if (searchWindowsByName && argv[0] == "xdotool" && argv.size() >= 2 && argv[1] == "search") {
        // A negative answer falls through to the real xdotool, here and for the input commands
        // below.
        const int status = searchWindowsByName(argv, out);
        if (status >= 0) return status;
    }
    if (sendInputInProcess && argv[0] == "xdotool" && !out) {
        const int status = sendInputInProcess(argv);
        if (status >= 0) return status;
    }
    // With the pointer already in place there is no movement for --sync to wait for, so the
    // command runs again without it: "mousemove --sync 10 20 click 1" becomes "mousemove 10 20
    // click 1". The third word is then no longer --sync, which ends the recursion.
    if (argv.size() >= 5 && argv[0] == "xdotool" && argv[1] == "mousemove" && argv[2] == "--sync" &&
        pointerAt(argv[3], argv[4])) {
        std::vector<std::string> unsynced = argv;
        unsynced.erase(unsynced.begin() + 2);
        return run(unsynced, out);
    }
    // posix_spawn, not fork: a test program that links a large toolkit
    // would copy its page tables and bind execvp afresh for every child, and
    // the tests run thousands of small programs.
    int fds[2];
    // Close-on-exec keeps both pipe ends out of the child; the copy that adddup2 makes as
    // descriptor 1 stays open there.
    if (out && pipe2(fds, O_CLOEXEC) != 0) return -1;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    if (out) posix_spawn_file_actions_adddup2(&actions, fds[1], 1);
    std::vector<char *> args;
    // The pointers lead into argv's own strings, which outlive the spawn.
    for (const auto &a : argv) args.push_back(const_cast<char *>(a.c_str()));
    args.push_back(nullptr);
    pid_t pid = -1;
    int spawned = posix_spawnp(&pid, args[0], &actions, nullptr, args.data(), environ);
    if (spawned == ENOEXEC) {  // a script without "#!", which execvp hands to the shell
        args.insert(args.begin(), const_cast<char *>("/bin/sh"));
        spawned = posix_spawn(&pid, "/bin/sh", &actions, nullptr, args.data(), environ);
    }
    posix_spawn_file_actions_destroy(&actions);
    if (spawned != 0) {
        if (out) {
            close(fds[0]);
            close(fds[1]);
            out->clear();
        }
        return -1;
    }
    if (out) {
        // While the parent holds a writing end, read would never report the end of the output. The
        // output is read before the wait, because a child that fills the pipe blocks until
        // somebody empties it.
        close(fds[1]);
        out->clear();
        char buf[65536];
        ssize_t n;
        while ((n = read(fds[0], buf, sizeof buf)) > 0) out->append(buf, static_cast<size_t>(n));
        close(fds[0]);
    }
    int status = 0;
    while (waitpid(pid, &status, 0) < 0) {
    }
    if (!WIFEXITED(status)) return -1;
    // 127 is the shell's status for a command it did not find, so it counts as not started.
    return WEXITSTATUS(status) == 127 ? -1 : WEXITSTATUS(status);
}

namespace {
// Big-endian, as PNG stores its numbers: 00 00 01 2C gives 300. The caller makes sure that four
// bytes are there.
uint32_t pngWord(const std::vector<uint8_t> &d, size_t at) {
    return uint32_t(d[at]) << 24 | uint32_t(d[at + 1]) << 16 | uint32_t(d[at + 2]) << 8 | d[at + 3];
}

// Picks the neighbour nearest to a + b - c, with ties going to a, then b. For a=10, b=20, c=12 the
// estimate is 18, the distances are 8, 2 and 6, and the result is 20.
int paeth(int a, int b, int c) {
    const int p = a + b - c, pa = std::abs(p - a), pb = std::abs(p - b), pc = std::abs(p - c);
    return pa <= pb && pa <= pc ? a : pb <= pc ? b : c;
}

// A PNG of 8 bits a sample (or a grey or palette image of fewer), not
// interlaced, decoded to 8-bit RGB; false for any other kind, which is left
// to ImageMagick.
bool decodePng(const std::vector<uint8_t> &d, Raster &out) {
    static const uint8_t magic[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};
    // 33 bytes are the 8 of the signature and the 25 of a whole IHDR chunk.
    if (d.size() < 33 || memcmp(d.data(), magic, 8) != 0) return false;
    uint32_t width = 0, height = 0;
    int depth = 0, type = 0;
    std::vector<uint8_t> packed, palette;
    bool header = false;
    // A chunk is a length, a kind, the body and a checksum, so 12 bytes besides the body. The
    // checksum is stepped over, not compared.
    for (size_t at = 8; at + 12 <= d.size();) {
        const uint32_t length = pngWord(d, at);
        // The loop condition keeps the right side from going below zero, and no sum with a huge
        // length can wrap around.
        if (length > d.size() - at - 12) return false;
        const std::string kind(d.begin() + long(at) + 4, d.begin() + long(at) + 8);
        const uint8_t *body = d.data() + at + 8;
        if (kind == "IHDR" && length >= 13) {
            width = pngWord(d, at + 8);
            height = pngWord(d, at + 12);
            depth = body[8];
            type = body[9];
            if (body[10] != 0 || body[11] != 0 || body[12] != 0) return false;  // interlaced or unknown
            header = true;
        } else if (kind == "PLTE") {
            palette.assign(body, body + length);
        } else if (kind == "IDAT") {
            // The IDAT chunks are pieces of one zlib stream and are joined before unpacking.
            packed.insert(packed.end(), body, body + length);
        } else if (kind == "IEND") {
            break;
        }
        at += 12 + length;
    }
    // The limit of 32768 a side also bounds the buffers allocated below.
    if (!header || width == 0 || height == 0 || width > 1u << 15 || height > 1u << 15) return false;
    // Samples a pixel for grey, RGB, palette index, grey with alpha and RGB with alpha.
    int channels = 0;
    switch (type) {
        case 0: channels = 1; break;
        case 2: channels = 3; break;
        case 3: channels = 1; break;
        case 4: channels = 2; break;
        case 6: channels = 4; break;
        default: return false;
    }
    const bool fewBits = (type == 0 || type == 3) && (depth == 1 || depth == 2 || depth == 4);
    if (depth != 8 && !fewBits) return false;
    if (type == 3 && palette.empty()) return false;
    // Rows fill up to whole bytes: 10 pixels of 1 bit take (10 + 7) / 8 = 2 bytes.
    const size_t rowBytes = (size_t(width) * size_t(channels) * size_t(depth) + 7) / 8;
    const size_t stride = depth == 8 ? size_t(channels) : 1;  // bytes between a byte and its left neighbour
    // Each row is preceded by one byte that names its filter.
    std::vector<uint8_t> raw((rowBytes + 1) * height);
    z_stream z{};
    if (inflateInit(&z) != Z_OK) return false;
    z.next_in = packed.data();
    z.avail_in = uInt(packed.size());
    z.next_out = raw.data();
    z.avail_out = uInt(raw.size());
    const int inflated = inflate(&z, Z_FINISH);
    inflateEnd(&z);
    // The stream must fill the buffer exactly: one that is too short leaves room, and one that is
    // too long does not reach its end.
    if (inflated != Z_STREAM_END || z.avail_out != 0) return false;
    // From here on a false return can leave `out` partly filled, so callers must go by the return
    // value.
    out = Raster();
    out.width = int(width);
    out.height = int(height);
    out.channels = 3;
    out.samples.resize(size_t(width) * height * 3);
    // The row above the first one counts as zeros.
    std::vector<uint8_t> prior(rowBytes, 0);
    for (uint32_t y = 0; y < height; ++y) {
        uint8_t *row = raw.data() + y * (rowBytes + 1) + 1;
        const int filter = row[-1];
        for (size_t i = 0; i < rowBytes; ++i) {
            // Left, above and above left. The row is restored in place, so the left byte already
            // has its final value.
            const int a = i >= stride ? row[i - stride] : 0, b = prior[i], c = i >= stride ? prior[i - stride] : 0;
            int add = 0;
            switch (filter) {
                case 0: break;
                case 1: add = a; break;
                case 2: add = b; break;
                case 3: add = (a + b) / 2; break;
                case 4: add = paeth(a, b, c); break;
                default: return false;
            }
            // The sum wraps at 256, as the filters require: 250 + 10 gives 4.
            row[i] = uint8_t(row[i] + add);
        }
        std::copy(row, row + rowBytes, prior.begin());
        for (uint32_t x = 0; x < width; ++x) {
            uint16_t *px = &out.samples[(size_t(y) * width + x) * 3];
            if (depth == 8) {
                const uint8_t *s = row + size_t(x) * size_t(channels);
                if (type == 3) {
                    // An index beyond the palette makes the whole picture fail.
                    if (size_t(s[0]) * 3 + 2 >= palette.size()) return false;
                    for (int k = 0; k < 3; ++k) px[k] = palette[size_t(s[0]) * 3 + size_t(k)];
                } else if (channels >= 3) {
                    // Stopping at three samples drops the alpha of an RGBA pixel.
                    for (int k = 0; k < 3; ++k) px[k] = s[k];
                } else {
                    px[0] = px[1] = px[2] = s[0];
                }
                continue;
            }
            const size_t bit = size_t(x) * size_t(depth);
            // The leftmost pixel sits in the highest bits. At depth 2, pixel 1 of the byte 0x1B
            // (00 01 10 11) is shifted right by 8 - 2 - 2 = 4 and masked with 3, which gives 1.
            const int value = (row[bit / 8] >> (8 - depth - int(bit % 8))) & ((1 << depth) - 1);
            if (type == 3) {
                if (size_t(value) * 3 + 2 >= palette.size()) return false;
                for (int k = 0; k < 3; ++k) px[k] = palette[size_t(value) * 3 + size_t(k)];
            } else {
                // Stretches the value to 0..255: at depth 2 a value of 1 becomes 1 * 255 / 3 = 85.
                px[0] = px[1] = px[2] = uint16_t(value * 255 / ((1 << depth) - 1));
            }
        }
    }
    return true;
}
}  // namespace

bool readPng(const std::string &path, Raster &out) { return decodePng(readFile(path), out); }

namespace {
void putWord(std::string &s, uint32_t v) {
    for (int shift = 24; shift >= 0; shift -= 8) s.push_back(char((v >> shift) & 0xff));
}

// The length counts the data alone, while the checksum covers the type as well, so the two are
// joined first.
void putChunk(std::string &png, const char *type, const std::string &data) {
    putWord(png, uint32_t(data.size()));
    const std::string body = std::string(type, 4) + data;
    png += body;
    putWord(png, uint32_t(crc32(0, reinterpret_cast<const Bytef *>(body.data()), uInt(body.size()))));
}
}  // namespace

// Writes grey (0), RGB (2) or palette (3) pictures; an image whose fields do not fit together is
// refused before the file is touched.
bool writePng(const std::string &path, const PngImage &image) {
    const int channels = image.type == 2 ? 3 : 1;
    // The last test demands a palette for type 3 and forbids one for the other types.
    if (image.width <= 0 || image.height <= 0 || (image.type != 0 && image.type != 2 && image.type != 3) ||
        (image.depth != 8 && image.type == 2) || (image.type == 3) == image.palette.empty())
        return false;
    const size_t rowBytes = (size_t(image.width) * size_t(channels) * size_t(image.depth) + 7) / 8;
    // Rows must be packed without padding beyond the last byte: RGB of 3 by 2 pixels takes 9 * 2 =
    // 18 bytes.
    if (image.rows.size() != rowBytes * size_t(image.height)) return false;
    std::string raw;
    raw.reserve((rowBytes + 1) * size_t(image.height));
    for (int y = 0; y < image.height; ++y) {
        raw.push_back('\0');  // no filter
        raw.append(reinterpret_cast<const char *>(image.rows.data()) + size_t(y) * rowBytes, rowBytes);
    }
    // Room for the worst case; compress2 then puts the real length into `size`, to which the
    // string is cut.
    uLongf size = compressBound(uLong(raw.size()));
    std::string packed(size, '\0');
    if (compress2(reinterpret_cast<Bytef *>(packed.data()), &size, reinterpret_cast<const Bytef *>(raw.data()),
                  uLong(raw.size()), 6) != Z_OK)
        return false;
    packed.resize(size);
    std::string png = "\x89PNG\r\n\x1a\n", header;
    putWord(header, uint32_t(image.width));
    putWord(header, uint32_t(image.height));
    header += char(image.depth);
    header += char(image.type);
    header += std::string(3, '\0');  // deflate, adaptive filters, no interlace
    putChunk(png, "IHDR", header);
    if (image.type == 3)
        putChunk(png, "PLTE", std::string(reinterpret_cast<const char *>(image.palette.data()), image.palette.size()));
    putChunk(png, "IDAT", packed);
    putChunk(png, "IEND", "");
    return writeFile(path, png);
}

// Gives the colour as six upper-case hexadecimal digits, "FF0000" for pure red.
std::string imagePixel(const std::string &file, int x, int y) {
    // A PNG is read here: the tests look at many pixels of the same
    // screenshot, and ImageMagick would read the whole picture for each.
    // The last picture read is kept, with the bytes it came from.
    static std::vector<uint8_t> lastBytes;
    static Raster last;
    static bool lastOk = false;
    std::vector<uint8_t> bytes = readFile(file);
    // Comparing contents instead of names notices a screenshot written anew under the same path. A
    // failed decoding is remembered too, so it is not tried again for the same bytes.
    if (bytes != lastBytes || bytes.empty()) {
        lastOk = decodePng(bytes, last);
        lastBytes = std::move(bytes);
    }
    if (lastOk && x >= 0 && y >= 0 && x < last.width && y < last.height) {
        const uint16_t *px = &last.samples[(size_t(y) * size_t(last.width) + size_t(x)) * 3];
        char hex[16];
        snprintf(hex, sizeof hex, "%02X%02X%02X", px[0], px[1], px[2]);
        return hex;
    }
    std::string out;
    run({"convert", file, "-crop", "1x1+" + std::to_string(x) + "+" + std::to_string(y), "-depth", "8", "txt:-"},
        &out);
    // The first line of convert's text output is a heading with a '#' of its own, so the search
    // starts at its end. Without a colour the raw output is returned, which shows up in the test's
    // failure.
    const size_t hash = out.find('#', out.find('\n'));
    return hash == std::string::npos ? out : out.substr(hash + 1, 6);
}

bool haveTool(const std::string &name) {
    const char *path = getenv("PATH");
    if (!path) return false;
    std::stringstream ss(path);
    std::string dir;
    while (std::getline(ss, dir, ':')) {
        std::string p = dir + "/" + name;
        if (access(p.c_str(), X_OK) == 0) return true;
    }
    return false;
}

// Walks the folder and those below it, and gives paths that begin with `dir`. A folder that cannot
// be opened adds nothing, and an empty suffix takes every file.
std::vector<std::string> listFiles(const std::string &dir, const std::string &suffix) {
    std::vector<std::string> files;
    DIR *d = opendir(dir.c_str());
    if (!d) return files;
    while (dirent *e = readdir(d)) {
        std::string n = e->d_name;
        if (n == "." || n == "..") continue;
        std::string p = dir + "/" + n;
        struct stat st;
        // stat follows links, so a linked folder is entered and a dangling link is skipped.
        if (stat(p.c_str(), &st) != 0) continue;
        if (S_ISDIR(st.st_mode)) {
            auto sub = listFiles(p, suffix);
            files.insert(files.end(), sub.begin(), sub.end());
        } else if (suffix.empty() ||
                   (n.size() >= suffix.size() && n.compare(n.size() - suffix.size(), suffix.size(), suffix) == 0)) {
            files.push_back(p);
        }
    }
    closedir(d);
    // readdir promises no order; sorting gives tests the same list each time.
    std::sort(files.begin(), files.end());
    return files;
}

namespace {
// Reads the next header token of a PNM file, skipping white space and comments.
bool pnmToken(const std::vector<uint8_t> &d, size_t &pos, std::string &tok) {
    tok.clear();
    while (pos < d.size()) {
        if (d[pos] == '#') {
            while (pos < d.size() && d[pos] != '\n') pos++;
        } else if (isspace(d[pos])) {
            pos++;
        } else {
            break;
        }
    }
    while (pos < d.size() && !isspace(d[pos])) tok += static_cast<char>(d[pos++]);
    // pos stays on the white space that ended the token. parsePnm relies on this to step over
    // exactly one byte, as the samples that follow may themselves look like white space.
    return !tok.empty();
}
}  // namespace

bool parsePnm(const std::vector<uint8_t> &d, Raster &out) {
    if (d.size() < 3 || d[0] != 'P') return false;
    char kind = static_cast<char>(d[1]);
    size_t pos = 2;
    std::string tok;
    // A P4 bitmap states no maximum, so its samples keep the 1 set here.
    int w = 0, h = 0, maxval = 1, ch = 1;
    if (kind == '7') {
        // A P7 header is made of named fields in any order, up to ENDHDR.
        while (pnmToken(d, pos, tok) && tok != "ENDHDR") {
            std::string v;
            if (tok == "WIDTH" && pnmToken(d, pos, v)) w = atoi(v.c_str());
            else if (tok == "HEIGHT" && pnmToken(d, pos, v)) h = atoi(v.c_str());
            else if (tok == "DEPTH" && pnmToken(d, pos, v)) ch = atoi(v.c_str());
            else if (tok == "MAXVAL" && pnmToken(d, pos, v)) maxval = atoi(v.c_str());
            else if (tok == "TUPLTYPE") pnmToken(d, pos, v);
        }
        if (pos < d.size() && d[pos] == '\n') pos++;
    } else {
        if (!pnmToken(d, pos, tok)) return false;
        w = atoi(tok.c_str());
        if (!pnmToken(d, pos, tok)) return false;
        h = atoi(tok.c_str());
        if (kind == '5' || kind == '6') {
            if (!pnmToken(d, pos, tok)) return false;
            maxval = atoi(tok.c_str());
        }
        ch = kind == '6' ? 3 : 1;
        pos++;  // the single white space after the header
    }
    if (w <= 0 || h <= 0 || ch <= 0 || maxval <= 0) return false;
    out.width = w;
    out.height = h;
    out.channels = ch;
    out.maxval = maxval;
    out.samples.assign(static_cast<size_t>(w) * h * ch, 0);
    if (kind == '4') {
        size_t rowBytes = (static_cast<size_t>(w) + 7) / 8;
        // The size is checked before any sample is read, here and for the other kinds below; bytes
        // left over are ignored.
        if (pos + rowBytes * h > d.size()) return false;
        for (int y = 0; y < h; y++)
            for (int x = 0; x < w; x++) {
                // The leftmost pixel is the highest bit: x = 10 looks at byte 1 with the mask 0x80
                // >> 2 = 0x20. A set bit is black in this format, so 1 stands for black here,
                // unlike in the grey kinds.
                bool set = d[pos + y * rowBytes + x / 8] & (0x80 >> (x & 7));
                out.samples[static_cast<size_t>(y) * w + x] = set ? 1 : 0;
            }
        return true;
    }
    // Above 255 each sample takes two bytes, the high one first.
    size_t bytes = maxval > 255 ? 2 : 1;
    size_t n = out.samples.size();
    if (pos + n * bytes > d.size()) return false;
    for (size_t i = 0; i < n; i++)
        out.samples[i] = bytes == 2 ? static_cast<uint16_t>(d[pos + 2 * i] << 8 | d[pos + 2 * i + 1]) : d[pos + i];
    return true;
}

Program::~Program() {
    // `ended` is set once the child has been reaped; its number may then belong to another process
    // and must not be signalled.
    if (pid > 0 && !ended) {
        kill(pid, SIGKILL);
        waitpid(pid, nullptr, 0);
    }
}

// HOME changes in the test process itself, for the child to inherit, and stays changed afterwards.
// Both files are watched before the program starts, so that its first lines are checked too.
void Program::start(const std::vector<std::string> &argv) {
    setenv("HOME", home.path().c_str(), 1);
    qbase::Redirect io;
    io.stdoutPath = home.file("out.txt");
    io.stderrPath = home.file("err.txt");
    watchXErrors(io.stdoutPath);
    watchXErrors(io.stderrPath);
    pid = qbase::spawnProgram(argv, io);
}

// Looks every 20 ms. -1 stands for a timeout, an end by signal or a program that never started;
// after a timeout `ended` is still false. The status can be collected once, so it is lost here if
// running() has already noticed the end.
int Program::wait(int milliseconds) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(milliseconds);
    while (pid > 0 && std::chrono::steady_clock::now() < end) {
        int st;
        if (waitpid(pid, &st, WNOHANG) == pid) {
            ended = true;
            return WIFEXITED(st) ? WEXITSTATUS(st) : -1;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return -1;
}

bool Program::running() {
    int st;
    if (ended || pid <= 0) return false;
    // This reaps the child and drops its exit status.
    if (waitpid(pid, &st, WNOHANG) == pid) ended = true;
    return !ended;
}

std::string readText(const std::string &path) {
    std::ifstream in(path);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

namespace {

// A watched output file: read on from where the last check stopped.
struct Watched {
    // Stays open between checks: its offset marks how far the file was read, and a file deleted
    // with its folder can still be read to the end.
    int fd = -1;
    std::string path;
    std::string partial;  // a line not yet ended
    bool echo = false;
};

std::vector<Watched> &watchedFiles() {
    static std::vector<Watched> files;
    return files;
}

std::vector<std::string> &inProcessErrors() {
    static std::vector<std::string> errors;
    return errors;
}

void failOn(const std::string &where, const std::string &text) {
    const std::vector<std::string> lines = xErrorLines(text);
    if (lines.empty()) return;
    std::string shown;
    for (const std::string &l : lines) shown += "\n  " + l;
    ADD_FAILURE() << "X errors in " << where << ":" << shown;
}

// Reads what the watched files gained, fails the running test on the X
// errors in it and on those recorded in this process; forgets files that are
// gone and read to their end.
void checkXErrors() {
    auto &files = watchedFiles();
    for (auto it = files.begin(); it != files.end();) {
        struct stat st;
        const bool known = fstat(it->fd, &st) == 0;
        // An offset beyond the end means that the file was emptied, so reading starts over and the
        // old unfinished line is dropped.
        if (known && lseek(it->fd, 0, SEEK_CUR) > st.st_size) {  // truncated by a new start
            lseek(it->fd, 0, SEEK_SET);
            it->partial.clear();
        }
        std::string text = it->partial;
        char buf[65536];
        ssize_t n;
        while ((n = read(it->fd, buf, sizeof buf)) > 0) text.append(buf, size_t(n));
        // No name is left for the file, as when a test's temporary folder went before the check.
        const bool gone = !known || st.st_nlink == 0;
        // Only whole lines are judged: "a\nX Err" passes on "a\n" and keeps "X Err" for the next
        // check. A file that is gone gets no more text, so its last line is taken as it is.
        const size_t end = gone ? text.size() : text.rfind('\n') + 1;  // npos + 1 == 0
        it->partial = text.substr(end);
        if (it->echo && end > 0) fprintf(stderr, "%s", text.substr(0, end).c_str());
        failOn(it->path, text.substr(0, end));
        if (gone) {
            close(it->fd);
            it = files.erase(it);
        } else {
            ++it;
        }
    }
    auto &errors = inProcessErrors();
    for (const std::string &e : errors) ADD_FAILURE() << "X error on the test's own connection: " << e;
    errors.clear();
}

// The check at a suite's end catches what was printed after its last test, as while shared
// fixtures were torn down.
class XErrorCheck : public testing::EmptyTestEventListener {
    void OnTestEnd(const testing::TestInfo &) override { checkXErrors(); }
    void OnTestSuiteEnd(const testing::TestSuite &) override { checkXErrors(); }
};

// Added on first use, after the result printer: end events reach the
// listeners in reverse order, so a test's X errors count before it is printed.
void listenForXErrors() {
    static bool added = false;
    if (added) return;
    added = true;
    // googletest owns an appended listener and deletes it.
    testing::UnitTest::GetInstance()->listeners().Append(new XErrorCheck);
}

}  // namespace

// Creates the file if need be, so it can be watched before the program that writes it starts.
// Reading begins at the start of the file, so text already there is checked too.
void watchXErrors(const std::string &path, bool echo) {
    listenForXErrors();
    const int fd = open(path.c_str(), O_RDONLY | O_CREAT | O_CLOEXEC, 0600);
    if (fd < 0) {
        ADD_FAILURE() << "cannot watch " << path << " for X errors";
        return;
    }
    struct stat st, other;
    // Device and inode tell whether the file is already watched, under whatever path; a second
    // entry would report each error twice. The first call's `echo` stays in force.
    fstat(fd, &st);
    for (const Watched &w : watchedFiles())
        if (fstat(w.fd, &other) == 0 && other.st_dev == st.st_dev && other.st_ino == st.st_ino) {
            close(fd);
            return;
        }
    watchedFiles().push_back({fd, path, "", echo});
}

// Text not yet checked is dropped with the entry. The file must still exist, since it is found by
// its device and inode.
void unwatchXErrors(const std::string &path) {
    struct stat st, other;
    if (stat(path.c_str(), &st) != 0) return;
    auto &files = watchedFiles();
    for (auto it = files.begin(); it != files.end(); ++it)
        if (fstat(it->fd, &other) == 0 && other.st_dev == st.st_dev && other.st_ino == st.st_ino) {
            close(it->fd);
            files.erase(it);
            return;
        }
}

// Call it after start(), which registers both files.
void Program::expectXErrors() {
    unwatchXErrors(home.file("out.txt"));
    unwatchXErrors(home.file("err.txt"));
}

// Keeps the error for the next check; adding the listener here makes it count even when no file is
// watched.
void recordXError(const std::string &what) {
    listenForXErrors();
    inProcessErrors().push_back(what);
}

std::vector<std::string> xErrorLines(const std::string &text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    std::string line;
    bool inReport = false;
    while (std::getline(in, line)) {
        // Xlib: "X Error of failed request:  BadValue (...)" then indented lines;
        // the programs: "BadValue (...) did X Error: quillo" then "Serial number
        // of request: ..." and "Resource ID of failed request: ...".
        // Xt's warnings (a Motif widget's with its name and class on the
        // indented lines that follow) count as the X errors do: "Warning:
        // Name: jacquardPanelScroll Class: XmForm Abandoned edge
        // synchronization ...".
        if (line.find("X Error") != std::string::npos || line.rfind("Warning:", 0) == 0) {
            // "X Error" counts anywhere in a line, "Warning:" only at its start. The empty branch
            // below keeps the report open for indented lines and lines about the request.
            inReport = true;
        } else if (inReport && !line.empty() &&
                   (line[0] == ' ' || line.find("request") != std::string::npos)) {
        } else {
            // Any other line, an empty one included, closes the report.
            inReport = false;
        }
        if (inReport) lines.push_back(line);
    }
    return lines;
}

std::string Program::out() const { return readText(home.file("out.txt")); }
std::string Program::err() const { return readText(home.file("err.txt")); }

// The CRC-32 that zip uses, worked out bit by bit from the lowest one; "123456789" gives CBF43926.
static uint32_t crc32Of(const std::string &data) {
    uint32_t crc = 0xffffffffu;
    for (unsigned char c : data) {
        crc ^= c;
        for (int k = 0; k < 8; ++k) crc = crc & 1 ? (crc >> 1) ^ 0xedb88320u : crc >> 1;
    }
    return ~crc;
}

// Low byte first, as zip wants it and the reverse of putWord: 0x04034b50 in 4 bytes becomes 50 4B
// 03 04.
static void put(std::string &out, uint64_t v, int bytes) {
    for (int i = 0; i < bytes; ++i) out += char((v >> (8 * i)) & 0xff);
}

// Builds an archive of uncompressed members: each one's header and data in turn, then the
// directory that lists them, then the end record that points to the directory.
std::string storedZip(const std::vector<ZipMember> &members) {
    std::string out, directory;
    for (const ZipMember &m : members) {
        // A negative claim stands for the true size. Another value goes into the uncompressed size
        // of both headers, while the stored size and the data stay true, so the archive can state
        // a size that its member does not have.
        const uint64_t claimed = m.claimed < 0 ? m.data.size() : uint64_t(m.claimed);
        // Taken before the header is added, since the directory entry must point to where that
        // header begins.
        const uint64_t offset = out.size();
        put(out, 0x04034b50, 4), put(out, 10, 2), put(out, 0, 2), put(out, 0, 2), put(out, 0, 4);
        put(out, crc32Of(m.data), 4), put(out, m.data.size(), 4), put(out, claimed, 4);
        put(out, m.name.size(), 2), put(out, 0, 2);
        out += m.name + m.data;
        put(directory, 0x02014b50, 4), put(directory, 0x031e, 2), put(directory, 10, 2), put(directory, 0, 2);
        put(directory, 0, 2), put(directory, 0, 4), put(directory, crc32Of(m.data), 4);
        put(directory, m.data.size(), 4), put(directory, claimed, 4), put(directory, m.name.size(), 2);
        put(directory, 0, 2), put(directory, 0, 2), put(directory, 0, 2), put(directory, 0, 2);
        // The upper half of the attributes holds the Unix mode, a regular file with permissions
        // 644.
        put(directory, uint64_t(0100644) << 16, 4), put(directory, offset, 4);
        directory += m.name;
    }
    // Where the directory starts, noted before it is appended, for the end record.
    const uint64_t at = out.size();
    out += directory;
    // The number of members appears twice, for this disk and for the whole archive.
    put(out, 0x06054b50, 4), put(out, 0, 2), put(out, 0, 2), put(out, members.size(), 2);
    put(out, members.size(), 2), put(out, directory.size(), 4), put(out, at, 4), put(out, 0, 2);
    return out;
}

}  // namespace qtest
