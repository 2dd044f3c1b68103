// A guide line over the canvas: a 2-pixel line across the view, placed,
// moved and deleted by the ruler that made it. It changes no pixel of the
// picture and is not stored.
#pragma once

#include <QtWidgets/QWidget>

class QAbstractScrollArea;
class QPaintEvent;

class Guide : public QWidget {
    Q_OBJECT
public:
    enum Type { Horizontal = 1, Vertical = 2 };
    // A child of the view's viewport; the view's size gives its length.
    Guide(QAbstractScrollArea *view, int type);
    int type() const { return type_; }

    // The clock whose parity of seconds chooses the colours (whole seconds
    // since the epoch); null restores the system clock.
    using Clock = long long (*)();
    static void setClock(Clock clock);

protected:
    void paintEvent(QPaintEvent *e) override;

private:
    int type_;
    QAbstractScrollArea *view_;
};
