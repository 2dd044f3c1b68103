// The main window tests' set-up: an application on the offscreen platform,
// the run tree's program folder as working directory (icons), the English
// catalogue, the built-in settings and a private temporary folder; a window
// made with the slot-call trace installed.
#pragma once

#include "call_trace.h"
#include "messages.h"
#include "pictolapp.h"
#include "qtest.h"
#include "settings.h"
#include "settings_store.h"

#include <QtCore/QDir>
#include <QtCore/QTimer>
#include <QtWidgets/QDialog>
#include <QtWidgets/QApplication>

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace apptest {

class Environment : public ::testing::Environment {
public:
    void SetUp() override
    {
        static int argc = 1;
        static char name[] = "pictol_app_tests";
        static char *argv[] = {name, nullptr};
        if (!QCoreApplication::instance()) new QApplication(argc, argv);
        QApplication::setQuitOnLastWindowClosed(false);
        tmp = std::make_unique<qtest::TempDir>();
        qputenv("TMPDIR", QByteArray::fromStdString(tmp->path()));
        qputenv("HOME", QByteArray::fromStdString(tmp->path()));
        QDir::setCurrent(QString::fromStdString(qtest::runDir() + "/bin"));
        setMessageCatalogueFolder(QString::fromStdString(qtest::sourceDir() + "/common/msg"));
        loadMessageCatalogue("eng");
    }
    std::unique_ptr<qtest::TempDir> tmp;
};

// The built-in settings with the given values changed.
inline void settingsWith(std::initializer_list<std::pair<int, int>> values)
{
    restoreBuiltInSettings();
    setDefaultSettings();
    for (const auto &[key, value] : values) settingsStore().v[key].i = value;
}

// A window built with the trace installed; the trace then starts empty
// unless `keepConstruction`.
struct Window {
    explicit Window(bool keepConstruction = false)
    {
        slotCallTrace() = &trace;
        app = std::make_unique<PictolApp>();
        if (!keepConstruction) trace.clear();
    }
    ~Window()
    {
        app.reset();
        slotCallTrace() = nullptr;
    }
    // The trace entries that start with `prefix`, in order.
    std::vector<std::string> only(const std::string &prefix) const
    {
        std::vector<std::string> out;
        for (const std::string &s : trace)
            if (s.rfind(prefix, 0) == 0) out.push_back(s);
        return out;
    }
    int count(const std::string &entry) const
    {
        int n = 0;
        for (const std::string &s : trace) n += s == entry;
        return n;
    }
    std::vector<std::string> trace;
    std::unique_ptr<PictolApp> app;
};

// While it lives, every modal dialog that comes up is handed to `answer`
// (by default rejected), so that a command's dialog does not wait for a
// user; `seen` counts them.
struct ModalAnswer {
    explicit ModalAnswer(std::function<void(QDialog *)> answer = [](QDialog *d) { d->reject(); })
        : answer_(std::move(answer))
    {
        timer.setInterval(10);
        QObject::connect(&timer, &QTimer::timeout, [this] {
            auto *d = qobject_cast<QDialog *>(QApplication::activeModalWidget());
            if (!d || busy) return;
            busy = true;
            ++seen;
            answer_(d);
            busy = false;
        });
        timer.start();
    }
    int seen = 0;

private:
    std::function<void(QDialog *)> answer_;
    QTimer timer;
    bool busy = false;
};

}  // namespace apptest
