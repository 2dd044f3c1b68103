// The two small windows of a print job: the progress of the bands with its
// cancel button, and the page preview.
#pragma once

#include "pictolimage.h"
#include "printproducer.h"

#include <QtWidgets/QDialog>

class PictolView;
class QProgressBar;
class QPushButton;

class ShowProgressDialogUI : public QDialog {
    Q_OBJECT
public:
    explicit ShowProgressDialogUI(QWidget *parent, Qt::WindowFlags f = Qt::WindowFlags());

    QProgressBar *pbar;
    QPushButton *btnCancel;
};

// Follows every producer of a job. While it is shown the job runs in the
// program's thread and the dialog lets events through once per band; it is
// application modal, so that nothing but its cancel button takes input then.
class ShowProgressDialog : public ShowProgressDialogUI {
    Q_OBJECT
public:
    ShowProgressDialog(QWidget *parent, const char *name, const PrintProducerList &producers);

    int rowsDone() const { return rowsDone_; }
    bool cancelled() const { return cancelled_; }

public slots:
    void updateProgress(PrintDataProducer *producer);
    void cancelClicked();

protected:
    // Closing the window while the job runs cancels it.
    void reject() override;

private:
    int rowsDone_ = 0;
    bool cancelled_ = false;
};

class PreviewDialogUI : public QDialog {
    Q_OBJECT
public:
    explicit PreviewDialogUI(QWidget *parent, Qt::WindowFlags f = Qt::WindowFlags());

    PictolView *imgView;
    QPushButton *btnClose;
};

class PreviewDialog : public PreviewDialogUI {
    Q_OBJECT
public:
    PreviewDialog(QWidget *parent, const char *name);

    // Keeps the image and shows it; a null image is ignored.
    void setImage(const PictolImage &image);
    void showDialog();
    const PictolImage &image() const { return image_; }

public slots:
    void closeWin();

protected:
    void closeEvent(QCloseEvent *e) override;

private:
    PictolImage image_;
};
