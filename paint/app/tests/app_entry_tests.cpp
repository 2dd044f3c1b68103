// The program's entry on the offscreen platform: the catalogue fallbacks,
// the file argument, the application style and the whole start and end.
#include "app_test_support.h"

#include "iconpath.h"
#include "pictolentry.h"
#include "pictoldoc.h"
#include "pictolimage.h"
#include "pictolstyle.h"

#include <QtCore/QFile>
#include <QtCore/QFileInfo>
#include <QtCore/QSettings>
#include <QtCore/QStandardPaths>
#include <QtCore/QTimer>
#include <QtWidgets/QFileDialog>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QMenu>
#include <QtWidgets/QMessageBox>

#include <cstdlib>
#include <functional>
#include <cstring>
#include <sys/stat.h>
#include <unistd.h>

namespace {

TEST(Entry, NoCatalogueWarnsAndEndsWithoutAWindow)
{
    qtest::TempDir tree;
    QDir().mkpath(QString::fromStdString(tree.file("bin")));
    const QString savedFolder = messageCatalogueFolder();
    setMessageCatalogueFolder(QStringLiteral("./msg/"));
    appWindow = nullptr;
    QString title, text;
    QTimer::singleShot(0, [&] {
        auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget());
        ASSERT_NE(box, nullptr);
        title = box->windowTitle();
        text = box->text();
        box->accept();
    });
    char name[] = "pictol";
    char *argv[] = {name, nullptr};
    EXPECT_EQ(pictolEntry(1, argv, QString::fromStdString(tree.file("bin"))), 0);
    EXPECT_EQ(title, QStringLiteral("Message file"));
    EXPECT_EQ(text, QStringLiteral("Could not load language file!"));
    EXPECT_EQ(appWindow, nullptr);
    QDir::setCurrent(QString::fromStdString(qtest::runDir() + "/bin"));
    setMessageCatalogueFolder(savedFolder);
}

TEST(Entry, MissingLanguageFallsBackToEnglish)
{
    clearMessageCatalogue();
    apptest::settingsWith({});
    getMessagesFile() = QStringLiteral("deu.txt");
    EXPECT_TRUE(loadCatalogues());
    EXPECT_EQ(messageText(7), QStringLiteral("File"));
    apptest::settingsWith({});
}

TEST(Entry, OnlyTheLastArgumentCounts)
{
    char p[] = "pictol", a[] = "first.png", b[] = "second.SVG";
    char *argv[] = {p, a, b, nullptr};
    EXPECT_EQ(fileArgument(3, argv), QDir::current().absoluteFilePath("second.SVG"));
    EXPECT_TRUE(fileArgument(1, argv).isEmpty());
}

TEST(Entry, StartFileByKind)
{
    apptest::settingsWith({});
    qtest::TempDir dir;
    qtest::writeFile(dir.file("picture.SVG"), std::string("<svg/>"));
    apptest::Window w;
    {
        apptest::ModalAnswer reject;  // the import's size dialog
        openStartFile(w.app.get(), QString::fromStdString(dir.file("picture.SVG")));
    }
    EXPECT_EQ(w.trace, std::vector<std::string>{"PictolApp::importDocSlot " + dir.file("picture.SVG")});
    w.trace.clear();
    // a missing file and one that may not be read are said, with the cause
    qtest::writeFile(dir.file("secret.png"), std::string("\x89PNG"));
    chmod(dir.file("secret.png").c_str(), 0);
    const bool canReadAll = access(dir.file("secret.png").c_str(), R_OK) == 0;  // as root
    for (const auto &[name, cause] : {std::pair<const char *, int>{"missing.png", 863}, {"secret.png", 865}}) {
        if (cause == 865 && canReadAll) continue;
        QString text, informative;
        {
            apptest::ModalAnswer told([&](QDialog *d) {
                auto *box = qobject_cast<QMessageBox *>(d);
                ASSERT_NE(box, nullptr);
                text = box->text();
                informative = box->informativeText();
                d->accept();
            });
            openStartFile(w.app.get(), QString::fromStdString(dir.file(name)));
        }
        EXPECT_EQ(text, QStringLiteral("%1: %2").arg(messageText(512), QString::fromStdString(dir.file(name))));
        EXPECT_EQ(informative, messageText(cause)) << name;
        EXPECT_TRUE(w.trace.empty()) << name;
        EXPECT_EQ(w.app->document()->layerCount(), 0) << name;
    }
    settingsStore().v[SK_OPEN_WITH_BROWSE].i = 1;
    openStartFile(w.app.get(), QString());
    EXPECT_EQ(w.trace, (std::vector<std::string>{"PictolApp::slotFileBrowse", "PictolApp::loadRecentLists"}));
    apptest::settingsWith({});
}

TEST(Entry, IconPaths)
{
    // from the program's folder of the run tree
    EXPECT_EQ(iconFilePath("Pictolume5-one"), QStringLiteral("../common/icons/Pictolume5-one.png"));
    EXPECT_TRUE(QFile::exists(iconFilePath("Pictolume5-one")));
    EXPECT_EQ(iconFilePath("no-such-icon"), QStringLiteral("../common/icons/no-such-icon.png"));
    const std::string limit(4095 - std::strlen("../common/icons/.png"), 'n');
    EXPECT_EQ(iconFilePath(limit.c_str()).size(), 4095);
    EXPECT_TRUE(iconFilePath((limit + "n").c_str()).isEmpty());
}

TEST(Entry, StyleIconSizes)
{
    PictolStyle style;
    QWidget plain;
    QMenu recent;
    recent.setProperty("recentFileItem", true);
    QMenu marked;
    marked.setProperty("recentFileItem", false);
    for (const auto &[divide, size] : std::vector<std::pair<int, int>>{{5, 24}, {1, 120}, {4, 30}}) {
        apptest::settingsWith({});
        settingsStore().v[SK_DIVIDE_RECENT_FILES_ICON].i = divide;
        EXPECT_EQ(style.pixelMetric(QStyle::PM_SmallIconSize, nullptr, &recent), size) << divide;
        EXPECT_EQ(style.pixelMetric(QStyle::PM_SmallIconSize, nullptr, &marked), size) << "value not looked at";
    }
    EXPECT_EQ(style.pixelMetric(QStyle::PM_SmallIconSize, nullptr, nullptr), 22);
    EXPECT_EQ(style.pixelMetric(QStyle::PM_SmallIconSize, nullptr, &plain), 22);
    EXPECT_EQ(style.pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, &plain),
              QProxyStyle().pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, &plain));
    apptest::settingsWith({});
}

TEST(Entry, WholeRunWithAVectorFile)
{
    qtest::TempDir dir;
    qtest::writeFile(dir.file("art.SVG"), std::string("<svg/>"));
    const std::string file = dir.file("art.SVG");
    std::vector<std::string> trace;
    slotCallTrace() = &trace;
    appWindow = nullptr;
    bool shown = false;
    QApplication::setQuitOnLastWindowClosed(true);
    // the import's size dialog declined; the window closed once the
    // program's own loop runs
    apptest::ModalAnswer reject;
    std::function<void()> closeWhenIdle = [&] {
        if (QApplication::activeModalWidget() || !appWindow) {
            QTimer::singleShot(20, closeWhenIdle);
            return;
        }
        shown = appWindow->isVisible();
        appWindow->close();
        // After a dialog's loop ran before the program's, the offscreen
        // platform does not end the program's loop on the last close; under
        // X the program ends by itself (the program GUI test's drawing on
        // the command line).
        if (!appWindow->isVisible()) QTimer::singleShot(100, qApp, &QCoreApplication::quit);
    };
    QTimer::singleShot(50, closeWhenIdle);
    // a relative name still names the file after the working directory
    // changed to the program's folder
    QDir::setCurrent(QString::fromStdString(dir.path()));
    std::string a0 = "pictol", a1 = "ignored.png", a2 = "art.SVG";
    char *argv[] = {a0.data(), a1.data(), a2.data(), nullptr};
    setDefaultImageTitle(QString());
    EXPECT_EQ(pictolEntry(3, argv, QString::fromStdString(qtest::runDir() + "/bin")), 0);
    // the program names new images by its catalogue
    EXPECT_EQ(defaultImageTitle(), messageText(10));
    EXPECT_FALSE(defaultImageTitle().isEmpty());
    QApplication::setQuitOnLastWindowClosed(false);
    slotCallTrace() = nullptr;
    EXPECT_TRUE(shown);
    int imports = 0;
    for (const std::string &s : trace) imports += s == "PictolApp::importDocSlot " + file;
    EXPECT_EQ(imports, 1);
    EXPECT_EQ(qApp->styleSheet(), QStringLiteral("QPushButton { icon-size: 22px; }"))
        << "the tooltip sheet is not in force";
    QDir::setCurrent(QString::fromStdString(qtest::runDir() + "/bin"));
    setMessageCatalogueFolder(QString::fromStdString(qtest::sourceDir() + "/common/msg"));
    loadMessageCatalogue("eng");
    apptest::settingsWith({});
}

// A first start, with no setup file, in a home of accented names: File >
// Open shows the user's image folder with an empty name (not the program's
// own folder with "img" typed), and the settings Qt keeps go to the suite's
// own place.
TEST(Entry, FirstOpenStartsInTheUsersImageFolder)
{
    qtest::TempDir dir;
    const QString home = QString::fromStdString(dir.file("Mušter dossier é"));
    const QString images = home + "/velmor/data/img";
    ASSERT_TRUE(QDir().mkpath(images));
    const QByteArray savedHome = qgetenv("HOME");
    qputenv("HOME", QFile::encodeName(home));
    apptest::settingsWith({});
    appWindow = nullptr;
    QString folder, typed;
    bool asked = false;
    QApplication::setQuitOnLastWindowClosed(true);
    apptest::ModalAnswer answer([&](QDialog *d) {
        if (auto *fd = qobject_cast<QFileDialog *>(d)) {
            folder = fd->directory().absolutePath();
            if (auto *edit = fd->findChild<QLineEdit *>(QStringLiteral("fileNameEdit"))) typed = edit->text();
            asked = true;
        }
        d->reject();
    });
    bool opened = false;
    std::function<void()> step = [&] {
        if (!appWindow || QApplication::activeModalWidget() || (opened && !asked)) {
            QTimer::singleShot(20, step);
            return;
        }
        if (!opened) {
            opened = true;
            QTimer::singleShot(20, step);
            appWindow->actionFor("slotFileOpen()")->trigger();
            return;
        }
        appWindow->close();
        if (!appWindow->isVisible()) QTimer::singleShot(100, qApp, &QCoreApplication::quit);
    };
    QTimer::singleShot(50, step);
    std::string a0 = "pictol";
    char *argv[] = {a0.data(), nullptr};
    EXPECT_EQ(pictolEntry(1, argv, QString::fromStdString(qtest::runDir() + "/bin")), 0);
    QApplication::setQuitOnLastWindowClosed(false);
    EXPECT_TRUE(asked);
    EXPECT_EQ(folder, images);
    EXPECT_EQ(typed, QString());
    EXPECT_EQ(QCoreApplication::organizationName(), QStringLiteral("Velmor"));
    EXPECT_TRUE(QSettings().fileName().endsWith(QStringLiteral("/Velmor/pictol.conf"))) << QSettings().fileName().toStdString();
    qputenv("HOME", savedHome);
    QDir::setCurrent(QString::fromStdString(qtest::runDir() + "/bin"));
    apptest::settingsWith({});
}

// The start folder: the configured one, or the nearest folder above it
// that is there; with the built-in setting the user's image folder, else
// the desktop's picture folder, else the home folder.
TEST(Entry, StartImageFolder)
{
    qtest::TempDir dir;
    const QString home = QString::fromStdString(dir.file("home é"));
    ASSERT_TRUE(QDir().mkpath(home + "/velmor/data/img/designs"));
    const QByteArray savedHome = qgetenv("HOME");
    qputenv("HOME", QFile::encodeName(home));
    const QString builtIn = QStringLiteral("../data/img");
    EXPECT_EQ(startImageFolder(builtIn), home + "/velmor/data/img");
    EXPECT_EQ(startImageFolder(home + "/velmor/data/img/designs"), home + "/velmor/data/img/designs");
    // a path of the weaving program's, ending in a file name
    EXPECT_EQ(startImageFolder(home + "/velmor/data/img/x"), home + "/velmor/data/img");
    EXPECT_EQ(startImageFolder(home + "/gone/away"), home);
    EXPECT_EQ(startImageFolder(QStringLiteral("/no such folder/img")), home);
    QDir(home + "/velmor").removeRecursively();
    const QString pictures = QStandardPaths::writableLocation(QStandardPaths::PicturesLocation);
    EXPECT_EQ(startImageFolder(builtIn), QFileInfo(pictures).isDir() && pictures != home ? pictures : home);
    qputenv("HOME", savedHome);
}

// The settings an earlier run kept under Qt's name for no organisation are
// taken over once; the old file stays as it was.
TEST(Entry, SettingsOfEarlierRunsAreTakenOver)
{
    qtest::TempDir dir;
    const QString folder = QString::fromStdString(dir.path());
    QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, folder);
    {
        QSettings old(QSettings::NativeFormat, QSettings::UserScope, QStringLiteral("Unknown Organization"),
                      QStringLiteral("pictol"));
        old.setValue(QStringLiteral("Qt/customColors/0"), 0xff336699u);
        old.setValue(QStringLiteral("textPanel/size"), QSize(640, 420));
    }
    useSuiteSettings();
    {
        QSettings settings;
        EXPECT_EQ(settings.fileName(), folder + "/Velmor/pictol.conf");
        EXPECT_EQ(settings.value(QStringLiteral("Qt/customColors/0")).toUInt(), 0xff336699u);
        EXPECT_EQ(settings.value(QStringLiteral("textPanel/size")).toSize(), QSize(640, 420));
        settings.setValue(QStringLiteral("textPanel/size"), QSize(700, 500));
    }
    useSuiteSettings();  // a second start takes nothing over again
    EXPECT_EQ(QSettings().value(QStringLiteral("textPanel/size")).toSize(), QSize(700, 500));
    EXPECT_TRUE(QFileInfo::exists(folder + "/Unknown Organization/pictol.conf"));
    QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope,
                       QString::fromLocal8Bit(qgetenv("HOME")) + "/.config");
}

}  // namespace
