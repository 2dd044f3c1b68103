// A small writer of weave files for the tests, written from the file layout
// (independent of the readers).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace weavegen {

// rows[p][e] is '1' when end e is raised on pick p (pick 0 first).
using Rows = std::vector<std::string>;

std::string zlibPack(const std::string &bytes);
// Weave block rows, most significant bit first, (ends + 7) / 8 bytes a row.
std::string weaveBytes(const Rows &rows, int ends);
// Plan block: plan[p][s] for shaft s on pick p; (shafts x picks) / 8 + 1
// bytes, bit s x picks + k is shaft s on pick picks - 1 - k, least
// significant bit first.
std::string planBytes(const Rows &plan, int shafts);
// Row-repeat table, 16-bit entries up to 65520 picks, 32-bit above.
std::string repeatTable(const std::vector<uint32_t> &table);
// "#KEY=" + value + "\n".
std::string line(const std::string &keyword, const std::string &value = "");
// "#KEY=count\n" followed by the compressed bytes.
std::string zblock(const std::string &keyword, const std::string &bytes);
// The weave a plan draws through a threading (shaft at or above the plan's
// width: lowered).
Rows weaveFromPlan(const Rows &plan, const std::vector<int> &threading);
// A deterministic pseudo-random pattern.
Rows randomRows(int columns, int rows, uint32_t seed);
// A small fabric file around the weave `rows` (`ends` wide): densities 300
// and 250, a warp of two colours (230 40 0 and 0 60 255) repeated 4A 4B and
// a weft 2a 2b.
std::string smallFabricFile(const Rows &rows, int ends);

}  // namespace weavegen
