// pictolimg COMMAND [options] IN OUT: runs one image kernel on a PNG file.
#include "pictolimg.h"

#include <cstdio>
#include <cstring>
#include <iterator>

namespace {

// One row per command; later kernels add theirs here.
const pictolimg::Command kCommands[] = {
    {"filter", pictolimg::runFilter,
     "filter --type N [--fg V] [--bg V] [--spin X Y T] [--check A B C] [--protect LIST] [--wrap] "
     "[--seed S] IN OUT"},
};

void usage()
{
    std::fprintf(stderr, "usage:\n");
    for (const auto &c : kCommands) std::fprintf(stderr, "  pictolimg %s\n", c.usage);
}

}  // namespace

int main(int argc, char **argv)
{
    if (argc < 2) {
        usage();
        return 2;
    }
    for (const auto &c : kCommands)
        if (std::strcmp(argv[1], c.name) == 0) return c.run(argc - 2, argv + 2);
    std::fprintf(stderr, "pictolimg: unknown command \"%s\"\n", argv[1]);
    usage();
    return 2;
}
