// Any bytes as a message catalogue: the loader never writes outside its 1001
// entries; 0 and 1000 stay empty.
#include "messages.h"

#include "qbase/tempdir.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <unistd.h>

// Runs one input through a fresh cycle: the bytes become pictol.fz.msg in the private temporary
// folder, are loaded under the name "fz", and the file is removed again.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const std::string &dir = qbase::privateTempDir();
    if (dir.empty()) return 0;
    setMessageCatalogueFolder(QString::fromStdString(dir));
    const std::string path = dir + "/pictol.fz.msg";
    FILE *f = std::fopen(path.c_str(), "wb");
    if (!f) return 0;
    if (size) std::fwrite(data, 1, size, f);
    std::fclose(f);
    // Empties the table first, so that texts of an earlier input cannot count towards the total
    // below.
    clearMessageCatalogue();
    if (!loadMessageCatalogue("fz")) std::abort();
    unlink(path.c_str());
    if (!messageText(0).isEmpty() || !messageText(1000).isEmpty() || !messageText(-1).isEmpty())
        std::abort();
    size_t total = 0;
    for (int n = 1; n < 1000; ++n) total += size_t(messageText(n).size());
    // The sizes of entries 1 to 999 together may not exceed the input: 11 from a 10-byte file
    // aborts.
    if (total > size) std::abort();
    return 0;
}
