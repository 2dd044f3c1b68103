#include "fabric/save_formats.h"

#include <sys/stat.h>

#include "fabric/colour_file_writers.h"
#include "fabric/weave_image_writer.h"
#include "fabric/wif_writer.h"
#include "jacquard/card_writer.h"
#include "qbase/safefile.h"

std::string saveRefusalText;

namespace {

template <typename Writer>
int writeAtomically(const std::string &target, Writer write) {
    struct stat sb;
    const mode_t mode = ::stat(target.c_str(), &sb) == 0 ? (sb.st_mode & 07777) : 0644;
    qbase::AtomicFile file;
    FILE *out = file.open(target, mode);
    if (!out) return -1;
    if (!write(out)) {
        file.abort();
        return 0;
    }
    return file.commit() ? 1 : 0;
}

}  // namespace

int cardFormatOfWeaveFormat(int weaveFormat) {
    // Bonas .EP, Grosse .WEA, Staubli JC4, Staubli JC5, Muller .UPT.
    static const int formats[] = {1, 2, 5, 7, 11};
    return weaveFormat >= 6 && weaveFormat <= 10 ? formats[weaveFormat - 6] : -1;
}

int writeWeaveFormatFile(const std::string &target, int weaveFormat) {
    saveRefusalText.clear();
    if (weaveFormat == 1) {
        saveRefusalText = wifRefusal();
        if (!saveRefusalText.empty()) return -2;
        return writeAtomically(target, writeWifFile);
    }
    if (weaveFormat >= 2 && weaveFormat <= 5) {
        const int r = writeWeaveImage(target, weaveFormat);
        if (r == -2) saveRefusalText = "no weave to write";
        return r;
    }
    if (cardFormatOfWeaveFormat(weaveFormat) >= 0) {
        if (writeCardCB(nullptr, const_cast<char *>("0"), nullptr)) return 1;
        saveRefusalText = cardWriterRefusal();
        return -2;
    }
    saveRefusalText = "no such weave format";
    return -2;
}

int writeColourFile(const std::string &target, int colourFormat) {
    saveRefusalText = colourFileRefusal(colourFormat);
    if (!saveRefusalText.empty()) return -2;
    switch (colourFormat) {
    case 1: return writeAtomically(target, writeAcoFile);
    case 2: return writeAtomically(target, writeAcbFile);
    default: return writeAtomically(target, writePaletteFile);
    }
}
