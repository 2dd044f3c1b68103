/*
 * Writes a weave or a colour table to a target path in a format picked by number. Both writers
 * settle first whether the format can take the data; a refusal leaves its reason in
 * saveRefusalText and returns -2, which runSave prints and then clears. What passes goes through
 * writeAtomically, except the weave images, which writeWeaveImage writes itself.
 */
#include "fabric/save_formats.h"

#include <sys/stat.h>

#include <cstdint>
#include <cstdio>
#include <vector>

#include "fabric/colour_file_writers.h"
#include "fabric/fabric_writer.h"
#include "fabric/weave_image_writer.h"
#include "fabric/wif_writer.h"
#include "jacquard/card_writer.h"
#include "qbase/safefile.h"
#include "shell/setupkeys.h"

std::string saveRefusalText;

namespace {

// `write` gets the open stream and returns false on failure, which aborts the file. Its success
// alone is not enough: a commit that fails also gives 0.
template <typename Writer>
int writeAtomically(const std::string &target, Writer write) {
    qbase::AtomicFile file;
    FILE *out = openDesignOutput(file, target);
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
    // The range test guards the index: format 8 reads entry 2 and gives 5, format 11 gives -1.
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
    if (const int format = cardFormatOfWeaveFormat(weaveFormat); format >= 0) {
        const size_t slash = target.rfind('/'), dot = target.rfind('.');
        const size_t from = slash == std::string::npos ? 0 : slash + 1;
        // A dot before `from` belongs to a folder: "/a.b/rose" and "/a.b/rose.ep" both give
        // "rose".
        const std::string name = target.substr(from, dot == std::string::npos || dot < from ? std::string::npos : dot - from);
        const std::vector<uint8_t> bytes = weaveAsCardBytes(format, name, saveRefusalText);
        if (bytes.empty()) {
            if (saveRefusalText.empty()) saveRefusalText = "no weave to write";
            return -2;
        }
        return writeAtomically(target, [&bytes](FILE *out) { return fwrite(bytes.data(), 1, bytes.size(), out) == bytes.size(); });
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
