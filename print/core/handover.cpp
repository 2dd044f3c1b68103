// Hand-over of a finished temporary file: rename or copy to the registered
// destination, or the print command run on it.
#include "internal.h"

#include "qbase/process.h"
#include "qbase/safefile.h"
#include "qbase/openfile.h"
#include "qbase/tempdir.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>
#include <vector>

namespace {

// Makes the spool's contents durable before it replaces a destination.
void syncFile(const char *path) {
    int fd = open(path, O_RDONLY | O_CLOEXEC);
    if (fd < 0) return;
    fsync(fd);
    ::close(fd);
}

std::mutex handoverFailureLock;
std::string handoverCommandFailure;
std::string handoverCommandOutput;
std::string handoverFileFailure;

void setHandoverFailure(const std::string &words) {
    std::lock_guard<std::mutex> guard(handoverFailureLock);
    handoverCommandFailure = words;
}

void setHandoverOutput(const std::string &words) {
    std::lock_guard<std::mutex> guard(handoverFailureLock);
    handoverCommandOutput = words;
}

// What the command wrote into `path` (its standard error or output): its
// last lines, at most about a kilobyte, without the final line break. The
// file is removed.
std::string handoverCommandWords(const std::string &path, bool passOnToStderr) {
    if (path.empty()) return std::string();
    std::string text;
    qbase::readRegularFile(path, text, 1 << 20);
    unlink(path.c_str());
    if (passOnToStderr && !text.empty()) {
        // Passed on to the program's own standard error, as before.
        fwrite(text.data(), 1, text.size(), stderr);
        fflush(stderr);
    }
    return qbase::lastWordsOf(std::move(text));
}

}  // namespace

void qprint::clearPrintCommandFailure() {
    setHandoverFailure("");
    setHandoverOutput("");
}

void qprint::noteFileFailure(int err) {
    if (err == 0) return;
    std::lock_guard<std::mutex> guard(handoverFailureLock);
    if (handoverFileFailure.empty()) handoverFileFailure = std::strerror(err);
}

void qprint::clearFileFailure() {
    std::lock_guard<std::mutex> guard(handoverFailureLock);
    handoverFileFailure.clear();
}

extern "C" {

QPRINT_API const char *getPrintCommandFailure(void) {
    // A copy per thread: the text stays whole while another hand-over runs.
    static thread_local std::string copy;
    std::lock_guard<std::mutex> guard(handoverFailureLock);
    copy = handoverCommandFailure;
    return copy.c_str();
}

QPRINT_API const char *getPrintFileFailure(void) {
    static thread_local std::string copy;
    std::lock_guard<std::mutex> guard(handoverFailureLock);
    copy = handoverFileFailure;
    return copy.c_str();
}

QPRINT_API const char *getPrintCommandOutput(void) {
    static thread_local std::string copy;
    std::lock_guard<std::mutex> guard(handoverFailureLock);
    copy = handoverCommandOutput;
    return copy.c_str();
}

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
    if (!in) {
        qprint::noteFileFailure(errno);
        return 0;
    }
    // A moved file keeps its own bits, a copy gets those of a new file; a
    // file that is replaced keeps its bits.
    const mode_t fresh = removeSource ? (ss.st_mode & 0777) : qbase::newFileMode();
    qbase::AtomicFile out;
    FILE *o = makeWritable ? out.open(dst, 0666, qbase::ModeRule::Exact) : out.open(dst, fresh);
    if (!o) {
        qprint::noteFileFailure(errno);
        fclose(in);
        return 0;
    }
    std::vector<char> buf(65536);
    bool ok = true;
    for (;;) {
        size_t n = fread(buf.data(), 1, buf.size(), in);
        if (n && !qprint::checkedWrite(o, buf.data(), n)) {
            qprint::noteFileFailure(errno);
            ok = false;
            break;
        }
        if (n < buf.size()) {
            if (ferror(in)) {
                qprint::noteFileFailure(EIO);
                ok = false;
            }
            break;
        }
    }
    if (fclose(in) != 0) ok = false;
    if (!ok) {
        out.abort();
        return 0;
    }
    errno = 0;
    if (!out.commit()) {
        // The data waiting in the stream goes out here: a full disk says so
        // at the flush or the close.
        qprint::noteFileFailure(errno ? errno : EIO);
        return 0;
    }
    if (removeSource) unlink(src);
    return 1;
}

QPRINT_API int enqueuePrintFile(const char *tempPath) {
    if (!tempPath) return PRINT_ERR_DATA;
    // The file written gets the bits of the one it replaces, or a new file's
    // (writable for everybody only when the program asks: FIX_WRITE_PERMISSIONS).
    const auto &s = qprint::settings();
    const mode_t tempMode = s.fixWritePermissions ? 0666
                            : s.dstFile          ? qbase::replacementMode(s.dstFile)
                                                 : qbase::newFileMode();
    if (chmod(tempPath, tempMode) != 0) printf("qspawngp: Cannot change write permissions for %s\n", tempPath);
    if (!s.command) {
        // A destination that is a device or a pipe is written into by the
        // copy below: renamed over, it would become a plain file.
        struct stat st;
        if (s.dstFile && !(stat(s.dstFile, &st) == 0 && !S_ISREG(st.st_mode))) {
            syncFile(tempPath);
            if (rename(tempPath, s.dstFile) == 0) return PRINT_OK;
        }
        // Another file system, a device or pipe, or no destination at all.
        return copyMoveFile(tempPath, s.dstFile, 1, s.fixWritePermissions) ? PRINT_OK : PRINT_ERR_DATA;
    }
    // The command text is the user's own; the file names go in as arguments.
    std::vector<std::string> args = s.leadingArgs;
    args.emplace_back(tempPath);
    if (s.dstFile) args.emplace_back(s.dstFile);
    // Its standard error is kept, so that a refusal (a queue that rejects
    // jobs, an unknown queue) can be said in the program's window, and its
    // output too (the job's number a queue gives), for the program to show.
    // It reads nothing from the terminal.
    setHandoverFailure("");
    setHandoverOutput("");
    const std::string errors = qbase::makeTempFile("prterr");
    const std::string output = qbase::makeTempFile("prtout");
    qbase::Redirect io;
    io.stdinPath = "/dev/null";
    io.stdoutPath = output;
    io.stderrPath = errors;
    qbase::ProcessResult r = qbase::runUserCommand(s.command, args, io);
    // The destination the command wrote is made writable for everybody when
    // the program asks for shared files, whatever the command's status.
    if (s.dstFile && s.fixWritePermissions && chmod(s.dstFile, 0666) != 0)
        printf("save/print: Cannot change write permissions for %s\n", s.dstFile);
    const std::string said = handoverCommandWords(errors, true);
    setHandoverOutput(handoverCommandWords(output, false));
    if (!r.started && !r.signaled && r.exitCode < 0) {
        setHandoverFailure("the print command cannot be started");
        return PRINT_ERR_DATA;  // no shell at all
    }
    if (!r.ok()) {
        std::string words = r.signaled ? "the print command was ended by a signal"
                                       : "the print command ended with status " + std::to_string(r.exitCode);
        if (!said.empty()) words += ":\n" + said;
        setHandoverFailure(words);
        return PRINT_ERR_WRITE;
    }
    return PRINT_OK;
}

QPRINT_API int getPrintQueueStopped(const char *queue) {
    if (!queue || !*queue) return -1;
    // lpstat's words in the C locale: "printer NAME disabled since ...",
    // "printer NAME is idle. ..." or "printer NAME now printing ...". The
    // queue is attached to its option, so a name never reads as an option.
    std::string said;
    const qbase::ProcessResult r = qbase::runProgramCapturing(
        {"timeout", "10", "env", "LC_ALL=C", "lpstat", std::string("-p") + queue}, &said, 1 << 16);
    if (!r.ok()) return -1;
    const std::string head = std::string("printer ") + queue + " ";
    for (size_t at = 0; at < said.size();) {
        size_t end = said.find('\n', at);
        if (end == std::string::npos) end = said.size();
        const std::string line = said.substr(at, end - at);
        at = end + 1;
        if (line.compare(0, head.size(), head) != 0) continue;
        const std::string state = line.substr(head.size());
        if (state.compare(0, 8, "disabled") == 0) return 1;
        if (state.compare(0, 7, "is idle") == 0 || state.compare(0, 12, "now printing") == 0) return 0;
    }
    return -1;
}

QPRINT_API void removeFileFreeFilename(char *path, int force) {
    if (!path) return;
    const auto &s = qprint::settings();
    if (s.doRemove && (!s.dstFile || force) && access(path, F_OK) == 0) unlink(path);
    free(path);
}

}  // extern "C"
