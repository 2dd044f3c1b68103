// pictolimg COMMAND [options] IN OUT: runs one image kernel on an image file.
#include "pictolimg.h"
#include "pictolimg_contour_cmds.h"
#include "qbase/leftovers.h"
#include "qprint.h"

#include <cstdio>
#include <cstring>
#include <iterator>

namespace {

// One row per command; later kernels add theirs here.
const pictolimg::Command kCommands[] = {
    {"filter", pictolimg::runFilter,
     "filter --type N [--fg V] [--bg V] [--spin X Y T] [--check A B C] [--protect LIST] [--wrap] "
     "[--seed S] IN OUT"},
    {"convert", pictolimg::runConvert, "convert IN OUT"},
    {"tile", pictolimg::runTile, "tile --repeat NX NY [--shift SX SY] [--mirror I:x,I:y,I:xy] IN OUT"},
    {"script", pictolimg::runScript, "script IN OUT [STEP...]"},
    {"merge", pictolimg::runMerge,
     "merge --at X Y --mode M [--mask MASK] [--transparent LIST] [--protect LIST] [--repeat NX NY] "
     "[--shift SX SY] [--mirror LIST] MAIN LAYER OUT"},
    {"render", pictolimg::runRender,
     "render --zoom ZX [ZY] [--antialias] [--grid] [--major-grid] [--protect LIST] [--layer FILE X Y] "
     "[--mode M] [--transparent LIST] [--layer-protect LIST] [--repeat NX NY] [--shift SX SY] "
     "[--mirror LIST] MAIN OUT"},
};

// The software name the PNG, JPEG and TIFF writers put into their files.
const char kSoftwareName[] = "Pictolume 5.0.1442";

void usage()
{
    std::fprintf(stderr, "usage:\n");
    for (const auto &c : kCommands) std::fprintf(stderr, "  pictolimg %s\n", c.usage);
    for (int i = 0; i < pictolimg::kContourCommandCount; ++i)
        std::fprintf(stderr, "  pictolimg %s %s IN OUT\n", pictolimg::kContourCommands[i].name,
                     pictolimg::kContourCommands[i].usage);
}

// The contour, smoothing and resampling commands: options, then IN and OUT.
int runContourCommand(const pictolimg::ContourCommand &c, int argc, char **argv)
{
    if (argc < 2) return pictolimg::fail(std::string(c.name) + " needs IN and OUT files");
    const std::vector<std::string> options(argv, argv + argc - 2);
    PictolImage input;
    std::string error;
    if (!pictolimg::readImage(argv[argc - 2], &input, &error)) return pictolimg::fail(error);
    const pictolimg::CommandResult r = c.handler(options, input);
    if (!r.error.empty()) return pictolimg::fail(r.error);
    if (!pictolimg::writeImage(argv[argc - 1], r.image, &error)) return pictolimg::fail(error);
    return 0;
}

}  // namespace

int main(int argc, char **argv)
{
    setSoftwareNamePlib(kSoftwareName);
    // What runs killed in the middle of a save left (their private temporary
    // folders, the files of their print jobs) goes first, as at pictol's
    // start; what running processes hold stays.
    qbase::sweepTempLeftovers();
    sweepPrintJobFolder();
    if (argc < 2) {
        usage();
        return 2;
    }
    for (const auto &c : kCommands)
        if (std::strcmp(argv[1], c.name) == 0) return c.run(argc - 2, argv + 2);
    if (const pictolimg::ContourCommand *c = pictolimg::findContourCommand(argv[1]))
        return runContourCommand(*c, argc - 2, argv + 2);
    std::fprintf(stderr, "pictolimg: unknown command \"%s\"\n", argv[1]);
    usage();
    return 2;
}
