// Helpers fuzzer: fgetsDosMac, readCompressedData, parseOneLineTagXML,
// copyTableEqualY with a fuzzed table, getRelativePath and the small line
// helpers, all on every input.
//
// Input: bytes 0..3 are parameters (buffer size, target size, table form,
// row size); the rest is the text or data.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <sys/mman.h>
#include <unistd.h>
#include <vector>

#include "qload.h"

namespace {

void check(bool ok) {
    if (!ok) abort();
}

// The buffer has one byte more than fgetsDosMac is told of, and its '#' must survive. The total
// bounds the loop: with bufSize 2 a call returns at most one character and counts as 2, so n bytes
// give about 2n, and a reader that stops advancing aborts.
void fuzzLines(const uint8_t *p, size_t n, int bufSize) {
    if (n == 0) return;
    FILE *f = fmemopen(const_cast<uint8_t *>(p), n, "rb");
    if (!f) return;
    std::vector<char> buf(size_t(bufSize) + 1, '#');
    size_t total = 0;
    while (char *line = fgetsDosMac(buf.data(), bufSize, f)) {
        size_t len = strnlen(line, size_t(bufSize));
        check(len < size_t(bufSize));
        check(buf[size_t(bufSize)] == '#');
        check(!memchr(line, '\r', len) && !memchr(line, '\n', len));
        total += len + 1;
        check(total <= 2 * n + 2);
    }
    fclose(f);
}

// Text up to the first newline is the line argument; the rest is the stream to decode into dstSize
// bytes.
void fuzzCompressed(const uint8_t *p, size_t n, size_t dstSize, bool realFile) {
    const uint8_t *nl = static_cast<const uint8_t *>(memchr(p, '\n', n));
    size_t lineLen = nl ? size_t(nl - p) : n;
    std::string line(reinterpret_cast<const char *>(p), lineLen);
    const uint8_t *rest = nl ? nl + 1 : p + n;
    size_t restLen = size_t(p + n - rest);
    FILE *f = nullptr;
    if (realFile) {
        // A memory file with a real descriptor: its size is known to fstat.
        int fd = memfd_create("block", 0);
        if (fd < 0) return;
        if (restLen && write(fd, rest, restLen) != ssize_t(restLen)) {
            close(fd);
            return;
        }
        // The write left the offset at the end, where the stream would otherwise start and read
        // nothing.
        lseek(fd, 0, SEEK_SET);
        f = fdopen(fd, "rb");
        if (!f) {
            close(fd);
            return;
        }
    } else {
        // Static because the stream still reads this byte after the block ends. It fills in for
        // empty data, as a zero-length fmemopen may fail.
        static const uint8_t empty = 0;
        f = fmemopen(const_cast<uint8_t *>(restLen ? rest : &empty), restLen ? restLen : 1, "rb");
        if (!f) return;
    }
    // The extra byte catches a write just past dstSize.
    std::vector<unsigned char> dst(dstSize + 1, 0xA5);
    unsigned long got = readCompressedData(line.c_str(), dst.data(), dstSize, f);
    check(got <= (dstSize ? dstSize : 1));
    check(dst[dstSize] == 0xA5);
    rewind(f);
    skipCompressedData(line.c_str(), f);
    fclose(f);
}

void fuzzXml(const uint8_t *p, size_t n) {
    // "tag|line"
    const uint8_t *bar = static_cast<const uint8_t *>(memchr(p, '|', n));
    if (!bar) return;
    std::string tag(reinterpret_cast<const char *>(p), size_t(bar - p));
    std::string line(reinterpret_cast<const char *>(bar + 1), size_t(p + n - bar - 1));
    tag = tag.c_str();
    std::string original = line;
    // The added NUL counts in size(), so the check below lets the result point at the terminator
    // when the value is empty.
    line.push_back('\0');
    char *got = parseOneLineTagXML(line.data(), tag.c_str());
    if (got) {
        check(got >= line.data() && got < line.data() + line.size());
        check(original.find(got) != std::string::npos || *got == '\0');
    }
}

void fuzzTable(const uint8_t *p, size_t n, uint8_t form, uint8_t rowParam) {
    int count = int(n / 2);
    if (count == 0) return;
    int rowBytes = 1 + rowParam % 5;
    std::vector<int> table(size_t(count), 0);
    for (int i = 0; i < count; i++) {
        int v = int(int8_t(p[i]));
        // Odd forms keep raw values from -128 to 127, which may be invalid; even forms are forced
        // into 0..count.
        table[size_t(i)] = (form & 1) ? v : (v < 0 ? 0 : v % (count + 1));
    }
    std::vector<unsigned char> rows(size_t(count) * size_t(rowBytes));
    // Each row is filled with its own number modulo 256, so a copied row shows where it came from.
    for (size_t i = 0; i < rows.size(); i++) rows[i] = uint8_t(i / size_t(rowBytes));
    std::vector<unsigned char> before = rows;
    copyTableEqualY(rows.data(), rowBytes, count, table.data());
    bool valid = true;
    // The cast turns negative entries into huge values, so one comparison rejects both ends. A
    // table with such an entry must leave the rows untouched.
    for (int v : table) valid = valid && unsigned(v) <= unsigned(count);
    if (!valid) {
        check(rows == before);
        return;
    }
    // Reference: row i holds stored row map[i].
    std::vector<int> map(size_t(count), 0);
    int stored = 0;
    // Entry 0 takes the next stored row and entry k repeats output row k-1: table {0, 1, 0} gives
    // map {0, 0, 1}. An entry naming its own or a later row reads the initial 0, so stored row 0
    // is expected there.
    for (int i = 0; i < count; i++) map[size_t(i)] = table[size_t(i)] == 0 ? stored++ : map[size_t(table[size_t(i)] - 1)];
    for (int i = 0; i < count; i++)
        for (int b = 0; b < rowBytes; b++)
            check(rows[size_t(i) * size_t(rowBytes) + size_t(b)] == uint8_t(map[size_t(i)]));
}

void fuzzSmall(const uint8_t *p, size_t n) {
    std::string text(reinterpret_cast<const char *>(p), n);
    text = text.c_str();
    size_t half = text.size() / 2;
    std::string a = text.substr(0, half), b = text.substr(half);
    const char *rel = getRelativePath(a.c_str(), b.c_str());
    check(rel && strlen(rel) >= 2);
    std::string line = text;
    char *value = removeHead(line.data());
    check(value >= line.data() && value <= line.data() + line.size());
    removeLast(line.data());
    stringToLower(line.data());
    crcUWF(int(n), p, int(n));
    // A copy, because the bytes are changed in place and libFuzzer's input must stay as it is.
    std::vector<unsigned char> bytes(p, p + n);
    reverseNegateBytes(bytes.data(), int(n), n & 1);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    // The helpers' messages go to standard output; keep the run quiet.
    static FILE *quiet = freopen("/dev/null", "w", stdout);
    (void)quiet;
    if (size < 4) return 0;
    const uint8_t *p = data + 4;
    size_t n = size - 4;
    fuzzLines(p, n, 2 + data[0] % 40);
    fuzzCompressed(p, n, size_t(data[1]) * 97 % 20000, data[2] & 2);
    fuzzXml(p, n);
    // Byte 2 serves twice: bit 0 is the table form here, bit 1 chose the real file above.
    fuzzTable(p, n, data[2], data[3]);
    fuzzSmall(p, n);
    return 0;
}
