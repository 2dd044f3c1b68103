// Helpers shared inside libQiconio.
#pragma once

#include <string>

namespace qiconio {

// A folder of ours: made with mode 0700 when missing; never a link, never
// another user's; a folder open to others is closed to 0700.
bool ownFolder(const std::string &path);

// Writes `data` to folder/name through a temporary file in the folder,
// every write and the close checked, fsync, then rename (mode 0600).
bool writeAtomically(const std::string &folder, const std::string &name, const std::string &data);

// The whole file, at most `limit` bytes (not through a symbolic link).
std::string readWhole(const std::string &path, size_t limit);

}  // namespace qiconio
