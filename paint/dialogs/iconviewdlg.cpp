/*
 * Lets the user walk through folders as a grid of icons and hands the chosen file on as a signal
 * that carries its path. The base class builds and places the widgets; the dialog fills them, owns
 * the icon list and connects them to its slots. startBrowse sets the purpose and the first folder,
 * and later moves between folders end in loadDirectory, which lists path_ again. Filter slots
 * change the list, lay the grid out by force and then refresh the caption, in that order. The
 * display options live as bits in the settings, where the grid reads them when it paints.
 */
#include "iconviewdlg.h"

#include "iconlist.h"
#include "iconlistview.h"
#include "iconpath.h"
#include "messages.h"
#include "pagepicture.h"
#include "settings.h"
#include "toolhelpers.h"

#include "iconio/qiconio.h"
#include "qload.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QFile>
#include <QtCore/QProcess>
#include <QtGui/QIcon>
#include <QtGui/QKeyEvent>
#include <QtWidgets/QApplication>
#include <QtWidgets/QCheckBox>
#include <QtWidgets/QComboBox>
#include <QtWidgets/QGridLayout>
#include <QtWidgets/QGroupBox>
#include <QtWidgets/QHBoxLayout>
#include <QtWidgets/QLabel>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QMessageBox>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QSpacerItem>
#include <QtWidgets/QSpinBox>

#include <cstdio>
#include <initializer_list>
#include <unistd.h>

namespace {

// Names a widget and returns it with its own type, so that creating, naming and storing it fit in
// one expression.
template <typename W> W *namedIcon(W *w, const char *name)
{
    w->setObjectName(QString::fromLatin1(name));
    return w;
}

QIcon picture(const char *name) { return QIcon(iconFilePath(name)); }

// Asks for access with the path in the file system's encoding; as with the C call, 0 means
// granted.
int access8(const QString &path, int mode) { return access(QFile::encodeName(path).constData(), mode); }

}  // namespace

// Builds four rows: the tool buttons with the path box, the icon grid, the filter box and the row
// of options. Only the grid's row has a stretch factor, so it takes the height gained when the
// dialog grows. Texts and icons are left to the derived class.
IconViewDialogUI::IconViewDialogUI(QWidget *parent, Qt::WindowFlags f) : QDialog(parent, f)
{
    resize(558, 489);
    auto *grid = new QGridLayout(this);
    grid->setSpacing(1);
    grid->setContentsMargins(1, 1, 1, 1);
    btnDirUp = namedIcon(new QPushButton(this), "btnDirUp");
    btnReload = namedIcon(new QPushButton(this), "btnReload");
    btnHome = namedIcon(new QPushButton(this), "btnHome");
    btnRename = namedIcon(new QPushButton(this), "btnRename");
    btnDelete = namedIcon(new QPushButton(this), "btnDelete");
    btnOpenWithPaint = namedIcon(new QPushButton(this), "btnOpenWithPaint");
    comboBoxPath = namedIcon(new QComboBox(this), "comboBoxPath");
    comboBoxPath->setEditable(true);
    comboBoxPath->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    btnSubDir = namedIcon(new QPushButton(this), "btnSubDir");
    int column = 0;
    // The casts give the pointers one common type, without which the braced list could not be
    // formed. The order in the list is the order on screen, in columns 0 to 7.
    for (QWidget *w : {static_cast<QWidget *>(btnDirUp), static_cast<QWidget *>(btnReload),
                       static_cast<QWidget *>(btnHome), static_cast<QWidget *>(btnRename),
                       static_cast<QWidget *>(btnDelete), static_cast<QWidget *>(btnOpenWithPaint),
                       static_cast<QWidget *>(comboBoxPath), static_cast<QWidget *>(btnSubDir)})
        grid->addWidget(w, 0, column++);
    listView = new IconListView(this, "listView");
    grid->addWidget(listView, 1, 0, 1, 9);

    gbFilter = namedIcon(new QGroupBox(this), "gbFilter");
    auto *fg = new QGridLayout(gbFilter);
    fg->setSpacing(1);
    fg->setContentsMargins(1, 1, 1, 1);
    lbFileName = namedIcon(new QLabel(gbFilter), "lbFileName");
    fg->addWidget(lbFileName, 0, 0);
    fg->addItem(new QSpacerItem(10, 1, QSizePolicy::Expanding, QSizePolicy::Minimum), 0, 1);
    edFilter = namedIcon(new QLineEdit(gbFilter), "edFilter");
    fg->addWidget(edFilter, 1, 0, 1, 2);
    // Addresses of the member pointers, so that the loop can create the widgets and store them in
    // the members at once.
    QComboBox **filters[4] = {&cbFilter1, &cbFilter2, &cbFilter3, &cbFilter4};
    QComboBox **comps[4] = {&cbComp1, &cbComp2, &cbComp3, &cbComp4};
    QSpinBox **spins[4] = {&sbFilter1, &sbFilter2, &sbFilter3, &sbFilter4};
    for (int n = 0; n < 4; ++n) {
        // Two filter rows side by side: n = 0 and 1 stand one above the other from column 2 on, n
        // = 2 and 3 from column 5 on. Filter 3 (n = 2) thus gets row 0 and columns 5 to 7.
        const int row = n & 1, col = n < 2 ? 2 : 5;
        *filters[n] = namedIcon(new QComboBox(gbFilter), QString("cbFilter%1").arg(n + 1).toLatin1().constData());
        *comps[n] = namedIcon(new QComboBox(gbFilter), QString("cbComp%1").arg(n + 1).toLatin1().constData());
        *spins[n] = namedIcon(new QSpinBox(gbFilter), QString("sbFilter%1").arg(n + 1).toLatin1().constData());
        fg->addWidget(*filters[n], row, col);
        fg->addWidget(*comps[n], row, col + 1);
        fg->addWidget(*spins[n], row, col + 2);
    }
    cbFilterDepth = namedIcon(new QComboBox(gbFilter), "cbFilterDepth");
    cbFilterFormat = namedIcon(new QComboBox(gbFilter), "cbFilterFormat");
    fg->addWidget(cbFilterDepth, 0, 9);
    fg->addWidget(cbFilterFormat, 1, 9);
    grid->addWidget(gbFilter, 2, 0, 1, 9);

    auto *row = new QHBoxLayout;
    row->setSpacing(6);
    btnOk = namedIcon(new QPushButton(this), "btnOk");
    cbFilter = namedIcon(new QCheckBox(this), "cbFilter");
    lbSort = namedIcon(new QLabel(this), "lbSort");
    cbSort = namedIcon(new QComboBox(this), "cbSort");
    cbSort->setMaxVisibleItems(20);
    cbRaport = namedIcon(new QCheckBox(this), "cbRaport");
    cbName = namedIcon(new QCheckBox(this), "cbName");
    cbSuffix = namedIcon(new QCheckBox(this), "cbSuffix");
    cbSize = namedIcon(new QCheckBox(this), "cbSize");
    cbFileSize = namedIcon(new QCheckBox(this), "cbFileSize");
    cbDate = namedIcon(new QCheckBox(this), "cbDate");
    cbVectorPreview = namedIcon(new QCheckBox(this), "cbVectorPreview");
    cbDirInfo = namedIcon(new QCheckBox(this), "cbDirInfo");
    cbDirectory = namedIcon(new QCheckBox(this), "cbDirectory");
    btnClose = namedIcon(new QPushButton(this), "btnClose");
    for (QWidget *w : std::initializer_list<QWidget *>{btnOk, cbFilter, lbSort, cbSort, cbRaport, cbName, cbSuffix,
                                                       cbSize, cbFileSize, cbDate, cbVectorPreview, cbDirInfo,
                                                       cbDirectory, btnClose})
        row->addWidget(w);
    row->addStretch(1);
    grid->addLayout(row, 3, 0, 1, 9);
    grid->setRowStretch(1, 1);
}

IconViewDlg::IconViewDlg(QWidget *parent, const char *name, PictolDoc *doc)
    : IconViewDialogUI(parent, Qt::Dialog | Qt::WindowTitleHint | Qt::WindowCloseButtonHint), doc_(doc)
{
    setObjectName(QString::fromLatin1(name ? name : ""));
    setModal(false);
    // drawings and page documents show their first page, read as the import reads them
    IconList::setPageReader(&firstPagePicture);
    // A stored width or height of 0 or less counts as not set, and the base class's starting size
    // is used instead.
    setGeometry(100, 100, getDefBrowseWidth() > 0 ? getDefBrowseWidth() : 558,
                getDefBrowseHeight() > 0 ? getDefBrowseHeight() : 489);

    const struct {
        QPushButton *button;
        const char *icon;
        int tip;
    } buttons[] = {{btnDirUp, "go-up", 750},    {btnReload, "reload", 751},
                   {btnHome, "go-home", 754},   {btnRename, "rename", 712},
                   {btnDelete, "edit-delete", 14}, {btnOpenWithPaint, "Pictolume5-22", 827},
                   {btnClose, "close", 86}};
    for (const auto &b : buttons) {
        b.button->setIcon(picture(b.icon));
        b.button->setToolTip(messageText(b.tip));
        // Push buttons in a dialog are auto-default, so Enter could click one of them; Enter is
        // meant to open the current entry of the grid.
        b.button->setAutoDefault(false);
    }
    btnSubDir->setToolTip(messageText(749));
    btnSubDir->setAutoDefault(false);
    btnOk->setText(messageText(3));
    btnOk->setAutoDefault(false);
    cbFilter->setIcon(picture("filter"));
    cbFilter->setToolTip(messageText(661));
    lbSort->setText(messageText(658));
    cbDate->setIcon(picture("date"));
    cbDate->setToolTip(messageText(660));
    cbVectorPreview->setIcon(picture("pdf"));
    cbVectorPreview->setToolTip(messageText(858));
    cbDirInfo->setIcon(picture("folder-info-32"));
    cbDirInfo->setToolTip(messageText(833));
    lbFileName->setText(messageText(81));

    QComboBox *filters[4] = {cbFilter1, cbFilter2, cbFilter3, cbFilter4};
    QComboBox *comps[4] = {cbComp1, cbComp2, cbComp3, cbComp4};
    QSpinBox *spins[4] = {sbFilter1, sbFilter2, sbFilter3, sbFilter4};
    for (int n = 0; n < 4; ++n) {
        // The position of an item is the attribute number handed to setFilterRow, so the order
        // must not change. Position 0 stands for an unused row, which is why the comparison and
        // value boxes start disabled.
        for (int m : {737, 662, 663, 664, 665, 610}) filters[n]->addItem(messageText(m));
        comps[n]->addItems({">", "<", "="});
        spins[n]->setMaximum(65520);
        spins[n]->setValue(10);
        comps[n]->setEnabled(false);
        spins[n]->setEnabled(false);
    }
    cbFilterDepth->addItem(messageText(846));
    cbFilterDepth->addItem(picture("invert"), messageText(139));
    cbFilterDepth->addItem(picture("convert-indexed"), messageText(152));
    cbFilterDepth->addItem(picture("convert-rgb"), messageText(141));
    cbFilterDepth->addItem(picture("transparency"), messageText(848));
    cbFilterFormat->addItem(messageText(847));
    // The one entry added before the loop makes item i stand for loader number i, and that index
    // goes to setFilterFormat as it is. Another entry put in front would shift all formats.
    for (int i = 1; i <= 69; ++i) {
        const QString text = QString::fromUtf8(returnLoaderStringNoLogo(i));
        const char *logo = returnLoaderStringJustLogo(i);
        if (logo && *logo)
            cbFilterFormat->addItem(picture(logo), text);
        else
            cbFilterFormat->addItem(text);
    }
    // The position in this box is the sort key given to the list, so entries must stay in the
    // order of the keys.
    cbSort->addItem(messageText(81));
    cbSort->addItem(messageText(721));
    cbSort->addItem(messageText(659));
    cbSort->addItem(picture("date"), messageText(660));
    cbSort->addItem(picture("object-flip-horizontal"), messageText(662));
    cbSort->addItem(picture("object-flip-vertical"), messageText(663));
    cbSort->addItem(picture("transform-scale"), messageText(664));
    cbSort->addItem(picture("convert-indexed"), messageText(17));
    cbSort->addItem("dpi X");
    cbSort->addItem("dpi Y");
    cbSort->addItem(messageText(854));

    // The sizes given here last only until the next line: setIconList lays the list out again with
    // the view's own cells and the columns that fit.
    list_ = new IconList(4, 100, 100);
    listView->setIconList(list_);
    const int sort = list_->sortKey();
    // A stored key outside the box's items leaves the first item selected.
    if (sort >= 0 && sort < cbSort->count()) cbSort->setCurrentIndex(sort);

    connect(listView, &IconListView::iconSelected, this, &IconViewDlg::iconSelectedSlot);
    connect(listView, &IconListView::deleteImageSig, this, &IconViewDlg::deleteImage);
    connect(listView, &IconListView::renameImageSig, this, &IconViewDlg::renameImage);
    connect(listView, &IconListView::openImageWithPictolume, this, &IconViewDlg::openWithPaintBtnClicked);
    connect(btnDelete, &QPushButton::clicked, this, &IconViewDlg::deleteBtnClicked);
    connect(btnRename, &QPushButton::clicked, this, &IconViewDlg::renameBtnClicked);
    connect(edFilter, &QLineEdit::textChanged, this, &IconViewDlg::filterTextChanged);
    // activated comes only from a choice by the user. When updateDialog selects the matching path,
    // the folder is therefore not loaded a second time.
    connect(comboBoxPath, qOverload<int>(&QComboBox::activated), this, &IconViewDlg::comboPathChanged);
    connect(btnOk, &QPushButton::clicked, this, &IconViewDlg::okBtnClicked);
    connect(btnClose, &QPushButton::clicked, this, &IconViewDlg::closeBtnClicked);
    connect(cbRaport, &QCheckBox::toggled, this, &IconViewDlg::showRepeat);
    connect(cbName, &QCheckBox::toggled, this, &IconViewDlg::showIconName);
    connect(cbSuffix, &QCheckBox::toggled, this, &IconViewDlg::showIconSuffix);
    connect(cbSize, &QCheckBox::toggled, this, &IconViewDlg::showIconSize);
    connect(cbFileSize, &QCheckBox::toggled, this, &IconViewDlg::showFileSize);
    connect(cbDate, &QCheckBox::toggled, this, &IconViewDlg::showDTime);
    connect(cbVectorPreview, &QCheckBox::toggled, this, &IconViewDlg::showVectorPreview);
    connect(cbDirInfo, &QCheckBox::toggled, this, &IconViewDlg::showDirInfo);
    connect(cbDirectory, &QCheckBox::toggled, this, &IconViewDlg::showDirectory);
    connect(cbSort, qOverload<int>(&QComboBox::activated), this, &IconViewDlg::sortIcons);
    connect(cbFilter, &QCheckBox::toggled, this, &IconViewDlg::showFilter);
    void (IconViewDlg::*rows[4])(int) = {&IconViewDlg::filter1Changed, &IconViewDlg::filter2Changed,
                                         &IconViewDlg::filter3Changed, &IconViewDlg::filter4Changed};
    // The three widgets of a filter row share one slot, which reads all of them again. The
    // connections come after the boxes were filled and set to 10, so that filling them starts no
    // filtering.
    for (int n = 0; n < 4; ++n) {
        connect(filters[n], qOverload<int>(&QComboBox::activated), this, rows[n]);
        connect(comps[n], qOverload<int>(&QComboBox::activated), this, rows[n]);
        connect(spins[n], qOverload<int>(&QSpinBox::valueChanged), this, rows[n]);
    }
    connect(cbFilterDepth, qOverload<int>(&QComboBox::activated), this, &IconViewDlg::filterDepthChanged);
    connect(cbFilterFormat, qOverload<int>(&QComboBox::activated), this, &IconViewDlg::filterFormatChanged);
    connect(btnDirUp, &QPushButton::clicked, this, &IconViewDlg::dirUpBtnClicked);
    connect(btnReload, &QPushButton::clicked, this, &IconViewDlg::reloadBtnClicked);
    connect(btnHome, &QPushButton::clicked, this, &IconViewDlg::homeBtnClicked);
    connect(btnSubDir, &QPushButton::clicked, this, &IconViewDlg::subDirClicked);
    connect(btnOpenWithPaint, &QPushButton::clicked, this, &IconViewDlg::openWithPaintBtnClicked);

    const bool filter = getBrowseWithFilter();
    showFilter(filter);
    // showFilter has just run, and setting the box would send toggled and run it again; hence the
    // blocked signals.
    cbFilter->blockSignals(true);
    cbFilter->setChecked(filter);
    cbFilter->blockSignals(false);
    updateSubDirIcon();
}

IconViewDlg::~IconViewDlg()
{
    // the grid goes with the dialog's children, after this
    delete listView;
    listView = nullptr;
    // The view had a plain pointer to the list, so the list goes after it. Left to Qt, the view
    // would be deleted only after this body, with its list already gone.
    delete list_;
}

void IconViewDlg::setListFont(const QFont &font) { listView->setFont(font); }
QFont IconViewDlg::listFont() const { return listView->font(); }

void IconViewDlg::setPathList(const QStringList &dirs)
{
    comboBoxPath->clear();
    comboBoxPath->addItems(dirs);
}

// Has to run before the dialog is of use: it stores the purpose, which later selects the signal
// for a chosen file, and lists the first folder. A purpose outside 0 to 5 keeps the earlier title,
// and choosing an image then sends nothing.
void IconViewDlg::startBrowse(const QString &path, int purpose)
{
    static const int titles[6] = {11, 604, 61, 722, 61, 61};
    purpose_ = purpose;
    if (purpose >= 0 && purpose <= 5) titleBase_ = messageText(titles[purpose]);
    path_ = path;
    if (!path_.endsWith(QLatin1Char('/'))) path_ += QLatin1Char('/');
    // Set on the first call only, so the Home button leads back to the first folder even after
    // later calls with another one.
    if (home_.isEmpty()) home_ = path_;
    path_ = QDir::toNativeSeparators(path_);
    dir_.setPath(path_);
    changeDir(QStringLiteral("."));
    loadDisplayOptions();
    updateSubDirIcon();
    show();
}

// The order counts: the list must be filled before relayout takes its contents size, and
// updateDialog reads the counts of the new listing. Sub-folders are listed too, and the current
// entry of the former folder is not kept.
void IconViewDlg::loadDirectory()
{
    path_ = QDir::toNativeSeparators(path_);
    list_->setDirectory(path_, listView->fontMetrics().height(), true, false);
    listView->relayout(true);
    updateDialog();
}

// Takes "..", "." for reading the same folder again, or the name of a sub-folder. From "/a/b/" the
// name "c" leads to "/a/b/c/" and ".." to "/a/". Names are appended directly to path_, so it must
// end with a slash.
void IconViewDlg::changeDir(const QString &name)
{
    // Override cursors form a stack, so an early return added before the restore below would leave
    // the wait cursor on.
    QApplication::setOverrideCursor(Qt::WaitCursor);
    if (name == QLatin1String("..")) {
        dir_.setPath(path_);
        dir_.cdUp();
        path_ = dir_.path();
        // The root already ends with a slash and must not get a second one; going up from "/"
        // stays at "/".
        if (!path_.endsWith(QLatin1Char('/'))) path_ += QLatin1Char('/');
        // Going up ends the listing with sub-folders, or the larger tree above would be read as a
        // whole. The list, the setting and the button's icon have to change together.
        list_->setIncludeSubDirs(false);
        setImageBrowseIncludeSubDir(0);
        updateSubDirIcon();
    } else if (name != QLatin1String(".")) {
        path_ += name + QLatin1Char('/');
        dir_.setPath(path_);
    }
    loadDirectory();
    QApplication::restoreOverrideCursor();
    emit setImagePathSig(path_);
}

void IconViewDlg::setPath(const QString &path)
{
    // Tested before path_ is touched: a path that cannot be read leaves the listing alone, and the
    // box gets the current path back.
    if (access8(path, R_OK) != 0) {
        iconBrowserBeep();
        comboBoxPath->setEditText(path_);
        return;
    }
    QApplication::setOverrideCursor(Qt::WaitCursor);
    path_ = path;
    if (!path_.endsWith(QLatin1Char('/'))) path_ += QLatin1Char('/');
    dir_.setPath(path_);
    loadDirectory();
    QApplication::restoreOverrideCursor();
    emit setImagePathSig(path_);
}

void IconViewDlg::updateDialog()
{
    const int all = list_->iconCount(), shown = list_->visibleIconCount();
    QString caption = titleBase_ + " " + messageText(748);
    // The shown count leaves folders out. With 120 images of which 30 pass the filter the caption
    // reads "30(120)", without a filter just "120".
    if (shown < all)
        caption += QString(" %1(%2)").arg(shown).arg(all);
    else
        caption += QString(" %1").arg(all);
    // The total appears only while file sizes are displayed, so whoever changes flag 0x40 must
    // call this method too.
    if ((getBrowseImageDisplay() & 0x40) && list_->count() > 0) caption += " [" + list_->totalSizeText() + "]";
    setWindowTitle(caption);
    const int item = comboBoxPath->findText(path_);
    if (item >= 0)
        comboBoxPath->setCurrentIndex(item);
    else
        comboBoxPath->setEditText(path_);
    const bool hasFolders = list_->folderCount() > 0;
    // With the sub-folder listing on, the button stays enabled even if no folder is shown;
    // otherwise the listing could not be switched off again.
    btnSubDir->setEnabled(hasFolders || list_->includeSubDirs());
    cbDirInfo->setEnabled(hasFolders);
    // The two boxes take turns: the sub-folder path matters only with sub-folders included, the
    // folder counts only without them.
    cbDirectory->setVisible(list_->includeSubDirs());
    cbDirInfo->setVisible(!list_->includeSubDirs());
}

// Empty when there is no entry or the current one is a folder; openWithPaintBtnClicked relies on
// that to refuse.
QString IconViewDlg::currentImagePath() const
{
    const imageInfo *e = list_->entry(list_->currentIndex());
    if (!e || !e->isImage()) return QString();
    return list_->filePath(list_->currentIndex());
}

// Acts on the current entry: an image leaves as the signal that fits purpose_, a folder is opened
// in this dialog. Besides the OK button, Enter and a double click in the grid lead here.
void IconViewDlg::iconSelectedSlot()
{
    const imageInfo *e = list_->entry(list_->currentIndex());
    if (!e) return;
    if (e->isImage()) {
        QString path = currentImagePath();
        if (getDebugBrowse()) std::printf("loading %s\n", QFile::encodeName(path).constData());
        switch (purpose_) {
        case 0: {
            // Page documents are told apart for purpose 0 only, where they have to be imported;
            // the other purposes send the path whatever the kind of file.
            if (e->isPageFile())
                emit importDocSig(path);
            else
                emit loadDocSig(path);
            break;
        }
        case 1: emit loadLayerSig(path); break;
        case 2: emit loadColorPImage(path); break;
        case 3: emit loadBrushSig(path); break;
        case 4: emit loadColormapImage(path); break;
        case 5: emit loadColormapDitherImage(path); break;
        default: break;
        }
        return;
    }
    if (e->isFolder()) {
        QString base = QString::fromLocal8Bit(getImageBrowsePath().c_str());
        // A base of one character is the root: "/" becomes empty, so that "usr" gives "/usr" and
        // not "//usr".
        if (base.size() == 1) base.clear();
        const QString folder = base + QLatin1Char('/') + e->name();
        // Listing a folder takes the read right and entering it the execute right. Testing both
        // before changeDir leaves path_ unchanged on a refusal.
        if (access8(folder, R_OK | X_OK) != 0) {
            iconBrowserBeep();
            return;
        }
        changeDir(e->name());
    }
}

void IconViewDlg::okBtnClicked()
{
    iconSelectedSlot();
    close();
}

void IconViewDlg::closeBtnClicked() { close(); }
void IconViewDlg::dirUpBtnClicked() { changeDir(QStringLiteral("..")); }
void IconViewDlg::reloadBtnClicked() { changeDir(QStringLiteral(".")); }

void IconViewDlg::homeBtnClicked()
{
    path_ = home_;
    changeDir(QStringLiteral("."));
}

void IconViewDlg::subDirClicked()
{
    const bool on = !list_->includeSubDirs();
    list_->setIncludeSubDirs(on);
    setImageBrowseIncludeSubDir(on ? 1 : 0);
    updateSubDirIcon();
    // The flag is already changed at this point, so the new listing follows it. The path comes
    // from the box, which means that a path typed but not yet confirmed is opened as well.
    setPath(comboBoxPath->currentText());
}

void IconViewDlg::comboPathChanged(int) { setPath(comboBoxPath->currentText()); }

void IconViewDlg::updateSubDirIcon()
{
    btnSubDir->setIcon(picture(list_->includeSubDirs() ? "treeLeafs" : "treeNoLeafs"));
}

// Sets the option boxes from the stored bits. The table ties each box to its bit and, where text
// is not 0, to its label.
void IconViewDlg::loadDisplayOptions()
{
    list_->setBrushMode(false);
    const int bits = getBrowseImageDisplay();
    const struct {
        QCheckBox *box;
        int mask;
        int text;  // 0: a picture only
        bool inverted;
    } boxes[] = {{cbRaport, 0x1, 54, false},   {cbSuffix, 0x2, 806, true},  {cbDirectory, 0x4, 113, false},
                 {cbDate, 0x10, 0, false},     {cbSize, 0x20, 167, false},  {cbFileSize, 0x40, 659, false},
                 {cbName, 0x80, 81, false},    {cbDirInfo, 0x100, 0, false}, {cbVectorPreview, 0x200, 0, false}};
    for (const auto &b : boxes) {
        // A toggled signal would write the bit back to the settings and repaint the grid once for
        // every box.
        b.box->blockSignals(true);
        // The suffix box is the inverted one: its bit 0x2 hides the suffix. With the bit set, true
        // != true is false and the box is unchecked.
        b.box->setChecked(((bits & b.mask) != 0) != b.inverted);
        if (b.text) b.box->setText(messageText(b.text));
        b.box->blockSignals(false);
    }
    cbSuffix->setEnabled(bits & 0x80);
}

// Stores the bit first, then lays out by force: the number of columns mostly stays the same, and
// without force the grid would not be repainted.
void IconViewDlg::displayFlag(int mask, bool on)
{
    setBrowseImageDisplayFlag(mask, on);
    listView->relayout(true);
}

void IconViewDlg::showRepeat(bool on) { displayFlag(0x1, on); }
// The box says that the suffix is shown while the bit says that it is hidden, so the value is
// turned round.
void IconViewDlg::showIconSuffix(bool on) { displayFlag(0x2, !on); }
void IconViewDlg::showDirectory(bool on) { displayFlag(0x4, on); }
void IconViewDlg::showDTime(bool on) { displayFlag(0x10, on); }
void IconViewDlg::showIconSize(bool on) { displayFlag(0x20, on); }
void IconViewDlg::showVectorPreview(bool on) { displayFlag(0x200, on); }

void IconViewDlg::showIconName(bool on)
{
    displayFlag(0x80, on);
    cbSuffix->setEnabled(on);
}

void IconViewDlg::showFileSize(bool on)
{
    displayFlag(0x40, on);
    // The caption carries the total size only while this option is on, so it has to be made again.
    updateDialog();
}

void IconViewDlg::showDirInfo(bool on)
{
    setBrowseImageDisplayFlag(0x100, on);
    // Switching the counts on lists the folder again; switching them off needs no more than a
    // repaint without the numbers.
    if (on)
        changeDir(QStringLiteral("."));
    else
        listView->relayout(true);
}

void IconViewDlg::sortIcons(int index)
{
    // The box's index is the sort key. The list gets it before relayout, so that the grid is laid
    // out in the new order.
    if (index >= 0 && index <= 11) list_->setSortKey(index);
    listView->relayout(true);
    setBrowseImageSort(index);
}

void IconViewDlg::showFilter(bool on)
{
    // The filter slots check this flag and pass nothing to the list while it is off.
    filterOn_ = on;
    list_->setFilterOn(on);
    if (on) {
        gbFilter->show();
        edFilter->setFocus();
    } else {
        gbFilter->hide();
    }
    listView->relayout(true);
    setBrowseWithFilter(on ? 1 : 0);
    // Mend: the caption's counts follow the filter switched on or off; they
    // would count the entries of the other state until the next change.
    updateDialog();
}

void IconViewDlg::filterRowChanged(int row)
{
    QComboBox *filters[4] = {cbFilter1, cbFilter2, cbFilter3, cbFilter4};
    QComboBox *comps[4] = {cbComp1, cbComp2, cbComp3, cbComp4};
    QSpinBox *spins[4] = {sbFilter1, sbFilter2, sbFilter3, sbFilter4};
    // The value and comparison boxes follow the attribute even with the filter off; only the list
    // is left alone then. For attribute 1, ">" and 10 in the first row the call below is
    // setFilterRow(0, 1, 0, 10).
    const bool used = filters[row]->currentIndex() != 0;
    spins[row]->setEnabled(used);
    comps[row]->setEnabled(used);
    if (!filterOn_) return;
    list_->setFilterRow(row, filters[row]->currentIndex(), comps[row]->currentIndex(), spins[row]->value());
    listView->relayout(true);
    updateDialog();
}

void IconViewDlg::filter1Changed(int) { filterRowChanged(0); }
void IconViewDlg::filter2Changed(int) { filterRowChanged(1); }
void IconViewDlg::filter3Changed(int) { filterRowChanged(2); }
void IconViewDlg::filter4Changed(int) { filterRowChanged(3); }

void IconViewDlg::filterDepthChanged(int index)
{
    if (!filterOn_) return;
    list_->setFilterDepth(index);
    listView->relayout(true);
    updateDialog();
}

void IconViewDlg::filterFormatChanged(int index)
{
    if (!filterOn_) return;
    list_->setFilterFormat(index);
    listView->relayout(true);
    updateDialog();
}

// Runs at every keystroke, so the grid narrows while the name is being typed.
void IconViewDlg::filterTextChanged(const QString &text)
{
    if (!filterOn_) return;
    list_->setFilterText(text);
    listView->relayout(true);
    updateDialog();
}

// An image file is deleted after a question, a folder without one but only when it is empty.
void IconViewDlg::deleteImage()
{
    if (list_->count() == 0) return;
    const int current = list_->currentIndex();
    const imageInfo *e = list_->entry(current);
    if (!e) return;
    if (e->isImage()) {
        QMessageBox box(QMessageBox::Warning, messageText(9), QString("%1: %2").arg(messageText(506), e->name()),
                        QMessageBox::NoButton, this);
        box.setObjectName("deleteQuestion");
        QPushButton *yes = box.addButton(messageText(1), QMessageBox::AcceptRole);
        box.addButton(messageText(5), QMessageBox::RejectRole);
        box.setDefaultButton(yes);
        box.exec();
        // Anything but the first button, Escape included, leaves the file alone.
        if (box.clickedButton() != yes) return;
        // The list changes here, so the entry pointer e must not be used after this call.
        list_->removeIconAndFile(current);
        listView->relayout(true);
        updateDialog();
        return;
    }
    if (!e->isFolder()) return;
    const QString folder =
        QString("%1%2%3").arg(QString::fromLocal8Bit(getImageBrowsePath().c_str()), QString("/"), e->name());
    if (access8(folder, W_OK) != 0) {
        QMessageBox::information(this, messageText(8), messageText(835));
        return;
    }
    int files = 0, images = 0;
    countDirFiles(QFile::encodeName(folder).constData(), &files, &images);
    if (files || images) {
        QMessageBox::information(this, messageText(8), messageText(834));
        return;
    }
    // rmdir removes empty folders only, so files that the count above passes over still keep the
    // folder from being deleted.
    if (rmdir(QFile::encodeName(folder).constData()) != 0) {
        QMessageBox::information(this, messageText(8), messageText(835));
        return;
    }
    changeDir(QStringLiteral("."));
}

void IconViewDlg::renameImage()
{
    const int current = list_->currentIndex();
    const imageInfo *e = list_->entry(current);
    if (!e || !e->isImage()) return;
    QString text = e->name();
    // text goes in with the old name and comes back edited; cancelling the dialog leaves the file
    // and the list as they were.
    if (!EnterTextDialog::getText(this, messageText(712), QString(),
                                  QString("%1: %2").arg(messageText(712), e->name()), text))
        return;
    list_->renameIconAndFile(current, text);
    listView->repaintAll();
}

// Serves the tool button and, through the grid's signal, a Ctrl or middle click, which has made
// the entry current beforehand. A folder has no image path and gets the beep.
void IconViewDlg::openWithPaintBtnClicked()
{
    const QString path = currentImagePath();
    if (path.isEmpty()) {
        iconBrowserBeep();
        return;
    }
    startPictolOn(path);
    started_.append(path);
}

// Returns the new process's id, or 0 when it could not be started. As the path is an element of an
// argument list, blanks in it do not split it.
qint64 startPictolOn(const QString &path)
{
    // the program's own binary, beside this one, with the file as its only
    // argument: no shell, not waited for, and not ended with this program
    qint64 pid = 0;
    if (!QProcess::startDetached(QCoreApplication::applicationDirPath() + QStringLiteral("/pictol"), {path},
                                 QString(), &pid))
        return 0;
    return pid;
}

void IconViewDlg::keyPressEvent(QKeyEvent *e)
{
    // QDialog would click its default button on Enter. The grid has already acted on the key by
    // the time it climbs up to the dialog, so it ends here.
    if (e->key() == Qt::Key_Return || e->key() == Qt::Key_Enter) {
        e->accept();
        return;
    }
    QDialog::keyPressEvent(e);
}

void IconViewDlg::resizeEvent(QResizeEvent *e)
{
    QDialog::resizeEvent(e);
    // The grid's own resize repaints it fully only when the number of columns changes; this covers
    // the other sizes.
    listView->repaintAll();
}
