#include "keptsettings.h"

#include "iconio/qiconio.h"
#include "qbase/keptfile.h"
#include "qbase/tempdir.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QFileInfo>
#include <QtCore/QSettings>
#include <QtCore/QStringDecoder>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

void (*settingsFailureShow)(const QString &text) = nullptr;

bool wholeSettingsText(const std::string &text, std::string *why)
{
    size_t pos = 0;
    int line = 1;
    while (pos < text.size()) {
        const size_t nl = text.find('\n', pos);
        if (nl == std::string::npos) {
            *why = "its last line is cut short";
            return false;
        }
        const QByteArray raw = QByteArray::fromRawData(text.data() + pos, qsizetype(nl - pos));
        QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
        const QString l = QString(utf8(raw)).trimmed();
        const bool fine = !utf8.hasError() && !raw.contains('\0') &&
                          (l.isEmpty() || l.startsWith(u';') || l.startsWith(u'#') ||
                           (l.startsWith(u'[') && l.endsWith(u']')) || (!l.startsWith(u'[') && l.contains(u'=')));
        if (!fine) {
            *why = "line " + std::to_string(line) + " is no setting";
            return false;
        }
        pos = nl + 1;
        ++line;
    }
    return true;
}

namespace {

// The one-line cause of errno `e`.
QString causeOf(int e) { return QString::fromLocal8Bit(std::strerror(e)); }

// Whether a file may be made or replaced at `path`: its folder can be
// written; else the cause.
QString cannotWrite(const QString &path)
{
    const QString folder = QFileInfo(path).absolutePath();
    if (!QFileInfo(folder).exists()) {
        // Made by the first write, with the folders above it.
        QString up = folder;
        while (!QFileInfo(up).exists() && QFileInfo(up).absolutePath() != up) up = QFileInfo(up).absolutePath();
        return access(QFile::encodeName(up).constData(), W_OK | X_OK) == 0 ? QString() : causeOf(errno);
    }
    return access(QFile::encodeName(folder).constData(), W_OK | X_OK) == 0 ? QString() : causeOf(errno);
}

// Said in the window once a session (every later write would say it
// again), or already at start.
bool writeFailureSaid = false;

void tell(const QString &text)
{
    std::fprintf(stderr, "%s\n", text.toLocal8Bit().constData());
    if (writeFailureSaid || !settingsFailureShow) return;
    writeFailureSaid = true;
    settingsFailureShow(text);
}

}  // namespace

QStringList keepDamagedSettingsFiles(const QByteArray &historyFolder)
{
    QStringList words;
    writeFailureSaid = false;  // a new session
    QString conf;
    {
        const QSettings settings;
        conf = settings.fileName();
    }
    if (!conf.isEmpty()) {
        const std::string path = QFile::encodeName(conf).toStdString();
        bool kept = true;
        const std::string damaged = qbase::keepUnusableFile(path, wholeSettingsText, &kept);
        if (!damaged.empty()) words << QStringLiteral("The settings file ") + QString::fromLocal8Bit(damaged.c_str());
        struct stat st;
        if (!kept) {
            writeFailureSaid = true;
            // A link that cannot be renamed aside would be written through:
            // the settings of this session go to the private temporary
            // folder instead, and are dropped at the end.
            const std::string temp = qbase::privateTempDir();
            if (lstat(path.c_str(), &st) == 0 && S_ISLNK(st.st_mode) && !temp.empty())
                QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, QString::fromLocal8Bit(temp.c_str()));
        } else {
            const QString why = cannotWrite(QString::fromLocal8Bit(qbase::keptFileWriteTarget(path).c_str()));
            if (!why.isEmpty())
                words << QStringLiteral("The settings file %1 cannot be written (%2): the settings of this session "
                                        "are not kept.")
                             .arg(conf, why);
            writeFailureSaid = writeFailureSaid || !why.isEmpty();
        }
    }
    if (!historyFolder.isEmpty() && historyFolder != "/history") {
        const std::string damaged = keepDamagedRecentList(historyFolder.constData());
        if (!damaged.empty()) words << QString::fromLocal8Bit(damaged.c_str());
    }
    return words;
}

bool settingsWritten(QSettings &settings)
{
    settings.sync();
    if (settings.status() == QSettings::NoError) return true;
    // Without an organisation (a test of a dialog alone) Qt keeps no
    // settings at all: nothing the user could mend.
    if (QCoreApplication::organizationName().isEmpty()) return false;
    QString cause = settings.status() == QSettings::FormatError ? QStringLiteral("its text is damaged")
                                                                : cannotWrite(settings.fileName());
    if (cause.isEmpty()) {
        const QFileInfo info(settings.fileName());
        cause = info.isDir() ? QStringLiteral("it is a folder") : QStringLiteral("the write failed");
    }
    tell(QStringLiteral("The settings file %1 cannot be written (%2): the settings of this session are not kept.")
             .arg(settings.fileName(), cause));
    return false;
}

// Mend: the settings file was looked at only at start; a link the user put
// in its place later (to another of the user's files) was followed by Qt's
// writer at the next write, which replaced that file with the settings.
bool changeSettings(const std::function<void(QSettings &)> &change)
{
    QString conf;
    {
        const QSettings settings;
        conf = settings.fileName();
    }
    if (!conf.isEmpty() && !QCoreApplication::organizationName().isEmpty()) {
        bool kept = true;
        const std::string words = qbase::keepUnusableFile(QFile::encodeName(conf).toStdString(), nullptr, &kept);
        if (!words.empty()) {
            const QString text = QStringLiteral("The settings file ") + QString::fromLocal8Bit(words.c_str());
            std::fprintf(stderr, "%s\n", text.toLocal8Bit().constData());
            if (settingsFailureShow) settingsFailureShow(text);
        }
        if (!kept) return false;
    }
    QSettings settings;
    change(settings);
    return settingsWritten(settings);
}

void recentListWritten(int ok, const QByteArray &historyFolder)
{
    if (ok) return;
    const int why = errno;
    tell(QStringLiteral("The recent-file list %1/recent cannot be written (%2): the file is not added to it.")
             .arg(QString::fromLocal8Bit(historyFolder), why ? causeOf(why) : QStringLiteral("the write failed")));
}
