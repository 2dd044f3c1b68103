// Small helpers of the loader library shared with the programs: line
// reading, compressed blocks, repeated rows, case folding, relative paths,
// the UWF checksum, card-byte reversal, one-line XML tags and the header
// cache, plus the internal helpers of loader_internal.h.
#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <new>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>
#include <zlib.h>

#include "loader_internal.h"

#include "qbase/bounds.h"
#include "qbase/process.h"
#include "qbase/tempdir.h"

namespace qload {

// The result has three values: 1 when the program ran to its own exit, whatever its exit code, 0
// when a signal ended it, and -1 when there was no command or it did not start. Both outputs are
// reset first, so an early return leaves an empty text and an exit code of -1.
int runLoaderCommand(const char *command, const std::vector<std::string> &args, std::string *said, int *exitCode) {
    if (said) said->clear();
    if (exitCode) *exitCode = -1;
    if (!command || !*command) return -1;
    std::vector<std::string> argv = qbase::commandWords(command);
    if (argv.empty()) return -1;
    // The arguments join after the command text has been split into words, so a file name with
    // blanks stays one argument.
    argv.insert(argv.end(), args.begin(), args.end());
    std::string text;
    const qbase::ProcessResult r = qbase::runProgramCapturing(argv, &text);
    if (said) *said = qbase::lastWordsOf(std::move(text));
    // This return comes before the exit code is stored, so a caller sees -1 for a program ended by
    // a signal.
    if (r.signaled) return 0;
    if (exitCode) *exitCode = r.exitCode;
    // A program that could not be started or executed (127).
    return r.started ? 1 : -1;
}

// The callback ignores the string it is handed and gives one fixed limit; the last argument is
// twice that limit. A missing command or path gives a default result without a message.
qbase::UnpackResult unpackBounded(const char *command, const char *path, const std::string &folder) {
    if (!command || !*command || !path) return {};
    qbase::UnpackResult r = qbase::unpackArchive(
        command, path, folder, [](const std::string &) { return qbase::kUnpackLimitBytes; },
        2 * qbase::kUnpackLimitBytes);
    // The rfind call with position 0 is a prefix test. This refusal is turned into the same silent
    // default result as a missing command, while other refusals are printed with the path and
    // returned to the caller.
    if (!r.ran && r.refusal.rfind("no zip archive", 0) == 0) return {};
    if (!r.refusal.empty()) printf("%s: %s\n", path, r.refusal.c_str());
    return r;
}

std::string loaderPrivateTempDir() {
    static std::mutex lock;
    // Setting the base and asking for the folder must happen under one lock. Otherwise a second
    // caller of this function could change the base between the two calls.
    std::lock_guard<std::mutex> guard(lock);
    const char *base = loaderThreadState().tmpDir;
    qbase::setTempBase(base && *base ? base : "/tmp");
    return qbase::privateTempDir();
}

// Compares the last bytes of the name with the suffix, folding A to Z. For "x.DB1" and ".db1" the
// lengths are 5 and 4, so the comparison starts at name[1]. An empty suffix matches any name that
// is not null.
bool endsWithNoCase(const char *name, const char *suffix) {
    if (!name || !suffix) return false;
    size_t n = strlen(name), m = strlen(suffix);
    if (m > n) return false;
    for (size_t i = 0; i < m; i++)
        if (tolowerAZ(uint8_t(name[n - m + i])) != tolowerAZ(uint8_t(suffix[i]))) return false;
    return true;
}

// The result points into the path and lives as long as it does. A path that ends in "/" gives an
// empty string.
const char *baseName(const char *path) {
    if (!path) return "";
    const char *slash = strrchr(path, '/');
    return slash ? slash + 1 : path;
}

// Asks the descriptor, so the read position of the stream does not move. A null stream or a failed
// call gives -1, which keeps an empty file (0) distinct.
int64_t fileSize(FILE *f) {
    struct stat st;
    if (!f || fstat(fileno(f), &st) != 0) return -1;
    return int64_t(st.st_size);
}

int64_t fileSize(const char *path) {
    struct stat st;
    if (!path || stat(path, &st) != 0) return -1;
    return int64_t(st.st_size);
}

// Rows are counted without padding. Bilevel rows pack eight pixels to a byte and round up: 9
// pixels need (9 + 7) / 8 = 2 bytes. A negative width or an unknown type gives -1.
int64_t bytesPerRow(int type, int64_t width) {
    if (width < 0) return -1;
    switch (type) {
    case LOADER_BILEVEL: return (width + 7) / 8;
    case LOADER_INDEXED: return width;
    case LOADER_RGB: return 3 * width;
    case LOADER_RGBA: return 4 * width;
    default: return -1;
    }
}

namespace {

// The byte count at the start of a compressed-block line, read as "%lu" reads
// it (leading blanks, an optional sign, digits); false when there is none.
bool parseCount(const char *line, unsigned long &count) {
    if (!line) return false;
    const char *p = line;
    while (*p == ' ' || (*p >= '\t' && *p <= '\r')) p++;
    bool negative = false;
    if (*p == '+' || *p == '-') negative = *p++ == '-';
    if (*p < '0' || *p > '9') return false;
    unsigned long value = 0;
    bool overflow = false;
    for (; *p >= '0' && *p <= '9'; p++) {
        unsigned digit = unsigned(*p - '0');
        // The limit is tested before multiplying, because the unsigned product would wrap
        // unnoticed. After an overflow the loop still runs over the remaining digits.
        if (value > (ULONG_MAX - digit) / 10) overflow = true;
        else value = value * 10 + digit;
    }
    if (overflow) value = ULONG_MAX;
    // A minus sign wraps the value, so "-1" becomes ULONG_MAX. An overflowing number stays at
    // ULONG_MAX whatever its sign.
    count = negative && !overflow ? 0UL - value : value;
    return true;
}

// Bytes left between the position and the end of a seekable stream, or -1.
int64_t bytesLeft(FILE *f) {
    int64_t size = fileSize(f);
    off_t pos = ftello(f);
    if (size < 0 || pos < 0) return -1;
    struct stat st;
    // The size of anything but a regular file says nothing about how much can be read, so such
    // streams report -1 for unknown.
    if (fstat(fileno(f), &st) != 0 || !S_ISREG(st.st_mode)) return -1;
    // A position beyond the end counts as nothing left, not as a negative number that would look
    // like the unknown case.
    return size > pos ? size - pos : 0;
}

bool isLineEnd(int c) { return c == '\r' || c == '\n'; }

}  // namespace
}  // namespace qload

using qload::loaderThreadState;

extern "C" {

// Reads one line ending in LF, CR or CR LF. Runs of line ends (empty lines)
// are skipped whatever their form; null is returned only at the end of the
// file. A line longer than size - 1 is returned in pieces, nothing lost.
char *fgetsDosMac(char *buf, int size, FILE *f) {
    // A buffer below two bytes has no room for a character and the terminator, so no call could
    // make progress.
    if (!buf || !f || size < 2) return nullptr;
    int c;
    // This loop also swallows the LF of a CR LF pair whose CR ended the previous line. EOF is not
    // a line end, so it stops the loop.
    do {
        c = getc(f);
    } while (qload::isLineEnd(c));
    if (c == EOF) return nullptr;
    int count = 0;
    while (c != EOF && !qload::isLineEnd(c)) {
        if (count >= size - 1) {
            // The character that no longer fits goes back to the stream and starts the next piece.
            // With size 4, "abcdef" is returned as "abc" and then "def".
            ungetc(c, f);
            break;
        }
        buf[count++] = char(c);
        c = getc(f);
    }
    buf[count] = '\0';
    return buf;
}

// Returns a pointer into the line just after the first "=", so "a=b=c" gives "b=c". The line must
// not be null.
char *removeHead(char *line) {
    char *eq = strchr(line, '=');
    // Without "=" the value is empty (the terminating zero).
    return eq ? eq + 1 : line + strlen(line);
}

// Cuts one byte in place, whatever it is; an empty string is left alone.
char *removeLast(char *s) {
    size_t n = strlen(s);
    if (n) s[n - 1] = '\0';
    return s;
}

// Returns the unpacked length, or 0 for failure. The stream must stand at the first packed byte,
// just after the line that holds the count.
unsigned long readCompressedData(const char *line, unsigned char *dst, unsigned long dstSize, FILE *f) {
    unsigned long count;
    if (!qload::parseCount(line, count) || !f) return 0;
    int64_t left = qload::bytesLeft(f);
    // A count larger than the rest of a regular file is refused before anything is read. This also
    // catches a negative count, which parseCount has turned into a huge one.
    if (left >= 0 && uint64_t(count) > uint64_t(left)) return 0;
    // A compressed block from a stream whose size is unknown is read in
    // pieces, so a wrong count cannot ask for more memory than the data.
    std::vector<unsigned char> packed;
    unsigned char chunk[65536];
    unsigned long got = 0;
    while (got < count) {
        size_t want = size_t(std::min<unsigned long>(sizeof chunk, count - got));
        size_t n = fread(chunk, 1, want, f);
        try {
            packed.insert(packed.end(), chunk, chunk + n);
        } catch (const std::bad_alloc &) {
            return 0;
        }
        got += n;
        if (n < want) return 0;
    }
    // On entry outLen is the room in dst, and on success it is the number of bytes written. Data
    // that needs more room makes uncompress fail.
    uLongf outLen = dstSize;
    int rc = uncompress(dst, &outLen, packed.data(), uLong(count));
    if (rc != Z_OK) {
        fputs("zlib uncompress failed\n", stdout);
        return 0;
    }
    // A block that unpacks to nothing is reported as 1, because 0 already means failure.
    return outLen ? outLen : 1;
}

int skipCompressedData(const char *line, FILE *f) {
    unsigned long count;
    if (!qload::parseCount(line, count) || !f) return 0;
    // Such a count would turn negative as a file offset and move backwards, so the position goes
    // to the end of the file instead.
    if (count > (unsigned long)LONG_MAX) {
        fseeko(f, 0, SEEK_END);
        return 1;
    }
    fseeko(f, off_t(count), SEEK_CUR);
    return 1;
}

// Expands rows in place. A table entry of 0 means that the row is stored; another value is the
// 1-based number of the row it repeats. Stored rows lie packed at the top of the buffer, which
// must have room for all count rows.
void copyTableEqualY(unsigned char *rows, int rowBytes, int count, const int *table) {
    if (count <= 0 || rowBytes <= 0 || !rows || !table) return;
    for (int i = 0; i < count; i++) {
        // The unsigned comparison rejects negative entries too. The whole table is checked before
        // any row is touched.
        if (unsigned(table[i]) > unsigned(count)) {
            fputs("copyTableEqualY: wrong repeat table!\n", stdout);
            return;
        }
    }
    int *map = static_cast<int *>(calloc(size_t(count), sizeof(int)));
    if (!map) return;
    int stored = 0;
    // The map gives the packed position for each output row. The table 0, 0, 1, 0 yields 0, 1, 0,
    // 2: the third row repeats the first, and the fourth is the third one stored.
    for (int i = 0; i < count; i++) map[i] = table[i] == 0 ? stored++ : map[table[i] - 1];
    const size_t stride = size_t(rowBytes);
    // A packed position is not above its output row, so going from the bottom up reads each source
    // before it is overwritten. In the example row 3 takes packed row 2 before row 2 becomes a
    // copy of row 0.
    for (int i = count - 1; i >= 0; i--) {
        if (map[i] != i) memcpy(rows + size_t(i) * stride, rows + size_t(map[i]) * stride, stride);
    }
    free(map);
}

int tolowerAZ(int c) {
    // As a signed char, a byte of 128 or more is negative and fails the range test, so the bytes
    // of accented letters pass unchanged, whatever the locale.
    signed char s = static_cast<signed char>(c & 0xFF);
    if (s >= 'A' && s <= 'Z') return s + 32;
    return c;
}

void stringToLower(char *s) {
    if (!s) return;
    for (; *s; s++) *s = char(tolowerAZ(*s));
}

// Builds a two-digit count of folders to climb from fromPath, followed by the tail of toPath. From
// "/a/b/c.img" to "/a/d/e.img" the last common "/" is at index 2 and one more follows in fromPath,
// which gives "01/d/e.img". The text lives in the thread state, and the next call overwrites it.
const char *getRelativePath(const char *fromPath, const char *toPath) {
    std::string &result = loaderThreadState().relativePath;
    result.clear();
    if (!fromPath || !toPath) return result.c_str();
    size_t length = strlen(fromPath);
    size_t lastSlash = 0;
    // If toPath is shorter, its terminating zero differs from the character in fromPath and ends
    // the loop in time.
    for (size_t i = 0; i < length && fromPath[i] == toPath[i]; i++)
        if (fromPath[i] == '/') lastSlash = i;
    int levels = 0;
    for (size_t i = lastSlash + 1; i < length; i++)
        if (fromPath[i] == '/' && fromPath[i + 1] != '/') levels++;
    // The tail starts at the common "/" (or at the start when there is none).
    char digits[16];
    snprintf(digits, sizeof digits, "%02d", levels);
    result = digits;
    result += toPath + lastSlash;
    return result.c_str();
}

// Bitwise CRC with the reflected form of polynomial 0x1021, low bit first and without a final
// inversion. The result can be passed back as crc to continue with the next block.
int crcUWF(int crc, const unsigned char *data, int len) {
    unsigned value = unsigned(crc) & 0xFFFF;
    for (int i = 0; i < len; i++) {
        value ^= data[i];
        for (int bit = 0; bit < 8; bit++) value = (value & 1) ? (value >> 1) ^ 0x8408 : value >> 1;
    }
    return int(value);
}

// The table is rebuilt on each call because negate may differ. Byte 0x01 becomes 0x80, or 0x7F
// when negated; the cast drops the high bits that ~ sets.
void reverseNegateBytes(unsigned char *data, int len, int negate) {
    unsigned char *table = loaderThreadState().bitReversal;
    for (int i = 0; i < 256; i++) {
        unsigned r = 0;
        for (int bit = 0; bit < 8; bit++)
            if (i & (1 << bit)) r |= 0x80u >> bit;
        table[i] = static_cast<unsigned char>(negate ? ~r : r);
    }
    for (int i = 0; i < len; i++) data[i] = table[data[i]];
}

void setVerboseXML(int on) { loaderThreadState().verboseXML = on; }

// Changes the line: a zero is written over the start of the closing tag, and the result points
// into the line. "<dpi>72</dpi>" gives "72". The opening tag must match exactly, so one with
// attributes is not found.
char *parseOneLineTagXML(char *line, const char *tag) {
    if (!line || !tag) return nullptr;
    std::string open = std::string("<") + tag + ">";
    if (char *start = strstr(line, open.c_str())) {
        char *content = start + open.size();
        std::string close = std::string("</") + tag + ">";
        if (char *end = strstr(content, close.c_str())) {
            *end = '\0';
            return content;
        }
    } else {
        // An empty element returns an empty string, so the caller can tell it from a missing tag,
        // which gives null.
        std::string empty = std::string("<") + tag + "/>";
        if (char *at = strstr(line, empty.c_str())) {
            *at = '\0';
            return at;
        }
    }
    if (loaderThreadState().verboseXML) printf("Searching <%s>, found: %s\n", tag, line);
    return nullptr;
}

const unsigned char *loadImgCheckHeader(const char *path) {
    if (!path) return nullptr;
    qload::LoaderThreadState &st = loaderThreadState();
    struct stat info;
    // Path and size together identify the cached header. When both still match, the file is not
    // opened again.
    if (st.headerValid && st.headerPath == path) {
        // If the file can no longer be examined, the header cached for this path is still
        // returned.
        if (stat(path, &info) != 0) return st.header;
        if (int64_t(info.st_size) == st.headerSize) return st.header;
    }
    if (stat(path, &info) != 0) return nullptr;
    int64_t size = int64_t(info.st_size);
    // The bytes go to a zeroed local buffer first. A short file is thus padded with zeros, and a
    // failed read leaves the cached header, path and size as they were.
    unsigned char fresh[sizeof st.header] = {};
    // Size 0 (also FIFOs and devices, which must not be opened here): nothing to read.
    if (size > 0) {
        FILE *f = qbase::fopenRegularFile(path, "rb");
        if (!f) return nullptr;
        size_t want = size_t(std::min<int64_t>(size, int64_t(sizeof fresh)));
        size_t got = fread(fresh, 1, want, f);
        fclose(f);
        if (got != want) return nullptr;
    }
    memcpy(st.header, fresh, sizeof fresh);
    st.headerSize = size;
    st.headerPath = path;
    st.headerValid = true;
    return st.header;
}

// Holds the size recorded by the last loadImgCheckHeader call that filled the cache, so call that
// one first, as db1TryLoad does.
int64_t loadImgLastFilesize(void) { return loaderThreadState().headerSize; }

}  // extern "C"
