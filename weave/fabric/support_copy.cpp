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
#include "motifc/textutil.h"
#include "shell/setupkeys.h"
#include "weave_editor/xt_types.h"
#include "qbase/leftovers.h"
#include "qbase/openfile.h"

const char *message(int n);

bool writeCompressedCopy(const std::string &source, const std::string &destination) {
    const int in = qbase::openRegularFile(source);
    if (in < 0) return false;
    const std::string target = destination + ".gz";
    std::string temp;
    const int out = qbase::openSaveTemp(target, temp);
    if (out < 0) {
        ::close(in);
        return false;
    }
    // The copy gets the bits of a newly made file, as the copy command gave it.
    ::fchmod(out, qbase::newFileMode());
    const int kept = ::dup(out);
    gzFile z = kept >= 0 ? gzdopen(kept, "wb9") : nullptr;
    bool ok = z != nullptr;
    if (!z && kept >= 0) ::close(kept);
    char buffer[65536];
    while (ok) {
        const ssize_t n = ::read(in, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            ok = n == 0;
            break;
        }
        ok = gzwrite(z, buffer, unsigned(n)) == int(n);
    }
    if (z && gzclose(z) != Z_OK) ok = false;
    ::close(in);
    if (ok && ::fsync(out) != 0) ok = false;
    if (::close(out) != 0) ok = false;
    if (ok && ::rename(temp.c_str(), target.c_str()) != 0) ok = false;
    if (!ok) ::unlink(temp.c_str());
    return ok;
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
    if (path && *path && writeCompressedCopy(path, destination)) return 1;
    // A copy that did not reach the desktop is said so (a silent failure
    // would leave the user sending support an old or no file).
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
