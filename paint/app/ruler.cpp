#include "ruler.h"

#include "standin.h"

Ruler::Ruler(int orientation, QAbstractScrollArea *, QWidget *parent, const char *name, Qt::WindowFlags f)
    : QWidget(parent, f), orientation_(orientation)
{
    setObjectName(QString::fromLatin1(name ? name : ""));
    if (orientation_ == 1)
        setFixedHeight(20);
    else
        setFixedWidth(20);
}

void Ruler::setRange(int, int) {}

void Ruler::setScales(double, double, int, int)
{
    noteStandinCall(orientation_ == 1 ? "Ruler::setScales horizontal" : "Ruler::setScales vertical");
}

void Ruler::setScale(double, int, int) {}

RulerInfo::RulerInfo(QWidget *parent, const char *name) : QWidget(parent)
{
    setObjectName(QString::fromLatin1(name ? name : ""));
}
