// Settings and list files the programs read at start and write again (the
// recent-file lists, the paint program's settings, the setup file): one that
// cannot be read as such (a folder, a file that may not be read, a link to a
// file elsewhere, damaged content) is never replaced without a word: it is
// renamed aside, beside itself, before anything new is written in its place,
// and the program says so with the file's name and the cause.
#pragma once
#include <string>

namespace qbase {

// What is at `path`.
struct KeptFileCheck {
    bool present = false;  // something is there (a dangling link included)
    bool usable = true;    // missing, or a file that reads as one of its kind
    std::string cause;     // why it is not usable, in words
    std::string target;    // the file written in its place: `path`, or the
                           // file a link leads to when that link is followed
};

// Whether `text` is a whole file of the kind; on false `why` says where not.
using KeptFileContentCheck = bool (*)(const std::string &text, std::string *why);

// Looks at the settings or list file `path`. A symbolic link is followed
// only to a regular file of the same user in the link's own folder; a link
// anywhere else, a folder, anything that is no regular file, a file that
// cannot be read and (with `content`) a file whose text is not of the kind
// is not usable. Files over `limit` bytes are not usable either.
KeptFileCheck checkKeptFile(const std::string &path, KeptFileContentCheck content = nullptr,
                            size_t limit = size_t(16) << 20);

// Renames `path` (a file, a link or a folder) aside as "PATH.damaged", or
// "PATH.damaged.N" when that name is taken, never over anything. The name
// used, or empty (with errno) when it could not be renamed.
std::string keepAside(const std::string &path);

// `path` checked, and when not usable kept aside. Empty when nothing had to
// be done; else the words to show: the file's name, the cause and where it
// was kept (or that it could not be kept and is left untouched, in which
// case `keptAside` is false and nothing may be written in its place).
std::string keepUnusableFile(const std::string &path, KeptFileContentCheck content = nullptr,
                             bool *keptAside = nullptr);

// The file that a write of `path` must replace: `path` itself, or the file
// a followed link leads to (see checkKeptFile).
std::string keptFileWriteTarget(const std::string &path);

}  // namespace qbase
