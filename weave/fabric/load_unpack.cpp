#include "fabric/load_unpack.h"

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zlib.h>
#include "qbase/leftovers.h"
#include "qbase/bounds.h"
#include "qbase/openfile.h"

namespace {

bool endsWithNoCase(const std::string &s, const char *tail) {
    const size_t n = std::strlen(tail);
    if (s.size() < n) return false;
    for (size_t i = 0; i < n; ++i)
        if (std::tolower((unsigned char)s[s.size() - n + i]) != std::tolower((unsigned char)tail[i])) return false;
    return true;
}


}  // namespace

int isGzipName(const std::string &p) {
    return p.size() > 4 && p[p.size() - 4] != '/' && endsWithNoCase(p, ".gz");
}

int isPackedCardName(const std::string &p) { return p.size() >= 6 && endsWithNoCase(p, ".zc5"); }

std::string unpackedCardName(const std::string &p) {
    std::string out = p;
    if (out.size() >= 3) {
        char &c = out[out.size() - 3];
        c = c == 'z' ? 'j' : 'J';
    }
    return out;
}

// A packed fabric or card file is unpacked here with zlib (a private
// temporary file, a rename, the packed file removed), not by running the
// setup's gzip command on the pasted name: kept as an earlier request asked
// (archives unpacked in process, with a bound on what they unpack to), and a
// mend of unsafe input besides, as no file name goes into a shell line.
int unpackFileTo(const std::string &packed, const std::string &target) {
    const int in = qbase::openRegularFile(packed);
    if (in < 0) return 0;
    struct stat st;
    unsigned char magic[2] = {};
    // Only a gzip stream is unpacked (zlib would copy anything else as it is).
    if (fstat(in, &st) != 0 || !S_ISREG(st.st_mode) || pread(in, magic, 2, 0) != 2 || magic[0] != 0x1f ||
        magic[1] != 0x8b) {
        close(in);
        return 0;
    }
    // The temporary file lies beside the target, so that the rename stays
    // on one file system; named and locked so that a killed unpacking's
    // file is known and swept.
    std::string temp;
    const int out = qbase::openSaveTemp(target, temp);
    if (out < 0) {
        close(in);
        return 0;
    }
    gzFile z = gzdopen(in, "rb");
    if (!z) {
        close(in);
        close(out);
        unlink(temp.c_str());
        return 0;
    }
    bool ok = true;
    // Bounded as the readers are: a packed card by the largest card the
    // card reader takes, any other file by the unpacking limit (or what the
    // packed bytes can give, when less). Past it the unpacking stops and
    // nothing is left.
    const int64_t limit = isPackedCardName(packed) ? kLargestUnpackedCardBytes : qbase::unpackLimit(st.st_size);
    int64_t total = 0;
    static thread_local char buffer[1 << 16];
    for (;;) {
        const int n = gzread(z, buffer, sizeof buffer);
        if (n < 0) {
            ok = false;
            break;
        }
        if (n == 0) break;
        total += n;
        if (total > limit) {
            ok = false;
            break;
        }
        for (int done = 0; done < n;) {
            const ssize_t w = write(out, buffer + done, size_t(n - done));
            if (w <= 0) {
                ok = false;
                break;
            }
            done += int(w);
        }
        if (!ok) break;
    }
    // A stream that ends before its trailer is damaged, as gzip says.
    int err = Z_OK;
    gzerror(z, &err);
    if (err != Z_OK && err != Z_STREAM_END) ok = false;
    if (gzclose(z) != Z_OK) ok = false;
    // The unpacked file gets the packed file's permission bits.
    if (ok && fchmod(out, st.st_mode & 07777) != 0) ok = false;
    if (close(out) != 0) ok = false;
    if (ok && std::rename(temp.c_str(), target.c_str()) != 0) ok = false;
    if (!ok) {
        unlink(temp.c_str());
        return 0;
    }
    unlink(packed.c_str());
    return 1;
}
