// Hand-over of a finished temporary file: rename or copy to the registered
// destination, or the print command run on it.
#include "internal.h"

#include "qbase/process.h"
#include "qbase/safefile.h"
#include "qbase/openfile.h"
#include "qbase/tempdir.h"

#include <cstdlib>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {

// Makes the spool's contents durable before it replaces a destination.
void syncFile(const char *path) {
    int fd = open(path, O_RDONLY | O_CLOEXEC);
    if (fd < 0) return;
    fsync(fd);
    ::close(fd);
}

}  // namespace

extern "C" {

QPRINT_API int copyMoveFile(const char *src, const char *dst, int removeSource, int makeWritable) {
    if (!src || !dst || access(src, R_OK) != 0) return 0;
    struct stat ss, ds;
    bool dstExists = stat(dst, &ds) == 0;
    if (stat(src, &ss) != 0) return 0;
    if (dstExists && ss.st_dev == ds.st_dev && ss.st_ino == ds.st_ino) {
        // Source and destination are one file: nothing to copy, nothing to remove.
        if (makeWritable) chmod(dst, 0666);
        return 1;
    }
    FILE *in = qbase::fopenRegularFile(src, "rb");
    if (!in) return 0;
    // A moved file keeps its own bits, a copy gets those of a new file; a
    // file that is replaced keeps its bits.
    const mode_t fresh = removeSource ? (ss.st_mode & 0777) : qbase::newFileMode();
    qbase::AtomicFile out;
    FILE *o = makeWritable ? out.open(dst, 0666, qbase::ModeRule::Exact) : out.open(dst, fresh);
    if (!o) {
        fclose(in);
        return 0;
    }
    std::vector<char> buf(65536);
    bool ok = true;
    for (;;) {
        size_t n = fread(buf.data(), 1, buf.size(), in);
        if (n && !qprint::checkedWrite(o, buf.data(), n)) {
            ok = false;
            break;
        }
        if (n < buf.size()) {
            if (ferror(in)) ok = false;
            break;
        }
    }
    if (fclose(in) != 0) ok = false;
    if (!ok) {
        out.abort();
        return 0;
    }
    if (!out.commit()) return 0;
    if (removeSource) unlink(src);
    return 1;
}

QPRINT_API int enqueuePrintFile(const char *tempPath) {
    qprint::lastEnqueueFailure().clear();
    if (!tempPath) return PRINT_ERR_DATA;
    // The file written gets the bits of the one it replaces, or a new file's
    // (writable for everybody only when the program asks: FIX_WRITE_PERMISSIONS).
    const auto &s = qprint::settings();
    if (chmod(tempPath, s.dstFile ? qbase::replacementMode(s.dstFile) : qbase::newFileMode()) != 0)
        printf("qspawngp: Cannot change write permissions for %s\n", tempPath);
    if (!s.command) {
        // A destination that is a device or a pipe is written into by the
        // copy below: renamed over, it would become a plain file.
        struct stat st;
        if (s.dstFile && !(stat(s.dstFile, &st) == 0 && !S_ISREG(st.st_mode))) {
            syncFile(tempPath);
            if (rename(tempPath, s.dstFile) == 0) return PRINT_OK;
        }
        // Another file system, a device or pipe, or no destination at all.
        return copyMoveFile(tempPath, s.dstFile, 1, 0) ? PRINT_OK : PRINT_ERR_DATA;
    }
    // The command text is the user's own; the file names go in as arguments.
    std::vector<std::string> args = s.leadingArgs;
    args.emplace_back(tempPath);
    if (s.dstFile) args.emplace_back(s.dstFile);
    // What the command says on its error output is kept for the window
    // that reports the failure, and still shown on the terminal.
    qbase::Redirect io;
    const std::string said = qbase::makeTempFile("qprint-said");
    io.stderrPath = said;
    qbase::ProcessResult r = qbase::runUserCommand(s.command, args, io);
    std::string words;
    if (!said.empty()) {
        if (FILE *f = fopen(said.c_str(), "rb")) {
            char buf[4096];
            size_t n;
            while (words.size() < 16384 && (n = fread(buf, 1, sizeof buf, f)) > 0) words.append(buf, n);
            fclose(f);
        }
        unlink(said.c_str());
        if (!words.empty()) fwrite(words.data(), 1, words.size(), stderr);
    }
    while (!words.empty() && (words.back() == '\n' || words.back() == ' ')) words.pop_back();
    std::string &failure = qprint::lastEnqueueFailure();
    if (!r.started && !r.signaled && r.exitCode < 0) {  // no shell at all
        failure = "The print command could not be started.";
        return PRINT_ERR_DATA;
    }
    if (!r.ok()) {
        failure = r.signaled ? "The print command was stopped by a signal."
                             : "The print command ended with status " + std::to_string(r.exitCode) + ".";
        if (!words.empty()) failure += "\n" + words;
        return PRINT_ERR_WRITE;
    }
    failure.clear();
    return PRINT_OK;
}

QPRINT_API const char *getEnqueueFailure(void) { return qprint::lastEnqueueFailure().c_str(); }

QPRINT_API void removeFileFreeFilename(char *path, int force) {
    if (!path) return;
    const auto &s = qprint::settings();
    if (s.doRemove && (!s.dstFile || force) && access(path, F_OK) == 0) unlink(path);
    free(path);
}

}  // extern "C"
