// The read-back check of the dobby formats: the card is written into the
// process's private temporary folder under the name "quillodp", read back
// through the load driver with the loader of its format, and removed; the
// card shown is what the loom will read.
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <string>
#include <vector>

#include "jacquard/card_writer.h"
#include "jacquard/loom_card.h"
#include "jacquard/loom_layout.h"
#include "jacquard/loom_weaves.h"
#include "qbase/tempdir.h"
#include "shell/loaddriver.h"
#include "simulation/view/view_state.h"

std::string cardFolderOverride;
int cardWriterRecords = 1;

namespace {

struct ReadBackImage {
    std::vector<uint8_t> rows;
    int width = 0, height = 0, stride = 0, bottomUp = 1, status = -1;
};
ReadBackImage image;

int readBackStart(int type, int width, int height, int, int, int, int, int bottomUp, unsigned char *,
                  unsigned char **buffer, int *bytesPerRow, int *rowsPerBand, int *advance) {
    if (type != 0 || width < 1 || height < 1) return 7;  // the loom readers deliver bits
    image.width = width;
    image.height = height;
    image.stride = (width + 7) / 8;
    image.bottomUp = bottomUp;
    try {
        image.rows.assign(size_t(image.stride) * size_t(height), 0);
    } catch (const std::bad_alloc &) {
        return 2;
    }
    *buffer = image.rows.data();
    *bytesPerRow = image.stride;
    *rowsPerBand = height;  // one band: the check waits for the card
    *advance = 1;
    return 0;
}
int readBackRows(unsigned char *, int, int, int) { return 0; }
int readBackEnd(int status) {
    image.status = status;
    return 0;
}

bool exists(const std::string &path) {
    struct stat st;
    return !path.empty() && lstat(path.c_str(), &st) == 0;
}

}  // namespace

int cardFileLoader(int format, int second) {
    switch (format) {
    case 23: return 44;
    case 24: return 56;
    case 25: return 49;
    case 26: return 36;
    case 27: return 51;
    case 28: return 37;
    case 30: return 55;
    case 32: return 45;
    case 33: return 52;
    case 34: return second ? 31 : 30;
    case 35: return 20;
    case 36: return 38;
    case 38: return 69;
    case 39: return second ? 34 : 33;
    default: return 0;
    }
}

int readBackCardCheck() {
    const std::string keptName = loomCardName, keptFolder = cardFolderOverride;
    const int keptDestination = loomOutput.destination;
    const uint8_t keptChanged = fabricModified;
    const int format = loomLayout.cardFormat;
    // A fixed name in a shared folder could be planted by another user.
    if (qbase::privateTempDir().empty()) return 0;
    cardFolderOverride = qbase::privateTempDir();
    loomCardName = "quillodp";
    loomOutput.destination = 2;
    cardWriterRecords = 0;
    const std::string paths[2] = {cardOutputName(1), cardOutputName(0)};
    writeCardCB(nullptr, nullptr, nullptr);
    cardWriterRecords = 1;
    bool read = false;
    for (int second = 0; second < 2; ++second) {
        const std::string &path = paths[second];
        if (cardFolderOverride.empty() || !exists(path)) continue;
        if (!read) {
            if (loaderCount < 2) bindLoaderTable();
            image = ReadBackImage();
            unsigned char loader = uint8_t(cardFileLoader(format, second));
            const int started =
                loadImageWithCallbacks(path.c_str(), readBackStart, readBackRows, readBackEnd, 0, &loader);
            read = started == 0 && image.status == 0 && image.height > 0 && image.height <= 65533;
        }
        unlink(path.c_str());
    }
    if (read) {
        LoomCard &C = loomCard;
        C.rowBytes = C.hookBytes = image.stride;
        C.rowBits = image.width;
        C.rows = image.height;
        C.data = std::move(image.rows);
        // Row 0 is the first pick: a reader that delivers top first is turned.
        if (!image.bottomUp)
            for (int r = 0; r < C.rows / 2; ++r)
                std::swap_ranges(C.data.begin() + std::ptrdiff_t(size_t(r) * size_t(C.rowBytes)),
                                 C.data.begin() + std::ptrdiff_t(size_t(r + 1) * size_t(C.rowBytes)),
                                 C.data.begin() + std::ptrdiff_t(size_t(C.rows - 1 - r) * size_t(C.rowBytes)));
        loomLayout.hooks = image.width;
        loomLayout.weftBytes = 0;
        if (loomDialogUi.refreshLayoutRows) loomDialogUi.refreshLayoutRows();
    }
    image = ReadBackImage();
    cardFolderOverride = keptFolder;
    loomCardName = keptName;
    loomOutput.destination = keptDestination;
    fabricModified = keptChanged;
    return read ? 1 : 0;
}
