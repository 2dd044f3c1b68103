// The in-program unpacking of ".gz" and ".zc5" files on arbitrary bytes: a
// complete unpack leaves only the unpacked file, any failure only the packed
// one (no temporary file, no half-written target). The files live in the
// process's private folder, which goes with the process.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include "fabric/load_unpack.h"
#include "qbase/tempdir.h"

namespace {

int entries(const std::string &dir) {
    int n = 0;
    if (DIR *d = opendir(dir.c_str())) {
        while (dirent *e = readdir(d)) {
            const std::string name = e->d_name;
            if (name != "." && name != "..") ++n;
        }
        closedir(d);
    }
    return n;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    static const std::string dir = [] {
        const std::string d = qbase::privateTempDir() + "/unpack";
        if (qbase::privateTempDir().empty() || mkdir(d.c_str(), 0700) != 0) std::abort();
        return d;
    }();
    const bool card = size > 0 && (data[0] & 1);
    const std::string packed = dir + (card ? "/cards.zc5" : "/weave.bnd.gz");
    const std::string target = card ? unpackedCardName(packed) : dir + "/weave.bnd";
    FILE *f = std::fopen(packed.c_str(), "wb");
    if (!f) return 0;
    if (size) std::fwrite(data, 1, size, f);
    std::fclose(f);
    const int done = unpackFileTo(packed, target);
    const bool packedThere = access(packed.c_str(), F_OK) == 0;
    const bool targetThere = access(target.c_str(), F_OK) == 0;
    if (done ? (packedThere || !targetThere) : (!packedThere || targetThere)) std::abort();
    if (entries(dir) != 1) std::abort();
    unlink(packed.c_str());
    unlink(target.c_str());
    return 0;
}
