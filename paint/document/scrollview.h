// A scroll area over a virtual contents area: the contents have a size but
// no widget (a zoomed picture reaches 30 x 65520 pixels, beyond what a
// widget may be), the scroll bars follow that size, and paints and pointer
// events arrive in contents coordinates. The canvas view and the rulers
// build on it.
#pragma once

#include <QtWidgets/QAbstractScrollArea>

class QMouseEvent;
class QWheelEvent;

class ContentsScrollView : public QAbstractScrollArea {
    Q_OBJECT
public:
    explicit ContentsScrollView(QWidget *parent = nullptr);

    int contentsX() const;
    int contentsY() const;
    int contentsWidth() const { return contentsW_; }
    int contentsHeight() const { return contentsH_; }
    int visibleWidth() const;
    int visibleHeight() const;
    void resizeContents(int w, int h);
    void setContentsPos(int x, int y);
    // Repaints the contents rectangle (erase: cleared to the background first).
    void repaintContents(int x, int y, int w, int h, bool erase = true);
    void repaintContents(bool erase = true);
    QPoint viewportToContents(const QPoint &p) const;

public slots:
    void scrollBy(int dx, int dy);

signals:
    // The contents position about to be shown, on every scroll.
    void contentsMoving(int x, int y);

protected:
    // A contents rectangle to paint; the painter is translated to contents coordinates.
    virtual void drawContents(QPainter *painter, int x, int y, int w, int h);
    virtual void contentsMousePressEvent(QMouseEvent *) {}
    virtual void contentsMouseReleaseEvent(QMouseEvent *) {}
    virtual void contentsMouseDoubleClickEvent(QMouseEvent *) {}
    virtual void contentsMouseMoveEvent(QMouseEvent *) {}
    virtual void contentsWheelEvent(QWheelEvent *e);
    virtual void viewportEnter(QEvent *) {}
    virtual void viewportLeave(QEvent *) {}

    bool viewportEvent(QEvent *e) override;
    void scrollContentsBy(int dx, int dy) override;
    void resizeEvent(QResizeEvent *e) override;

private:
    void updateScrollBars();
    int contentsW_ = 0;
    int contentsH_ = 0;
    bool eraseNext_ = false;
};
