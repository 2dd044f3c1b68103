// The program's entry on the offscreen platform: the catalogue fallbacks,
// the file argument, the application style and the whole start and end.
#include "app_test_support.h"

#include "iconpath.h"
#include "pictolentry.h"
#include "pictolstyle.h"

#include <QtCore/QFile>
#include <QtCore/QTimer>
#include <QtWidgets/QMenu>
#include <QtWidgets/QMessageBox>

#include <cstdlib>
#include <functional>
#include <cstring>

namespace {

TEST(Entry, NoCatalogueWarnsAndEndsWithoutAWindow)
{
    qtest::TempDir tree;
    QDir().mkpath(QString::fromStdString(tree.file("bin")));
    const QString savedFolder = messageCatalogueFolder();
    setMessageCatalogueFolder(QStringLiteral("../common/msg/"));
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
    apptest::ModalAnswer reject;  // the import's size dialog
    openStartFile(w.app.get(), QString::fromStdString(dir.file("picture.SVG")));
    EXPECT_EQ(w.trace, std::vector<std::string>{"PictolApp::importDocSlot " + dir.file("picture.SVG")});
    w.trace.clear();
    openStartFile(w.app.get(), QString::fromStdString(dir.file("missing.png")));
    EXPECT_TRUE(w.trace.empty()) << "a missing file is ignored";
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
    EXPECT_EQ(pictolEntry(3, argv, QString::fromStdString(qtest::runDir() + "/bin")), 0);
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

}  // namespace
