/*
 * Builds and runs import dialogs: one asks for the pixel size of a picture, the other also for
 * pages and a resolution, and a derived dialog reuses the latter with pixmap pointers as
 * thumbnails. setupUi creates and names the widgets, and connectSlotsByName then ties them to the
 * on_... slots by those names. The dialogs keep sizes and resolutions in members beside the
 * fields; an edit slot updates the members, works out the dependent values and writes them back to
 * the fields. The shared busy flag keeps these writes from being taken for new edits. In the page
 * dialog, resolutions must be set before pixel sizes, because the page size in centimetres is
 * derived from both; captureRatios and updateCmLabels come last, as they read the results.
 */
#include "importdialogs.h"

#include "iconpath.h"
#include "messages.h"

#include <QtGui/QIcon>
#include <QtGui/QPixmap>
#include <QtWidgets/QComboBox>
#include <QtWidgets/QDoubleSpinBox>
#include <QtWidgets/QFormLayout>
#include <QtWidgets/QGridLayout>
#include <QtWidgets/QHBoxLayout>
#include <QtWidgets/QLabel>
#include <QtWidgets/QListWidget>
#include <QtWidgets/QMessageBox>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QSpinBox>
#include <QtWidgets/QVBoxLayout>

#include <cmath>

namespace {

// Returns the same typed pointer, so a widget can be created, named and stored in one expression.
// The names are more than labels: connectSlotsByName finds the slots through them, so renaming a
// widget here silently disconnects its on_... slot.
template <typename T>
T *named(T *object, const char *name)
{
    object->setObjectName(QString::fromLatin1(name));
    return object;
}

// The link button: "link" while linked (unchecked), "link_break" when not.
QPushButton *linkButton(QWidget *parent)
{
    auto *b = named(new QPushButton(parent), "pushButtonUnlink");
    b->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    QIcon icon;
    icon.addFile(iconFilePath("link"), QSize(), QIcon::Normal, QIcon::Off);
    icon.addFile(iconFilePath("link_break"), QSize(), QIcon::Normal, QIcon::On);
    b->setIcon(icon);
    b->setIconSize(QSize(32, 32));
    b->setCheckable(true);
    b->setChecked(false);
    b->setFlat(true);
    return b;
}

// Hands the spacer and both buttons back through the pointers, which must not be null. The row has
// no parent yet; it belongs to the dialog's layout once the caller passes it to addLayout.
QHBoxLayout *okCancelRow(QDialog *dialog, QSpacerItem **spacer, QPushButton **ok, QPushButton **cancel)
{
    auto *row = named(new QHBoxLayout(), "horizontalLayout");
    *spacer = new QSpacerItem(168, 20, QSizePolicy::Expanding, QSizePolicy::Minimum);
    // The expanding spacer comes first, so it takes up the spare width and keeps the buttons at
    // the right edge.
    row->addItem(*spacer);
    *ok = named(new QPushButton(messageText(3), dialog), "pushButtonOK");
    (*ok)->setAutoDefault(false);
    (*ok)->setDefault(true);
    row->addWidget(*ok);
    // Cancel stays auto-default: Enter on it cancels
    *cancel = named(new QPushButton(messageText(5), dialog), "pushButtonCancel");
    row->addWidget(*cancel);
    return row;
}

QLabel *fileNameLabel(QDialog *dialog)
{
    auto *l = named(new QLabel(dialog), "importFilename");
    // Without this QLabel would guess the format, and a file name that looks like markup would be
    // rendered instead of shown literally.
    l->setTextFormat(Qt::PlainText);
    l->setAlignment(Qt::AlignCenter);
    return l;
}

QString twoDecimals(double v) { return QString::number(v, 'f', 2); }

// Truncation toward zero, as the fields mean it; a size or resolution of 0
// gives ratios without a value (0 / 0, x / 0), which come out as 0 or as the
// nearest int instead of an undefined conversion.
int truncated(double v)
{
    // NaN has to be caught first: both comparisons below are false for it, so it would fall
    // through to the int conversion.
    if (std::isnan(v)) return 0;
    if (v >= 2147483647.0) return 2147483647;
    // The lowest int is written as a subtraction because 2147483648 itself does not fit an int
    // before the minus sign is applied.
    if (v <= -2147483648.0) return -2147483647 - 1;
    return int(v);
}

}  // namespace

// ---- forms ------------------------------------------------------------------

void Ui::ImportSVGDialog::setupUi(QDialog *dialog)
{
    dialog->setObjectName(QStringLiteral("ImportSVGDialog"));
    dialog->setMaximumSize(1000, 500);
    gridLayout_3 = named(new QGridLayout(dialog), "gridLayout_3");
    importFilename = fileNameLabel(dialog);
    gridLayout_3->addWidget(importFilename, 0, 0, 1, 3);

    gridLayout_2 = named(new QGridLayout(), "gridLayout_2");
    labelImage = named(new QLabel(dialog), "labelImage");
    labelImage->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    labelImage->setFrameShape(QFrame::Panel);
    labelImage->setFrameShadow(QFrame::Sunken);
    labelImage->setLineWidth(1);
    gridLayout_2->addWidget(labelImage, 0, 0);
    // The preview spans rows 1 and 2, beside the size fields and the spacer below them, so a tall
    // picture does not stretch the fields apart.
    gridLayout_3->addLayout(gridLayout_2, 1, 0, 2, 1);

    gridLayout = named(new QGridLayout(), "gridLayout");
    label = named(new QLabel(messageText(23), dialog), "label");
    spinBoxWidth = named(new QSpinBox(dialog), "spinBoxWidth");
    spinBoxWidth->setMinimumWidth(70);
    label_3 = named(new QLabel(messageText(183), dialog), "label_3");
    label_2 = named(new QLabel(messageText(22), dialog), "label_2");
    spinBoxHeight = named(new QSpinBox(dialog), "spinBoxHeight");
    label_5 = named(new QLabel(messageText(183), dialog), "label_5");
    // A QSpinBox stops at 99 by default, so without this range a width of 800 would be shown, and
    // returned by pixelWidth, as 99.
    for (QSpinBox *s : {spinBoxWidth, spinBoxHeight}) s->setRange(0, 23000);
    gridLayout->addWidget(label, 0, 0);
    gridLayout->addWidget(spinBoxWidth, 0, 1);
    gridLayout->addWidget(label_3, 0, 2);
    gridLayout->addWidget(label_2, 1, 0);
    gridLayout->addWidget(spinBoxHeight, 1, 1);
    gridLayout->addWidget(label_5, 1, 2);
    gridLayout_3->addLayout(gridLayout, 1, 1);

    pushButtonUnlink = linkButton(dialog);
    gridLayout_3->addWidget(pushButtonUnlink, 1, 2);
    verticalSpacer = new QSpacerItem(20, 111, QSizePolicy::Minimum, QSizePolicy::Expanding);
    gridLayout_3->addItem(verticalSpacer, 2, 1, 1, 2);
    horizontalLayout = okCancelRow(dialog, &horizontalSpacer, &pushButtonOK, &pushButtonCancel);
    gridLayout_3->addLayout(horizontalLayout, 3, 0, 1, 3);
    dialog->setWindowTitle(messageText(831));
}

// Takes the object name as a parameter so that the derived dialog can use the same form under its
// own name.
void Ui::ImportPDFDialog::setupUi(QDialog *dialog, const char *objectName)
{
    dialog->setObjectName(QString::fromLatin1(objectName));
    gridLayout = named(new QGridLayout(dialog), "gridLayout");
    importFilename = fileNameLabel(dialog);
    gridLayout->addWidget(importFilename, 0, 0);

    listWidgetPages = named(new QListWidget(dialog), "listWidgetPages");
    listWidgetPages->setMinimumHeight(250);
    listWidgetPages->setViewMode(QListView::IconMode);
    listWidgetPages->setIconSize(QSize(94, 94));
    listWidgetPages->setGridSize(QSize(118, 118));
    listWidgetPages->setSpacing(12);
    // Static movement keeps the user from dragging pages about, so a row goes on standing for the
    // page that was added there.
    listWidgetPages->setMovement(QListView::Static);
    listWidgetPages->setSelectionMode(QAbstractItemView::ExtendedSelection);
    gridLayout->addWidget(listWidgetPages, 1, 0, 1, 2);

    pushButtonSelectAll = named(new QPushButton(messageText(27), dialog), "pushButtonSelectAll");
    gridLayout->addWidget(pushButtonSelectAll, 2, 0);
    horizontalSpacer_2 = new QSpacerItem(131, 20, QSizePolicy::Expanding, QSizePolicy::Minimum);
    gridLayout->addItem(horizontalSpacer_2, 2, 1);

    // resolutions with their unit, pixel size, size in centimetres, link
    horizontalLayout_7 = named(new QHBoxLayout(), "horizontalLayout_7");
    verticalLayout_2 = named(new QVBoxLayout(), "verticalLayout_2");
    horizontalLayout_6 = named(new QHBoxLayout(), "horizontalLayout_6");
    horizontalLayout_2 = named(new QHBoxLayout(), "horizontalLayout_2");
    formLayout = named(new QFormLayout(), "formLayout");
    labelXResolution = named(new QLabel(messageText(134), dialog), "labelXResolution");
    doubleSpinBoxXResolution = named(new QDoubleSpinBox(dialog), "doubleSpinBoxXResolution");
    label_7 = named(new QLabel(messageText(135), dialog), "label_7");
    doubleSpinBoxYResolution = named(new QDoubleSpinBox(dialog), "doubleSpinBoxYResolution");
    for (QDoubleSpinBox *s : {doubleSpinBoxXResolution, doubleSpinBoxYResolution}) {
        s->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        s->setDecimals(2);
        // The default upper limit of a QDoubleSpinBox is 99.99, which would cut a resolution of
        // 300 down.
        s->setRange(0, 1000000000);
    }
    formLayout->addRow(labelXResolution, doubleSpinBoxXResolution);
    formLayout->addRow(label_7, doubleSpinBoxYResolution);
    horizontalLayout_2->addLayout(formLayout);
    comboBox = named(new QComboBox(dialog), "comboBox");
    // The order of the two entries matters: unitDivisor and the resolution slots treat index 0 as
    // dots per inch and the other as dots per centimetre. Adding them changes the current index,
    // but the slots are not connected yet at this point.
    comboBox->addItem(messageText(196));
    comboBox->addItem(messageText(188));
    horizontalLayout_2->addWidget(comboBox);
    horizontalLayout_6->addLayout(horizontalLayout_2);
    horizontalSpacer_3 = new QSpacerItem(40, 20, QSizePolicy::Expanding, QSizePolicy::Minimum);
    horizontalLayout_6->addItem(horizontalSpacer_3);
    verticalLayout_2->addLayout(horizontalLayout_6);

    horizontalLayout_5 = named(new QHBoxLayout(), "horizontalLayout_5");
    horizontalLayout_3 = named(new QHBoxLayout(), "horizontalLayout_3");
    formLayout_2 = named(new QFormLayout(), "formLayout_2");
    label_2 = named(new QLabel(messageText(23), dialog), "label_2");
    label_2->setMinimumWidth(74);
    spinBoxWidth = named(new QSpinBox(dialog), "spinBoxWidth");
    label_4 = named(new QLabel(messageText(22), dialog), "label_4");
    label_4->setMinimumWidth(74);
    spinBoxHeight = named(new QSpinBox(dialog), "spinBoxHeight");
    for (QSpinBox *s : {spinBoxWidth, spinBoxHeight}) {
        s->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        s->setMinimumWidth(110);
        s->setRange(0, 999999999);
    }
    formLayout_2->addRow(label_2, spinBoxWidth);
    formLayout_2->addRow(label_4, spinBoxHeight);
    horizontalLayout_3->addLayout(formLayout_2);
    label_6 = named(new QLabel(messageText(183), dialog), "label_6");
    horizontalLayout_3->addWidget(label_6);
    horizontalLayout_5->addLayout(horizontalLayout_3);
    horizontalLayout_4 = named(new QHBoxLayout(), "horizontalLayout_4");
    verticalLayout = named(new QVBoxLayout(), "verticalLayout");
    labelWidthCm = named(new QLabel(dialog), "labelWidthCm");
    labelHeightCm = named(new QLabel(dialog), "labelHeightCm");
    for (QLabel *l : {labelWidthCm, labelHeightCm}) {
        l->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        verticalLayout->addWidget(l);
    }
    horizontalLayout_4->addLayout(verticalLayout);
    label_8 = named(new QLabel(QStringLiteral("cm"), dialog), "label_8");
    horizontalLayout_4->addWidget(label_8);
    horizontalLayout_5->addLayout(horizontalLayout_4);
    verticalLayout_2->addLayout(horizontalLayout_5);
    horizontalLayout_7->addLayout(verticalLayout_2);

    verticalLayout_4 = named(new QVBoxLayout(), "verticalLayout_4");
    pushButtonUnlink = linkButton(dialog);
    verticalLayout_4->addWidget(pushButtonUnlink);
    horizontalLayout_7->addLayout(verticalLayout_4);
    gridLayout->addLayout(horizontalLayout_7, 3, 0, 1, 2);

    verticalSpacer = new QSpacerItem(268, 23, QSizePolicy::Minimum, QSizePolicy::Expanding);
    gridLayout->addItem(verticalSpacer, 4, 1);
    horizontalLayout = okCancelRow(dialog, &horizontalSpacer, &pushButtonOK, &pushButtonCancel);
    gridLayout->addLayout(horizontalLayout, 5, 0, 1, 2);
    dialog->setWindowTitle(messageText(831));
}

// ---- SVG --------------------------------------------------------------------

ImportSVGDialog::ImportSVGDialog(QWidget *parent) : QDialog(parent), ui(new Ui::ImportSVGDialog)
{
    ui->setupUi(this);
    // Must follow setupUi, since it looks for child widgets that already exist and carry their
    // names.
    QMetaObject::connectSlotsByName(this);
}

// Only the ui structure is freed here; the widgets are children of the dialog and go with it.
ImportSVGDialog::~ImportSVGDialog() { delete ui; }

bool ImportSVGDialog::linked() const { return !ui->pushButtonUnlink->isChecked(); }

// The busy flag lets width and height be set one after the other, each as given. Without it,
// setting the width while linked would make the change slot replace the height by one computed
// from pixelRatio.
void ImportSVGDialog::setPixelWidth(int w)
{
    busy = true;
    ui->spinBoxWidth->setValue(w);
    width_ = w;
    busy = false;
}

void ImportSVGDialog::setPixelHeight(int h)
{
    busy = true;
    ui->spinBoxHeight->setValue(h);
    height_ = h;
    busy = false;
}

// The ratio comes from w and h, not from the size of the preview pixmap, which may be scaled. It
// is what the linked fields follow until the link is renewed, so w should not be 0.
void ImportSVGDialog::setPreview(const QPixmap &preview, int w, int h)
{
    ui->labelImage->setPixmap(preview);
    pixelRatio = float(h) / float(w);
}

void ImportSVGDialog::setFileName(const QString &name) { ui->importFilename->setText(name); }

int ImportSVGDialog::pixelWidth() const { return ui->spinBoxWidth->value(); }

int ImportSVGDialog::pixelHeight() const { return ui->spinBoxHeight->value(); }

void ImportSVGDialog::on_pushButtonOK_clicked() { accept(); }

void ImportSVGDialog::on_pushButtonCancel_clicked() { reject(); }

// While linked, the height follows as width times pixelRatio, cut to a whole number: with 400 x
// 300 the ratio is 0.75, and a width of 401 gives 300.75, so 300. Without busy, the height slot
// would answer that 300 with a width of 300 / 0.75 = 400 and undo the entry.
void ImportSVGDialog::on_spinBoxWidth_valueChanged(int w)
{
    if (busy) return;
    busy = true;
    width_ = w;
    if (linked()) {
        height_ = truncated(float(w) * pixelRatio);
        ui->spinBoxHeight->setValue(height_);
    }
    busy = false;
}

void ImportSVGDialog::on_spinBoxHeight_valueChanged(int h)
{
    if (busy) return;
    busy = true;
    height_ = h;
    if (linked()) {
        width_ = truncated(float(h) / pixelRatio);
        ui->spinBoxWidth->setValue(width_);
    }
    busy = false;
}

// Linking again adopts the proportions now in the fields. If 400 x 300 was changed to 400 x 200
// while unlinked, the ratio becomes 0.5, and a width of 500 then gives a height of 250.
void ImportSVGDialog::on_pushButtonUnlink_toggled(bool unlinked)
{
    if (!unlinked) pixelRatio = float(height_) / float(width_);
}

// ---- PDF and PostScript -----------------------------------------------------

ImportPDFDialog::ImportPDFDialog(QWidget *parent) : ImportPDFDialog(parent, "ImportPDFDialog") {}

ImportPDFDialog::ImportPDFDialog(QWidget *parent, const char *objectName)
    : QDialog(parent), ui(new Ui::ImportPDFDialog)
{
    ui->setupUi(this, objectName);
    // Runs in the base constructor, so the derived dialog gets its buttons and fields connected
    // without a call of its own.
    QMetaObject::connectSlotsByName(this);
}

ImportPDFDialog::~ImportPDFDialog() { delete ui; }

bool ImportPDFDialog::linked() const { return !ui->pushButtonUnlink->isChecked(); }

// xRes and yRes are held in dots per inch whatever unit is shown; dividing by this gives the
// displayed value. 300 dpi is shown as 300 / 2.54 = 118.11 per centimetre.
double ImportPDFDialog::unitDivisor() const { return ui->comboBox->currentIndex() == 0 ? 1.0 : 2.54; }

// Callers must hold busy, otherwise the rounded field values would be read back as new
// resolutions.
void ImportPDFDialog::showResolutions()
{
    ui->doubleSpinBoxXResolution->setValue(xRes / unitDivisor());
    ui->doubleSpinBoxYResolution->setValue(yRes / unitDivisor());
}

// Takes dots per inch even when the fields show centimetres. The member gets the exact value,
// while the field rounds to two decimals.
void ImportPDFDialog::setXResolution(double dpi)
{
    busy = true;
    ui->doubleSpinBoxXResolution->setValue(dpi / unitDivisor());
    xRes = dpi;
    busy = false;
}

void ImportPDFDialog::setYResolution(double dpi)
{
    busy = true;
    ui->doubleSpinBoxYResolution->setValue(dpi / unitDivisor());
    yRes = dpi;
    busy = false;
}

// Also derives the page width, so setXResolution has to come first: 595 pixels at 72 dpi give 595
// / 72 * 2.54 = 20.99 cm. The label is not refreshed here; updateCmLabels does that.
void ImportPDFDialog::setPixelWidth(int w)
{
    busy = true;
    ui->spinBoxWidth->setValue(w);
    width_ = w;
    busy = false;
    widthCm = w / xRes * 2.54;
}

void ImportPDFDialog::setPixelHeight(int h)
{
    busy = true;
    ui->spinBoxHeight->setValue(h);
    height_ = h;
    busy = false;
    heightCm = h / yRes * 2.54;
}

// Freezes the proportions that linked edits keep, so it belongs after both resolutions and both
// pixel sizes are set. With 300 by 150 dpi resolutionRatio is 0.5, and entering 600 for X then
// gives 300 for Y.
void ImportPDFDialog::captureRatios()
{
    resolutionRatio = yRes / xRes;
    pixelRatio = float(height_) / float(width_);
}

void ImportPDFDialog::updateCmLabels()
{
    ui->labelWidthCm->setText(twoDecimals(widthCm));
    ui->labelHeightCm->setText(twoDecimals(heightCm));
}

void ImportPDFDialog::setFileName(const QString &name) { ui->importFilename->setText(name); }

// Constructing the item with the list as parent appends it and gives the list ownership. The
// position is the number shown, counted from 1; it is the row plus one as long as the list was
// empty at the start.
void ImportPDFDialog::addPage(const QIcon &icon, int position)
{
    auto *item = new QListWidgetItem(icon, messageText(832) + QLatin1Char(' ') + QString::number(position),
                                     ui->listWidgetPages);
    item->setBackground(Qt::white);
    item->setFlags(Qt::ItemIsSelectable | Qt::ItemIsEnabled);
}

// Replaces any selection by the first page, so that OK has something to work on at once. An empty
// list is left as it is.
void ImportPDFDialog::selectFirstPage()
{
    if (ui->listWidgetPages->count() > 0) ui->listWidgetPages->setCurrentRow(0, QItemSelectionModel::ClearAndSelect);
}

void ImportPDFDialog::setThumbnails(const QList<QImage> &pages)
{
    int n = 0;
    for (const QImage &page : pages) addPage(QIcon(QPixmap::fromImage(page)), ++n);
    selectFirstPage();
}

// Returns rows counted from 0, so the item labelled 1 is 0. They come in the order of the
// selection, which need not be page order.
QList<int> ImportPDFDialog::selectedPages() const
{
    QList<int> rows;
    for (QListWidgetItem *item : ui->listWidgetPages->selectedItems()) rows.append(ui->listWidgetPages->row(item));
    return rows;
}

int ImportPDFDialog::pixelWidth() const { return ui->spinBoxWidth->value(); }

int ImportPDFDialog::pixelHeight() const { return ui->spinBoxHeight->value(); }

void ImportPDFDialog::on_pushButtonOK_clicked()
{
    // With nothing selected the dialog stays open after the message, so an accepted dialog has at
    // least one page.
    if (ui->listWidgetPages->selectedItems().isEmpty()) {
        QMessageBox::information(this, messageText(9), messageText(830), QMessageBox::Ok);
        return;
    }
    accept();
}

void ImportPDFDialog::on_pushButtonCancel_clicked() { reject(); }

// Each step adds its row to the selection instead of replacing it; the last page ends up as the
// current one.
void ImportPDFDialog::on_pushButtonSelectAll_clicked()
{
    for (int row = 0; row < ui->listWidgetPages->count(); ++row)
        ui->listWidgetPages->setCurrentRow(row, QItemSelectionModel::Select);
}

void ImportPDFDialog::on_pushButtonUnlink_toggled(bool unlinked)
{
    if (!unlinked) captureRatios();
}

// Keeps the page size and lets the resolution follow. A page 25.4 cm wide has 1000 pixels at 100
// dpi; entering 2000 gives 2000 * 2.54 / 25.4 = 200 dpi. When linked with a pixelRatio of 1.5 the
// height becomes 3000 and yRes is recomputed from it; unlinked, height and yRes stay.
void ImportPDFDialog::on_spinBoxWidth_valueChanged(int w)
{
    if (busy) return;
    busy = true;
    width_ = w;
    // Widths below 10 leave the height, resolution and page size alone. They turn up while a
    // number is being typed, such as the 1 of 1190, and a width of 0 would make the resolution 0.
    const bool follow = linked() && w > 9;
    if (follow) {
        height_ = truncated(float(w) * pixelRatio);
        ui->spinBoxHeight->setValue(height_);
    }
    if (w > 9) xRes = w * 2.54 / widthCm;
    ui->doubleSpinBoxXResolution->setValue(xRes / unitDivisor());
    if (follow) {
        // Uses the truncated height rather than the ratio, so that height, yRes and page height
        // agree with each other.
        yRes = height_ * 2.54 / heightCm;
        ui->doubleSpinBoxYResolution->setValue(yRes / unitDivisor());
    }
    if (w > 9) widthCm = w / xRes * 2.54;
    // Tests height_ itself because a linked height can be tiny although w is not: with a ratio of
    // 0.05, a width of 11 gives height 0 and yRes 0, and 0 / 0 would destroy the page height.
    if (height_ > 9) heightCm = height_ / yRes * 2.54;
    updateCmLabels();
    busy = false;
}

// Mirror of the width slot: the linked width is the height divided by pixelRatio, so 3000 at a
// ratio of 1.5 gives 2000, and both resolutions are recomputed against the unchanged page size.
void ImportPDFDialog::on_spinBoxHeight_valueChanged(int h)
{
    if (busy) return;
    busy = true;
    height_ = h;
    const bool follow = linked() && h > 9;
    if (follow) {
        width_ = truncated(float(h) / pixelRatio);
        ui->spinBoxWidth->setValue(width_);
    }
    if (h > 9) yRes = h * 2.54 / heightCm;
    ui->doubleSpinBoxYResolution->setValue(yRes / unitDivisor());
    if (follow) {
        xRes = width_ * 2.54 / widthCm;
        ui->doubleSpinBoxXResolution->setValue(xRes / unitDivisor());
    }
    if (width_ > 9) widthCm = width_ / xRes * 2.54;
    if (h > 9) heightCm = h / yRes * 2.54;
    updateCmLabels();
    busy = false;
}

// Here the page size stays and the pixel sizes follow. The entry is turned into dots per inch
// first, so 100 per centimetre becomes 254.
void ImportPDFDialog::on_doubleSpinBoxXResolution_valueChanged(double v)
{
    if (busy) return;
    busy = true;
    xRes = ui->comboBox->currentIndex() != 0 ? v * 2.54 : v;
    if (linked()) {
        yRes = xRes * resolutionRatio;
        ui->doubleSpinBoxYResolution->setValue(yRes / unitDivisor());
    }
    showPixelSizes();
    busy = false;
}

void ImportPDFDialog::on_doubleSpinBoxYResolution_valueChanged(double v)
{
    if (busy) return;
    busy = true;
    yRes = ui->comboBox->currentIndex() != 0 ? v * 2.54 : v;
    if (linked()) {
        // Divides where the X slot multiplies, as resolutionRatio is Y over X: with 0.5, a Y of
        // 300 gives an X of 600.
        xRes = yRes / resolutionRatio;
        ui->doubleSpinBoxXResolution->setValue(xRes / unitDivisor());
    }
    showPixelSizes();
    busy = false;
}

// Both pixel sizes from the resolutions and the page size.
void ImportPDFDialog::showPixelSizes()
{
    // For 144 dpi and 21 cm this is 144 * 21 / 2.54 = 1190.55, cut to 1190. Callers hold busy;
    // otherwise the width slot would compute the resolution back from 1190 and turn 144 into
    // 143.93.
    width_ = truncated(xRes * widthCm / 2.54);
    height_ = truncated(yRes * heightCm / 2.54);
    ui->spinBoxWidth->setValue(width_);
    ui->spinBoxHeight->setValue(height_);
}

// Only the display changes, and busy protects the exact values: 300 dpi is shown as 118.11, which
// read back would be 299.9994.
void ImportPDFDialog::on_comboBox_currentIndexChanged(int)
{
    busy = true;
    showResolutions();
    busy = false;
}

ImportPSDialog::ImportPSDialog(QWidget *parent) : ImportPDFDialog(parent, "ImportPSDialog") { resize(455, 499); }

// The pointers must not be null, as each is dereferenced. The pixmaps are not deleted here, so
// they remain the caller's to free.
void ImportPSDialog::setThumbnails(const QList<QPixmap *> &pages)
{
    int n = 0;
    for (const QPixmap *page : pages) addPage(QIcon(*page), ++n);
    selectFirstPage();
}
