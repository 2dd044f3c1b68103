#include "printpreview.h"

#include "canvasview.h"
#include "messages.h"

#include <QtCore/QCoreApplication>
#include <QtGui/QCloseEvent>
#include <QtWidgets/QHBoxLayout>
#include <QtWidgets/QProgressBar>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QVBoxLayout>

// --- progress ---

ShowProgressDialogUI::ShowProgressDialogUI(QWidget *parent, Qt::WindowFlags f) : QDialog(parent, f)
{
    setObjectName(QStringLiteral("ShowProgressDialogUI"));
    resize(276, 97);
    auto *box = new QVBoxLayout(this);
    box->addStretch(1);
    pbar = new QProgressBar(this);
    pbar->setObjectName(QStringLiteral("pbar"));
    pbar->setTextVisible(true);
    box->addWidget(pbar);
    auto *row = new QHBoxLayout();
    row->addStretch(1);
    btnCancel = new QPushButton(this);
    btnCancel->setObjectName(QStringLiteral("btnCancel"));
    row->addWidget(btnCancel);
    box->addLayout(row);
}

ShowProgressDialog::ShowProgressDialog(QWidget *parent, const char *name, const PrintProducerList &producers)
    : ShowProgressDialogUI(parent)
{
    setObjectName(QString::fromLatin1(name ? name : ""));
    setWindowTitle(messageText(130));
    btnCancel->setText(messageText(5));
    // Mend: application-modal. The job runs in the program's own thread and
    // lets events through at every band; a window that is not modal would
    // let the user start a second print, close the picture or quit inside
    // the running job, whose producers and this window would then be used
    // after they are gone.
    setWindowModality(Qt::ApplicationModal);
    int total = 0;
    for (const auto &p : producers) {
        connect(p.get(), &PrintDataProducer::setProgress, this, &ShowProgressDialog::updateProgress);
        total += p->height();
    }
    pbar->setRange(0, std::max(total, 1));
    pbar->reset();
    connect(btnCancel, &QPushButton::clicked, this, &ShowProgressDialog::cancelClicked);
}

void ShowProgressDialog::updateProgress(PrintDataProducer *producer)
{
    if (cancelled_) {
        if (producer) producer->setStatus(1);
        return;
    }
    if (producer) rowsDone_ += producer->bandEnd() - producer->bandStart();
    pbar->setValue(std::min(rowsDone_, pbar->maximum()));
    QCoreApplication::processEvents(QEventLoop::AllEvents);
    // A click seen just now stops the job after this band.
    if (cancelled_ && producer) producer->setStatus(1);
}

void ShowProgressDialog::cancelClicked() { cancelled_ = true; }

// Mend: Escape or the close button cancels the job. Closing the window
// alone would leave the job running with no way left to stop it.
void ShowProgressDialog::reject() { cancelled_ = true; }

// --- preview ---

PreviewDialogUI::PreviewDialogUI(QWidget *parent, Qt::WindowFlags f) : QDialog(parent, f)
{
    setObjectName(QStringLiteral("PreviewDialogUI"));
    resize(600, 466);
    auto *box = new QVBoxLayout(this);
    box->setSpacing(3);
    box->setContentsMargins(5, 5, 5, 5);
    imgView = new PictolView(this, "imgView");
    box->addWidget(imgView, 1);
    auto *row = new QHBoxLayout();
    row->setSpacing(6);
    row->addStretch(1);
    btnClose = new QPushButton(this);
    btnClose->setObjectName(QStringLiteral("btnClose"));
    row->addWidget(btnClose);
    box->addLayout(row);
}

PreviewDialog::PreviewDialog(QWidget *parent, const char *name)
    : PreviewDialogUI(parent, Qt::Dialog | Qt::WindowTitleHint | Qt::CustomizeWindowHint | Qt::WindowCloseButtonHint)
{
    setObjectName(QString::fromLatin1(name ? name : ""));
    setWindowTitle(messageText(158));
    btnClose->setText(messageText(86));
    connect(btnClose, &QPushButton::clicked, this, &PreviewDialog::closeWin);
}

void PreviewDialog::setImage(const PictolImage &image)
{
    if (image.isNull()) return;
    image_ = image;
    imgView->showPreviewImage(&image_);
}

void PreviewDialog::showDialog()
{
    show();
    raise();
}

void PreviewDialog::closeWin()
{
    close();
}

void PreviewDialog::closeEvent(QCloseEvent *e)
{
    // The rendered page is released with the window, whichever way it closes.
    image_ = PictolImage();
    imgView->showPreviewImage(nullptr);
    QDialog::closeEvent(e);
}
