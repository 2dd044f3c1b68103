// The program's entry on the offscreen platform: the catalogue fallbacks,
// the file argument, the application style and the whole start and end.
#include "app_test_support.h"

#include "iconio/qiconio.h"
#include "keptsettings.h"
#include "qfaults.h"

#include "colordialog.h"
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
#include <QtGui/QImage>
#include <QtWidgets/QFileDialog>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QMenu>
#include <QtWidgets/QMessageBox>

#include <csignal>
#include <cstdlib>
#include <functional>
#include <cstring>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Calls `seen` with the program's window when it is shown.
class WindowShown : public QObject {
public:
    std::function<void(PictolApp *)> seen;
    bool eventFilter(QObject *o, QEvent *e) override
    {
        if (e->type() == QEvent::Show)
            if (auto *w = qobject_cast<PictolApp *>(o)) seen(w);
        return false;
    }
};

// Every timer of a walk of the whole program belongs to this object, which
// ends with the test: a timer left over from an ended walk fired in a later
// test, where it ended that walk's program early or ran with the ended
// test's locals (a rare crash of the test program).
struct WalkTimers : QObject {
    void after(int ms, std::function<void()> f) { QTimer::singleShot(ms, this, std::move(f)); }
    // Closes the program's window and ends its loop: after a dialog's loop
    // ran before the program's, the offscreen platform does not end it on
    // the last close (under X the program ends by itself).
    void close(PictolApp *w)
    {
        w->close();
        if (!w->isVisible()) after(100, [] { QCoreApplication::quit(); });
    }
};

TEST(Entry, NoCatalogueWarnsAndEndsWithoutAWindow)
{
    WalkTimers timers;
    qtest::TempDir tree;
    QDir().mkpath(QString::fromStdString(tree.file("bin")));
    const QString savedFolder = messageCatalogueFolder();
    setMessageCatalogueFolder(QStringLiteral("./msg/"));
    appWindow = nullptr;
    QString title, text;
    timers.after(0, [&] {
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
    WalkTimers timers;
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
            timers.after(20, closeWhenIdle);
            return;
        }
        shown = appWindow->isVisible();
        timers.close(appWindow);
    };
    timers.after(50, closeWhenIdle);
    // a relative name still names the file after the working directory
    // changed to the program's folder
    QDir::setCurrent(QString::fromStdString(dir.path()));
    std::string a0 = "pictol", a1 = "ignored.png", a2 = "art.SVG";
    char *argv[] = {a0.data(), a1.data(), a2.data(), nullptr};
    setDefaultImageTitle(QString());
    EXPECT_EQ(pictolEntry(3, argv, QString::fromStdString(qtest::runDir() + "/bin")), 0);
    EXPECT_EQ(appWindow, nullptr) << "the ended program's window is still reachable";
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
    WalkTimers timers;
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
            timers.after(20, step);
            return;
        }
        if (!opened) {
            opened = true;
            timers.after(20, step);
            appWindow->actionFor("slotFileOpen()")->trigger();
            return;
        }
        timers.close(appWindow);
    };
    timers.after(50, step);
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

// The start folder: the configured one as it is, there or not; with the
// built-in setting the user's image folder, else the desktop's picture
// folder, else the home folder.
TEST(Entry, StartImageFolder)
{
    qtest::TempDir dir;
    const QString home = QString::fromStdString(dir.file("home é"));
    ASSERT_TRUE(QDir().mkpath(home + "/velmor/data/img/designs"));
    const QByteArray savedHome = qgetenv("HOME");
    qputenv("HOME", QFile::encodeName(home));
    const QString builtIn = QStringLiteral("../data/img");
    EXPECT_EQ(startImageFolder(builtIn), home + "/velmor/data/img");
    for (const QString &configured : {home + "/velmor/data/img/designs", home + "/velmor/data/img/x",
                                      home + "/gone/away", QStringLiteral("/no such folder/img"),
                                      QStringLiteral("../data/img/")})
        EXPECT_EQ(startImageFolder(configured), configured);
    QDir(home + "/velmor").removeRecursively();
    const QString pictures = QStandardPaths::writableLocation(QStandardPaths::PicturesLocation);
    EXPECT_EQ(startImageFolder(builtIn), QFileInfo(pictures).isDir() && pictures != home ? pictures : home);
    qputenv("HOME", savedHome);
}

// A start with an image folder in the setup file that is not there: the
// window is handed that folder as it is.
TEST(Entry, ConfiguredImageFolderThatIsGoneReachesTheWindowAsItIs)
{
    qtest::TempDir dir;
    const QString home = QString::fromStdString(dir.file("home"));
    ASSERT_TRUE(QDir().mkpath(home));
    const QString gone = home + QStringLiteral("/designs gone/img");
    qtest::writeFile(dir.file("home/.velmor"), ("#PATH_IMAGES=" + gone + "\n").toStdString());
    const QByteArray savedHome = qgetenv("HOME");
    qputenv("HOME", QFile::encodeName(home));
    apptest::settingsWith({});
    appWindow = nullptr;
    QString handed;
    bool seen = false;
    QApplication::setQuitOnLastWindowClosed(true);
    WalkTimers timers;
    WindowShown watch;
    watch.seen = [&](PictolApp *w) {
        if (seen) return;
        seen = true;
        handed = w->getImagePath();
        timers.after(0, [&timers, w] { timers.close(w); });
    };
    qApp->installEventFilter(&watch);
    std::string a0 = "pictol";
    char *argv[] = {a0.data(), nullptr};
    EXPECT_EQ(pictolEntry(1, argv, QString::fromStdString(qtest::runDir() + "/bin")), 0);
    qApp->removeEventFilter(&watch);
    QApplication::setQuitOnLastWindowClosed(false);
    EXPECT_EQ(handed, gone);
    qputenv("HOME", savedHome);
    QDir::setCurrent(QString::fromStdString(qtest::runDir() + "/bin"));
    apptest::settingsWith({});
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

// Each run of the program below has a home of its own; the settings Qt keeps
// go to its ".config".
struct OwnHome {
    qtest::TempDir dir;
    const std::string home = dir.file("home");
    const QByteArray savedHome = qgetenv("HOME");
    OwnHome()
    {
        QDir().mkpath(QString::fromStdString(home + "/.config/Velmor"));
        QDir().mkpath(QString::fromStdString(home + "/.qiconio/history"));
        QDir().mkpath(QString::fromStdString(dir.file("other")));
        chmod((home + "/.qiconio").c_str(), 0700);
        chmod((home + "/.qiconio/history").c_str(), 0700);
        use();
    }
    void use() const
    {
        qputenv("HOME", QByteArray::fromStdString(home));
        QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, QString::fromStdString(home + "/.config"));
    }
    ~OwnHome()
    {
        qputenv("HOME", savedHome);
        QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, QString::fromLocal8Bit(savedHome) + "/.config");
        QDir::setCurrent(QString::fromStdString(qtest::runDir() + "/bin"));
        apptest::settingsWith({});
    }
};

// A link to another of the user's files, garbage, a file cut short or a
// folder in the place of pictol.conf or of the recent-file list: said in the
// window at start with the file's name and cause and kept aside as
// NAME.damaged, the other file untouched; the picture opened goes into a new
// list and the settings into a new pictol.conf.
TEST(Entry, DamagedSettingsAndListsAreKeptAsideAndSaid)
{
    for (const bool list : {false, true})
        for (const qtest::FaultCase &c : qtest::faultCases()) {
            SCOPED_TRACE(std::string(list ? "recent-file list: " : "pictol.conf: ") + c.name);
            if (c.fault == qtest::Fault::Unreadable && geteuid() == 0) {
                // Shown by SettingsThatCannotBeReadOrWrittenAreSaidAtStart.
                std::printf("skipped %s: as root a file of mode 000 can be read\n", c.name);
                continue;
            }
            WalkTimers timers;
            const OwnHome h;
            const std::string target = h.home + (list ? "/.qiconio/history/recent" : "/.config/Velmor/pictol.conf");
            const std::string victim = h.dir.file("other/victim.txt");
            ASSERT_TRUE(qtest::plantFault(target, c.fault, list ? "1\t/a.png\n1\t/b" : "[General]\nx=1\n[Qt]\ncustomCol",
                                          victim));
            const std::string before = qtest::readText(target);
            const QString picture = QString::fromStdString(h.dir.file("pic.png"));
            QImage image(8, 8, QImage::Format_RGB32);
            image.fill(Qt::red);
            ASSERT_TRUE(image.save(picture));
            appWindow = nullptr;
            QStringList told;
            apptest::ModalAnswer answer([&](QDialog *d) {
                if (auto *box = qobject_cast<QMessageBox *>(d)) {
                    told << box->text();
                    if (!list && c.fault == qtest::Fault::Link)
                        box->grab().save(QString::fromStdString(qtest::buildDir() + "/tests/pictol_settings_link_at_start.png"));
                }
                d->accept();
            });
            QApplication::setQuitOnLastWindowClosed(true);
            std::function<void()> closeWhenOpened = [&] {
                if (QApplication::activeModalWidget() || !appWindow || !appWindow->document() ||
                    appWindow->document()->layerCount() == 0) {
                    timers.after(20, closeWhenOpened);
                    return;
                }
                timers.close(appWindow);
            };
            timers.after(50, closeWhenOpened);
            std::string a0 = "pictol", a1 = picture.toStdString();
            char *argv[] = {a0.data(), a1.data(), nullptr};
            EXPECT_EQ(pictolEntry(2, argv, QString::fromStdString(qtest::runDir() + "/bin")), 0);
            QApplication::setQuitOnLastWindowClosed(false);

            const QString words = told.join(QLatin1Char('\n'));
            EXPECT_TRUE(words.contains(QString::fromStdString(target + " cannot be used"))) << words.toStdString();
            EXPECT_TRUE(words.contains(QString::fromLatin1(c.cause))) << words.toStdString();
            EXPECT_TRUE(words.contains(QString::fromStdString(target + ".damaged"))) << words.toStdString();
            struct stat st;
            ASSERT_EQ(lstat((target + ".damaged").c_str(), &st), 0);
            if (c.fault == qtest::Fault::Link) EXPECT_TRUE(S_ISLNK(st.st_mode));
            else if (c.fault == qtest::Fault::Folder) EXPECT_TRUE(S_ISDIR(st.st_mode));
            else EXPECT_EQ(qtest::readText(target + ".damaged"), before);
            if (c.fault == qtest::Fault::Link) EXPECT_EQ(qtest::readText(victim), qtest::victimText());
            if (list) {
                char *first[20] = {}, *second[20] = {}, *folders[20] = {};
                EXPECT_EQ(getRecentFiles(first, second, folders, (h.home + "/.qiconio/history").c_str(), 10), 1);
                EXPECT_EQ(first[0] ? std::string(first[0]) : std::string(), picture.toStdString());
                for (char **l : {first, second, folders})
                    for (int i = 0; i < 20; ++i) std::free(l[i]);
            } else {
                QSettings().setValue(QStringLiteral("textPanel/size"), QSize(700, 500));
                QSettings settings;
                EXPECT_TRUE(settingsWritten(settings));
                ASSERT_EQ(lstat(target.c_str(), &st), 0);
                EXPECT_TRUE(S_ISREG(st.st_mode));
                std::string why;
                EXPECT_TRUE(wholeSettingsText(qtest::readText(target), &why)) << why;
            }
        }
}

// A settings file or list that may not be read (mode 000), and a settings
// folder that may not be written (a read-only home): said at start with the
// file's name and cause; the one that may not be read is kept aside. Run by
// a user who is not root, for whom mode 000 holds.
TEST(Entry, SettingsThatCannotBeReadOrWrittenAreSaidAtStart)
{
    const struct {
        const char *name;
        const char *file;  // below the home
        bool readOnlyFolder;
        const char *said;
    } cases[] = {
        {"pictol.conf of mode 000", "/.config/Velmor/pictol.conf", false, "cannot be read"},
        {"recent-file list of mode 000", "/.qiconio/history/recent", false, "cannot be read"},
        {"read-only settings folder", "/.config/Velmor/pictol.conf", true, "cannot be written"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // Under /tmp: the tests' own temporary folder is closed to others.
        const QByteArray savedTemp = qgetenv("TMPDIR");
        qputenv("TMPDIR", "/tmp");
        const OwnHome h;
        qputenv("TMPDIR", savedTemp);
        const std::string target = h.home + c.file;
        const std::string text = c.readOnlyFolder ? "[General]\nx=1\n" : std::string(c.file).find("recent") != std::string::npos
                                                                           ? "1\t/a.png\n"
                                                                           : "[General]\nx=1\n";
        ASSERT_TRUE(qtest::writeFile(target, text));
        const std::string wordsFile = h.dir.file("words.txt");
        const int code = qtest::asUser(h.dir.path(), [&] {
            // Given to the user only now: the chown of asUser would undo it.
            if (c.readOnlyFolder) chmod((h.home + "/.config/Velmor").c_str(), 0555);
            else chmod(target.c_str(), 0);
            const QStringList words = useSuiteSettings();
            return qtest::writeFile(wordsFile, words.join(QLatin1Char('\n')).toStdString()) ? 0 : 1;
        });
        chmod((h.home + "/.config/Velmor").c_str(), 0755);
        EXPECT_EQ(code, 0);
        const std::string words = qtest::readText(wordsFile);
        EXPECT_NE(words.find(target), std::string::npos) << words;
        EXPECT_NE(words.find(c.said), std::string::npos) << words;
        struct stat st;
        EXPECT_EQ(lstat((target + ".damaged").c_str(), &st) == 0, !c.readOnlyFolder);
        if (!c.readOnlyFolder) EXPECT_EQ(qtest::readText(target + ".damaged"), text);
    }
}

QStringList gToldInTheWindow;

// A link to another of the user's files, or a folder, put in the place of
// pictol.conf while the program runs (after its start check): the next
// write of the settings (here the colour dialog's custom colours when it
// closes) keeps it aside and says so, and writes a new pictol.conf; the
// other file stays as it was.
TEST(Entry, ASettingsFileChangedWhileTheProgramRunsIsNotWrittenThrough)
{
    for (const qtest::Fault fault : {qtest::Fault::Link, qtest::Fault::Folder}) {
        SCOPED_TRACE(fault == qtest::Fault::Link ? "link" : "folder");
        const OwnHome h;
        ASSERT_TRUE(useSuiteSettings().isEmpty());
        const std::string conf = h.home + "/.config/Velmor/pictol.conf";
        const std::string victim = h.dir.file("other/victim.txt");
        ASSERT_TRUE(qtest::plantFault(conf, fault, std::string(), victim));
        gToldInTheWindow.clear();
        settingsFailureShow = [](const QString &text) { gToldInTheWindow << text; };
        { VelmColorDialog dialog(nullptr, "colours", true); }
        settingsFailureShow = nullptr;
        if (fault == qtest::Fault::Link) EXPECT_EQ(qtest::readText(victim), qtest::victimText());
        struct stat st;
        ASSERT_EQ(lstat((conf + ".damaged").c_str(), &st), 0);
        EXPECT_EQ(fault == qtest::Fault::Link ? S_ISLNK(st.st_mode) : S_ISDIR(st.st_mode), true);
        ASSERT_EQ(lstat(conf.c_str(), &st), 0);
        EXPECT_TRUE(S_ISREG(st.st_mode));
        EXPECT_NE(qtest::readText(conf).find("customColors"), std::string::npos) << qtest::readText(conf);
        const std::string told = gToldInTheWindow.join(QLatin1Char('\n')).toStdString();
        EXPECT_NE(told.find(conf + " cannot be used"), std::string::npos) << told;
        EXPECT_NE(told.find(conf + ".damaged"), std::string::npos) << told;
    }
}

// A recent-file list and settings that cannot be written (here the writes
// run into a file size limit): said in the window, once a session, with the
// file's name and the cause; they were dropped without a word.
TEST(Entry, ListsAndSettingsThatCannotBeWrittenAreSaid)
{
    const OwnHome h;
    ASSERT_TRUE(useSuiteSettings().isEmpty());
    apptest::settingsWith({});
    const std::string picture = h.dir.file("pic.png");
    QImage image(8, 8, QImage::Format_RGB32);
    image.fill(Qt::blue);
    ASSERT_TRUE(image.save(QString::fromStdString(picture)));
    apptest::Window w;
    gToldInTheWindow.clear();
    settingsFailureShow = [](const QString &text) { gToldInTheWindow << text; };
    rlimit saved{};
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &saved), 0);
    const auto oldHandler = signal(SIGXFSZ, SIG_IGN);
    rlimit small = saved;
    small.rlim_cur = 1;
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
    QString file = QString::fromStdString(picture);
    w.app->loadDocSlot(file);
    bool written = true;
    {
        QSettings settings;
        settings.setValue(QStringLiteral("textPanel/size"), QSize(640, 420));
        written = settingsWritten(settings);
    }
    setrlimit(RLIMIT_FSIZE, &saved);
    signal(SIGXFSZ, oldHandler);
    settingsFailureShow = nullptr;
    EXPECT_EQ(w.app->document()->layerCount(), 1);
    EXPECT_FALSE(written);
    ASSERT_EQ(gToldInTheWindow.size(), 1) << gToldInTheWindow.join(QLatin1Char('\n')).toStdString();
    const std::string told = gToldInTheWindow.first().toStdString();
    EXPECT_NE(told.find(h.home + "/.qiconio/history/recent cannot be written"), std::string::npos) << told;
    EXPECT_NE(told.find(std::strerror(EFBIG)), std::string::npos) << told;
}

}  // namespace
