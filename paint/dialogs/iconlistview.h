// The scrolling icon grid of an IconList: one 122 x 122 cell per entry, the
// icon above a text band, drawn band by band through the program's screen
// buffer. Selection by mouse and keys, type-ahead, tooltips with the image's
// technical data; open, open-in-a-new-program, delete and rename requests go
// out as signals.
#pragma once

#include "scrollview.h"

#include <QtCore/QString>

class IconList;
class QFontMetrics;

// Rings the bell for refused input of the browser and its grid; the count of
// rings so far (for tests).
void iconBrowserBeep();
int iconBrowserBeeps();

// A file name as the grid shows it without its suffix: cut at the dot
// nearest the end that has 1 to 5 characters after it and at least 2
// before it; a name without such a dot stays whole.
QString iconNameWithoutSuffix(const QString &name);

class IconListView : public ContentsScrollView {
    Q_OBJECT
public:
    IconListView(QWidget *parent, const char *name);

    void setIconList(IconList *list);
    IconList *iconList() const { return list_; }
    // Lays the grid out for the visible width; repaints when the column
    // count changed or when forced.
    void relayout(bool force);
    void repaintAll();
    // Makes entry i current (an index outside the list keeps the current
    // one), scrolling it into view when asked.
    void setCurrent(int i, bool scroll);
    int cellWidth() const { return cellW_; }
    int cellHeight() const { return cellH_; }
    // The tooltip of entry i, as hovering shows it.
    QString iconTip(int i);
    // The rows a page key moves.
    int rowsPerPage() const;

signals:
    void iconSelected();
    void openImageWithPictolume();
    void deleteImageSig();
    void renameImageSig();
    void iconSelectionChanged();

protected:
    void keyPressEvent(QKeyEvent *e) override;
    void drawContents(QPainter *p, int x, int y, int w, int h) override;
    void contentsMousePressEvent(QMouseEvent *e) override;
    void contentsMouseDoubleClickEvent(QMouseEvent *e) override;
    void contentsMouseMoveEvent(QMouseEvent *e) override;
    void resizeEvent(QResizeEvent *e) override;

private:
    void showIconTip(int i);
    void drawIconCells(QPainter *p, const QFontMetrics &metrics, int x, int y, int w, int h);
    QRect cellRect(int i) const;
    void ensureVisible(int x, int y);

    IconList *list_ = nullptr;
    int contentsW_ = 0, contentsH_ = 0;
    int cellW_ = 122, cellH_ = 122;
    bool attached_ = false;
    int lastTip_ = 0;
    int lastColumns_ = -1;
};
