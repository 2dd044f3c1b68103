// mantel's own text files on arbitrary bytes. FUZZ_PART 0: the setup file
// ".velmor" as mantel reads it (then the texts left unset get their
// defaults); 1: the message files "weave.<language>" and "drape.<language>"
// (the first byte picks which), then every message slot read back.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

#include "drape/configuration.h"
#include "qbase/tempdir.h"

#ifndef FUZZ_PART
#define FUZZ_PART 0
#endif

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    static const std::string dir = [] {
        if (!freopen("/dev/null", "w", stdout)) abort();
        const std::string d = qbase::privateTempDir() + "/common";
        if (mkdir(d.c_str(), 0700) != 0) abort();
        setDrapeCommonFolder(d);
        return d;
    }();
    if (FUZZ_PART == 0) {
        setDrapeDefaults("../data/");
        static char empty[1];
        FILE *f = size ? fmemopen(const_cast<uint8_t *>(data), size, "r") : fmemopen(empty, 1, "r");
        if (!f) return 0;
        if (!size) std::fgetc(f);
        readDrapeSetupFile(f);
        std::fclose(f);
        fillUnsetDrapeTexts();
        return 0;
    }
    if (size == 0) return 0;
    const bool second = data[0] & 1;
    const std::string path = dir + (second ? "/drape.fz" : "/weave.fz");
    FILE *f = std::fopen(path.c_str(), "wb");
    if (!f) abort();
    if (size > 1 && std::fwrite(data + 1, 1, size - 1, f) != size - 1) abort();
    std::fclose(f);
    if (readDrapeMessageFile("fz", second)) {
        size_t total = 0;
        for (int n = -1; n <= 1200; ++n) total += std::strlen(drapeMessage(n));
        if (total > 1200 * size_t(size + 1)) abort();  // no text longer than the file could give
    }
    unlink(path.c_str());
    return 0;
}
