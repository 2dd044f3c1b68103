// The paint program's application style: the platform style with small
// icons of 22 pixels, and large thumbnails in the recent-file menus.
#pragma once

#include <QtWidgets/QProxyStyle>

class PictolStyle : public QProxyStyle {
    Q_OBJECT
public:
    PictolStyle() = default;
    int pixelMetric(PixelMetric metric, const QStyleOption *option = nullptr,
                    const QWidget *widget = nullptr) const override;
};
