// The layer record: construction, naming.
#include "layer.h"

#include "iconio/qiconio.h"
#include "messages.h"
#include "settings.h"

#include <QtCore/QStringList>

Layer::Layer(const PictolImage &image, int kind) : image_(image), kind_(kind)
{
    backup_ = image_.copy();
    tiles_.push_back(std::make_unique<Tile>());
    ready_ = !image_.isNull();
    updateRect();
    updateName();
}

Layer::Layer(const QString &path, int kind) : kind_(kind)
{
    tiles_.push_back(std::make_unique<Tile>());
    if (!image_.load(path)) {
        outlineShown_ = false;
        return;
    }
    backup_ = image_.copy();
    ready_ = true;
    updateRect();
    updateName();
    if (!path.contains(QLatin1String("repeatDraw.png"))) {
        const QByteArray history = QByteArray(getImageIconPath()) + "/history";
        saveRecentFile(path.toLocal8Bit().constData(), 1, history.constData(), getNumRecentFiles());
    }
}

void Layer::updateName()
{
    if (kind_ == kRegion) {
        name_ = messageText(646);
    } else if (kind_ == kMain) {
        name_ = messageText(648);
    } else {
        const QStringList parts = image_.fileName().split(QLatin1Char('/'));
        name_ = parts.last().isEmpty() ? messageText(10) : parts.last();
    }
}
