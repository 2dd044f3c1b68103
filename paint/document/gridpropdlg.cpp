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
#include <QtWidgets/QSpacerItem>
#include <QtWidgets/QSpinBox>
#include <QtWidgets/QVBoxLayout>

// Builds a small non-modal dialog for a grid's cell size and grey level, and announces each change
// at once instead of waiting for a confirming button. The form class creates the widgets and
// layouts; the derived dialog then sets its texts, starting grey and connections. A colour click
// first stores its level in gridGrey, while the sizes stay in the two spin boxes. Both paths end
// in okBtnClicked, which carries no values, so a receiver has to read them from the dialog.
void Ui::GridPropDialogUI::setupUi(QDialog *dialog)
{
    // A name given to the constructor is already set here and is kept.
    if (dialog->objectName().isEmpty()) dialog->setObjectName("GridPropDialogUI");
    dialog->resize(294, 192);
    vboxLayout = new QVBoxLayout(dialog);
    vboxLayout->setObjectName("vboxLayout");
    hboxLayout = new QHBoxLayout();
    hboxLayout->setObjectName("hboxLayout");
    gbGridSize = new QGroupBox(dialog);
    gbGridSize->setObjectName("gbGridSize");
    gridLayout = new QGridLayout(gbGridSize);
    gridLayout->setObjectName("gridLayout");
    lbWidth = new QLabel(gbGridSize);
    lbWidth->setObjectName("lbWidth");
    sbWid = new QSpinBox(gbGridSize);
    sbWid->setObjectName("sbWid");
    lbHeight = new QLabel(gbGridSize);
    lbHeight->setObjectName("lbHeight");
    sbHei = new QSpinBox(gbGridSize);
    sbHei->setObjectName("sbHei");
    for (QSpinBox *s : {sbWid, sbHei}) {
        // Both sizes are held within 4 to 30, typed values included.
        s->setRange(4, 30);
        s->setValue(4);
    }
    gridLayout->addWidget(lbWidth, 0, 0);
    gridLayout->addWidget(sbWid, 0, 1);
    gridLayout->addWidget(lbHeight, 1, 0);
    gridLayout->addWidget(sbHei, 1, 1);
    bgColorBox = new QGroupBox(dialog);
    bgColorBox->setObjectName("bgColor");
    vboxLayout1 = new QVBoxLayout(bgColorBox);
    vboxLayout1->setObjectName("vboxLayout1");
    bgColor = new QButtonGroup(bgColorBox);
    rbBlack = new QRadioButton(bgColorBox);
    rbBlack->setObjectName("rbBlack");
    rbWhite = new QRadioButton(bgColorBox);
    rbWhite->setObjectName("rbWhite");
    rbGrey = new QRadioButton(bgColorBox);
    rbGrey->setObjectName("rbGrey");
    // These ids are what colorClicked receives, so a changed id must be changed there too.
    bgColor->addButton(rbBlack, 0);
    bgColor->addButton(rbWhite, 1);
    bgColor->addButton(rbGrey, 2);
    // Matches the starting gridGrey of 0 set in GridPropDlg's constructor; change both together.
    rbBlack->setChecked(true);
    for (QRadioButton *b : {rbBlack, rbWhite, rbGrey}) vboxLayout1->addWidget(b);
    hboxLayout->addWidget(gbGridSize);
    hboxLayout->addWidget(bgColorBox);
    vboxLayout->addLayout(hboxLayout);
    hboxLayout1 = new QHBoxLayout();
    hboxLayout1->setObjectName("hboxLayout1");
    spacer1 = new QSpacerItem(30, 20, QSizePolicy::Expanding, QSizePolicy::Minimum);
    hboxLayout1->addItem(spacer1);
    btnClose = new QPushButton(dialog);
    btnClose->setObjectName("btnClose");
    hboxLayout1->addWidget(btnClose);
    vboxLayout->addLayout(hboxLayout1);
    retranslateUi(dialog);
}

GridPropDialogUI::GridPropDialogUI(QWidget *parent, const char *name, bool modal, Qt::WindowFlags flags)
    : QDialog(parent, flags)
{
    // Must come before setupUi, which supplies a default name when this one is null or empty.
    if (name && *name) setObjectName(QString::fromLatin1(name));
    setModal(modal);
    setupUi(this);
}

GridPropDialogUI::~GridPropDialogUI() = default;

void GridPropDialogUI::languageChange() { retranslateUi(this); }

GridPropDlg::GridPropDlg(QWidget *parent, const char *name) : GridPropDialogUI(parent, name, false)
{
    // CustomizeWindowHint drops the default window decorations, leaving just the title and close
    // button listed here.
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
    // Connected last, after the form has its starting values, so building the dialog emits no
    // okBtnClicked.
    connect(bgColor, &QButtonGroup::idClicked, this, &GridPropDlg::colorClicked);
    connect(btnClose, &QPushButton::clicked, this, &GridPropDlg::closeDlg);
    connect(sbWid, qOverload<int>(&QSpinBox::valueChanged), this, &GridPropDlg::sizeChanged);
    connect(sbHei, qOverload<int>(&QSpinBox::valueChanged), this, &GridPropDlg::sizeChanged);
}

// The level is stored before the signal, so a directly connected slot already sees it: id 2 gives
// 127. An id outside 0 to 2 keeps the old level but still signals.
void GridPropDlg::colorClicked(int id)
{
    if (id == 0) gridGrey = 0;
    else if (id == 1) gridGrey = 255;
    else if (id == 2) gridGrey = 127;
    emit okBtnClicked();
}

void GridPropDlg::sizeChanged(int) { emit okBtnClicked(); }

// Hiding keeps the dialog object, so its sizes and colour are still there when it is shown again.
void GridPropDlg::closeDlg() { hide(); }
