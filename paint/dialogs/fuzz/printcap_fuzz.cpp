// Any bytes as a printcap file: every queue name the reader gives is
// non-empty, trimmed, holds no "|" and starts with neither "#" nor ":";
// there are never more names than lines.
#include "printcap.h"

#include "qbase/tempdir.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <unistd.h>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const std::string &dir = qbase::privateTempDir();
    if (dir.empty()) return 0;
    const std::string path = dir + "/printcap";
    FILE *f = std::fopen(path.c_str(), "wb");
    if (!f) return 0;
    if (size) std::fwrite(data, 1, size, f);
    std::fclose(f);
    QStringList queues;
    readPrintcap(queues, {QString::fromStdString(dir + "/missing"), QString::fromStdString(path)});
    unlink(path.c_str());
    size_t lines = 1;
    for (size_t i = 0; i < size; ++i) lines += data[i] == '\n' || data[i] == '\r';
    if (size_t(queues.size()) > lines) std::abort();
    for (const QString &q : queues) {
        if (q.isEmpty() || q != q.trimmed() || q.contains(QLatin1Char('|'))) std::abort();
        if (q.startsWith(QLatin1Char('#')) || q.startsWith(QLatin1Char(':'))) std::abort();
    }
    return 0;
}
