/*
 * Keeps one shared input stream open at a time: opening closes the previous one first, and closing
 * nulls the pointer so a repeated close does nothing.
 */
#include "fabric/current_file.h"
#include "qbase/openfile.h"

CurrentFileStream currentFile;

int openCurrentFile(const char *path) {
    closeCurrentFile();
    if (!path) return 0;
    currentFile.fileName = path;
    currentFile.stream = qbase::fopenRegularFile(path, "rb");
    currentFile.status = currentFile.stream ? 1 : 0;
    return currentFile.status;
}

void closeCurrentFile() {
    if (currentFile.stream) std::fclose(currentFile.stream);
    currentFile.stream = nullptr;
}
