// qspawngp and qgutenp: the outside printing programs of libQprint's slots
// 25-115. Each reads the job header and the band records that the library
// wrote, reassembles the page, renders it through the printer driver library
// and hands the printer stream over as the library hands over its files.
//
//   qgutenp [--page FILE] HEADER
//
// --page writes the reassembled page as PPM (PBM for an all-bilevel job) and
// renders nothing. Both job files are removed at the end, on success and on
// failure. Failures go to standard error and the exit status.
#include "jobfile.h"
#include "render.h"

#include "qbase/leftovers.h"
#include "qbase/process.h"
#include "qbase/safefile.h"
#include "qbase/openfile.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {

const char *g_name = "print helper";

int fail(int status, const std::string &message) {
    fprintf(stderr, "%s: %s\n", g_name, message.c_str());
    return status;
}

bool readFile(const std::string &path, std::vector<uint8_t> &out) {
    FILE *f = qbase::fopenRegularFile(path, "rb");
    if (!f) return false;
    out.clear();
    uint8_t buf[65536];
    size_t n;
    while ((n = fread(buf, 1, sizeof buf, f)) > 0) out.insert(out.end(), buf, buf + n);
    bool ok = !ferror(f);
    fclose(f);
    return ok;
}

bool writePage(const qhelpers::Page &page, const std::string &path) {
    std::string data;
    if (page.bilevel) {
        data = "P4\n" + std::to_string(page.width) + " " + std::to_string(page.height) + "\n";
        size_t rowBytes = (size_t(page.width) + 7) / 8;
        std::string row(rowBytes, '\0');
        for (int y = 0; y < page.height; ++y) {
            std::fill(row.begin(), row.end(), '\0');
            const uint8_t *src = page.rgb.data() + size_t(y) * size_t(page.width) * 3;
            for (int x = 0; x < page.width; ++x)
                if (src[3 * x] == 0) row[size_t(x >> 3)] = char(row[size_t(x >> 3)] | (0x80 >> (x & 7)));
            data += row;
        }
    } else {
        data = "P6\n" + std::to_string(page.width) + " " + std::to_string(page.height) + "\n255\n";
        data.append(reinterpret_cast<const char *>(page.rgb.data()), page.rgb.size());
    }
    return qbase::writeFileAtomically(path, data.data(), data.size(), 0644);
}

// The rendered file to the destination (rename, or a copy through a
// temporary file and a rename) or to the print command with the file (and the
// destination, when there is one) as separate arguments. The library's own
// spool files end with its process; ours end here: a delivered stream is
// removed, an undelivered one only when the job's remove flag is set (else
// its path is reported, so nothing is lost).
int handOver(const qhelpers::JobHeader &h, const std::string &file) {
    // A delivered file has the bits of the one it replaces, or a new file's.
    if (!h.destination.empty()) chmod(file.c_str(), qbase::replacementMode(h.destination));
    int status = 0;
    if (!h.command.empty()) {
        std::vector<std::string> args{file};
        if (!h.destination.empty()) args.push_back(h.destination);
        qbase::ProcessResult r = qbase::runUserCommand(h.command, args);
        if (!r.ok()) status = fail(3, "the print command failed");
    } else if (!h.destination.empty()) {
        if (rename(file.c_str(), h.destination.c_str()) != 0 &&
            !qbase::copyFileAtomically(file, h.destination))
            status = fail(3, "cannot write " + h.destination + ": " + strerror(errno));
    } else {
        status = fail(3, "the job names neither a destination nor a print command");
    }
    if (status == 0 || h.doRemove) {
        unlink(file.c_str());
        return status;
    }
    // A stream kept for the user leaves the names the job folder's sweep
    // takes.
    const size_t slash = file.find_last_of('/') + 1;
    const std::string kept = file.substr(0, slash) + "kept-" + file.substr(slash);
    const std::string &where = rename(file.c_str(), kept.c_str()) == 0 ? kept : file;
    fprintf(stderr, "%s: the printer stream is kept in %s\n", g_name, where.c_str());
    return status;
}

int runJob(const std::string &headerPath, const char *pagePath, std::string &dataPath) {
    std::vector<uint8_t> text;
    if (!readFile(headerPath, text)) return fail(2, "cannot read the job header " + headerPath);
    qhelpers::JobHeader h;
    std::string error;
    if (!qhelpers::parseHeader(std::string(text.begin(), text.end()), h, error)) return fail(1, error);
    dataPath = h.dataPath;
    std::vector<uint8_t> data;
    if (!readFile(h.dataPath, data)) return fail(2, "cannot read the job data " + h.dataPath);
    qhelpers::Page page;
    if (!qhelpers::assemblePage(h, data.data(), data.size(), page, error)) return fail(1, error);
    data = {};
    if (pagePath) return writePage(page, pagePath) ? 0 : fail(3, std::string("cannot write ") + pagePath);

    // The printer stream goes to a file beside the job files first, named
    // with this process and locked while it lives: the library's sweep of
    // the job folder removes it only once this program has ended.
    std::string dir = headerPath.substr(0, headerPath.find_last_of('/') + 1);
    std::string out;
    const int fd = qbase::openPidTempFile((dir.empty() ? std::string("./") : dir) + "out", out);
    if (fd < 0) return fail(3, "cannot create the printer stream file");
    FILE *f = fdopen(fd, "wb");
    if (!f) {
        close(fd);
        unlink(out.c_str());
        return fail(3, "cannot open the printer stream file");
    }
    bool ok = qhelpers::renderPage(h, page, f, error);
    bool written = fflush(f) == 0 && !ferror(f);
    written = (fclose(f) == 0) && written;
    if (!ok || !written) {
        unlink(out.c_str());
        return fail(ok ? 3 : 2, ok ? "writing the printer stream failed" : error);
    }
    return handOver(h, out);
}

}  // namespace

int main(int argc, char **argv) {
    const char *slash = strrchr(argv[0], '/');
    g_name = slash ? slash + 1 : argv[0];
    const char *pagePath = nullptr;
    int i = 1;
    if (i + 1 < argc && !strcmp(argv[i], "--page")) {
        pagePath = argv[i + 1];
        i += 2;
    }
    if (i + 1 != argc) {
        fprintf(stderr, "usage: %s [--page FILE] HEADER\n", g_name);
        return 64;
    }
    std::string header = argv[i], dataPath;
    int status = runJob(header, pagePath, dataPath);
    unlink(header.c_str());
    if (!dataPath.empty()) unlink(dataPath.c_str());
    return status;
}
