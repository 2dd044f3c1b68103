// Why a file could not be opened, loaded or written, in words the user
// reads: the loader library's result codes, the system's error numbers and
// what a look at the file itself tells (empty, a WIF under another name).
// The dialogs name the file and give one of these as the cause.
#pragma once

#include <string>

// The words of a loader result code (LOADER_NO_MEMORY .. LOADER_STOP of
// qload.h); "" for LOADER_OK and codes it does not know.
std::string loaderCodeWords(int code);
// The words of a system error number (the C library's text).
std::string systemErrorWords(int errorNumber);
// What is wrong with `path` as a file to read, found by looking at it: the
// system's error when it cannot be opened, "the file is empty", a WIF
// draft under a name without ".wif" and a ".wif" name on a file that is no
// WIF; "" when the file itself looks sound.
std::string fileReadCause(const std::string &path);
// The cause of a failed load of `path` whose loader gave `loaderCode`
// (LOADER_OK or a negative number when none was tried): the file's own
// cause first, then the loader's, else "not a file quillo reads".
std::string loadFailureCause(const std::string &path, int loaderCode);
// A draft of `ends` by `picks` that the weave editor cannot hold.
std::string tooManyThreadsWords(int ends, int picks);
// The text of a dialog: the message, then the file and its cause on the
// next line ("MESSAGE\nPATH: CAUSE"; without a cause the path alone).
std::string fileFailureText(const std::string &messageText, const std::string &path, const std::string &cause);
