// Creating, opening and saving documents: the name rules, the save dialogs
// driven as a user would (a timer fills the dialog's name, picks a filter
// and accepts), the warning boxes, and the written files read back.
#include "docfile.h"

#include "doc_fixture.h"
#include "imageio.h"
#include "messages.h"
#include "pictoldoc.h"
#include "qload.h"
#include "qtest.h"
#include "settings.h"

#include <QtCore/QFileInfo>
#include <QtCore/QTimer>
#include <QtGui/QCursor>
#include <QtGui/QImage>
#include <QtGui/QPixmap>
#include <QtTest/QSignalSpy>
#include <QtWidgets/QApplication>
#include <QtWidgets/QFileDialog>
#include <QtWidgets/QAbstractButton>
#include <QtWidgets/QLabel>
#include <QtWidgets/QMessageBox>

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <fstream>
#include <functional>
#include <memory>

namespace {

using layertest::indexed;
using layertest::numbered;

// Answers the next modal dialog: a file dialog gets the name and the filter
// and is accepted (or cancelled when name is empty); a message box is
// closed and its text kept.
struct DialogDriver {
    QString name, filter;
    QStringList seenFilters;
    QString seenSelected, seenCaption, seenStart, messages;
    int dialogs = 0;
    int boxesUnderWaitCursor = 0;  // message boxes shown with an override cursor set
    int generation = 0;
    void arm()
    {
        const int g = generation;
        QTimer::singleShot(50, [this, g] {
            if (g == generation) answer();  // a chain of an earlier use ends here
        });
    }
    void answer()
    {
        QWidget *w = QApplication::activeModalWidget();
        if (auto *fd = qobject_cast<QFileDialog *>(w)) {
            ++dialogs;
            seenFilters = fd->nameFilters();
            seenSelected = fd->selectedNameFilter();
            seenCaption = fd->windowTitle();
            seenStart = fd->selectedFiles().value(0);
            if (name.isEmpty()) {
                fd->reject();
                return;
            }
            if (!filter.isEmpty()) fd->selectNameFilter(filter);
            // selectFile leaves the name field alone while it has the focus
            // (as soon as the window is active): take the focus away first.
            if (QWidget *f = QApplication::focusWidget(); f && fd->isAncestorOf(f)) f->clearFocus();
            fd->selectFile(name);
            if (fd->selectedFiles() != QStringList(name) || dialogs > 20) {
                fd->reject();  // the name did not arrive: fail instead of answering forever
                return;
            }
            QMetaObject::invokeMethod(fd, "accept");
            arm();  // a warning box may follow
            return;
        }
        if (auto *box = qobject_cast<QMessageBox *>(w)) {
            messages += box->text() + (box->informativeText().isEmpty() ? QString() : " | " + box->informativeText()) + "\n";
            if (QApplication::overrideCursor()) ++boxesUnderWaitCursor;
            arm();
            // Yes, or the button that goes on (Save in a notice before a write)
            QAbstractButton *yes = box->button(QMessageBox::Yes);
            for (QAbstractButton *b : box->buttons())
                if (!yes && box->buttonRole(b) == QMessageBox::AcceptRole) yes = b;
            if (yes)
                yes->click();
            else
                box->accept();
            return;
        }
        if (dialogs == 0 && messages.isEmpty()) arm();
    }
};

// The one driver: its timers may still fire after a test has ended.
DialogDriver &theDriver()
{
    static DialogDriver d;
    return d;
}

// Ends the driver's answering: the test answers its dialogs itself.
void stopDriving() { ++theDriver().generation; }

DialogDriver &drive(const QString &name = QString(), const QString &filter = QString())
{
    DialogDriver &d = theDriver();
    d.name = name;
    d.filter = filter;
    d.seenFilters.clear();
    d.seenSelected.clear();
    d.seenStart.clear();
    d.messages.clear();
    d.dialogs = 0;
    d.boxesUnderWaitCursor = 0;
    ++d.generation;
    d.arm();
    return d;
}

class DocFileTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        restoreBuiltInSettings();
        clearMessageCatalogue();
    }
    qtest::TempDir dir;
    QString file(const char *n) const { return QString::fromStdString(dir.file(n)); }
};

TEST_F(DocFileTest, NameRules)
{
    struct Case {
        const char *typed, *filter;
        int type;
        const char *result;
    } cases[] = {
        {"pic.jpg", "PNG files (*.png)", kRgb, "pic.png"},
        {"pic.jpg", "JPEG files (*.jpg *.jpeg)", kRgb, "pic.jpg"},
        {"pic.jpg", "JPEG files (*.jpg *.jpeg)", kIndexed, "pic.png"},
        {"tile.bmp", "GIF files (*.gif)", kIndexed, "tile.gif"},
        {"tile.tiff", "TIFF files (*.tif)", kIndexed, "tile.tif"},
        {"noext", "PNG files (*.png)", kIndexed, "noext.png"},
        {"Pic.JPEG", "BMP files (*.bmp)", kRgb, "Pic.bmp"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.typed);
        QString p = c.typed;
        applyFilterSuffix(&p, c.filter);
        fixSaveName(&p, c.type);
        EXPECT_EQ(p, QString(c.result));
    }
    QString saved = "old.jpg";  // an indexed picture under a JPEG name
    EXPECT_TRUE(fixSaveName(&saved, kIndexed));
    EXPECT_EQ(saved, QString("old.png"));
    // the document's TIFF entry lists every file, the layer's only *.tif;
    // the TIFF setting preselects the entry of the list shown
    EXPECT_EQ(saveFilterList(false, true),
              QString("PNG files (*.png);;JPEG files (*.jpg *.jpeg);;TIFF files (*.tif *);;BMP files (*.bmp);;"));
    EXPECT_EQ(saveFilterList(true, false),
              QString("PNG files (*.png);;GIF files (*.gif);;TIFF files (*.tif);;BMP files (*.bmp);;"));
    QString tiff = "TIFF files (*.tif *)";
    setImageFormatFromFilter(tiff);
    EXPECT_EQ(preselectedSaveFilter(false), QString("TIFF files (*.tif *)"));
    EXPECT_EQ(preselectedSaveFilter(true), QString("TIFF files (*.tif)"));
}

// The chosen filter gives the suffix: a typed one of a format written gives
// way to it (pic.jpg with PNG chosen: pic.png); any other name gets the
// filter's suffix added ("pic.xyz" with GIF: "pic.xyz.gif"); the chosen
// filter stays the format.
TEST_F(DocFileTest, ChosenFilterGivesTheSuffix)
{
    struct Case {
        const char *typed, *filter;
        int type;
        bool layer;
        const char *result;
    } cases[] = {
        {"r8.gif", "PNG files (*.png)", kIndexed, false, "r8.png"},
        {"mirror.bmp", "PNG files (*.png)", kRgb, false, "mirror.png"},
        {"t.tiff", "PNG files (*.png)", kIndexed, false, "t.png"},
        {"t.tif", "PNG files (*.png)", kIndexed, true, "t.png"},
        {"Pic.JPEG", "BMP files (*.bmp)", kRgb, false, "Pic.bmp"},
        {"pic.jpg", "PNG files (*.png)", kIndexed, false, "pic.png"},
        {"pic.jpg", "JPEG files (*.jpg *.jpeg)", kIndexed, false, "pic.png"},  // never JPEG for indexed
        {"tile.tiff", "TIFF files (*.tif *)", kIndexed, false, "tile.tif"},
        {"noext", "GIF files (*.gif)", kIndexed, false, "noext.gif"},
        {"plan.v2", "PNG files (*.png)", kIndexed, false, "plan.v2.png"},
        {"v1.2", "PNG files (*.png)", kIndexed, false, "v1.2.png"},
        {"/some.dir/plain", "TIFF files (*.tif *)", kRgb, false, "/some.dir/plain.tif"},
        {"drape.xyz", "PNG files (*.png)", kRgb, false, "drape.xyz.png"},
        {"pic.xyz", "GIF files (*.gif)", kIndexed, true, "pic.xyz.gif"},
        {"pic.xyz", "TIFF files (*.tif)", kRgb, true, "pic.xyz.tif"},
        {"pic.xyz", "JPEG files (*.jpg *.jpeg)", kRgb, false, "pic.xyz.jpg"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.typed) + " " + c.filter);
        QString p = c.typed, filter = c.filter;
        resolveSaveName(&p, c.type, &filter, c.layer);
        EXPECT_EQ(p, QString(c.result));
        EXPECT_EQ(filter, QString(c.filter));
    }
}

TEST_F(DocFileTest, SaveDialogsByImageType)
{
    struct Case {
        const char *name;
        int depth;
        const char *typed, *filter, *written, *format, *stored;
    } cases[] = {
        {"indexed png", 8, "a.jpg", "PNG files (*.png)", "a.png", "png", "png"},
        {"indexed gif", 8, "tile", "GIF files (*.gif)", "tile.gif", "gif", "gif"},
        {"indexed, typed bmp", 8, "tile.bmp", "GIF files (*.gif)", "tile.gif", "gif", "gif"},
        {"indexed tiff", 8, "t.tiff", "TIFF files (*.tif *)", "t.tif", "tif", "tif"},
        {"indexed, unknown suffix", 8, "pic.xyz", "GIF files (*.gif)", "pic.xyz.gif", "gif", "gif"},
        {"indexed bmp", 8, "b", "BMP files (*.bmp)", "b.bmp", "bmp", "bmp"},
        {"rgb jpeg", 24, "pic.jpg", "JPEG files (*.jpg *.jpeg)", "pic.jpg", "jpg", "jpe"},
        {"rgb, typed jpeg", 24, "pic2.jpg", "PNG files (*.png)", "pic2.png", "png", "png"},
        {"rgb tiff", 24, "r", "TIFF files (*.tif *)", "r.tif", "tif", "tif"},
        {"rgb, unknown suffix", 24, "pic.xyz", "PNG files (*.png)", "pic.xyz.png", "png", "png"},
        {"rgb, typed png", 24, "r2.png", "BMP files (*.bmp)", "r2.bmp", "bmp", "bmp"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        restoreBuiltInSettings();
        auto doc = doctest::docWith(c.depth == 8 ? indexed(13, 9, 40) : numbered(13, 9));
        doc->layer(0)->image().setDpi(150000, 75000);
        doctest::addFloating(doc.get(), 3, c.depth);
        doc->selectLayer(0);
        QSignalSpy removed(doc.get(), &PictolDoc::removeLayer);
        DialogDriver &d = drive(file(c.typed), c.filter);
        QString name;
        ASSERT_TRUE(saveDocumentAs(*doc, false, &name)) << d.messages.toStdString();
        EXPECT_EQ(d.dialogs, 1);
        EXPECT_EQ(d.seenSelected, QString("PNG files (*.png)"));  // from IMAGE_FORMAT
        EXPECT_EQ(d.seenFilters.contains(QString("GIF files (*.gif)")), c.depth == 8);
        EXPECT_EQ(d.seenFilters.contains(QString("JPEG files (*.jpg *.jpeg)")), c.depth == 24);
        EXPECT_TRUE(d.seenFilters.contains(QString("TIFF files (*.tif *)"))) << d.seenFilters.join(";").toStdString();
        EXPECT_EQ(name, file(c.written));
        EXPECT_EQ(getImageFormat(), QString(c.stored));  // the chosen filter stored back
        // The document keeps its layers; the file holds what flattening
        // them gives.
        EXPECT_EQ(removed.count(), 0);
        EXPECT_EQ(doc->layerCount(), 4);
        doc->flatten();
        // Read back by the bridge and by ImageMagick.
        PictolImage back;
        ASSERT_TRUE(back.load(name));
        const PictolImage &img = doc->mainLayer()->image();
        ASSERT_EQ(back.width(), 13);
        PictolImage rgb = img.copy();
        rgb.convertTo(2);
        ASSERT_TRUE(rgb.save(file("ref.png")));
        std::string out;
        const int rc = qtest::run({"sh", "-c", "compare -metric AE \"$1\" \"$2\" null: 2>&1", "sh",
                                   name.toStdString(), dir.file("ref.png")}, &out);
        if (std::string(c.format) == "jpg") {
            qtest::run({"sh", "-c", "compare -metric PSNR \"$1\" \"$2\" null: 2>&1", "sh", name.toStdString(),
                        dir.file("ref.png")}, &out);
            EXPECT_GT(std::atof(out.c_str()), 25.0) << out;
        } else {
            EXPECT_EQ(rc, 0) << out;
            EXPECT_EQ(std::atof(out.c_str()), 0.0) << out;
        }
        if (std::string(c.format) == "tif") {
            qtest::run({"tiffinfo", name.toStdString()}, &out);
            EXPECT_NE(out.find("Image Width: 13 Image Length: 9"), std::string::npos) << out;
            EXPECT_NE(out.find("Resolution: 150, 75"), std::string::npos) << out;
        }
        // The second save goes to the same file without a dialog.
        ASSERT_TRUE(saveDocumentAs(*doc, false, &name));
        EXPECT_EQ(name, file(c.written));
    }
}

// A layer is saved with its background colour where it shows nothing:
// outside its mask and at its transparent colours; an indexed layer gets one
// palette entry of that colour, so the file holds no undefined index.
TEST_F(DocFileTest, SaveLayerAsFillsTheBackground)
{
    for (int depth : {8, 24}) {
        SCOPED_TRACE(depth);
        restoreBuiltInSettings();
        auto doc = doctest::docWith(indexed(9, 7, 12));
        doctest::addFloating(doc.get(), 1, depth);
        Layer *l = doc->layer(1);
        QImage mask(4, 3, QImage::Format_MonoLSB);
        mask.fill(1);
        mask.setPixel(0, 0, 0);
        mask.setPixel(3, 2, 0);
        l->setMask(mask);
        l->setBgIndex(2);
        l->setBgRgb(qRgb(0x12, 0x34, 0x56));
        if (depth == 8) l->setTransparent(1, true);  // pixel (1, 0) holds index 1
        doc->selectLayer(1);
        const PictolImage source = l->backup().copy();
        const QRgb bg = depth == 8 ? source.color(2) : qRgb(0x12, 0x34, 0x56);

        DialogDriver &d = drive(file(depth == 8 ? "layer8" : "layer24"), "PNG files (*.png)");
        saveLayerAs(*doc);
        EXPECT_EQ(d.dialogs, 1);
        EXPECT_EQ(d.seenFilters.contains(QString("GIF files (*.gif)")), depth == 8);
        const QString written = file(depth == 8 ? "layer8.png" : "layer24.png");
        EXPECT_EQ(l->filePath(), written);
        PictolImage back;
        ASSERT_TRUE(back.load(written)) << d.messages.toStdString();
        ASSERT_EQ(back.width(), 4);
        ASSERT_EQ(back.height(), 3);
        if (depth == 8) {
            ASSERT_EQ(back.type(), kIndexed);
            // The writer keeps the entries in use: 0, 2 and 3 (1 is
            // transparent) and the added background entry, last, apart
            // from entry 2 of the same colour.
            EXPECT_EQ(back.colorTableCount(), source.colorTableCount());
        }
        for (int y = 0; y < 3; ++y)
            for (int x = 0; x < 4; ++x) {
                SCOPED_TRACE(x * 10 + y);
                const bool shows = !((x == 0 && y == 0) || (x == 3 && y == 2) ||
                                     (depth == 8 && source.pixelIndex(x, y) == 1));
                EXPECT_EQ(back.pixel(x, y) | 0xff000000, (shows ? source.pixel(x, y) : bg) | 0xff000000);
                if (depth == 8 && !shows) { EXPECT_EQ(back.pixelIndex(x, y), back.colorTableCount() - 1); }
            }
        EXPECT_EQ(doc->layerCount(), 2);  // the document is not flattened
    }
}

// An indexed layer of 255 colours or more has no entry to spare for a
// background: it is saved with all its pixels, those outside its mask and
// of its transparent colours included; the layer dialog's TIFF entry is
// "*.tif" alone.
TEST_F(DocFileTest, SaveLayerAsKeepsAFullPalettesPixels)
{
    for (int colours : {255, 256}) {
        SCOPED_TRACE(colours);
        auto doc = doctest::docWith(indexed(9, 7, 12));
        PictolImage full = indexed(4, 3, colours);
        doc->addLayer(&full, nullptr, 2, 2);
        Layer *l = doc->layer(1);
        QImage mask(4, 3, QImage::Format_MonoLSB);
        mask.fill(1);
        mask.setPixel(0, 0, 0);
        l->setMask(mask);
        l->setBgIndex(2);
        l->setTransparent(1, true);
        doc->selectLayer(1);
        const PictolImage source = l->backup().copy();
        const QString name = QString("full%1").arg(colours);
        DialogDriver &d = drive(file(name.toLatin1().constData()), "PNG files (*.png)");
        saveLayerAs(*doc);
        EXPECT_TRUE(d.seenFilters.contains(QString("TIFF files (*.tif)"))) << d.seenFilters.join(";").toStdString();
        PictolImage back;
        ASSERT_TRUE(back.load(file((name + ".png").toLatin1().constData()))) << d.messages.toStdString();
        ASSERT_EQ(back.width(), 4);
        for (int y = 0; y < 3; ++y)
            for (int x = 0; x < 4; ++x) {
                SCOPED_TRACE(x * 10 + y);
                EXPECT_EQ(back.pixel(x, y) | 0xff000000, source.pixel(x, y) | 0xff000000);
            }
    }
}

TEST_F(DocFileTest, CancelAndWriteFailure)
{
    auto doc = doctest::docWith(indexed(5, 4, 6));
    drive();  // no name given: the dialog is cancelled
    QString name = "x";
    EXPECT_FALSE(saveDocumentAs(*doc, true, &name));
    EXPECT_TRUE(name.isEmpty());

    // A folder nobody may write to, not even the superuser.
    DialogDriver &d = drive();
    EXPECT_FALSE(saveDocumentTo(*doc, "/proc/pictol-save-test.png"));
    EXPECT_EQ(d.messages.count('\n'), 1);  // the save error (message 509)

    // The question about writing over names the file that is written: the
    // name typed without a suffix becomes "over.png".
    qtest::writeFile(dir.file("over.png"), "old");
    DialogDriver &o = drive(file("over"), "PNG files (*.png)");
    EXPECT_TRUE(saveDocumentAs(*doc, true, &name));
    EXPECT_EQ(name, file("over.png"));
    EXPECT_TRUE(o.messages.contains(file("over.png") + " already exists")) << o.messages.toStdString();
}

// The bits per channel in a PNG file's header.
int bitsPerChannel(const QString &png)
{
    const std::vector<uint8_t> head = qtest::readFile(QFile::encodeName(png).toStdString());
    return head.size() > 24 ? head[24] : 0;
}

// A BMP file of `header` bytes of information header, `bits` per pixel and
// the given compression, with a palette and a few rows of data.
std::vector<uint8_t> bmpFile(uint32_t header, int bits, uint32_t compression)
{
    std::vector<uint8_t> f(14 + header + 1024 + 64, 0);
    auto put32 = [&f](size_t at, uint32_t v) {
        for (int i = 0; i < 4; ++i) f[at + i] = uint8_t(v >> (8 * i));
    };
    f[0] = 'B';
    f[1] = 'M';
    put32(2, uint32_t(f.size()));
    put32(10, 14 + header + 1024);
    put32(14, header);
    put32(18, 4);  // width
    put32(22, 2);  // height
    f[26] = 1;     // planes
    f[28] = uint8_t(bits);
    put32(30, compression);
    return f;
}

// A file that cannot be opened is named with the reason: it is empty, it is
// no picture, it ends early, it is a kind of its format the loaders do not
// read (BMPs said as such), or it is larger than pictures may be.
TEST_F(DocFileTest, OpenFailureSaysWhy)
{
    setMessageCatalogueFolder(QString::fromStdString(qtest::sourceDir() + "/common/msg"));
    ASSERT_TRUE(loadMessageCatalogue("eng"));
    auto doc = doctest::docWith(indexed(9, 7, 12));
    ASSERT_TRUE(indexed(60, 50, 8).save(file("pic.png")));
    const std::vector<uint8_t> whole = qtest::readFile(dir.file("pic.png"));
    qtest::writeFile(dir.file("cut.png"), std::vector<uint8_t>(whole.begin(), whole.begin() + whole.size() / 2));
    qtest::writeFile(dir.file("words.png"), "a few words, and no picture at all");
    qtest::writeFile(dir.file("empty.png"), "");
    qtest::writeFile(dir.file("rle8.bmp"), bmpFile(40, 8, 1));
    qtest::writeFile(dir.file("rle4.bmp"), bmpFile(40, 4, 2));
    qtest::writeFile(dir.file("masks32.bmp"), bmpFile(124, 32, 3));
    qtest::writeFile(dir.file("os2.bmp"), bmpFile(64, 24, 0));
    qtest::writeFile(dir.file("sixteen.bmp"), bmpFile(40, 16, 0));
    // a GIF without a global colour table, which the loader does not read
    qtest::writeFile(dir.file("local.gif"), std::string("GIF89a\x02\x00\x02\x00\x00\x00\x00,\x00\x00\x00\x00", 18));
    // 70000 pixels wide: more than a picture may be
    QImage wide(70000, 1, QImage::Format_Mono);
    wide.fill(0);
    ASSERT_TRUE(wide.save(file("wide.png"), "PNG"));
    const QString bmpKind = messageText(890);
    const struct {
        const char *name;
        QString reason;
    } cases[] = {{"cut.png", messageText(867)},
                 {"words.png", messageText(866)},
                 {"empty.png", messageText(864)},
                 {"missing.png", messageText(863)},
                 {"rle8.bmp", bmpKind},
                 {"rle4.bmp", bmpKind},
                 {"masks32.bmp", bmpKind},
                 {"os2.bmp", bmpKind},
                 {"sixteen.bmp", bmpKind},
                 {"local.gif", messageText(892).arg("GIF")},
                 {"wide.png", messageText(893).arg(70000).arg(1).arg(65519)}};
    for (const auto &c : cases) {
        DialogDriver &box = drive();
        testing::internal::CaptureStderr();
        EXPECT_FALSE(openDocument(*doc, file(c.name))) << c.name;
        // the cause is in the box, not on the terminal ("libpng error: Read Error")
        EXPECT_EQ(testing::internal::GetCapturedStderr().find("libpng"), std::string::npos) << c.name;
        EXPECT_EQ(box.messages, QStringLiteral("%1: %2 | %3\n").arg(messageText(512), file(c.name), c.reason))
            << c.name;
    }
    // an uncompressed BMP of each kind the loader takes still opens, also
    // with a version 4 or 5 header
    for (int bits : {1, 4, 8, 24, 32}) {
        qtest::writeFile(dir.file("plain.bmp"), bmpFile(40, bits, 0));
        EXPECT_TRUE(openDocument(*doc, file("plain.bmp"))) << bits;
    }
    for (int header : {108, 124}) {
        const std::string name = "v" + std::to_string(header) + ".bmp";
        qtest::writeFile(dir.file(name), bmpFile(header, 24, 0));
        EXPECT_TRUE(openDocument(*doc, file(name.c_str()))) << header;
    }
    // A drawing loaded as a layer through a converter that the system's
    // policy stops (as ImageMagick's does for PDF and PostScript): the box
    // names the cause and keeps the converter's own words; the terminal
    // shows none of them.
    const std::string converter = dir.file("policy convert");
    qtest::writeFile(converter, "#!/bin/sh\necho \"convert: attempt to perform an operation not allowed by the security "
                                "policy \\`PDF' @ error/constitute.c/IsCoderAuthorized/426.\" >&2\nexit 1\n");
    chmod(converter.c_str(), 0755);
    const std::string savedCommand = llibGetVectorPreviewCommand() ? llibGetVectorPreviewCommand() : "";
    llibSetVectorPreviewCommand(("'" + converter + "' -background white -alpha remove").c_str());
    qtest::writeFile(dir.file("page.pdf"), "%PDF-1.4\n%%EOF\n");
    {
        DialogDriver &box = drive();
        testing::internal::CaptureStderr();
        testing::internal::CaptureStdout();
        EXPECT_FALSE(addLayerFromFile(*doc, file("page.pdf")));
        const std::string terminal = testing::internal::GetCapturedStdout() + testing::internal::GetCapturedStderr();
        EXPECT_EQ(terminal.find("security policy"), std::string::npos) << terminal;
        EXPECT_EQ(box.messages,
                  QStringLiteral("%1: %2 | The system's ImageMagick security policy forbids reading PDF files, so the "
                                 "converter (the setting VECTOR_PREVIEW_COMMAND in .velmor) cannot render this file."
                                 "\n\npolicy convert ended with status 1:\nconvert: attempt to perform an operation "
                                 "not allowed by the security policy `PDF' @ error/constitute.c/IsCoderAuthorized/426."
                                 "\n")
                      .arg(messageText(512), file("page.pdf")));
    }
    llibSetVectorPreviewCommand(savedCommand.c_str());
    clearMessageCatalogue();
}

// A failed write names the file and the cause; a folder the user may not
// write to is named with "Permission denied", also for a file in it that the
// user may write (the superuser's rights are dropped for the write, as a
// normal user has none there).
TEST_F(DocFileTest, WriteFailureNamesTheFileAndTheCause)
{
    setMessageCatalogueFolder(QString::fromStdString(qtest::sourceDir() + "/common/msg"));
    ASSERT_TRUE(loadMessageCatalogue("eng"));
    auto doc = doctest::docWith(indexed(5, 4, 6));
    const QString locked = file("Mušter dossier é");
    ASSERT_EQ(mkdir(QFile::encodeName(locked).constData(), 0755), 0);
    const QString target = locked + "/pic.png";
    // a picture the user may write, in that folder: the folder is the cause
    const QString writable = locked + "/own.png";
    ASSERT_TRUE(qtest::writeFile(QFile::encodeName(writable).toStdString(), std::string("old")));
    chmod(QFile::encodeName(writable).constData(), 0666);
    ASSERT_EQ(chmod(QFile::encodeName(locked).constData(), 0555), 0);
    const bool root = geteuid() == 0;
    // the sentence about the old file only where there is one
    auto folderCause = [](const QString &folder, int e, bool oldFile = false) {
        return messageText(oldFile ? 901 : 932).arg(folder, QString::fromLocal8Bit(strerror(e)));
    };
    struct Case {
        QString path, cause;
        bool asUser;
    } cases[] = {
        {target, folderCause(locked, EACCES), true},
        {writable, folderCause(locked, EACCES, true), true},
        {file("missing folder") + "/pic.png", folderCause(file("missing folder"), ENOENT), false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.path.toStdString());
        DialogDriver &d = drive();
        if (c.asUser && root) {
            ASSERT_EQ(seteuid(65534), 0);
        }
        const bool saved = saveDocumentTo(*doc, c.path);
        if (c.asUser && root) {
            ASSERT_EQ(seteuid(0), 0);
        }
        EXPECT_FALSE(saved);
        EXPECT_EQ(d.messages, QStringLiteral("%1: %2 | %3\n").arg(messageText(509), c.path, c.cause));
    }
    // the same through the save dialog
    DialogDriver &d = drive(target, "PNG files (*.png)");
    if (root) {
        ASSERT_EQ(seteuid(65534), 0);
    }
    QString name;
    const bool saved = saveDocumentAs(*doc, true, &name);
    if (root) {
        ASSERT_EQ(seteuid(0), 0);
    }
    EXPECT_FALSE(saved);
    EXPECT_TRUE(d.messages.contains(target + " | " + folderCause(locked, EACCES))) << d.messages.toStdString();
    EXPECT_EQ(qtest::listFiles(QFile::encodeName(locked).toStdString()).size(), 1u);
    EXPECT_EQ(qtest::readText(QFile::encodeName(writable).toStdString()), "old");
    chmod(QFile::encodeName(locked).constData(), 0755);
    clearMessageCatalogue();
}

// A plain save of a picture from a file pictol does not write (an opened
// .pcx, an imported drawing or page) writes, without a dialog, a new file
// beside it: its name with ".png" added. A file already there under that
// name is replaced only when the user says so.
TEST_F(DocFileTest, PictureFromAnUnwrittenFormatIsSavedBesideIt)
{
    setMessageCatalogueFolder(QString::fromStdString(qtest::sourceDir() + "/common/msg"));
    ASSERT_TRUE(loadMessageCatalogue("eng"));
    auto doc = std::make_unique<PictolDoc>(nullptr);
    ASSERT_TRUE(indexed(7, 5, 6).save(file("source.png")));
    std::string out;
    ASSERT_EQ(qtest::run({"convert", dir.file("source.png"), dir.file("pic.pcx")}, &out), 0) << out;
    ASSERT_TRUE(openDocument(*doc, file("pic.pcx")));
    DialogDriver &d = drive();
    QString name;
    ASSERT_TRUE(saveDocumentAs(*doc, false, &name)) << d.messages.toStdString();
    EXPECT_EQ(d.dialogs, 0);
    EXPECT_EQ(name, file("pic.pcx.png"));
    EXPECT_EQ(doc->mainLayer()->filePath(), file("pic.pcx.png"));
    PictolImage back;
    ASSERT_TRUE(back.load(name));
    EXPECT_EQ(back.width(), 7);
    // said before it is written: a new file
    EXPECT_EQ(d.messages, messageText(861).arg(file("pic.pcx.png")) + "\n");

    QPixmap page(12, 9);
    page.fill(Qt::darkGreen);
    qtest::writeFile(dir.file("shapes.svg"), "the drawing read by the import");
    qtest::writeFile(dir.file("shapes.svg.png"), "a file of the user's");
    ASSERT_TRUE(openDocumentFromPixmap(*doc, &page, file("shapes.svg")));
    // said to be a new file, then asked about the file there: No keeps it
    // and writes nothing
    stopDriving();
    QStringList asked;
    std::function<void()> answer = [&] {
        auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget());
        if (!box) {
            if (asked.size() < 2) QTimer::singleShot(20, answer);
            return;
        }
        asked << box->text();
        if (QAbstractButton *no = box->button(QMessageBox::No)) {
            no->click();
            return;
        }
        for (QAbstractButton *b : box->buttons())
            if (box->buttonRole(b) == QMessageBox::AcceptRole) b->click();
        QTimer::singleShot(20, answer);
    };
    QTimer::singleShot(20, answer);
    EXPECT_FALSE(saveDocumentAs(*doc, false, &name));
    ASSERT_EQ(asked.size(), 2) << asked.join("|").toStdString();
    EXPECT_EQ(asked[0], messageText(861).arg(file("shapes.svg.png")));
    EXPECT_TRUE(asked[1].contains(file("shapes.svg.png"))) << asked[1].toStdString();
    const std::vector<uint8_t> kept = qtest::readFile(dir.file("shapes.svg.png"));
    EXPECT_EQ(std::string(kept.begin(), kept.end()), "a file of the user's");
    // Yes writes it; from then on it is the document's file
    DialogDriver &yes = drive();
    ASSERT_TRUE(saveDocumentAs(*doc, false, &name));
    EXPECT_EQ(yes.dialogs, 0);
    EXPECT_EQ(name, file("shapes.svg.png"));
    DialogDriver &again = drive();
    ASSERT_TRUE(saveDocumentAs(*doc, false, &name));
    EXPECT_TRUE(again.messages.isEmpty()) << again.messages.toStdString();
    EXPECT_EQ(name, file("shapes.svg.png"));
    clearMessageCatalogue();
}

// Writing a 16-bit PNG back over itself with 8 bits a channel is asked
// first: Save writes it, Save as asks for a name, Cancel writes nothing.
TEST_F(DocFileTest, SixteenBitPictureAsksBeforeLosingDepth)
{
    setMessageCatalogueFolder(QString::fromStdString(qtest::sourceDir() + "/common/msg"));
    ASSERT_TRUE(loadMessageCatalogue("eng"));
    QImage deep(12, 8, QImage::Format_RGBX64);
    deep.fill(QColor::fromRgba64(1000, 20000, 40000));
    const struct {
        const char *button;
        bool saved;
        int depthAfter;
    } cases[] = {{"cancel", false, 16}, {"save", true, 8}, {"save as", true, 16}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.button);
        const QString path = file("deep.png");
        ASSERT_TRUE(deep.save(path, "PNG"));
        ASSERT_EQ(bitsPerChannel(path), 16);
        auto doc = std::make_unique<PictolDoc>(nullptr);
        ASSERT_TRUE(openDocument(*doc, path));
        stopDriving();
        QString text;
        QStringList buttons;
        bool answered = false;
        std::function<void()> answer = [&] {
            auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget());
            if (!box) {
                if (!answered) QTimer::singleShot(20, answer);
                return;
            }
            answered = true;
            text = box->text();
            for (QAbstractButton *b : box->buttons()) buttons << b->text();
            const QString pick = QString(c.button) == "save"      ? messageText(12)
                                 : QString(c.button) == "save as" ? messageText(13) + "..."
                                                                  : messageText(5);
            if (QString(c.button) == "save as") drive(file("copy.png"), "PNG files (*.png)");
            for (QAbstractButton *b : box->buttons())
                if (b->text() == pick) b->click();
        };
        QTimer::singleShot(20, answer);
        QString name;
        EXPECT_EQ(saveDocumentAs(*doc, false, &name), c.saved);
        EXPECT_EQ(text, messageText(862).arg(path));
        buttons.sort();
        QStringList expected{messageText(12), messageText(13) + "...", messageText(5)};
        expected.sort();
        EXPECT_EQ(buttons, expected);
        EXPECT_EQ(bitsPerChannel(path), c.depthAfter);
        if (QString(c.button) == "save as") {
            EXPECT_EQ(name, file("copy.png"));
        }
    }
    // a save as over a 16-bit file says so in its question
    auto doc = doctest::docWith(numbered(6, 5));
    ASSERT_TRUE(deep.save(file("over.png"), "PNG"));
    DialogDriver &o = drive(file("over.png"), "PNG files (*.png)");
    QString name;
    EXPECT_TRUE(saveDocumentAs(*doc, true, &name));
    EXPECT_TRUE(o.messages.contains(messageText(862).arg(file("over.png")))) << o.messages.toStdString();
    clearMessageCatalogue();
}

TEST_F(DocFileTest, OpenAndAddLayers)
{
    auto doc = doctest::docWith(indexed(9, 7, 12));
    ASSERT_TRUE(indexed(6, 5, 8).save(file("pic.png")));
    qtest::writeFile(dir.file("bad.png"), "not a picture");
    doctest::addFloating(doc.get(), 2);

    DialogDriver &box = drive();
    EXPECT_FALSE(openDocument(*doc, file("bad.png")));
    EXPECT_EQ(doc->layerCount(), 3);  // every layer kept
    EXPECT_EQ(box.messages.count('\n'), 1);

    QSignalSpy newDoc(doc.get(), &PictolDoc::newDocSig);
    ASSERT_TRUE(openDocument(*doc, file("pic.png")));
    EXPECT_EQ(newDoc.count(), 1);
    EXPECT_EQ(doc->layerCount(), 1);
    EXPECT_EQ(doc->mainLayer()->filePath(), file("pic.png"));
    EXPECT_EQ(doc->mainLayer()->image().width(), 6);

    EXPECT_TRUE(addLayerFromFile(*doc, file("pic.png")));
    EXPECT_EQ(doc->currentLayer()->kind(), Layer::kPicture);
    EXPECT_TRUE(addNewLayer(*doc, 4, 3, 24, qRgb(1, 2, 3), 0));
    QPixmap pixmap(5, 5);
    pixmap.fill(Qt::red);
    EXPECT_EQ(doc->layerCount(), 3);
    drive();
    const int current = doc->currentIndex();
    EXPECT_FALSE(addLayerFromFile(*doc, file("bad.png")));
    EXPECT_EQ(doc->currentIndex(), current);

    while (doc->layerCount() < 20) addNewLayer(*doc, 2, 2, 8, 0, 4);
    EXPECT_FALSE(addNewLayer(*doc, 2, 2, 8, 0, 4));
    EXPECT_FALSE(addLayerFromPixmap(*doc, &pixmap, "import"));
    PictolDoc empty(nullptr);
    EXPECT_FALSE(addLayerFromFile(empty, file("pic.png")));
    EXPECT_FALSE(addNewLayer(empty, 2, 2, 8, 0, 4));

    newDocument(*doc, 8, 5, 8, qRgb(9, 9, 9), 16);
    EXPECT_EQ(doc->layerCount(), 1);
    EXPECT_TRUE(doc->mainLayer()->filePath().isEmpty());
}

// A picture of an import that cannot be had as a layer: the box says so
// with the normal cursor, though the import shows the wait cursor around
// all its pages; the document keeps its layers.
TEST_F(DocFileTest, ImportedPictureThatFailsTellsWithTheNormalCursor)
{
    auto doc = doctest::docWith(indexed(9, 7, 12));
    const QString imported = file("pages.png");  // the file the import read
    ASSERT_TRUE(indexed(6, 5, 8).save(imported));
    QApplication::setOverrideCursor(Qt::WaitCursor);  // the import's
    DialogDriver &box = drive();
    QPixmap nothing;
    EXPECT_FALSE(addLayerFromPixmap(*doc, &nothing, imported));
    EXPECT_EQ(box.messages.count('\n'), 1);
    EXPECT_TRUE(box.messages.contains(": " + imported)) << box.messages.toStdString();
    EXPECT_EQ(box.boxesUnderWaitCursor, 0);
    EXPECT_EQ(doc->layerCount(), 1);
    while (QApplication::overrideCursor()) QApplication::restoreOverrideCursor();
    // a picture that can be had leaves the importer's cursor alone
    QApplication::setOverrideCursor(Qt::WaitCursor);
    QPixmap page(5, 4);
    page.fill(Qt::red);
    EXPECT_TRUE(addLayerFromPixmap(*doc, &page, imported));
    EXPECT_EQ(doc->layerCount(), 2);
    ASSERT_NE(QApplication::overrideCursor(), nullptr);
    EXPECT_EQ(QApplication::overrideCursor()->shape(), Qt::WaitCursor);
    while (QApplication::overrideCursor()) QApplication::restoreOverrideCursor();
}

// A picture whose pixels cannot be had (the address space held to a
// little more than is in use) leaves the document as it was, and a box
// says why.
TEST_F(DocFileTest, NewPictureThatCannotBeHadKeepsTheDocument)
{
    auto doc = std::make_unique<PictolDoc>(nullptr);
    newDocument(*doc, 8, 5, 8, qRgb(9, 9, 9), 16);
    Layer *before = doc->mainLayer();
    ASSERT_NE(before, nullptr);
    long pages = 0;
    {
        std::ifstream statm("/proc/self/statm");
        statm >> pages;
    }
    ASSERT_GT(pages, 0);
    rlimit saved{};
    ASSERT_EQ(getrlimit(RLIMIT_AS, &saved), 0);
    rlimit tight = saved;
    tight.rlim_cur = rlim_t(pages) * rlim_t(sysconf(_SC_PAGESIZE)) + (rlim_t(64) << 20);
    setMessageCatalogueFolder(QString::fromStdString(qtest::sourceDir() + "/common/msg"));
    ASSERT_TRUE(loadMessageCatalogue("eng"));
    DialogDriver &d = drive();
    ASSERT_EQ(setrlimit(RLIMIT_AS, &tight), 0);
    newDocument(*doc, 9000, 9000, 24, qRgb(255, 255, 255), 15);  // 243 MB
    const bool layerAdded = addNewLayer(*doc, 9000, 9000, 24, qRgb(255, 255, 255), 15);
    setrlimit(RLIMIT_AS, &saved);
    // no box: the debug text only
    EXPECT_EQ(d.messages, QString());
    clearMessageCatalogue();
    EXPECT_FALSE(layerAdded);
    EXPECT_EQ(doc->layerCount(), 1);
    EXPECT_EQ(doc->mainLayer(), before);
    EXPECT_EQ(doc->mainLayer()->image().width(), 8);
    EXPECT_EQ(doc->mainLayer()->image().height(), 5);
}

}  // namespace

int main(int argc, char **argv)
{
    ::testing::InitGoogleTest(&argc, argv);
    ::testing::AddGlobalTestEnvironment(new doctest::AppEnvironment);
    return RUN_ALL_TESTS();
}
