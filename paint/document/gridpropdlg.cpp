// The grid dialog and its form.
#include "gridpropdlg.h"

#include "messages.h"

#include <QtWidgets/QButtonGroup>
#include <QtWidgets/QGridLayout>
#include <QtWidgets/QGroupBox>
#include <QtWidgets/QHBoxLayout>
#include <QtWidgets/QLabel>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QRadioButton>
#include <QtWidgets/QSpinBox>
#include <QtWidgets/QVBoxLayout>

GridPropDialogUI::GridPropDialogUI(QWidget *parent, const char *name, bool modal) : QDialog(parent)
{
    if (name) setObjectName(name);
    setModal(modal);
    auto *top = new QVBoxLayout(this);
    auto *row = new QHBoxLayout;
    gbGridSize = new QGroupBox(this);
    gbGridSize->setObjectName("gbGridSize");
    auto *sizes = new QGridLayout(gbGridSize);
    lbWidth = new QLabel(gbGridSize);
    lbWidth->setObjectName("lbWidth");
    sbWid = new QSpinBox(gbGridSize);
    sbWid->setObjectName("sbWid");
    lbHeight = new QLabel(gbGridSize);
    lbHeight->setObjectName("lbHeight");
    sbHei = new QSpinBox(gbGridSize);
    sbHei->setObjectName("sbHei");
    for (QSpinBox *s : {sbWid, sbHei}) {
        s->setRange(4, 30);
        s->setValue(4);
    }
    sizes->addWidget(lbWidth, 0, 0);
    sizes->addWidget(sbWid, 0, 1);
    sizes->addWidget(lbHeight, 1, 0);
    sizes->addWidget(sbHei, 1, 1);
    bgColorBox = new QGroupBox(this);
    bgColorBox->setObjectName("bgColor");
    auto *colours = new QVBoxLayout(bgColorBox);
    bgColor = new QButtonGroup(bgColorBox);
    rbBlack = new QRadioButton(bgColorBox);
    rbBlack->setObjectName("rbBlack");
    rbWhite = new QRadioButton(bgColorBox);
    rbWhite->setObjectName("rbWhite");
    rbGrey = new QRadioButton(bgColorBox);
    rbGrey->setObjectName("rbGrey");
    bgColor->addButton(rbBlack, 0);
    bgColor->addButton(rbWhite, 1);
    bgColor->addButton(rbGrey, 2);
    rbBlack->setChecked(true);
    for (QRadioButton *b : {rbBlack, rbWhite, rbGrey}) colours->addWidget(b);
    row->addWidget(gbGridSize);
    row->addWidget(bgColorBox);
    top->addLayout(row);
    btnClose = new QPushButton(this);
    btnClose->setObjectName("btnClose");
    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(btnClose);
    top->addLayout(buttons);
    resize(294, 192);
}

GridPropDlg::GridPropDlg(QWidget *parent, const char *name) : GridPropDialogUI(parent, name, false)
{
    setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::CustomizeWindowHint | Qt::WindowCloseButtonHint);
    setWindowTitle(messageText(608));
    gbGridSize->setTitle(messageText(618));
    lbWidth->setText(messageText(23) + ":");
    lbHeight->setText(messageText(22) + ":");
    bgColorBox->setTitle(messageText(178));
    rbBlack->setText(messageText(197));
    rbWhite->setText(messageText(199));
    rbGrey->setText(messageText(198));
    btnClose->setText(messageText(86));
    gridGrey = 0;
    connect(bgColor, &QButtonGroup::idClicked, this, &GridPropDlg::colorClicked);
    connect(btnClose, &QPushButton::clicked, this, &GridPropDlg::closeDlg);
    connect(sbWid, qOverload<int>(&QSpinBox::valueChanged), this, &GridPropDlg::sizeChanged);
    connect(sbHei, qOverload<int>(&QSpinBox::valueChanged), this, &GridPropDlg::sizeChanged);
}

void GridPropDlg::colorClicked(int id)
{
    if (id == 0) gridGrey = 0;
    else if (id == 1) gridGrey = 255;
    else if (id == 2) gridGrey = 127;
    emit okBtnClicked();
}

void GridPropDlg::sizeChanged(int) { emit okBtnClicked(); }

void GridPropDlg::closeDlg() { hide(); }
