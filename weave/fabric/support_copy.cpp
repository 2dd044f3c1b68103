#include "fabric/support_copy.h"

#include <algorithm>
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
#include "fabric/properties_keywords.h"
#include "fabric/save_files.h"
#include "motifc/textutil.h"
#include "shell/setupkeys.h"
#include "weave_editor/xt_types.h"

const char *message(int n);

bool writeCompressedText(const std::string &text, const std::string &destination) {
    const std::string target = destination + ".gz";
    std::string temp = target + ".XXXXXX";
    const int out = ::mkstemp(temp.data());
    if (out < 0) return false;
    // The copy gets the bits of a newly made file, as the copy command gave it.
    ::fchmod(out, newFileMode());
    const int kept = ::dup(out);
    gzFile z = kept >= 0 ? gzdopen(kept, "wb9") : nullptr;
    bool ok = z != nullptr;
    if (!z && kept >= 0) ::close(kept);
    for (size_t done = 0; ok && done < text.size();) {
        const unsigned n = unsigned(std::min<size_t>(text.size() - done, 1u << 20));
        ok = gzwrite(z, text.data() + done, n) == int(n);
        done += n;
    }
    if (z && gzclose(z) != Z_OK) ok = false;
    if (ok && ::fsync(out) != 0) ok = false;
    if (::close(out) != 0) ok = false;
    if (ok && ::rename(temp.c_str(), target.c_str()) != 0) ok = false;
    if (!ok) ::unlink(temp.c_str());
    return ok;
}

bool writeCompressedCopy(const std::string &source, const std::string &destination) {
    const int in = ::open(source.c_str(), O_RDONLY | O_CLOEXEC);
    if (in < 0) return false;
    std::string text;
    char buffer[65536];
    bool ok = true;
    for (;;) {
        const ssize_t n = ::read(in, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            ok = n == 0;
            break;
        }
        text.append(buffer, size_t(n));
    }
    ::close(in);
    return ok && writeCompressedText(text, destination);
}

bool fabricFileText(const std::string &path, std::string *text) {
    char *data = nullptr;
    size_t size = 0;
    FILE *out = ::open_memstream(&data, &size);
    if (!out) return false;
    // Paths kept relative to the fabric's folder stay relative to it.
    const std::string kept = fabricWritePath;
    fabricWritePath = path;
    bool ok = writeFabricFile(out);
    fabricWritePath = kept;
    if (std::fclose(out) != 0) ok = false;
    if (ok) text->assign(data, size);
    std::free(data);
    return ok;
}

std::string supportCopyDestination() {
    const char *home = std::getenv("HOME");
    const char *path = setupPath(SK_PATH_FABRIC);
    return std::string(home ? home : "") + "/Desktop/" +
           hideFileExtension(fileNameOfPath(path ? path : ""), hideExtensions);
}

int copyFabricForSupport() {
    // The patterns typed in their fields go into the copy as into a save; an
    // error in them ends here, said by the check.
    if (saveDispatchHooks.applyPatternsFailed && saveDispatchHooks.applyPatternsFailed()) return 0;
    // The copy is written from the program's fabric: the user's own file is
    // left as it is, and so are the fabric's unsaved changes.
    const char *path = setupPath(SK_PATH_FABRIC);
    const std::string destination = supportCopyDestination();
    std::string text;
    if (path && *path && fabricFileText(path, &text) && writeCompressedText(text, destination)) return 1;
    const std::string error = std::string(message(143)) + "\n" + destination;
    if (saveDispatchHooks.showError)
        saveDispatchHooks.showError(error.c_str());
    else
        std::fprintf(stderr, "%s\n", error.c_str());
    return 0;
}

void supportCB(Widget, XtPointer client, XtPointer) {
    if (client && std::strcmp(static_cast<const char *>(client), "0") == 0) copyFabricForSupport();
}
