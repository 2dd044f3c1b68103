/*
 * Collects print queue names by scanning one printcap file line by line. The first existing path
 * decides: the loop returns after it, whether or not it could be opened.
 */
#include "printcap.h"
#include "qbase/openfile.h"

#include <QtCore/QFile>
#include <QtCore/QFileInfo>
#include <QtCore/QTextStream>

#include <unistd.h>

QStringList defaultPrintcapFiles()
{
    return {QStringLiteral("/etc/printcap"), QStringLiteral("/etc/printcap.cups"),
            QStringLiteral("/etc/cups/printcap"), QStringLiteral("/var/run/cups/printcap")};
}

void readPrintcap(QStringList &queues, const QStringList &files)
{
    queues.clear();
    for (const QString &path : files) {
        if (!QFileInfo::exists(path)) continue;
        const int fd = qbase::openRegularFile(QFile::encodeName(path).constData());
        QFile f;
        // After a successful open, f owns the descriptor and closes it when it goes out of scope.
        if (fd < 0 || !f.open(fd, QIODevice::ReadOnly | QIODevice::Text, QFileDevice::AutoCloseHandle)) {
            if (fd >= 0) close(fd);
            return;
        }
        QTextStream in(&f);
        QString line;
        while (in.readLineInto(&line)) {
            line = line.trimmed();
            // Comments, and the ":field:\" continuation lines of a classic
            // entry, name no queue.
            if (line.startsWith(QLatin1Char('#')) || line.startsWith(QLatin1Char(':'))) continue;
            if (!line.contains(QLatin1Char(':'))) continue;
            const qsizetype bar = line.indexOf(QLatin1Char('|'));
            // "lp|office:" gives "lp" and "laser:" gives "laser". The check for a colon above
            // keeps indexOf() from returning -1 here.
            const QString name = (bar >= 0 ? line.left(bar) : line.left(line.indexOf(QLatin1Char(':')))).trimmed();
            if (!name.isEmpty()) queues.append(name);
        }
        return;
    }
}
