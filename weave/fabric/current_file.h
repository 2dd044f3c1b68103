// The stream that every fabric reader reads from, its status flag and the
// name of the file it was opened on.
#pragma once

#include <cstdio>
#include <string>

struct CurrentFileStream {
    FILE *stream = nullptr;
    int status = 0;  // 1 while reading goes well; 0 after the first failure
    std::string fileName;
};
extern CurrentFileStream currentFile;

// Opens `path` for reading into the stream (closing the previous one), keeps
// the name and sets the status to 1; returns 0 when the file cannot be opened.
int openCurrentFile(const char *path);
void closeCurrentFile();
