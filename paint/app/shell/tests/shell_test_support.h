// Shared by the shell tests: one QGuiApplication per test program, a
// temporary folder as $TMPDIR, and small file helpers.
#pragma once

#include "qtest.h"

#include <QtGui/QGuiApplication>

#include <cstdlib>
#include <string>
#include <sys/stat.h>

namespace shelltest {

inline QGuiApplication *app()
{
    static int argc = 1;
    static char name[] = "pictol_shell_tests";
    static char *argv[] = {name, nullptr};
    static QGuiApplication *a = new QGuiApplication(argc, argv);
    return a;
}

// Points $TMPDIR at a fresh folder for the life of the object.
class TmpDirScope {
public:
    TmpDirScope()
    {
        const char *old = std::getenv("TMPDIR");
        had_ = old != nullptr;
        if (had_) old_ = old;
        setenv("TMPDIR", dir_.path().c_str(), 1);
    }
    ~TmpDirScope()
    {
        if (had_)
            setenv("TMPDIR", old_.c_str(), 1);
        else
            unsetenv("TMPDIR");
    }
    const std::string &path() const { return dir_.path(); }
    std::string file(const std::string &name) const { return dir_.file(name); }

private:
    qtest::TempDir dir_;
    std::string old_;
    bool had_ = false;
};

inline mode_t modeOf(const std::string &path)
{
    struct stat st;
    return lstat(path.c_str(), &st) == 0 ? (st.st_mode & 07777) : mode_t(-1);
}

inline bool exists(const std::string &path)
{
    struct stat st;
    return lstat(path.c_str(), &st) == 0;
}

inline std::string text(const std::string &path)
{
    const auto v = qtest::readFile(path);
    return std::string(v.begin(), v.end());
}

}  // namespace shelltest
