// A small square swatch that shows one palette colour with its palette
// number written on it, and reports right-button presses.
#pragma once

#include <QtGui/QColor>
#include <QtGui/QRgb>
#include <QtWidgets/QWidget>

class ColorButton : public QWidget {
    Q_OBJECT
public:
    // Red with the number -1 until set; at least its size hint.
    ColorButton(QWidget *parent, const char *name);
    // No colour and number 0 (the forms' constructor).
    explicit ColorButton(QWidget *parent);

    void setColor(QRgb rgb, int index);
    QSize sizeHint() const override;
    int index() const { return index_; }
    QColor color() const { return color_; }

signals:
    void rightBtnClicked();

protected:
    void mousePressEvent(QMouseEvent *e) override;
    void paintEvent(QPaintEvent *e) override;

private:
    int index_;
    QColor color_;
};
