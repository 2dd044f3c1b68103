// ImageMagick's convert for many pictures at once. Every start of convert
// costs a tenth of a second before it reads a pixel, and each colour
// reduction fills a table of 128 MB afresh; a test that writes or reads back
// dozens of pictures runs convert once for all of them.
#pragma once
#include <string>
#include <vector>

namespace qtest {

// Runs several convert commands in one convert. Each command holds the
// arguments convert would take after its name, its last argument the file
// it writes ("FORMAT:path" as convert takes it; not "-", standard output).
// Each command runs in parentheses of its own, so that no setting of one
// (-type, -compress, -define, -depth...) reaches the next, and writes exactly
// the bytes it writes when run alone. The memory convert frees between two
// commands is kept for the next one instead of going back to the system.
// Returns convert's exit status (-1 when it could not run); a command that
// failed leaves its file missing, and may leave those after it missing too.
int convertEach(const std::vector<std::vector<std::string>> &commands);

}  // namespace qtest
