// The start-up command line of the weaving program (logic only).
#pragma once
#include <string>

struct StartupArgs {
    std::string startFile;     // absolute path of the start-up file, or empty
    std::string givenName;     // the start-up file as the user wrote it
    bool noSplash = false;     // "-nosplash"
    bool server = false;       // "-server"
    // A file named in the start-up position that cannot be the start-up
    // file (absolute as above), and the message that says why: 144 not
    // found, 147 not a regular file, 159 not readable; 0 when none.
    std::string refusedFile;
    int refusedMessage = 0;
    // The system's error number that says why (ENOENT, EISDIR, EACCES, ...);
    // 0 when it has none (a FIFO or a device is refused by the message).
    int refusedErrno = 0;
};

// The start-up file is the second from last argument when it names a readable
// file and the argument count (program path included) is at least 3: a lone
// argument is never taken (the restart "./quillo -nosplash" would otherwise
// open the program itself). A relative path is made absolute against `cwd`.
// "-nosplash" and "-server" count as the last or second from last argument
// when the count is at least 3.
// A name in the start-up position followed by "-nosplash" or "-server" that
// is not taken is reported in refusedFile (the default fabric opens all the
// same); options and the values of options ("-display :1 -nosplash") are not.
StartupArgs parseStartupArgs(int argc, const char *const *argv, const std::string &cwd);

// A start-up file name (as given) of at least 6 characters that ends in a
// point and "gz" in either case is unpacked before use.
bool isCompressedStartName(const std::string &name);
