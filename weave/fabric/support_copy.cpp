#include "fabric/support_copy.h"
#include "fabric/failure_words.h"

#include "qbase/safefile.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zlib.h>

#include "fabric/fabric_paths.h"
#include "fabric/fabric_writer.h"
#include "fabric/save_files.h"
#include "fabric/shell_commands.h"
#include "motifc/textutil.h"
#include "shell/setupkeys.h"
#include "weave_editor/xt_types.h"
#include "qbase/leftovers.h"
#include "qbase/openfile.h"

const char *message(int n);

namespace {

// `source` copied to `target` through a temporary file beside it, gzip
// compressed or as it stands.
bool writeCopy(const std::string &source, const std::string &target, bool compress) {
    const int in = qbase::openRegularFile(source);
    if (in < 0) return false;
    std::string temp;
    const int out = qbase::openSaveTemp(target, temp);
    if (out < 0) {
        ::close(in);
        return false;
    }
    // The copy gets the bits of a newly made file, as the copy command gave it.
    ::fchmod(out, qbase::newFileMode());
    gzFile z = nullptr;
    bool ok = true;
    if (compress) {
        const int kept = ::dup(out);
        z = kept >= 0 ? gzdopen(kept, "wb9") : nullptr;
        ok = z != nullptr;
        if (!z && kept >= 0) ::close(kept);
    }
    char buffer[65536];
    while (ok) {
        const ssize_t n = ::read(in, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            ok = n == 0;
            break;
        }
        if (z) {
            ok = gzwrite(z, buffer, unsigned(n)) == int(n);
        } else {
            for (ssize_t done = 0; ok && done < n;) {
                const ssize_t w = ::write(out, buffer + done, size_t(n - done));
                if (w < 0 && errno == EINTR) continue;
                ok = w > 0;
                if (ok) done += w;
            }
        }
    }
    if (z && gzclose(z) != Z_OK) ok = false;
    ::close(in);
    if (ok && ::fsync(out) != 0) ok = false;
    if (::close(out) != 0) ok = false;
    if (ok && ::rename(temp.c_str(), target.c_str()) != 0) ok = false;
    if (!ok) ::unlink(temp.c_str());
    return ok;
}

}  // namespace

bool writeCompressedCopy(const std::string &source, const std::string &destination) {
    return writeCopy(source, destination + ".gz", true);
}

std::string supportCopyDestination() {
    const char *home = std::getenv("HOME");
    const char *path = setupPath(SK_PATH_FABRIC);
    return std::string(home ? home : "") + "/Desktop/" +
           hideFileExtension(fileNameOfPath(path ? path : ""), hideExtensions);
}

int copyFabricForSupport() {
    saveAgain(0);
    const char *path = setupPath(SK_PATH_FABRIC);
    const std::string destination = supportCopyDestination();
    errno = 0;
    // Choice: the setup's own gzip command compresses inside the program
    // (zlib, the same ".gz"); a command of the user's own in GZIP_COMMAND=
    // runs on a plain copy at the destination, the destination its argument,
    // and its exit status is not looked at, as with the original commands.
    const char *gzip = setupStr(SK_GZIP_COMMAND);
    const bool ownCommand = gzip && *gzip && std::strcmp(gzip, "/usr/bin/gzip") != 0 && std::strcmp(gzip, "gzip") != 0;
    if (ownCommand && path && *path && writeCopy(path, destination, false)) {
        runShellCommand(gzip, {destination});
        return 1;
    }
    if (!ownCommand && path && *path && writeCompressedCopy(path, destination)) return 1;
    // Mend: a copy that did not reach the desktop is said so (message 143
    // and the cause), where it would go unreported: a failure passed over
    // in silence leaves the user sending support an old file or none.
    const int why = errno;
    const std::string text = fileFailureText(message(143), destination, why ? systemErrorWords(why) : "");
    if (saveDispatchHooks.showError)
        saveDispatchHooks.showError(text.c_str());
    else
        std::fprintf(stderr, "%s\n", text.c_str());
    return 0;
}

void supportCB(Widget, XtPointer client, XtPointer) {
    if (client && std::strcmp(static_cast<const char *>(client), "0") == 0) copyFabricForSupport();
}
