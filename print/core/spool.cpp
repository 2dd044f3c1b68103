// The checked spool stream of the writers and the hand-over at their end.
#include "internal.h"

#include "qbase/tempdir.h"

#include <cerrno>
#include <cstdarg>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string>

namespace qprint {

namespace {
long long g_writeBudget = -1;
}

void setWriteBudget(long long bytes) { g_writeBudget = bytes; }

bool takeWriteBudget(size_t n) {
    if (g_writeBudget < 0) return true;
    if (static_cast<unsigned long long>(g_writeBudget) < n) {
        g_writeBudget = 0;
        return false;
    }
    g_writeBudget -= static_cast<long long>(n);
    return true;
}

bool checkedWrite(FILE *f, const void *data, size_t n) {
    if (n == 0) return true;
    if (!takeWriteBudget(n)) {
        errno = ENOSPC;
        return false;
    }
    return fwrite(data, 1, n, f) == n;
}

Spool::~Spool() {
    close();
    free(path_);
}

bool Spool::create() {
    close();
    free(path_);
    path_ = nullptr;
    failed_ = false;
    // Mend (private temporary folders): the file is made as prtXXXXXX in the
    // process's own folder $TMPDIR/velmor-<pid>-XXXXXX (mode 0700), or in
    // the user's own $TMPDIR/velmor-kept-<uid> (mode 0700), not in the
    // shared temporary folder, where other users could see or replace a
    // job's pages.
    // A file that the remove flag leaves in place outlives the program: a
    // print command that reads it after the program has ended still finds
    // it, and so does a user after a hand-over with neither destination nor
    // command (4), which leaves the file where it was written. (With the flag
    // set, what the job leaves goes with the process's folder at exit.)
    clearFileFailure();
    const ProcessSettings &s = settings();
    const bool outlives = !s.doRemove;
    std::string p = outlives ? qbase::makeKeptTempFile("prt") : qbase::makeTempFile("prt");
    if (p.empty()) {
        noteFileFailure(errno);
        return false;
    }
    path_ = strdup(p.c_str());
    if (!path_) return false;
    file_ = fopen(path_, "wb");
    if (!file_) {
        noteFileFailure(errno);
        return false;
    }
    // glibc ignores the size for a buffer of its own: give it ours.
    if (!buffer_) buffer_.reset(new (std::nothrow) char[kBufferSize]);
    if (buffer_) setvbuf(file_, buffer_.get(), _IOFBF, kBufferSize);
    return true;
}

bool Spool::write(const void *data, size_t n) {
    if (!file_ || failed_) return false;
    if (!checkedWrite(file_, data, n)) {
        noteFileFailure(errno);
        failed_ = true;
    }
    return !failed_;
}

bool Spool::printf(const char *fmt, ...) {
    char small[512];
    va_list ap;
    va_start(ap, fmt);
    int n = vsnprintf(small, sizeof small, fmt, ap);
    va_end(ap);
    if (n < 0) {
        failed_ = true;
        return false;
    }
    if (static_cast<size_t>(n) < sizeof small) return write(small, static_cast<size_t>(n));
    std::string big(static_cast<size_t>(n) + 1, '\0');
    va_start(ap, fmt);
    vsnprintf(big.data(), big.size(), fmt, ap);
    va_end(ap);
    return write(big.data(), static_cast<size_t>(n));
}

long long Spool::tell() { return file_ ? ftello(file_) : -1; }

bool Spool::seek(long long offset, int whence) {
    return file_ && fseeko(file_, static_cast<off_t>(offset), whence) == 0;
}

long long Spool::size() {
    if (!file_) return -1;
    off_t here = ftello(file_);
    if (fseeko(file_, 0, SEEK_END) != 0) return -1;
    off_t end = ftello(file_);
    fseeko(file_, here, SEEK_SET);
    return end;
}

size_t Spool::read(void *data, size_t n) { return file_ ? fread(data, 1, n, file_) : 0; }

bool Spool::finish() {
    if (!file_) return false;
    bool ok = !failed_ && fflush(file_) == 0 && !ferror(file_);
    if (!ok && !failed_) noteFileFailure(errno);
    if (fclose(file_) != 0) {
        noteFileFailure(errno);
        ok = false;
    }
    file_ = nullptr;
    if (!ok) failed_ = true;
    return ok;
}

void Spool::close() {
    if (file_) fclose(file_);
    file_ = nullptr;
}

char *Spool::releasePath() {
    char *p = path_;
    path_ = nullptr;
    return p;
}

int finishSpool(Spool &spool, int cancel, bool writeFailed, bool active) {
    if (!active && cancel == 0) cancel = PRINT_ERR_DATA;
    clearPrintCommandFailure();
    int code;
    if (cancel == 0) {
        bool ok = spool.finish() && !writeFailed;
        code = ok ? enqueuePrintFile(spool.path()) : PRINT_ERR_WRITE;
    } else {
        spool.close();
        code = cancel;
    }
    if (spool.path()) removeFileFreeFilename(spool.releasePath(), code);
    return code;
}

}  // namespace qprint
