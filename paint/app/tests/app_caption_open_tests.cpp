// The window's caption as a document opens and changes: the file's name
// with or without its folder as the FILENAME_PATH_IN_WINDOW_TITLE setting
// says, the size, the zoom and the change remark; a document rectangle of
// width 0 leaving the product's name alone. The repeat view across opens.
#include "app_test_support.h"

#include "layer.h"
#include "pictoldoc.h"
#include "unredo.h"

#include <QtGui/QAction>

#include <QtGui/QImage>

#include <filesystem>

TEST(Caption, FileNameSizeZoomAndChange)
{
    qtest::TempDir dir;
    std::filesystem::create_directories(dir.file("sub folder"));
    const std::string file = dir.file("sub folder/woven cloth.png");
    QImage img(30, 20, QImage::Format_RGB32);
    img.fill(qRgb(200, 40, 10));
    ASSERT_TRUE(img.save(QString::fromStdString(file), "PNG"));
    const QString product = QStringLiteral("Pictolume 5.0.1442");
    const QString changed = QLatin1Char(' ') + messageText(817);
    struct Case {
        int withPath;
        QString shown;
    } const cases[] = {{0, QStringLiteral("woven cloth.png")}, {1, QString::fromStdString(file)}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.withPath);
        apptest::settingsWith({{SK_FILENAME_PATH_IN_WINDOW_TITLE, c.withPath}});
        apptest::Window w;
        QString f = QString::fromStdString(file);
        w.app->loadDocSlot(f);
        const QString base = product + QStringLiteral(": ") + c.shown + QStringLiteral("  (30x20) ");
        EXPECT_EQ(w.app->windowTitle().toStdString(), (base + QStringLiteral("100%")).toStdString());
        w.app->slotShowCaption(0.25, 0.5);
        EXPECT_EQ(w.app->windowTitle().toStdString(), (base + QStringLiteral("25%")).toStdString());
        w.app->slotShowCaption(3.0, 3.0);
        EXPECT_EQ(w.app->windowTitle().toStdString(), (base + QStringLiteral("300%")).toStdString());
        // the horizontal zoom alone, cut to whole percent (not rounded)
        w.app->slotShowCaption(0.6666, 2.0);
        EXPECT_EQ(w.app->windowTitle().toStdString(), (base + QStringLiteral("66%")).toStdString());
        // a change adds the remark, whichever way the name is shown
        // (the caption is shown again after the change, at the view's own zoom)
        w.app->slotColorInvertAll();
        const std::string title = w.app->windowTitle().toStdString();
        EXPECT_TRUE(title.starts_with(base.toStdString())) << title;
        EXPECT_TRUE(title.ends_with((QStringLiteral("%") + changed).toStdString())) << title;
        // no document rectangle: the product's name and the remark alone
        w.app->setSizeCaption(QRect(0, 0, 0, 20));
        EXPECT_EQ(w.app->windowTitle().toStdString(), (product + changed).toStdString());
    }
}

// A document shown in repeat: a failed open (a file that is no picture)
// leaves the repeat view, the folder and the document as they were; a
// successful open shows the new picture in repeat again.
TEST(Caption, RepeatViewAcrossOpens)
{
    apptest::settingsWith({});
    qtest::TempDir dir;
    QImage img(30, 20, QImage::Format_RGB32);
    img.fill(qRgb(200, 40, 10));
    const std::string a = dir.file("a.png"), b = dir.file("b.png");
    ASSERT_TRUE(img.save(QString::fromStdString(a), "PNG"));
    ASSERT_TRUE(img.scaled(12, 8).save(QString::fromStdString(b), "PNG"));
    ASSERT_TRUE(qtest::writeFile(dir.file("broken.png"), std::string("not a picture")));
    apptest::Window w;
    QString f = QString::fromStdString(a);
    w.app->loadDocSlot(f);
    w.app->setRepeatMode(true);
    PictolDoc *doc = w.app->document();
    ASSERT_TRUE(doc->mainLayer()->isTiled());
    w.app->setImagePath(QStringLiteral("/nowhere"));
    {
        apptest::ModalAnswer report([](QDialog *d) { d->accept(); });
        QString broken = QString::fromStdString(dir.file("broken.png"));
        w.app->loadDocSlot(broken);
    }
    EXPECT_TRUE(doc->mainLayer()->isTiled());
    EXPECT_EQ(doc->mainLayer()->filePath(), QString::fromStdString(a));
    EXPECT_EQ(w.app->imageDirectory(), QStringLiteral("/nowhere"));
    EXPECT_FALSE(w.app->undoManager()->isModified());
    f = QString::fromStdString(b);
    w.app->loadDocSlot(f);
    EXPECT_EQ(doc->mainLayer()->filePath(), QString::fromStdString(b));
    EXPECT_TRUE(doc->mainLayer()->isTiled()) << "the new picture shown in repeat";
    EXPECT_EQ(w.app->imageDirectory(), QString::fromStdString(dir.path()));
}
