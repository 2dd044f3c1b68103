// The paint program's image browser: one folder of images as an icon grid
// with its sub-folders; sorting, filtering, renaming and deleting files,
// moving through folders, and handing the chosen file on by the signal of
// the purpose the browser was opened for (0 open, 1 load layer, 2 palette
// from an image, 3 load brush, 4 colour map, 5 colour map with dithering).
// Modeless; made once by the main window.
#pragma once

#include <QtCore/QDir>
#include <QtCore/QString>
#include <QtCore/QStringList>
#include <QtGui/QFont>
#include <QtWidgets/QDialog>

class IconList;
class IconListView;
class PictolDoc;
class QCheckBox;
class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QSpinBox;

// Starts a second paint program on a file; its process id, 0 when it did
// not start.
qint64 startPictolOn(const QString &path);

class IconViewDialogUI : public QDialog {
    Q_OBJECT
public:
    explicit IconViewDialogUI(QWidget *parent, Qt::WindowFlags f = Qt::WindowFlags());

    QPushButton *btnDirUp, *btnReload, *btnHome, *btnRename, *btnDelete, *btnOpenWithPaint;
    QComboBox *comboBoxPath;
    QPushButton *btnSubDir;
    IconListView *listView;
    QGroupBox *gbFilter;
    QLabel *lbFileName;
    QLineEdit *edFilter;
    QComboBox *cbFilter1, *cbFilter2, *cbFilter3, *cbFilter4;
    QComboBox *cbComp1, *cbComp2, *cbComp3, *cbComp4;
    QSpinBox *sbFilter1, *sbFilter2, *sbFilter3, *sbFilter4;
    QComboBox *cbFilterDepth, *cbFilterFormat;
    QPushButton *btnOk;
    QCheckBox *cbFilter;
    QLabel *lbSort;
    QComboBox *cbSort;
    QCheckBox *cbRaport, *cbName, *cbSuffix, *cbSize, *cbFileSize, *cbDate, *cbVectorPreview, *cbDirInfo,
        *cbDirectory;
    QPushButton *btnClose;
};

class IconViewDlg : public IconViewDialogUI {
    Q_OBJECT
public:
    IconViewDlg(QWidget *parent, const char *name, PictolDoc *doc);
    ~IconViewDlg() override;

    void startBrowse(const QString &path, int purpose);
    void setListFont(const QFont &font);
    QFont listFont() const;
    void setPathList(const QStringList &dirs);

    IconList *iconList() const { return list_; }
    int purpose() const { return purpose_; }
    const QString &currentPath() const { return path_; }
    const QString &homePath() const { return home_; }
    // The second programs started (for tests; finished ones stay listed).
    const QStringList &startedPrograms() const { return started_; }

signals:
    void loadDocSig(QString &file);
    void importDocSig(QString &file);
    void loadLayerSig(QString &file);
    void loadColorPImage(QString &file);
    void loadColormapImage(QString &file);
    void loadColormapDitherImage(QString &file);
    void loadBrushSig(QString &file);
    void setImagePathSig(QString path);

public slots:
    void iconSelectedSlot();
    void updateDialog();
    void filterTextChanged(const QString &text);
    void deleteImage();
    void renameImage();
    void comboPathChanged(int index);
    void okBtnClicked();
    void closeBtnClicked();
    void showRepeat(bool on);
    void showIconName(bool on);
    void showIconSuffix(bool on);
    void showIconSize(bool on);
    void showFileSize(bool on);
    void showDTime(bool on);
    void showVectorPreview(bool on);
    void showDirInfo(bool on);
    void showDirectory(bool on);
    void sortIcons(int index);
    void showFilter(bool on);
    void filter1Changed(int);
    void filter2Changed(int);
    void filter3Changed(int);
    void filter4Changed(int);
    void filterDepthChanged(int index);
    void filterFormatChanged(int index);
    void dirUpBtnClicked();
    void reloadBtnClicked();
    void homeBtnClicked();
    void subDirClicked();
    void openWithPaintBtnClicked();
    void deleteBtnClicked() { deleteImage(); }
    void renameBtnClicked() { renameImage(); }

protected:
    void keyPressEvent(QKeyEvent *e) override;
    void resizeEvent(QResizeEvent *e) override;

private:
    void changeDir(const QString &name);
    void setPath(const QString &path);
    void loadDirectory();
    void loadDisplayOptions();
    void updateSubDirIcon();
    void filterRowChanged(int row);
    void displayFlag(int mask, bool on);
    // The file of the current image entry; empty for anything else.
    QString currentImagePath() const;

    QString path_;
    QDir dir_;
    IconList *list_ = nullptr;
    PictolDoc *doc_;
    bool filterOn_ = false;
    int purpose_ = 0;
    QString titleBase_;
    QString home_;
    QStringList started_;
};
