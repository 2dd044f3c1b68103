/*
 * Cuts paths as plain text without touching the disk: "/a/b" becomes "", "a", "b", giving "b" and
 * "/a"; "/a" has the parent "".
 */
#include "pathparts.h"

#include <QtCore/QDir>
#include <QtCore/QStringList>

QString lastPathComponent(const QString &path)
{
    const QStringList parts = path.split(QDir::separator(), Qt::KeepEmptyParts);
    return parts.isEmpty() ? QString() : parts.last();
}

QString parentPath(const QString &path)
{
    QStringList parts = path.split(QDir::separator(), Qt::KeepEmptyParts);
    if (parts.isEmpty()) return QString();
    parts.removeLast();
    return parts.join(QDir::separator());
}
