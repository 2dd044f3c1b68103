#include "pictolstyle.h"

#include "settings.h"

#include <QtWidgets/QWidget>

int PictolStyle::pixelMetric(PixelMetric metric, const QStyleOption *option, const QWidget *widget) const
{
    if (metric != PM_SmallIconSize) return QProxyStyle::pixelMetric(metric, option, widget);
    // The property only has to exist: its value is not looked at.
    if (widget && widget->property("recentFileItem").isValid())
        return 120 / std::max(1, getDivideRecentFilesIcon());
    return 22;
}
