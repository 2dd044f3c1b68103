// Zip archives that an outside unzip command unpacks: their members are
// listed from the archive's central directory first (nothing is unpacked
// for that), so that a member larger than any file of its kind that a reader
// takes, or an archive larger than all of them together, is refused before
// a byte is written. A member that claims less than it unpacks to is
// stopped by the unpacking's own file size limit (unpackArchive) and found
// by its size afterwards.
#pragma once
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace qbase {

struct ArchiveMember {
    std::string name;         // as the archive stores it (folders with '/')
    uint64_t size = 0;        // unpacked bytes, as the archive claims
    uint64_t packedSize = 0;  // bytes in the archive
};

// The members of the zip archive `path` (zip64 included). False, with
// `why` saying why, when it is no zip archive, or a damaged, split or
// unreadable one.
bool listZipMembers(const std::string &path, std::vector<ArchiveMember> *members, std::string *why);

// The most bytes a member of each name may unpack to.
using MemberLimit = std::function<int64_t(const std::string &name)>;

// Why the members are refused ("" when they are not): the first member
// larger than its limit, named with both sizes, or the sum past `total`.
std::string archiveRefusal(const std::vector<ArchiveMember> &members, const MemberLimit &limitOf, int64_t total);

// Lists `archive`, checks its members and, when they pass, runs the user's
// unzip command text as `COMMAND ARCHIVE -d FOLDER` (the names as separate
// arguments) with a file size limit just above the largest member limit:
// a program that writes a file past it is stopped. Afterwards the listed
// members are checked again by the sizes of the files unpacked. `refusal`
// says why the archive is refused ("" when it is not); what was unpacked
// of it is the caller's to remove. `ran` tells whether the command was
// run, the others what came of it (as runUserCommand's result).
struct UnpackResult {
    std::string refusal;
    bool ran = false;
    bool started = false;
    bool signaled = false;
    int exitCode = -1;
};
UnpackResult unpackArchive(const std::string &command, const std::string &archive, const std::string &folder,
                           const MemberLimit &limitOf, int64_t total);

}  // namespace qbase
