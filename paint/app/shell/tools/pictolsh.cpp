// pictolsh: runs pictol's shell services from the command line.
//
//   pictolsh settings [--write LANG]     the settings of "$HOME/.velmor" as used
//   pictolsh message --lang LANG [--dir DIR] N...
//   pictolsh clean-stale                 removes stale pictol* directories
//   pictolsh hold-temp-dir               makes a private directory, prints it
//                                        and keeps it until SIGTERM
//   pictolsh clipboard-store FILE        stores an image in the clipboard folder
#include "clipboard.h"
#include "messages.h"
#include "settings.h"
#include "tempdirs.h"
#include "qbase/openfile.h"

#include <QtCore/QByteArray>
#include <QtGui/QGuiApplication>
#include <QtGui/QImage>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

// Gives back 2, so a command can end with "return usage()" and the process exit status tells a
// wrong command line from a 1 for work that failed.
int usage()
{
    std::fprintf(stderr,
                 "usage: pictolsh settings [--write LANG]\n"
                 "       pictolsh message --lang LANG [--dir DIR] N...\n"
                 "       pictolsh clean-stale\n"
                 "       pictolsh hold-temp-dir\n"
                 "       pictolsh clipboard-store FILE\n");
    return 2;
}

int settingsCommand(const std::vector<std::string> &args)
{
    // Borrowed from the string in args, which the caller keeps alive past the write below.
    const char *language = nullptr;
    for (size_t i = 0; i < args.size(); ++i) {
        // A "--write" in last place has no language after it, fails this test and ends in the
        // usage text.
        if (args[i] == "--write" && i + 1 < args.size())
            language = args[++i].c_str();
        else
            return usage();
    }
    const char *home = std::getenv("HOME");
    // The defaults go in first and the file is read over them; the other order would put the
    // defaults over what was read.
    setDefaultSettings();
    readSettings(QString::fromLocal8Bit(home ? home : "") + QStringLiteral("/.velmor"));
    const SettingKeyRow *table = settingsKeyTable();
    // The listing comes before any write, so with "--write" it shows the settings as they were
    // read, not as they are written afterwards.
    for (int k = 0; k < SK_COUNT; ++k)
        std::printf("%s %s\n", table[k].name, settingValueText(k).toUtf8().constData());
    std::fflush(stdout);
    if (language && !writeSettings(language)) {
        std::fprintf(stderr, "pictolsh: %s not written\n", settingsFilePath().toLocal8Bit().constData());
        return 1;
    }
    return 0;
}

// Options and numbers may come in any order, because the catalogue is loaded after the whole line
// has been read. A word that is no number counts as message 0, since atoi gives 0 for it.
int messageCommand(const std::vector<std::string> &args)
{
    std::string language;
    std::vector<int> numbers;
    for (size_t i = 0; i < args.size(); ++i) {
        if (args[i] == "--lang" && i + 1 < args.size())
            language = args[++i];
        else if (args[i] == "--dir" && i + 1 < args.size())
            setMessageCatalogueFolder(QString::fromLocal8Bit(args[++i].c_str()));
        else
            numbers.push_back(std::atoi(args[i].c_str()));
    }
    if (language.empty()) return usage();
    if (!loadMessageCatalogue(language.c_str())) {
        std::fprintf(stderr, "pictolsh: no catalogue pictol.%s.msg in %s\n", language.c_str(),
                     messageCatalogueFolder().toLocal8Bit().constData());
        return 1;
    }
    // Without numbers nothing is printed and the command still succeeds, which makes it a plain
    // test that the catalogue loads.
    for (int n : numbers) std::printf("%s\n", messageText(n).toUtf8().constData());
    return 0;
}

int holdTempDirCommand()
{
    // sigwait needs these signals blocked in the calling thread. Blocking them before the
    // directory exists also keeps a signal that comes during its creation pending, rather than
    // ending the process with the directory left behind.
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, SIGTERM);
    sigaddset(&set, SIGINT);
    sigprocmask(SIG_BLOCK, &set, nullptr);
    QString dir;
    if (!createUniqueTempDir(tempFolder().toLocal8Bit().constData(), "pictol", dir)) {
        std::fprintf(stderr, "pictolsh: no temporary directory\n");
        return 1;
    }
    std::printf("%s\n", dir.toLocal8Bit().constData());
    // Into a pipe stdout is fully buffered, so without the flush the reader would not see the path
    // while the process waits.
    std::fflush(stdout);
    int sig = 0;
    sigwait(&set, &sig);
    removeTempDir(dir);
    return 0;
}

// Exits with 2 for a wrong command line or a file that gives no image, and with 1 when the
// clipboard folder is unusable or the store fails.
int clipboardStoreCommand(const std::vector<std::string> &args)
{
    if (args.size() != 1) return usage();
    initClipboardDirectory();
    if (!clipboardDirectoryUsable()) return 1;
    // only a regular file: a FIFO or a device would hold the read
    const QImage image =
        qbase::readableRegularFile(args[0]) ? QImage(QString::fromLocal8Bit(args[0].c_str())) : QImage();
    if (image.isNull()) {
        std::fprintf(stderr, "pictolsh: cannot read %s\n", args[0].c_str());
        return 2;
    }
    return storeClipboardImage(image) ? 0 : 1;
}

}  // namespace

int main(int argc, char **argv)
{
    if (argc < 2) return usage();
    // Qt picks its platform when the application object is made, so this must come before it. A
    // platform already set in the environment stays.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    const std::string command = argv[1];
    // The check of argc above keeps argv + 2 within the array; a command without arguments gives
    // an empty list.
    const std::vector<std::string> args(argv + 2, argv + argc);
    if (command == "settings") return settingsCommand(args);
    if (command == "message") return messageCommand(args);
    if (command == "clean-stale") {
        if (!args.empty()) return usage();
        removeStaleTempDirectories();
        return 0;
    }
    if (command == "hold-temp-dir") return args.empty() ? holdTempDirCommand() : usage();
    if (command == "clipboard-store") return clipboardStoreCommand(args);
    return usage();
}
