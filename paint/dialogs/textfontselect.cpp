/*
 * Builds a font panel and turns the choices made in it into a QFont, a measured sample text, an
 * alignment and a background choice. A selection runs down a chain: the family refills the styles,
 * the style refills the sizes, and the size updates the sample. Each step makes a row current in
 * the next list, whose signal starts the next step, so the lists are refilled with their signals
 * blocked. family_, style_ and size_ hold the selection that selectedFont reads. The constructor
 * stops the chain after the family; showPanel runs it to the end. Inserting and closing are only
 * announced by signals.
 */
#include "textfontselect.h"

#include <algorithm>

#include "iconpath.h"
#include "messages.h"

#include <QtGui/QCloseEvent>
#include <QtGui/QFontDatabase>
#include <QtGui/QFontMetrics>
#include <QtGui/QKeyEvent>
#include <QtWidgets/QApplication>
#include <QtWidgets/QButtonGroup>
#include <QtWidgets/QCheckBox>
#include <QtWidgets/QComboBox>
#include <QtWidgets/QGridLayout>
#include <QtWidgets/QGroupBox>
#include <QtWidgets/QHBoxLayout>
#include <QtWidgets/QLabel>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QListWidget>
#include <QtWidgets/QPlainTextEdit>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QRadioButton>
#include <QtWidgets/QSpinBox>
#include <QtWidgets/QStyle>
#include <QtWidgets/QToolButton>
#include <QtWidgets/QVBoxLayout>

namespace {

// Where the panel's size is kept between runs.

template <typename W> W *namedFont(QWidget *parent, const char *name)
{
    W *w = new W(parent);
    w->setObjectName(QString::fromLatin1(name));
    return w;
}

// The buddy gets the focus when the label's mnemonic is pressed, so the edit field must exist
// before its label is made.
QLabel *accelerator(QWidget *parent, const char *name, int message, QWidget *buddy)
{
    QLabel *l = namedFont<QLabel>(parent, name);
    l->setText(messageText(message));
    l->setBuddy(buddy);
    l->setIndent(2);
    return l;
}

// Makes row `row` of the list current, or none; emits the list's signals.
void makeCurrent(QListWidget *list, int row)
{
    // An index outside the list changes nothing. The signal comes only when the current row really
    // changes, which holds after a refill because clearing leaves no row current.
    if (row >= 0 && row < list->count()) list->setCurrentRow(row);
}

}  // namespace

TextFontSelect::TextFontSelect(QWidget *parent, const char *name, bool modal, Qt::WindowFlags f)
    : QDialog(parent, f ? f : Qt::Dialog | Qt::WindowTitleHint | Qt::CustomizeWindowHint | Qt::WindowCloseButtonHint)
{
    setObjectName(QString::fromLatin1(name ? name : ""));
    setModal(modal);
    setWindowTitle(messageText(170));
    setSizeGripEnabled(true);
    resize(500, 360);

    auto *grid = new QGridLayout(this);
    grid->setContentsMargins(12, 12, 12, 12);
    // With no spacing, the gaps come from empty columns and rows that are given minimum sizes
    // further down.
    grid->setSpacing(0);

    familyEdit = namedFont<QLineEdit>(this, "font family I");
    familyEdit->setFocusPolicy(Qt::StrongFocus);
    familyList = namedFont<QListWidget>(this, "font family II");
    // The list passes its focus on to the edit field, so keys arrive there; eventFilter hands the
    // moving keys back to the list.
    familyList->setFocusProxy(familyEdit);
    familyAccel = accelerator(this, "family accelerator", 169, familyEdit);
    styleEdit = namedFont<QLineEdit>(this, "font style I");
    styleEdit->setFocusPolicy(Qt::StrongFocus);
    styleList = namedFont<QListWidget>(this, "font style II");
    styleList->setFocusProxy(styleEdit);
    styleAccel = accelerator(this, "style accelerator", 168, styleEdit);
    sizeEdit = namedFont<QSpinBox>(this, "font size I");
    sizeEdit->setFocusPolicy(Qt::StrongFocus);
    sizeEdit->setRange(1, 400);
    sizeList = namedFont<QListWidget>(this, "font size II");
    sizeList->setFocusProxy(sizeEdit);
    sizeAccel = accelerator(this, "size accelerator", 167, sizeEdit);
    grid->addWidget(familyAccel, 0, 0);
    grid->addWidget(familyEdit, 1, 0);
    grid->addWidget(familyList, 2, 0);
    grid->addWidget(styleAccel, 0, 2);
    grid->addWidget(styleEdit, 1, 2);
    grid->addWidget(styleList, 2, 2);
    grid->addWidget(sizeAccel, 0, 4);
    grid->addWidget(sizeEdit, 1, 4);
    grid->addWidget(sizeList, 2, 4);

    effects = namedFont<QGroupBox>(this, "font effects");
    effects->setTitle(messageText(633));
    auto *effectsBox = new QVBoxLayout(effects);
    strikeout = namedFont<QCheckBox>(effects, "strikeout on/off");
    strikeout->setText(messageText(634));
    underline = namedFont<QCheckBox>(effects, "underline on/off");
    underline->setText(messageText(635));
    effectsBox->addWidget(strikeout);
    effectsBox->addWidget(underline);
    grid->addWidget(effects, 4, 0, 3, 1);

    bgColorBox = namedFont<QGroupBox>(this, "bgColorBox");
    bgColorBox->setTitle(messageText(616));
    auto *bgBox = new QVBoxLayout(bgColorBox);
    bgColorGroup = new QButtonGroup(bgColorBox);
    bgColorGroup->setExclusive(true);
    int id = 0;
    // The ids follow this order, 0 and then 1, and bgColorClicked takes 0 as transparent.
    for (int message : {636, 178}) {
        auto *b = new QRadioButton(messageText(message), bgColorBox);
        bgColorGroup->addButton(b, id++);
        bgBox->addWidget(b);
    }
    bgColorGroup->button(0)->setChecked(true);
    grid->addWidget(bgColorBox, 4, 2, 3, 1);

    scriptCombo = namedFont<QComboBox>(this, "font encoding");
    scriptCombo->setEditable(true);
    scriptCombo->setFocusPolicy(Qt::StrongFocus);
    scriptAccel = accelerator(this, "encoding label", 638, scriptCombo);
    grid->addWidget(scriptAccel, 4, 4);
    grid->addWidget(scriptCombo, 5, 4);
    auto *alignRow = new QHBoxLayout();
    alignRow->setSpacing(6);
    alignRow->addStretch(1);
    const char *const icons[4] = {"format-justify-left", "format-justify-right", "format-justify-center",
                                  "format-justify-fill"};
    for (int i = 0; i < 4; ++i) {
        alignButtons[i] = new QToolButton(this);
        alignButtons[i]->setCheckable(true);
        alignButtons[i]->setIcon(QIcon(iconFilePath(icons[i])));
        alignRow->addWidget(alignButtons[i]);
    }
    alignButtons[0]->setChecked(true);
    alignRow->addStretch(1);
    grid->addLayout(alignRow, 6, 4);

    sampleBox = namedFont<QGroupBox>(this, "sample text");
    sampleBox->setTitle(messageText(166));
    auto *sampleLayout = new QHBoxLayout(sampleBox);
    sampleEdit = namedFont<QPlainTextEdit>(sampleBox, "r/w sample text");
    sampleEdit->setPlainText(messageText(637));
    sampleEdit->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    sampleEdit->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    // Without wrapping, a line on screen is a line of textLines, so the measured rectangle matches
    // what is seen.
    sampleEdit->setLineWrapMode(QPlainTextEdit::NoWrap);
    sampleEdit->setTabChangesFocus(true);
    sampleLayout->addWidget(sampleEdit);
    grid->addWidget(sampleBox, 7, 0, 1, 5);

    auto *buttons = new QHBoxLayout();
    buttons->addStretch(1);
    insertButton = namedFont<QPushButton>(this, "insert");
    insertButton->setText(messageText(639));
    insertButton->setFixedWidth(80);
    // Dialog buttons are otherwise triggered by Enter, which here would insert or close while a
    // value is being typed.
    insertButton->setAutoDefault(false);
    closeButton = namedFont<QPushButton>(this, "cancel/close");
    closeButton->setText(messageText(modal ? 5 : 104));
    closeButton->setFixedWidth(80);
    closeButton->setAutoDefault(false);
    buttons->addWidget(insertButton);
    buttons->addSpacing(12);
    buttons->addWidget(closeButton);
    grid->addLayout(buttons, 9, 0, 1, 5);

    for (int c : {1, 3, 5}) grid->setColumnMinimumWidth(c, 6);
    for (int r : {3, 8}) grid->setRowMinimumHeight(r, 12);
    grid->setColumnStretch(0, 38);
    grid->setColumnStretch(2, 24);
    grid->setColumnStretch(4, 10);
    grid->setRowStretch(1, 10);
    grid->setRowStretch(7, 20);

    connect(sampleEdit, &QPlainTextEdit::textChanged, this, &TextFontSelect::setSizeLabel);
    connect(bgColorGroup, &QButtonGroup::idClicked, this, &TextFontSelect::bgColorClicked);
    // familyHighlighted and scriptHighlighted exist for a row and for a name, so the overload has
    // to be picked.
    connect(familyList, &QListWidget::currentRowChanged, this, qOverload<int>(&TextFontSelect::familyHighlighted));
    connect(scriptCombo, &QComboBox::activated, this, qOverload<int>(&TextFontSelect::scriptHighlighted));
    connect(styleList, &QListWidget::currentTextChanged, this, &TextFontSelect::styleHighlighted);
    connect(sizeList, &QListWidget::currentTextChanged, this, &TextFontSelect::sizeHighlighted);
    connect(sizeEdit, &QSpinBox::textChanged, this, &TextFontSelect::sizeChanged);
    connect(strikeout, &QCheckBox::clicked, this, &TextFontSelect::updateSample);
    connect(underline, &QCheckBox::clicked, this, &TextFontSelect::updateSample);
    // The alignment buttons act on pressed, before the button's own checked state changes;
    // alignPressed depends on that order.
    connect(alignButtons[0], &QToolButton::pressed, this, &TextFontSelect::leftPressed);
    connect(alignButtons[1], &QToolButton::pressed, this, &TextFontSelect::rightPressed);
    connect(alignButtons[2], &QToolButton::pressed, this, &TextFontSelect::centerPressed);
    connect(alignButtons[3], &QToolButton::pressed, this, &TextFontSelect::fillPressed);
    connect(insertButton, &QPushButton::clicked, this, &TextFontSelect::insertBtnClicked);
    // Only passes the wish on: this button does not hide the panel, whoever receives closeSig has
    // to.
    connect(closeButton, &QPushButton::clicked, this, &TextFontSelect::closeSig);

    updateFamilies();
    // Runs before updateScripts on purpose or not at all: with the script combo still empty the
    // chain ends at the family, and styles and sizes stay empty until the first showing.
    makeCurrent(familyList, 0);
    updateScripts();
    for (QObject *o : std::initializer_list<QObject *>{familyEdit, styleEdit, sizeEdit, familyList, styleList,
                                                       sizeList})
        o->installEventFilter(this);
    // Mouse presses on a list go to its viewport, so watching the list alone would miss them.
    for (QListWidget *l : {familyList, styleList, sizeList}) l->viewport()->installEventFilter(this);
    familyEdit->setFocus();
    transparentBackground = true;
    familyIndex = 0;
    alignment_ = 0;
}

TextFontSelect::~TextFontSelect() = default;

bool TextFontSelect::selectsText() const
{
    return QWidget::style()->styleHint(QStyle::SH_FontDialog_SelectAssociatedText, nullptr, this) != 0;
}

void TextFontSelect::showPanel()
{
    show();
    // Runs the chain again for the current family. Style and size are looked up afresh, so a typed
    // size that is not listed moves to the next listed one.
    familyHighlighted(familyIndex);
    // Asked for (typing meant for the text ran the window's commands,
    // Shift+V ran Vectorise): the panel is raised and activated and the
    // sample text has the focus, all selected, so the keys go to the text
    // and typing replaces the sample.
    raise();
    activateWindow();
    sampleEdit->setFocus(Qt::OtherFocusReason);
    sampleEdit->selectAll();
}

// --- the lists ---

void TextFontSelect::updateFamilies()
{
    familyNames = QFontDatabase::families();
    // Clearing would otherwise report row -1 and start the chain with an empty family name.
    const QSignalBlocker quiet(familyList);
    familyList->clear();
    familyList->addItems(familyNames);
}

void TextFontSelect::updateStyles()
{
    const QSignalBlocker quiet(styleList);
    styleList->clear();
    const QStringList styles = QFontDatabase::styles(family_);
    if (!styles.isEmpty()) styleList->addItems(styles);
}

void TextFontSelect::updateSizes()
{
    const QSignalBlocker quiet(sizeList);
    sizeList->clear();
    const QList<int> sizes = QFontDatabase::pointSizes(family_, style_);
    if (sizes.isEmpty()) return;
    for (int s : sizes) sizeList->addItem(QString::number(s));
    // The new limits may push the box's value to another number. Blocked, that does not reach
    // sizeChanged, and size_ keeps the wanted size.
    const QSignalBlocker quietEdit(sizeEdit);
    sizeEdit->setMinimum(sizes.first());
    // A scalable family may be typed up to 400 points, any other stops at its largest listed size.
    sizeEdit->setMaximum(QFontDatabase::isScalable(family_, QString()) ? 400 : sizes.last());
}

void TextFontSelect::updateScripts()
{
    scriptCombo->clear();
    for (QFontDatabase::WritingSystem ws : QFontDatabase::writingSystems()) {
        const QString name = QFontDatabase::writingSystemName(ws);
        if (!name.isEmpty()) scriptCombo->addItem(name);
    }
}

// --- the selection chain ---

void TextFontSelect::familyHighlighted(int index)
{
    // An index outside the list, such as -1, gives an empty name, for which selectedFont uses the
    // first family.
    familyHighlighted(familyNames.value(index));
    familyIndex = index;
}

void TextFontSelect::familyHighlighted(const QString &name)
{
    if (QListWidgetItem *item = familyList->currentItem()) familyEdit->setText(item->text());
    if (selectsText() && familyEdit->hasFocus()) familyEdit->selectAll();
    family_ = name;
    // Goes on through the script step, so an empty combo ends the chain here.
    if (scriptCombo->count() > 0) scriptHighlighted(scriptCombo->currentIndex());
}

void TextFontSelect::scriptHighlighted(int index) { scriptHighlighted(scriptCombo->itemText(index)); }

void TextFontSelect::scriptHighlighted(const QString &)
{
    // Has to be read before updateStyles, which deletes the items.
    const QString remembered = styleList->currentItem() ? styleList->currentItem()->text() : QString();
    updateStyles();
    if (styleList->count() == 0) return;
    int row = -1;
    for (int i = 0; i < styleList->count(); ++i)
        if (styleList->item(i)->text() == remembered) {
            row = i;
            break;
        }
    // Row 0 stands in when the new family lacks the remembered style. The list has no current row
    // after the refill, so this always leads on to styleHighlighted.
    makeCurrent(styleList, std::max(row, 0));
}

void TextFontSelect::styleHighlighted(const QString &name)
{
    styleEdit->setText(name);
    if (selectsText() && styleEdit->hasFocus()) styleEdit->selectAll();
    style_ = name;
    const int wanted = size_.toInt();  // 0 when no number
    updateSizes();
    if (sizeList->count() == 0) return;
    // Takes the first size not below the wanted one, else the last: with 12 and 14 listed, 13
    // gives 14. A wanted size of 0 gives the smallest. This counts on the sizes being in rising
    // order.
    int row = sizeList->count() - 1;
    for (int i = 0; i < sizeList->count(); ++i)
        if (sizeList->item(i)->text().toInt() >= wanted) {
            row = i;
            break;
        }
    makeCurrent(sizeList, row);
}

void TextFontSelect::sizeHighlighted(const QString &s)
{
    {
        // Keeps the box from answering with sizeChanged, so the sample is updated once, below.
        const QSignalBlocker quiet(sizeEdit);
        sizeEdit->setValue(s.toInt());
    }
    if (selectsText() && sizeEdit->hasFocus()) sizeEdit->selectAll();
    size_ = s;
    updateSample();
}

void TextFontSelect::sizeChanged(const QString &s)
{
    bool ok = false;
    s.toInt(&ok);
    // Skips text that is no number, such as a field emptied while typing, and a size that is
    // already set. The list row is left alone, so unlisted sizes are possible.
    if (s == size_ || !ok) return;
    size_ = s;
    updateSample();
}

QFont TextFontSelect::selectedFont() const
{
    // An empty or zero size becomes 12 points, which keeps the font usable before the first
    // showing.
    const int points = size_.toInt();
    QFont f = QFontDatabase::font(family_.isEmpty() ? familyNames.value(0) : family_, style_, points > 0 ? points : 12);
    f.setStrikeOut(strikeout->isChecked());
    f.setUnderline(underline->isChecked());
    return f;
}

void TextFontSelect::emitSelectedFont() { emit fontSelected(selectedFont()); }

void TextFontSelect::updateSample()
{
    const QFont f = selectedFont();
    sampleEdit->setFont(f);
    sampleEdit->setMinimumSize(200, 100);
    emit fontHighlighted(f);
    setSizeLabel();
}

// --- the text ---

QStringList TextFontSelect::textLines() const
{
    // Empty lines are dropped, so they take no height either; the rest get a space on both sides,
    // as in " Warp ".
    QStringList lines = sampleEdit->toPlainText().split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    for (QString &l : lines) l = QLatin1Char(' ') + l + QLatin1Char(' ');
    return lines;
}

QRect TextFontSelect::textRect(QList<QSize> *sizes) const
{
    const QFontMetrics fm(selectedFont());
    int w = 0, h = 0;
    for (const QString &line : textLines()) {
        // Each line is widened by 2 and made higher by the font's descent; the result is as wide
        // as the widest line and as high as all of them together. Sizes are appended, so the
        // caller starts with an empty list.
        const QSize box = fm.size(0, line) + QSize(2, fm.descent());
        w = std::max(w, box.width());
        h += box.height();
        if (sizes) sizes->append(box);
    }
    return QRect(0, 0, w, h);
}

void TextFontSelect::setSizeLabel()
{
    const QRect r = textRect(nullptr);
    sampleBox->setTitle(QStringLiteral("%1(%2:%3 x %4)")
                            .arg(messageText(166), messageText(167))
                            .arg(r.width())
                            .arg(r.height()));
}

// --- alignment and background ---

void TextFontSelect::alignPressed(int value)
{
    // Clears the old choice first; the release then checks the pressed button. If that one was
    // already checked, it goes off here and on again at the release.
    for (QToolButton *b : alignButtons)
        if (b->isChecked()) b->toggle();
    // Set before the signal, so a receiver that asks for the alignment gets the new one.
    alignment_ = value;
    emit insertBtnClicked();
}

void TextFontSelect::leftPressed() { alignPressed(kAlignLeft); }
void TextFontSelect::rightPressed() { alignPressed(kAlignRight); }
void TextFontSelect::centerPressed() { alignPressed(kAlignCentre); }
void TextFontSelect::fillPressed() { alignPressed(kAlignFill); }

void TextFontSelect::bgColorClicked(int id) { transparentBackground = id == 0; }

// --- keys and focus ---

bool TextFontSelect::eventFilter(QObject *watched, QEvent *e)
{
    QListWidget *list = nullptr;
    QWidget *edit = nullptr;
    if (watched == familyEdit) list = familyList;
    if (watched == styleEdit) list = styleList;
    if (watched == sizeEdit) list = sizeList;
    if (e->type() == QEvent::KeyPress && list) {
        const int key = static_cast<QKeyEvent *>(e)->key();
        if (key == Qt::Key_Up || key == Qt::Key_Down || key == Qt::Key_PageUp || key == Qt::Key_PageDown) {
            QListWidgetItem *before = list->currentItem();
            // The list moves its own row, which starts the chain through its signal.
            QApplication::sendEvent(list, e);
            if (list->currentItem() != before && selectsText()) {
                if (auto *line = qobject_cast<QLineEdit *>(watched)) line->selectAll();
                if (auto *spin = qobject_cast<QSpinBox *>(watched)) spin->selectAll();
            }
            // Reported as handled, so the spin box does not also step its value on the same key.
            return true;
        }
        return QDialog::eventFilter(watched, e);
    }
    if (e->type() == QEvent::FocusIn && list && selectsText()) {
        if (auto *line = qobject_cast<QLineEdit *>(watched)) line->selectAll();
        if (auto *spin = qobject_cast<QSpinBox *>(watched)) spin->selectAll();
    }
    // A click on a list puts the focus in its edit field; the event then goes on, so the list
    // still selects the row.
    if (e->type() == QEvent::MouseButtonPress) {
        if (watched == familyList || watched == familyList->viewport()) edit = familyEdit;
        if (watched == styleList || watched == styleList->viewport()) edit = styleEdit;
        if (watched == sizeList || watched == sizeList->viewport()) edit = sizeEdit;
        if (edit) edit->setFocus();
    }
    return QDialog::eventFilter(watched, e);
}

void TextFontSelect::closeEvent(QCloseEvent *e)
{
    // Covers closing by the window's title bar, which does not pass through the close button.
    emit closeSig();
    QDialog::closeEvent(e);
}

void TextFontSelect::hideEvent(QHideEvent *e) { QDialog::hideEvent(e); }
