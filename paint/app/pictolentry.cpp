#include "pictolentry.h"

#include "clipboard.h"
#include "docfile.h"
#include "iconio/qiconio.h"
#include "keptsettings.h"
#include "messages.h"
#include "pictolapp.h"
#include "pictoldoc.h"
#include "layer.h"
#include "pictolimage.h"
#include "pictolstyle.h"
#include "settings.h"
#include "tempdirs.h"
#include "qbase/leftovers.h"
#include "qprint.h"

#include <QtCore/QDir>
#include <QtCore/QFileInfo>
#include <QtCore/QLocale>
#include <QtCore/QSaveFile>
#include <QtCore/QSemaphore>
#include <QtCore/QSocketNotifier>
#include <QtCore/QSettings>
#include <QtCore/QStandardPaths>
#include <QtCore/QThreadPool>
#include <QtCore/QTranslator>
#include <QtWidgets/QApplication>
#include <QtWidgets/QMessageBox>

#include <malloc.h>
#include <signal.h>
#include <sys/socket.h>

#include <cstdio>
#include <cstring>
#include <memory>
#include <unistd.h>

QString fileArgument(int argc, char **argv)
{
    if (argc < 2 || !argv[argc - 1]) return QString();
    return QFileInfo(QString::fromLocal8Bit(argv[argc - 1])).absoluteFilePath();
}

bool loadCatalogues()
{
    QString language = getMessagesFile();
    const qsizetype dot = language.indexOf(QLatin1Char('.'));
    if (dot >= 0) language.truncate(dot);
    if (loadMessageCatalogue(language.toLocal8Bit().constData())) return true;
    return loadMessageCatalogue("eng");
}

// Asked for (a normal user cannot write in the program's own folder): with
// no folder of the user's choice (the built-in "../data/img" beside the
// program) the start folder is ~/velmor/data/img as in the weaving and drape
// programs, else the desktop's picture folder, else the home folder. A
// folder the user configured is handed on as it is, there or not.
QString startImageFolder(const QString &configured)
{
    if (configured != QString::fromUtf8(settingsKeyTable()[SK_PATH_IMAGES].defaultText)) return configured;
    const QString home = QString::fromLocal8Bit(qgetenv("HOME"));
    auto isFolder = [](const QString &p) { return !p.isEmpty() && QFileInfo(p).isDir(); };
    for (const QString &p : {home + QStringLiteral("/velmor/data/img"),
                             QStandardPaths::writableLocation(QStandardPaths::PicturesLocation)})
        if (isFolder(p) && p != home) return QDir(p).absolutePath();
    return isFolder(home) ? QDir(home).absolutePath() : QDir::currentPath();
}

QStringList useSuiteSettings()
{
    QCoreApplication::setOrganizationName(QStringLiteral("Velmor"));
    QCoreApplication::setApplicationName(QStringLiteral("pictol"));
    // Mend: a pictol.conf that was a link to another of the user's files had
    // that file overwritten with the settings, and a damaged one was replaced
    // in silence; such a file is kept aside and said before any write.
    const QStringList words = keepDamagedSettingsFiles(QByteArray(getImageIconPath()) + "/history");
    if (!QSettings().allKeys().isEmpty()) return words;
    // Earlier runs kept these under Qt's name for no organisation: taken
    // over once, the old file left as it is.
    const QSettings old(QSettings::NativeFormat, QSettings::UserScope, QStringLiteral("Unknown Organization"),
                        QStringLiteral("pictol"));
    const QStringList keys = old.allKeys();
    if (!keys.isEmpty())
        changeSettings([&](QSettings &settings) {
            for (const QString &key : keys) settings.setValue(key, old.value(key));
        });
    return words;
}

namespace {

// A settings file or list that could not be read or written, said in the
// window.
void showSettingsWords(const QString &text)
{
    QMessageBox box(QMessageBox::Warning, messageText(9), text);
    box.addButton(messageText(3), QMessageBox::AcceptRole);
    box.exec();
}

}  // namespace

void openStartFile(PictolApp *window, const QString &file)
{
    if (!file.isEmpty() && access(file.toLocal8Bit().constData(), R_OK) == 0) {
        QString name = file;
        if (isVectorFile(name))
            window->importDocSlot(name, false);
        else
            window->loadStartFile(name);
        return;
    }
    // A file named at start that is missing or may not be read is said, with
    // its cause, as one that cannot be read is: ignored without a word, the
    // user met an empty window and could not tell why the picture was not
    // there.
    if (!file.isEmpty()) warnOpenFailed(file);
    if (getOpenWithBrowse()) window->slotFileBrowse();
}

// Mend: Qt's raster engine hands the spans of a large fill (and a large
// image conversion) to its global thread pool and waits for them. A pool
// thread started late, when memory runs short (a large picture under a
// memory limit), could not start, its work never ran and the window stayed
// black for ever, waiting. The pool's threads are started here, at the
// start, with small stacks, and kept for the whole session: drawing never
// waits for a thread to start later. The threads allocate from the one
// allocator arena of the program: an arena of each would take 64 MB of the
// address space, which a memory limit counts, and leave less for pictures.
void startDrawingThreads()
{
    mallopt(M_ARENA_MAX, 1);
    QThreadPool *pool = QThreadPool::globalInstance();
    pool->setStackSize(256 * 1024);
    pool->setExpiryTimeout(-1);
    const int n = pool->maxThreadCount();
    // Each task holds its thread until all have started, so that every one
    // gets a thread of its own.
    auto started = std::make_shared<QSemaphore>(), go = std::make_shared<QSemaphore>();
    for (int i = 0; i < n; ++i)
        pool->start([started, go] {
            started->release();
            go->acquire();
        });
    if (!started->tryAcquire(n, 30000))
        std::fprintf(stderr, "pictol: only %d of %d drawing threads could start\n", started->available(), n);
    go->release(n);
}

// Mend: a stop signal (SIGTERM, SIGHUP) ended the program at once, and
// unsaved work was lost without a word. The signal is now taken in the event
// loop: with unsaved changes the picture's file is left as it was last saved
// and a note is written for the next start, which says in the window that the
// last session ended with unsaved work; then the program ends without
// questions. (Choice: the note, not a copy of the work, so that nothing new
// appears beside the user's files.)
namespace {

int stopPipe[2] = {-1, -1};

void onStopSignal(int sig)
{
    const char c = char(sig);
    if (stopPipe[1] >= 0 && write(stopPipe[1], &c, 1) < 0) {
    }
}

QString stopNotePath()
{
    return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) +
           QStringLiteral("/Velmor/pictol.stopped");
}

void writeStopNote(PictolApp *window, int sig)
{
    QString name;
    if (PictolDoc *d = window->document())
        if (Layer *l = d->mainLayer()) name = l->image().fileName();
    const QString text = QStringLiteral("The last session of pictol was ended by signal %1 (%2) with unsaved changes "
                                        "to \"%3\"; they were lost, and the file is as it was last saved.")
                             .arg(sig)
                             .arg(QString::fromLocal8Bit(strsignal(sig)), name);
    QDir().mkpath(QFileInfo(stopNotePath()).absolutePath());
    QSaveFile f(stopNotePath());
    if (f.open(QIODevice::WriteOnly)) {
        f.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
        f.write(text.toUtf8());
        f.commit();
    }
    std::fprintf(stderr, "pictol: %s\n", text.toLocal8Bit().constData());
}

// The stop signals end the event loop through the pipe.
void takeStopSignals(PictolApp *window)
{
    if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, stopPipe) != 0) return;
    auto *notifier = new QSocketNotifier(stopPipe[0], QSocketNotifier::Read, window);
    QObject::connect(notifier, &QSocketNotifier::activated, window, [window] {
        char c = 0;
        if (read(stopPipe[0], &c, 1) != 1) return;
        if (window->documentModified()) writeStopNote(window, c);
        QCoreApplication::exit(128 + c);
    });
    struct sigaction sa = {};
    sa.sa_handler = onStopSignal;
    sigemptyset(&sa.sa_mask);
    sa.sa_flags = SA_RESTART;
    sigaction(SIGTERM, &sa, nullptr);
    sigaction(SIGHUP, &sa, nullptr);
}

// The note of a session that a stop signal ended with unsaved work, said
// once in the window and removed.
void tellStoppedSession(PictolApp *window)
{
    QFile f(stopNotePath());
    if (!f.open(QIODevice::ReadOnly)) return;
    const QString text = QString::fromUtf8(f.read(4096));
    f.close();
    QFile::remove(stopNotePath());
    std::fprintf(stderr, "pictol: %s\n", text.toLocal8Bit().constData());
    auto *box = new QMessageBox(QMessageBox::Information, QStringLiteral("Pictolume"), text, QMessageBox::Ok, window);
    box->setObjectName(QStringLiteral("stoppedSession"));
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->open();
}

}  // namespace

int pictolEntry(int argc, char **argv, const QString &programDir)
{
    const QString file = fileArgument(argc, argv);
    std::unique_ptr<QApplication> own;
    if (!QCoreApplication::instance()) own = std::make_unique<QApplication>(argc, argv);
    startDrawingThreads();
    // Mend: the program's folder becomes the working folder (the file
    // argument was made absolute before), so that "../common/icons/" and the
    // other folders beside the program are found when it is started from
    // any other folder; the translator's "." is then the program's folder.
    QDir::setCurrent(programDir.isEmpty() ? QCoreApplication::applicationDirPath() : programDir);
    const QStringList settingsWords = useSuiteSettings();

    QApplication::setStyle(new PictolStyle);
    qApp->setStyleSheet(QStringLiteral("QToolTip {\nbackground-color: yellow;\ncolor: black;\n"
                                       "border: 2px solid darkkhaki;\npadding: 2px;\nopacity: 200;\n}"));
    qApp->setStyleSheet(QStringLiteral("QPushButton { icon-size: 22px; }"));
    setDefaultSettings();
    removeStaleTempDirectories();
    // The suite's private temporary folders that ended runs left.
    qbase::sweepTempLeftovers();
    // Files of print jobs whose printing program was killed.
    sweepPrintJobFolder();
    initClipboardDirectory();
    readSettings(QStringLiteral("%1/.velmor").arg(QString::fromLocal8Bit(qgetenv("HOME"))));

    QFont font(getFontXft(), getFontNormalPointSize());
    font.setWeight(getFontWeight() >= 75 ? QFont::Bold : QFont::Normal);
    font.setItalic(getFontItalic() != 0);
    QApplication::setFont(font);

    if (!loadCatalogues()) {
        QMessageBox::warning(nullptr, QStringLiteral("Message file"),
                             QStringLiteral("Could not load language file!"), QMessageBox::Ok);
        return 0;
    }
    // A new image (a new picture, a 1-bit file made indexed, an image a
    // kernel makes) is called by the catalogue's default title.
    setDefaultImageTitle(messageText(10));
    QTranslator translator;
    (void)translator.load(QStringLiteral("pictol.") + QLocale::system().name(), QStringLiteral("."), QString(),
                          QString());
    QCoreApplication::installTranslator(&translator);

    auto *window = new PictolApp;
    appWindow = window;
    window->setImagePath(startImageFolder(getPathImages()));
    window->show();
    settingsFailureShow = showSettingsWords;
    if (!settingsWords.isEmpty()) showSettingsWords(settingsWords.join(QStringLiteral("\n\n")));
    takeStopSignals(window);
    tellStoppedSession(window);
    openStartFile(window, file);

    const int code = QApplication::exec();
    signal(SIGTERM, SIG_DFL);
    signal(SIGHUP, SIG_DFL);
    {
        // The settings are written now, and a failure said (they were
        // dropped at quit without a word).
        QSettings settings;
        settingsWritten(settings);
    }
    settingsFailureShow = nullptr;
    delete window;  // the pipe's notifier with it
    for (int &fd : stopPipe)
        if (fd >= 0) {
            close(fd);
            fd = -1;
        }
    removeClipboardDirectory();
    QCoreApplication::removeTranslator(&translator);
    return code;
}
