/*
 * Reads a zip archive's directory without unpacking anything, holds the sizes it states against
 * limits, and has an outside command unpack it only when they pass. unpackArchive drives this:
 * listZipMembers works back from the end record to the directory and collects names and sizes,
 * archiveRefusal judges them, and the command then runs under a file size limit. The files on disk
 * are measured afterwards and go through archiveRefusal again, so stated and real sizes meet the
 * same rule. Offsets and lengths come from the archive itself, so they are checked against the
 * file or buffer.
 */
#include "qbase/archive.h"

#include "qbase/bounds.h"
#include "qbase/openfile.h"
#include "qbase/process.h"

#include <sys/stat.h>

#include <algorithm>
#include <cstdio>
#include <cstring>

namespace qbase {

namespace {

constexpr uint32_t kEndSignature = 0x06054b50, kEnd64Signature = 0x06064b50, kLocator64Signature = 0x07064b50,
                   kEntrySignature = 0x02014b50;
constexpr size_t kEndBytes = 22, kLocator64Bytes = 20, kEnd64Bytes = 56, kEntryBytes = 46;

// Little-endian, built from the last byte down: 50 4b 05 06 gives 0x06054b50. The caller must have
// `bytes` bytes in hand, at most 8.
uint64_t le(const unsigned char *p, int bytes) {
    uint64_t v = 0;
    for (int i = bytes - 1; i >= 0; --i) v = v << 8 | p[i];
    return v;
}

struct File {
    FILE *f = nullptr;
    explicit File(const std::string &path) : f(fopenRegularFile(path, "rb")) {}
    ~File() {
        if (f) std::fclose(f);
    }
    // All or nothing: a short read is a failure, so callers need no separate check for offsets
    // past the end of the file.
    bool read(int64_t at, void *buffer, size_t n) const {
        return at >= 0 && fseeko(f, off_t(at), SEEK_SET) == 0 && std::fread(buffer, 1, n, f) == n;
    }
};

std::string bytesText(uint64_t n) { return std::to_string(n) + " bytes"; }

// Whether a member name could name a file outside the folder it is unpacked
// into (unzip leaves such names out): nothing is looked up under it.
bool leavesFolder(const std::string &name) {
    if (name.empty() || name[0] == '/') return true;
    size_t start = 0;
    while (start <= name.size()) {
        const size_t slash = name.find('/', start);
        const std::string part = name.substr(start, slash == std::string::npos ? std::string::npos : slash - start);
        // Parts are compared whole: "a/../b" is caught although it would end up inside the folder,
        // while "a..b" passes.
        if (part == "..") return true;
        if (slash == std::string::npos) break;
        start = slash + 1;
    }
    return false;
}

}  // namespace

// On false `members` may still hold the entries read before the damage, so the list counts only
// when this returns true.
bool listZipMembers(const std::string &path, std::vector<ArchiveMember> *members, std::string *why) {
    members->clear();
    File file(path);
    if (!file.f) {
        *why = "cannot be read";
        return false;
    }
    struct stat st;
    if (fstat(fileno(file.f), &st) != 0) {
        *why = "cannot be read";
        return false;
    }
    const int64_t size = st.st_size;
    if (size < int64_t(kEndBytes)) {
        *why = "no zip archive (too short)";
        return false;
    }
    // The end record: in the last 22 bytes and the comment after them.
    const int64_t tail = std::min<int64_t>(size, int64_t(kEndBytes) + 65535);
    std::vector<unsigned char> end(static_cast<size_t>(tail));
    if (!file.read(size - tail, end.data(), end.size())) {
        *why = "cannot be read";
        return false;
    }
    int64_t at = -1;
    // Goes backwards from the last place a whole record fits, so the match nearest the end wins.
    // The stated comment must fit as well, which drops chance signatures: in a 100-byte tail, a
    // match at 70 may state at most 8 comment bytes.
    for (int64_t i = tail - int64_t(kEndBytes); i >= 0; --i) {
        const unsigned char *p = end.data() + i;
        if (le(p, 4) == kEndSignature && i + int64_t(kEndBytes) + int64_t(le(p + 20, 2)) <= tail) {
            at = i;
            break;
        }
    }
    if (at < 0) {
        *why = "no zip archive (no end of its directory)";
        return false;
    }
    const unsigned char *e = end.data() + at;
    const int64_t endAt = size - tail + at;
    uint64_t disk = le(e + 4, 2), directoryDisk = le(e + 6, 2), count = le(e + 10, 2);
    uint64_t directoryBytes = le(e + 12, 4);
    int64_t recordAt = endAt;
    // A field with all its bits set means that the real value did not fit and stands in the zip64
    // record.
    if (count == 0xffff || directoryBytes == 0xffffffff || le(e + 16, 4) == 0xffffffff) {
        // Zip64: the locator just before the end record names the zip64 end.
        unsigned char locator[kLocator64Bytes], end64[kEnd64Bytes];
        if (endAt < int64_t(kLocator64Bytes) || !file.read(endAt - int64_t(kLocator64Bytes), locator, sizeof locator) ||
            le(locator, 4) != kLocator64Signature) {
            *why = "damaged zip64 directory";
            return false;
        }
        // Clamped so that the cast cannot turn negative; an offset that large simply fails to
        // read.
        int64_t end64At = int64_t(std::min<uint64_t>(le(locator + 8, 8), uint64_t(INT64_MAX)));
        if (!file.read(end64At, end64, sizeof end64) || le(end64, 4) != kEnd64Signature) {
            // The stated offset misses when other bytes come before the archive, so the place
            // right before the locator is tried too: with endAt 1000 that is 1000 - 20 - 56 = 924.
            end64At = endAt - int64_t(kLocator64Bytes) - int64_t(kEnd64Bytes);
            if (!file.read(end64At, end64, sizeof end64) || le(end64, 4) != kEnd64Signature) {
                *why = "damaged zip64 directory";
                return false;
            }
        }
        disk = le(end64 + 16, 4);
        directoryDisk = le(end64 + 20, 4);
        count = le(end64 + 32, 8);
        directoryBytes = le(end64 + 40, 8);
        // With zip64 the directory ends at this record, not at the plain end record behind it.
        recordAt = end64At;
    }
    if (disk != 0 || directoryDisk != 0) {
        *why = "split zip archive";
        return false;
    }
    // The directory ends where the end record starts (also when other bytes
    // come before the archive).
    if (directoryBytes > uint64_t(recordAt) || count > directoryBytes / kEntryBytes) {
        *why = "damaged zip directory";
        return false;
    }
    // Cannot go negative after the check above, which also bounds the loop: a directory of 100
    // bytes has room for at most 100 / 46 = 2 entries.
    int64_t p = recordAt - int64_t(directoryBytes);
    const int64_t directoryEnd = recordAt;
    std::vector<unsigned char> extra;
    for (uint64_t k = 0; k < count; ++k) {
        unsigned char h[kEntryBytes];
        if (p + int64_t(kEntryBytes) > directoryEnd || !file.read(p, h, sizeof h) || le(h, 4) != kEntrySignature) {
            *why = "damaged zip directory";
            return false;
        }
        const size_t nameBytes = size_t(le(h + 28, 2)), extraBytes = size_t(le(h + 30, 2)),
                     commentBytes = size_t(le(h + 32, 2));
        // Checked against the directory's end before the name and extra field are read, so an
        // entry cannot reach into the end record.
        const int64_t next = p + int64_t(kEntryBytes + nameBytes + extraBytes + commentBytes);
        if (next > directoryEnd) {
            *why = "damaged zip directory";
            return false;
        }
        ArchiveMember m;
        m.name.resize(nameBytes);
        extra.resize(extraBytes);
        if ((nameBytes && !file.read(p + int64_t(kEntryBytes), m.name.data(), nameBytes)) ||
            (extraBytes && !file.read(p + int64_t(kEntryBytes + nameBytes), extra.data(), extraBytes))) {
            *why = "damaged zip directory";
            return false;
        }
        m.size = le(h + 24, 4);
        m.packedSize = le(h + 20, 4);
        // The zip64 sizes: in the extra field 1, the unpacked size first.
        if (m.size == 0xffffffff || m.packedSize == 0xffffffff) {
            bool found = false;
            for (size_t x = 0; x + 4 <= extra.size();) {
                const uint64_t id = le(extra.data() + x, 2), length = le(extra.data() + x + 2, 2);
                if (x + 4 + length > extra.size()) break;
                if (id == 1) {
                    size_t q = x + 4;
                    // Only the sizes that overflowed are stored here, so the packed size is 8
                    // bytes in after an unpacked one, else at the very start.
                    if (m.size == 0xffffffff && q + 8 <= x + 4 + length) m.size = le(extra.data() + q, 8), q += 8;
                    if (m.packedSize == 0xffffffff && q + 8 <= x + 4 + length) m.packedSize = le(extra.data() + q, 8);
                    found = true;
                    break;
                }
                x += 4 + length;
            }
            if (!found) {
                *why = "damaged zip directory";
                return false;
            }
        }
        members->push_back(std::move(m));
        p = next;
    }
    return true;
}

std::string archiveRefusal(const std::vector<ArchiveMember> &members, const MemberLimit &limitOf, int64_t total) {
    uint64_t sum = 0;
    for (const ArchiveMember &m : members) {
        // Without a limit function every member gets the general unpacking limit. A negative limit
        // counts as 0 below, so only empty members pass it.
        const int64_t limit = limitOf ? limitOf(m.name) : kUnpackLimitBytes;
        if (m.size > uint64_t(std::max<int64_t>(limit, 0)))
            return "the member " + m.name + " unpacks to " + bytesText(m.size) + ", more than the " +
                   bytesText(uint64_t(limit)) + " a file of its kind can have";
        // Saturates instead of wrapping, since huge stated sizes could otherwise add up to a small
        // sum.
        sum = m.size > UINT64_MAX - sum ? UINT64_MAX : sum + m.size;
    }
    if (sum > uint64_t(std::max<int64_t>(total, 0)))
        return "the members unpack to " + bytesText(sum) + " together, more than " + bytesText(uint64_t(total));
    return {};
}

UnpackResult unpackArchive(const std::string &command, const std::string &archive, const std::string &folder,
                           const MemberLimit &limitOf, int64_t total) {
    UnpackResult r;
    std::vector<ArchiveMember> members;
    std::string why;
    if (!listZipMembers(archive, &members, &why)) {
        r.refusal = why;
        return r;
    }
    r.refusal = archiveRefusal(members, limitOf, total);
    if (!r.refusal.empty()) return r;
    // A member that claims less than it gives is stopped at the largest
    // limit plus a block (the shell's file size limit counts 512-byte
    // blocks) and refused by its size below.
    int64_t largest = 0;
    for (const ArchiveMember &m : members) largest = std::max(largest, limitOf ? limitOf(m.name) : kUnpackLimitBytes);
    // For a largest limit of 1000 bytes this gives 1000 / 512 + 2 = 3 blocks, or 1536 bytes: a
    // file at its limit still fits, and one past it can grow enough to be noticed.
    const int64_t blocks = largest / 512 + 2;
    // The user's command comes last because runUserCommand appends the arguments to the end of the
    // text.
    const std::string capped = "ulimit -f " + std::to_string(blocks) + " 2>/dev/null; " + command;
    const ProcessResult run = runUserCommand(capped, {archive, "-d", folder});
    r.ran = true;
    r.started = run.started;
    r.signaled = run.signaled;
    r.exitCode = run.exitCode;
    // What was written, by the sizes of the files there.
    std::vector<ArchiveMember> written;
    for (const ArchiveMember &m : members) {
        if (leavesFolder(m.name)) continue;
        struct stat st;
        const std::string path = folder + "/" + m.name;
        // lstat does not follow a link, so a link's target is never measured; members that are
        // missing or not regular files are left out of the sums.
        if (lstat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) continue;
        written.push_back({m.name, uint64_t(st.st_size), m.packedSize});
    }
    // Speaks of sizes only: it can be empty although the command failed, so callers must look at
    // `started`, `signaled` and `exitCode` as well.
    r.refusal = archiveRefusal(written, limitOf, total);
    return r;
}

}  // namespace qbase
