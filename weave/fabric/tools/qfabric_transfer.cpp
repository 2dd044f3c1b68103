// The batch conversions and the floppy transfer without X:
//   --data DIR              the data folder (empty slot images, optimisers, the Stäubli tool)
//   --convert-images        the image folder of PATH_IMAGES= to PNG
//   --convert-weaves MASK[:FORMAT]  the weave folder of PATH_WEAVES= saved again
//   --read-emulator FIRST LAST      emulator slots into the result folder
//   --read-floppy N         drive a: read as the floppy window's button N does
// Messages go to standard error, the diagnostics of the runs and the result
// folder with its files ("folder PATH", "file NAME") to standard output.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "fabric/batch_convert.h"
#include "fabric/floppy_transfer.h"
#include "fabric/save_files.h"

std::string absolutePath(const std::string &path);  // qfabric.cpp

bool isTransferOption(const char *option) {
    for (const char *o : {"--data", "--convert-images", "--convert-weaves", "--read-emulator", "--read-floppy"})
        if (std::strcmp(option, o) == 0) return true;
    return false;
}

namespace {

void listResult(const std::string &folder) {
    if (folder.empty()) return;
    std::printf("folder %s\n", folder.c_str());
    for (const std::string &name : folderFiles(folder)) std::printf("file %s\n", name.c_str());
}

void bell() { std::fputs("bell\n", stderr); }
void showText(const char *text) { std::fprintf(stderr, "%s\n", text); }

}  // namespace

int runTransferOptions(int argc, char **argv, int i) {
    batchConvertHooks.bell = bell;
    batchConvertHooks.showError = showText;
    int status = 0;
    for (; i < argc; ++i) {
        const std::string option = argv[i];
        auto value = [&]() -> const char * { return i + 1 < argc ? argv[++i] : nullptr; };
        if (option == "--data") {
            const char *v = value();
            if (!v) return 2;
            transferDataDir = absolutePath(v);
        } else if (option == "--convert-images") {
            ImageConversionTotals t;
            const int r = convertImageDatabase(&t);
            if (r < 0) status = 1;
            std::printf("converted %d %lld %lld\n", t.count, t.before, t.after);
            if (!t.text.empty()) std::printf("info %s\n", t.text.c_str());
        } else if (option == "--convert-weaves") {
            const char *v = value();
            if (!v) return 2;
            char *end = nullptr;
            const int mask = int(std::strtol(v, &end, 10));
            if (*end == ':') saveWeaveFormat = std::atoi(end + 1);
            const int r = convertWeaveDatabase(mask);
            if (r != 1) status = 1;
        } else if (option == "--read-emulator") {
            const char *first = value(), *last = value();
            if (!first || !last) return 2;
            if (readFloppyEmulatorRange(std::atoi(first), std::atoi(last), currentTransferSettings()) == 0) {
                bell();
                status = 1;
            }
            listResult(floppyRead.result);
        } else if (option == "--read-floppy") {
            const char *v = value();
            if (!v) return 2;
            const int n = std::atoi(v);
            beginFloppyRead();
            const int ok = readFloppyOnce(n, currentTransferSettings());
            if (ok && n == 1 && floppyNeedsMore()) std::printf("more\n");
            finishFloppyRead();
            if (!ok) status = 1;
            listResult(floppyRead.result);
        } else {
            std::fprintf(stderr, "qfabric: unknown option %s\n", option.c_str());
            return 2;
        }
    }
    std::fflush(stdout);
    return status;
}
