// The pictolimg commands of the contour, smoothing and resampling kernels.
// Each handler takes the command's options (the words between the command
// name and the IN OUT file names) and the input image, and runs one kernel on
// the whole image. The driver's common options --protect LIST (indices and
// ranges such as 1,4-6), --wrap and --seed S are understood by every handler.
#pragma once

#include "pictolimage.h"

#include <string>
#include <vector>

namespace pictolimg {

struct CommandResult {
    PictolImage image;  // the result; null when `error` is set
    std::string error;  // empty on success
};

using CommandHandler = CommandResult (*)(const std::vector<std::string> &args,
                                         const PictolImage &input);

struct ContourCommand {
    const char *name;
    CommandHandler handler;
    const char *usage;  // options after the name
};

extern const ContourCommand kContourCommands[];
extern const int kContourCommandCount;

// The command of that name, or null.
const ContourCommand *findContourCommand(const std::string &name);

}  // namespace pictolimg
