// Any bytes as a drape project: the reader refuses what it cannot take whole
// (result 0 and no model) and never reads past what the file holds.
#include "drape_engine/drape_files.h"
#include "drape_engine/qdrape.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <unistd.h>

#include "qbase/tempdir.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    static bool ready = false;
    static std::string path;
    if (!ready) {
        adlibInitLoader();
        texturesInitNoGUI();
        initRegionDataNoGUI();
        path = qbase::privateTempDir() + "/fuzz.drape";
        ready = true;
    }
    FILE *f = fopen(path.c_str(), "wb");
    if (!f) return 0;
    fwrite(data, 1, size, f);
    fclose(f);
    int saved = dup(1);
    freopen("/dev/null", "w", stdout);
    int result = doLoad(path.c_str(), kLoadProject);
    fflush(stdout);
    dup2(saved, 1);
    close(saved);
    if (result == 0 && (hasModel() || getPLastRegion() != 0)) std::abort();
    if (result != 0 && !hasModel()) std::abort();
    clearModel();
    clearTextures();
    return 0;
}
