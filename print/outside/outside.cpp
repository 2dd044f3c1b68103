// The printers of slots 25-115: the bands go into a data file, a text header
// describes the job, and one of the two outside printing programs is started
// on the header in the background; it takes both files over.
#include "models.h"
#include "outside.h"

#include "qbase/leftovers.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <new>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace qprint {

// Where the jobs' files are, made or not.
// Mend (private temporary folders): the data and header files are made as
// prn<pid>.XXXXXX in $TMPDIR/qprint-jobs-<uid> (mode 0700, owner checked,
// never through a link), locked while in use and swept when left over, not
// from prnXXXXXX in the shared temporary folder: another user could read a
// job there or put a header of his own in its place. Header line 1 names
// that path. The folder is per user, not per process, because the printing
// programs take the files over after the process has ended.
static std::string outsideJobFolderPath() {
    const char *t = getenv("TMPDIR");
    return std::string(t && *t ? t : "/tmp") + "/qprint-jobs-" + std::to_string(getuid());
}

std::string outsideJobFolder() {
    std::string dir = outsideJobFolderPath();
    if (mkdir(dir.c_str(), 0700) != 0 && errno != EEXIST) {
        printf("Cannot create the print job folder %s: %s\n", dir.c_str(), strerror(errno));
        return {};
    }
    // Never through a symbolic link, and only a folder of our own.
    int fd = open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    struct stat st;
    if (fd < 0 || fstat(fd, &st) != 0 || st.st_uid != getuid()) {
        printf("The print job folder %s is not a folder of this user\n", dir.c_str());
        if (fd >= 0) close(fd);
        return {};
    }
    if ((st.st_mode & 0777) != 0700) fchmod(fd, 0700);
    close(fd);
    return dir;
}

// Process-wide: the gutenprint adjustment values (from 1.0) and the
// resolution name of the previous job (empty at start). A gutenprint group
// or dpi without values of its own, and a dpi without a name, keep them.
static double gutenprintA = 1.0, gutenprintD = 1.0, gutenprintG = 1.0;
static const char *previousResolution = "";

OutsideSettings outsideSettings(OutsideFamily family, int group, int dpi, const char *driverId,
                                int bidirectional) {
    OutsideSettings s;
    s.resolution = previousResolution;
    bool uni = !bidirectional;
    bool mw = !strcmp(driverId, "escp2-9000") || !strcmp(driverId, "escp2-5500") || !strcmp(driverId, "escp2-pro-xl");
    if (family == kGimpPrint) {
        if (group == 0 && dpi == 1440) s.a = 1.3, s.d = 1.1, s.g = 1.3;
        else if (group == 1 && dpi == 1440) s.a = 1.0, s.d = 1.2, s.g = 1.2;
        else if (group == 2 && dpi != 2880) s.a = 1.4, s.d = 1.1, s.g = 1.1;
        else if ((group == 4 || group == 6) && dpi == 1440) s.a = 1.2, s.d = 1.1, s.g = 1.2;
        else if (group == 5 && dpi == 1440) s.a = 1.0, s.d = 1.1, s.g = 1.2;
        else if (group == 5) s.a = 1.2, s.d = 1.1, s.g = 1.2;
        s.media = group == 7 ? "Plain" : "Photo";
        switch (dpi) {
        case 300: s.resolution = "300dpi"; break;
        case 600: s.resolution = "600dpi"; break;
        case 1200: s.resolution = "1200x1200dpi"; break;
        case 360: s.resolution = !strcmp(driverId, "escp2-pro-xl") ? "360mw" : "360sw"; break;
        case 720: s.resolution = mw ? (uni ? "720mwuni" : "720mw") : (uni ? "720swuni" : "720sw"); break;
        case 1440: s.resolution = uni ? "1440x720swuni" : "1440x720sw"; break;
        case 2880: s.resolution = uni ? "2880x720swuni" : "2880x720sw"; break;
        default: break;
        }
        previousResolution = s.resolution;
        return s;
    }
    double &a = gutenprintA, &d = gutenprintD, &g = gutenprintG;
    if (group <= 4 || group == 6 || group == 7) a = 1.0, d = 1.0, g = 1.0;
    else if (group == 5 || group == 11 || group == 12) a = 1.1, d = 1.1, g = 1.0;
    else if (group == 13) a = 1.0, d = 0.7, g = 0.7;
    else if ((group == 9 || group == 10) && dpi > 0 && dpi % 1440 == 0) a = 1.2, d = 1.0, g = 0.9;
    else if ((group == 9 || group == 10) && dpi == 720) a = 1.0, d = 0.7, g = 0.7;
    s.a = a, s.d = d, s.g = g;
    s.media = group == 0 ? "Plain" : (group == 5 || group == 11 || group == 12) ? "MatteHeavy" : "Coated";
    bool wide = group == 9 || group == 10 || group == 13;
    switch (dpi) {
    case 300: s.resolution = "300dpi"; break;
    case 600: s.resolution = strstr(driverId, "bjc-") ? "600x600dpi" : "600dpi"; break;
    case 1200: s.resolution = "1200x1200dpi"; break;
    case 360: s.resolution = !strcmp(driverId, "escp2-pro-xl") ? "360mw" : "360sw"; break;
    case 720: s.resolution = mw ? "720mw" : "720sw"; break;
    case 1440: s.resolution = "1440x720sw"; break;
    case 2880: s.resolution = wide ? "2880x1440sw" : "2880x720sw"; break;
    case 5760: s.resolution = "5760x2880sw"; break;
    default: break;
    }
    previousResolution = s.resolution;
    return s;
}

bool isPrintJobFileName(const std::string &name, pid_t *maker) {
    // The earlier form of the library's files: "prnXXXXXX".
    if (qbase::isRandomTempName(name, "prn")) {
        *maker = 0;
        return true;
    }
    return qbase::isPidTempName(name, "prn", '.', maker) || qbase::isPidTempName(name, "out", '.', maker);
}

int sweepPrintJobLeftovers() {
    // This process's own finished jobs go too: its live ones are held.
    return qbase::sweepLeftoversNamed(outsideJobFolderPath(), isPrintJobFileName, true);
}

// The printing program is started directly, in the background, with the job
// file as its one argument: no shell line is built, since the job file's path
// holds the temporary folder's name, which comes from the settings and must
// not be read as shell syntax (outside programs are never run through a shell
// with pasted names). A program that cannot be started gives 3 and says why:
// mended, because a start through "... &" would report 0 for a program that
// never ran, and the job would be taken for printed (a failure reported as
// success).
int startPrintingProgram(const char *program, const char *headerPath, const std::vector<int> &heldFds) {
    int fds[2];
    if (pipe2(fds, O_CLOEXEC) != 0) return PRINT_ERR_DATA;
    char *const argv[] = {const_cast<char *>(program), const_cast<char *>(headerPath), nullptr};
    pid_t pid = fork();
    if (pid < 0) {
        close(fds[0]);
        close(fds[1]);
        return PRINT_ERR_DATA;
    }
    if (pid == 0) {
        // The middle child starts the program in a session of its own and
        // leaves at once, so the program is nobody's child to wait for.
        close(fds[0]);
        pid_t grandchild = fork();
        if (grandchild < 0) {
            int e = -1;
            (void)!write(fds[1], &e, sizeof e);
            _exit(1);
        }
        if (grandchild > 0) _exit(0);
        setsid();
        for (int fd : heldFds) fcntl(fd, F_SETFD, 0);
        execv(program, argv);
        int e = errno;
        (void)!write(fds[1], &e, sizeof e);
        _exit(127);
    }
    close(fds[1]);
    int status = 0;
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {}
    int e = 0;
    ssize_t n;
    while ((n = read(fds[0], &e, sizeof e)) < 0 && errno == EINTR) {}
    close(fds[0]);
    if (n == 0) return PRINT_OK;  // the pipe closed on exec
    if (e == -1) return PRINT_ERR_DATA;
    printf("Cannot start the printing program %s: %s\n", program, strerror(e));
    return PRINT_ERR_WRITE;
}

namespace {

struct OutsideJob {
    bool active = false;
    const OutsideModel *model = nullptr;
    std::string paper;
    int width = 0, height = 0, offsetX = 0, offsetY = 0, dpiX = 0;
    FILE *data = nullptr;
    std::string dataPath;
    int dataLock = -1;  // holds the data file's lock (FILE closes its own descriptor)
    std::vector<int> bandRows;  // grows with the bands
};

OutsideJob &job(OutsideFamily family) {
    static OutsideJob jobs[2];
    return jobs[family];
}

const OutsideModel &defaultModel(OutsideFamily family) {
    for (const auto &m : kOutsideModels)
        if (m.family == family) return m;
    return kOutsideModels[0];
}

// A new file "prn<pid>.XXXXXX" in the job folder, opened for writing and
// locked: `lock` holds the lock until the printing program takes it over
// (the stream closes a descriptor of its own).
FILE *makeJobFile(std::string &path, int &lock) {
    lock = -1;
    std::string dir = outsideJobFolder();
    if (dir.empty()) return nullptr;
    std::string templ;
    // Held from the start: no sweep takes a file a job still uses.
    const int fd = qbase::openPidTempFile(dir + "/prn", templ);
    if (fd < 0) return nullptr;
    const int own = fcntl(fd, F_DUPFD_CLOEXEC, 0);
    FILE *f = own >= 0 ? fdopen(own, "wb") : nullptr;
    if (!f) {
        if (own >= 0) close(own);
        unlink(templ.c_str());
        close(fd);
        return nullptr;
    }
    path = templ;
    lock = fd;
    return f;
}

void releaseLock(int &fd) {
    if (fd >= 0) close(fd);
    fd = -1;
}

void putLE32(uint8_t *p, int v) {
    auto u = static_cast<uint32_t>(v);
    for (int i = 0; i < 4; ++i) p[i] = uint8_t(u >> (8 * i));
}

template <OutsideFamily F>
int outsideInit(int, int, int width, int height, int dpiX1000, int, int pageOffsetX, int pageOffsetY) {
    OutsideJob &j = job(F);
    if (j.data) fclose(j.data);
    if (j.active && !j.dataPath.empty()) unlink(j.dataPath.c_str());
    releaseLock(j.dataLock);
    j = OutsideJob{};
    // The files of earlier jobs whose printing program has ended.
    sweepPrintJobLeftovers();
    const OutsideSelection &sel = outsideSelection(F);
    j.model = sel.model && sel.model->family == F ? sel.model : &defaultModel(F);
    j.paper = sel.model == j.model ? sel.paper : (j.model->paper ? j.model->paper : "");
    j.width = width;
    j.height = height;
    j.offsetX = pageOffsetX;
    j.offsetY = pageOffsetY;
    j.dpiX = dpiX1000 / 1000;
    j.data = makeJobFile(j.dataPath, j.dataLock);
    if (!j.data) return PRINT_ERR_WRITE;
    j.active = true;
    return PRINT_OK;
}

template <OutsideFamily F>
int outsideBand(int, unsigned char *data, int bytesPerRow, int firstRow, int rowCount, int type,
                unsigned char *palette) {
    OutsideJob &j = job(F);
    if (!data || !j.active || rowCount < 0 || bytesPerRow < 0) return PRINT_ERR_DATA;
    uint8_t head[kBandRecordHeader] = {};
    if (type == PRINT_INDEXED && palette) memcpy(head + 4, palette, 768);
    head[772] = uint8_t(type);
    putLE32(head + 776, rowCount);
    putLE32(head + 780, bytesPerRow);
    putLE32(head + 784, firstRow);
    if (!checkedWrite(j.data, head, sizeof head)) return PRINT_ERR_WRITE;
    if (!checkedWrite(j.data, data, size_t(rowCount) * size_t(bytesPerRow))) return PRINT_ERR_WRITE;
    try {
        j.bandRows.push_back(rowCount);
    } catch (const std::bad_alloc &) {
        return PRINT_ERR_DATA;
    }
    return PRINT_OK;
}

bool holdsLineBreak(const char *text) { return text && strchr(text, '\n'); }

bool writeHeader(FILE *f, const OutsideJob &j, const OutsideSettings &s) {
    const auto &st = settings();
    int bidirectional = getBidirectionalPrinting();
    fprintf(f, "%s\n%s\n%s\n%d\n", j.dataPath.c_str(), st.dstFile ? st.dstFile : "", st.command ? st.command : "",
            st.doRemove);
    fprintf(f, "%d %d %d %d\n%d\n", j.width, j.height, j.offsetX, j.offsetY, bidirectional);
    fprintf(f, "%f %f %f %f %f %f %f %f %f %f\n", s.a, 1.0, s.a, 1.0, s.a, 1.0, 1.0, 1.0, s.d, s.g);
    fprintf(f, "%s\n%s\n%s\n%s\n%s\n%d\n%d\n", j.model->driverId, j.model->ink, s.media, j.paper.c_str(),
            s.resolution, j.dpiX, int(j.bandRows.size()));
    for (int rows : j.bandRows) fprintf(f, "%d\n", rows);
    bool ok = fflush(f) == 0 && !ferror(f) && takeWriteBudget(0);
    return (fclose(f) == 0) && ok;
}

template <OutsideFamily F>
int outsideEnd(int cancel) {
    OutsideJob &j = job(F);
    if (!j.active) return cancel ? cancel : PRINT_ERR_DATA;
    j.active = false;
    bool ok = fflush(j.data) == 0 && !ferror(j.data);
    ok = (fclose(j.data) == 0) && ok;
    j.data = nullptr;
    if (cancel || !ok) {
        unlink(j.dataPath.c_str());
        releaseLock(j.dataLock);
        return cancel ? cancel : PRINT_ERR_WRITE;
    }
    // The programs read the job file line by line: a line break in a name or
    // in the command would write lines of its own, a print command among them.
    const auto &st = settings();
    if (holdsLineBreak(st.dstFile) || holdsLineBreak(st.command) || holdsLineBreak(j.dataPath.c_str())) {
        printf("The print destination or command holds a line break: the job is not handed on\n");
        unlink(j.dataPath.c_str());
        releaseLock(j.dataLock);
        return PRINT_ERR_WRITE;
    }
    OutsideSettings s =
        outsideSettings(F, j.model->group, j.dpiX, j.model->driverId, getBidirectionalPrinting());
    if (!(s.d > 0 && s.d <= 2) || !(s.a > 0 && s.a <= 10)) printf("Print options out of range!\n");
    if (F == kGutenprint) printf("hor dpi %d res %s\n", j.dpiX, s.resolution);
    std::string headerPath;
    int headerLock = -1;
    FILE *h = makeJobFile(headerPath, headerLock);
    if (!h || !writeHeader(h, j, s)) {
        if (!headerPath.empty()) unlink(headerPath.c_str());
        unlink(j.dataPath.c_str());
        releaseLock(headerLock);
        releaseLock(j.dataLock);
        return PRINT_ERR_WRITE;
    }
    // The printing program holds both files from here until it ends.
    int code = startPrintingProgram(F == kGimpPrint ? "../common/qspawngp" : "../common/qgutenp",
                                    headerPath.c_str(), {j.dataLock, headerLock});
    if (code != PRINT_OK) {
        unlink(headerPath.c_str());
        unlink(j.dataPath.c_str());
    }
    releaseLock(headerLock);
    releaseLock(j.dataLock);
    return code;
}

}  // namespace

const SlotCallbacks kOutsideDriver[2] = {
    {nullptr, outsideInit<kGimpPrint>, outsideBand<kGimpPrint>, outsideEnd<kGimpPrint>},
    {nullptr, outsideInit<kGutenprint>, outsideBand<kGutenprint>, outsideEnd<kGutenprint>},
};

}  // namespace qprint

QPRINT_API int sweepPrintJobFolder(void) { return qprint::sweepPrintJobLeftovers(); }
