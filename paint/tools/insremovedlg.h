// The modeless option window of the insert and remove pixels tool: the
// operation (insert or remove, columns or rows), the position and count,
// before or after, the source of inserted pixels (a colour, a copy of the
// area beside the position, a copy of one line) and the irregular modes
// (a path drawn by the user, or one found along a colour). OK runs the
// operation; the tool fills the position and count from mouse gestures.
#pragma once

#include "insremovedlg_ui.h"

// The source of inserted pixels: 2 colour, 0 area, 1 line (2 at start).
extern int fillSource;
// The source is the area or the line (written by the tool).
extern unsigned char duplicateMode;

class InsertRemovePixelsDialog : public InsertRemovePixelsDialogUI {
    Q_OBJECT
public:
    // The operation types that operationType() gives.
    enum { kInsertColumns = 0, kInsertRows = 1, kRemoveColumns = 2, kRemoveRows = 3 };

    InsertRemovePixelsDialog(QWidget *parent, const char *name);

    int operationType() const;
    // Column types: the position field := a + 1; row types: := b.
    void setPosition(int a, int b);
    void setCount(int n);
    int position() const;
    int count() const;
    // The current layer's size: the position field's maximum follows it.
    void setLimits(int width, int height);
    bool isIrregular() const;
    bool beforeChecked() const;
    bool afterChecked() const;
    bool findPathChecked() const;
    // Closes the window without telling the window (the tool closes it
    // when it is left; closeSig() is for the user's close).
    void closeQuietly();

signals:
    void okBtnClicked();
    void closeSig();
    void selTypeChange(bool on);
    void duplicateChanged(bool on);

public slots:
    void closeDlg();
    void rbBeforeClicked();
    void rbAfterClicked();
    void typeChanged(int id);
    void cbUseVectorsClicked(bool on);
    void cbFindPathClicked(bool on);
    void colorClicked();
    void areaClicked();
    void lineClicked();

protected:
    void closeEvent(QCloseEvent *e) override;
    void reject() override;

private:
    void chooseSource(int source);
    bool columnType() const;

    int layerWidth = 0;
    int layerHeight = 0;
    bool quiet = false;
    bool closing = false;
};
