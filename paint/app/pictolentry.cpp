#include "pictolentry.h"

#include "clipboard.h"
#include "messages.h"
#include "pictolapp.h"
#include "pictolstyle.h"
#include "settings.h"
#include "tempdirs.h"

#include <QtCore/QDir>
#include <QtCore/QFileInfo>
#include <QtCore/QLocale>
#include <QtCore/QTranslator>
#include <QtWidgets/QApplication>
#include <QtWidgets/QMessageBox>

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

void openStartFile(PictolApp *window, const QString &file)
{
    if (!file.isEmpty() && access(file.toLocal8Bit().constData(), R_OK) == 0) {
        QString name = file;
        if (isVectorFile(name))
            window->importDocSlot(name, false);
        else
            window->loadDocSlot(name);
    } else if (getOpenWithBrowse()) {
        window->slotFileBrowse();
    }
}

int pictolEntry(int argc, char **argv, const QString &programDir)
{
    const QString file = fileArgument(argc, argv);
    std::unique_ptr<QApplication> own;
    if (!QCoreApplication::instance()) own = std::make_unique<QApplication>(argc, argv);
    QDir::setCurrent(programDir.isEmpty() ? QCoreApplication::applicationDirPath() : programDir);

    QApplication::setStyle(new PictolStyle);
    qApp->setStyleSheet(QStringLiteral("QToolTip {\nbackground-color: yellow;\ncolor: black;\n"
                                       "border: 2px solid darkkhaki;\npadding: 2px;\nopacity: 200;\n}"));
    qApp->setStyleSheet(QStringLiteral("QPushButton { icon-size: 22px; }"));
    setDefaultSettings();
    removeStaleTempDirectories();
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
    QTranslator translator;
    (void)translator.load(QStringLiteral("pictol.") + QLocale::system().name(), QStringLiteral("."), QString(),
                          QString());
    QCoreApplication::installTranslator(&translator);

    auto *window = new PictolApp;
    appWindow = window;
    window->setImagePath(getPathImages());
    window->show();
    openStartFile(window, file);

    const int code = QApplication::exec();
    delete window;
    removeClipboardDirectory();
    QCoreApplication::removeTranslator(&translator);
    return code;
}
