/*
 * Builds weave file content in memory as byte strings. Patterns are text rows of '0' and '1',
 * drawn by randomRows or derived from a plan and threading by weaveFromPlan, and the packers turn
 * them into bits. zblock compresses a block and puts its length in the keyword line, while
 * smallFabricFile joins header lines and an uncompressed weave into a whole file. No state is
 * shared, so equal arguments give equal bytes.
 */
#include "weave_writer.h"

#include <zlib.h>

namespace weavegen {

std::string zlibPack(const std::string &bytes) {
    uLongf size = compressBound(uLong(bytes.size()));
    std::string out(size, '\0');
    compress(reinterpret_cast<Bytef *>(out.data()), &size, reinterpret_cast<const Bytef *>(bytes.data()),
             uLong(bytes.size()));
    // compress has replaced the worst-case bound in size with the real length, which zblock writes
    // as its count.
    out.resize(size);
    return out;
}

std::string weaveBytes(const Rows &rows, int ends) {
    // Each pick starts on a fresh byte: 10 ends take 2 bytes, and end 9 is mask 0x40 of the
    // second.
    const size_t rowBytes = size_t(ends + 7) / 8;
    std::string out(rowBytes * rows.size(), '\0');
    for (size_t p = 0; p < rows.size(); ++p)
        for (int e = 0; e < ends; ++e)
            if (rows[p][size_t(e)] == '1') out[p * rowBytes + size_t(e) / 8] |= char(0x80 >> (e % 8));
    return out;
}

std::string planBytes(const Rows &plan, int shafts) {
    const size_t picks = plan.size();
    std::string out(size_t(shafts) * picks / 8 + 1, '\0');
    for (int s = 0; s < shafts; ++s)
        for (size_t k = 0; k < picks; ++k)
            if (plan[picks - 1 - k][size_t(s)] == '1') {
                // Bits run on across shafts without padding: with 3 picks, shaft 1 on the last
                // pick is bit 3 of byte 0.
                const size_t n = size_t(s) * picks + k;
                out[n / 8] |= char(1 << (n % 8));
            }
    return out;
}

std::string repeatTable(const std::vector<uint32_t> &table) {
    // The entry count picks the width, not the values; narrow entries keep only their low 16 bits.
    const bool wide = table.size() > 65520;
    std::string out;
    for (uint32_t v : table) {
        out += char(v & 0xff);
        out += char((v >> 8) & 0xff);
        if (wide) {
            out += char((v >> 16) & 0xff);
            out += char((v >> 24) & 0xff);
        }
    }
    return out;
}

std::string line(const std::string &keyword, const std::string &value) { return "#" + keyword + value + "\n"; }

std::string zblock(const std::string &keyword, const std::string &bytes) {
    const std::string packed = zlibPack(bytes);
    return line(keyword, std::to_string(packed.size())) + packed;
}

Rows weaveFromPlan(const Rows &plan, const std::vector<int> &threading) {
    Rows rows;
    for (const auto &p : plan) {
        std::string r(threading.size(), '0');
        for (size_t e = 0; e < threading.size(); ++e) {
            const int t = threading[e];
            // A negative shaft also leaves the end lowered.
            if (t >= 0 && size_t(t) < p.size() && p[size_t(t)] == '1') r[e] = '1';
        }
        rows.push_back(r);
    }
    return rows;
}

Rows randomRows(int columns, int rows, uint32_t seed) {
    Rows out;
    // Seed 0 starts from 1, as a zero state would never leave zero.
    uint32_t x = seed * 2654435761u + 1;
    for (int y = 0; y < rows; ++y) {
        std::string r(size_t(columns), '0');
        for (int c = 0; c < columns; ++c) {
            x ^= x << 13;
            x ^= x >> 17;
            x ^= x << 5;
            if (x & 1) r[size_t(c)] = '1';
        }
        out.push_back(r);
    }
    return out;
}

std::string smallFabricFile(const Rows &rows, int ends) {
    // BATMAP carries no byte count; its length follows from DIM.
    return "# Fabric\nsmall\n#\n300 250\n#\n" + line("FNAME=", "Small") + line("BACKCOLOR=", "10 20 30") +
           "# osnova\n0\n#\n-1\n4A 4B\n# Colors\n2\n230 40 0\n0 60 255\n#\n-1\n2a 2b\n" + line("BINDING") +
           line("DIM=", std::to_string(ends) + " " + std::to_string(rows.size())) + line("BATMAP=") +
           weaveBytes(rows, ends) + line("END");
}

}  // namespace weavegen
