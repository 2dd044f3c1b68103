// The message catalogue reader.
#include "messages.h"
#include "qbase/openfile.h"

#include <cstdio>
#include <cstring>

namespace {

constexpr int kEntries = 1001;

QString &entry(int n)
{
    static QString table[kEntries];
    return table[n];
}

QString &folder()
{
    // "msg" below the working folder, which is the program's (the run tree
    // lays the catalogues out in bin/msg)
    static QString f = QStringLiteral("./msg/");
    return f;
}

}  // namespace

void setMessageCatalogueFolder(const QString &f)
{
    folder() = f;
    if (!folder().isEmpty() && !folder().endsWith(QLatin1Char('/'))) folder() += QLatin1Char('/');
}

QString messageCatalogueFolder() { return folder(); }

void clearMessageCatalogue()
{
    for (int i = 0; i < kEntries; ++i) entry(i).clear();
}

bool loadMessageCatalogue(const char *language)
{
    const QString name = QStringLiteral("%1pictol.%2.msg")
                             .arg(folder(), QString::fromLocal8Bit(language ? language : ""));
    FILE *f = qbase::fopenRegularFile(name.toLocal8Bit().constData(), "rb");
    if (!f) return false;
    int current = 0;  // 0: the text lines that follow name no entry
    char piece[1000];
    while (std::fgets(piece, sizeof piece, f)) {
        if (piece[0] == '#') {
            int n = 0;
            if (std::sscanf(piece + 1, "%4d", &n) == 1) {
                n %= 1000;
                // A negative number names no entry: its text lines are ignored.
                current = n < 0 ? 0 : n;
            }
            continue;
        }
        if (current == 0) continue;
        QString text = QString::fromUtf8(piece, qsizetype(std::strlen(piece)));
        // The last character goes (normally the line feed), a whole one.
        if (!text.isEmpty()) {
            const qsizetype n = text.size();
            const bool pair = n >= 2 && text[n - 1].isLowSurrogate() && text[n - 2].isHighSurrogate();
            text.chop(pair ? 2 : 1);
        }
        entry(current) = text;
    }
    std::fclose(f);
    return true;
}

QString messageText(int n)
{
    if (n < 0 || n > 1000) return QString();
    return entry(n);
}
