// Private working directories and the clean-up of stale ones.
//
// Each directory made here holds a hidden mark file ".lock" on which this
// process keeps an exclusive flock for as long as it runs; the clean-up at
// start leaves alone every directory whose mark is held, so the undo files of
// a running instance are never taken away, and removes at once one whose
// mark nobody holds (its run ended, or was killed). Entries are looked at without
// following symbolic links, and only the user's own directories are touched.
#include "tempdirs.h"

#include <QtCore/QDate>
#include <QtCore/QDateTime>
#include <QtCore/QHash>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <string>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

const char kMark[] = ".lock";

// Marks of the directories this process made, by path.
QHash<QString, int> &heldMarks()
{
    static QHash<QString, int> marks;
    return marks;
}

QByteArray withoutSlash(const QString &dir)
{
    QByteArray p = dir.toLocal8Bit();
    while (p.size() > 1 && p.endsWith('/')) p.chop(1);
    return p;
}

// Removes the files of the open directory `dfd` (hidden ones when asked);
// never follows links, never descends.
void unlinkFiles(int dfd, bool hiddenToo)
{
    const int walk = dup(dfd);
    if (walk < 0) return;
    DIR *d = fdopendir(walk);
    if (!d) {
        close(walk);
        return;
    }
    while (dirent *e = readdir(d)) {
        const char *name = e->d_name;
        if (!std::strcmp(name, ".") || !std::strcmp(name, "..")) continue;
        if (name[0] == '.' && !hiddenToo) continue;
        struct stat st;
        if (fstatat(dfd, name, &st, AT_SYMLINK_NOFOLLOW) != 0 || S_ISDIR(st.st_mode)) continue;
        unlinkat(dfd, name, 0);
    }
    closedir(d);
}

// Removes the directory `name` inside `parent` as the Part's clean-up does:
// its non-hidden files (and the mark when `markToo`), then the directory.
bool removeFilesAndDir(int parent, const char *name, bool markToo)
{
    const int dfd = openat(parent, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (dfd < 0) return false;
    unlinkFiles(dfd, false);
    if (markToo) unlinkat(dfd, kMark, 0);
    close(dfd);
    return unlinkat(parent, name, AT_REMOVEDIR) == 0;
}

}  // namespace

// $TMPDIR when it is set, not always the fixed /tmp: the start-up clean-up,
// the undo folder and the clipboard folder have predictable names, which
// in a folder shared by every user others could take first; a user's own
// temporary folder keeps them private.
QString tempFolder()
{
    const char *t = std::getenv("TMPDIR");
    QString dir = (t && *t) ? QString::fromLocal8Bit(t) : QStringLiteral("/tmp");
    while (dir.size() > 1 && dir.endsWith(QLatin1Char('/'))) dir.chop(1);
    return dir;
}

bool createUniqueTempDir(const char *base, const char *prefix, QString &path)
{
    std::string tmpl = base ? base : "";
    if (tmpl.empty() || tmpl.back() != '/') tmpl += '/';
    tmpl += prefix ? prefix : "";
    tmpl += "XXXXXX";
    if (!mkdtemp(tmpl.data())) return false;  // mode 0700
    const QString dir = QString::fromLocal8Bit(tmpl.c_str());
    const std::string mark = tmpl + "/" + kMark;
    const int fd = open(mark.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd >= 0) {
        if (flock(fd, LOCK_EX | LOCK_NB) == 0)
            heldMarks().insert(dir, fd);
        else
            close(fd);
    }
    path = dir + QLatin1Char('/');
    return true;
}

void removeTempDir(const QString &dir)
{
    const QByteArray p = withoutSlash(dir);
    const int dfd = open(p.constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (dfd >= 0) {
        unlinkFiles(dfd, true);
        close(dfd);
        rmdir(p.constData());
    }
    const QString key = QString::fromLocal8Bit(p);
    if (heldMarks().contains(key)) close(heldMarks().take(key));
}

bool isStaleDate(const QDate &today, const QDate &d)
{
    if (today.year() > d.year()) return true;
    if (today.month() > d.month()) return true;
    if (today.month() == d.month() && today.day() - d.day() > 7) return true;
    return false;
}

bool removeDirectoryFiles(const QString &dir)
{
    const QByteArray p = withoutSlash(dir);
    const int dfd = open(p.constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (dfd < 0) return false;
    unlinkFiles(dfd, false);
    close(dfd);
    return rmdir(p.constData()) == 0;
}

void removeStaleTempDirectories()
{
    const QDate today = QDate::currentDate();
    const QByteArray folder = tempFolder().toLocal8Bit();
    const int parent = open(folder.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (parent < 0) return;
    const int walk = dup(parent);
    DIR *d = walk >= 0 ? fdopendir(walk) : nullptr;
    if (!d) {
        if (walk >= 0) close(walk);
        close(parent);
        return;
    }
    const uid_t me = geteuid();
    while (dirent *e = readdir(d)) {
        const char *name = e->d_name;
        if (std::strncmp(name, "pictol", 6) != 0) continue;
        struct stat st;
        if (fstatat(parent, name, &st, AT_SYMLINK_NOFOLLOW) != 0) continue;
        if (!S_ISDIR(st.st_mode) || st.st_uid != me) continue;
        // A directory whose mark is held belongs to a running instance; one
        // whose mark nobody holds was left by a run that ended (killed ones
        // among them) and goes at once. One without a mark goes when stale.
        const int dfd = openat(parent, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        if (dfd < 0) continue;
        const int mark = openat(dfd, kMark, O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
        close(dfd);
        if (mark >= 0 && flock(mark, LOCK_EX | LOCK_NB) != 0) {
            close(mark);
            continue;
        }
        if (mark < 0 && !isStaleDate(today, QDateTime::fromSecsSinceEpoch(st.st_mtime).date())) continue;
        const bool removed = removeFilesAndDir(parent, name, mark >= 0);
        if (mark >= 0) close(mark);
        if (removed) {
            const QByteArray path =
                folder + (folder.endsWith('/') ? "" : "/") + QByteArray(name);
            std::printf("%s deleted...\n", path.constData());
            std::fflush(stdout);
        }
    }
    closedir(d);
    close(parent);
}
