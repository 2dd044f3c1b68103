// Saving files so that a failure never leaves a truncated file in place of a
// good one: write a temporary file in the target's folder, check every write
// and the close, fsync, then rename over the target.
#pragma once
#include <cstdio>
#include <string>
#include <sys/stat.h>
#include <sys/types.h>

namespace qbase {

// The permission bits of a newly made file: 0666 less the umask.
mode_t newFileMode();
// The bits a file that is put at `target` gets: those of the file already
// there, else `fresh`.
mode_t replacementMode(const std::string &target, mode_t fresh = newFileMode());

// How a finished file gets its permission bits: a file that replaces another
// keeps the mode of the one it replaces (a new one gets the mode asked for),
// or it always gets exactly the mode asked for (files that hold passwords,
// files the user asked to be writable for everybody).
enum class ModeRule { KeepReplaced, Exact };

// A device or a read pipe at `target` (`st` its stat), opened for writing
// straight into it; -1 for anything else (a pipe without a reader included).
int openSpecialTarget(const std::string &target, const struct stat &st);

class AtomicFile {
public:
    AtomicFile() = default;
    ~AtomicFile();
    AtomicFile(const AtomicFile &) = delete;
    AtomicFile &operator=(const AtomicFile &) = delete;

    // Opens a temporary file beside `target`; returns the stream or null.
    // `mode` gives the permission bits of the finished file, by `rule`.
    // A target that is a device (such as /dev/null) or a pipe with a
    // reader is written straight into, never replaced.
    FILE *open(const std::string &target, mode_t mode = newFileMode(), ModeRule rule = ModeRule::KeepReplaced);
    FILE *stream() const { return file_; }
    const std::string &tempPath() const { return temp_; }

    // Flushes, checks for write errors, fsyncs, closes and renames over the
    // target. On any failure the temporary file is removed, the target stays
    // untouched and false is returned.
    bool commit();
    // Drops the temporary file.
    void abort();

private:
    FILE *file_ = nullptr;
    bool direct_ = false;
    std::string temp_;
    std::string target_;
    mode_t mode_ = 0644;
    ModeRule rule_ = ModeRule::KeepReplaced;
};

// Writes `size` bytes to `target` atomically.
bool writeFileAtomically(const std::string &target, const void *data, size_t size, mode_t mode = newFileMode(),
                         ModeRule rule = ModeRule::KeepReplaced);

// Copies `from` to `to` atomically, checking every read and write.
bool copyFileAtomically(const std::string &from, const std::string &to, mode_t mode = newFileMode(),
                        ModeRule rule = ModeRule::KeepReplaced);

// Makes the folder `path` and every missing folder above it, each new one
// with `mode` (less the umask). True when the folder exists afterwards
// (also through a symbolic link); a path that exists but is no folder is a
// failure (ENOTDIR). On failure errno tells why.
bool makeFolders(const std::string &path, mode_t mode);

}  // namespace qbase
