// The font panel of the text tool: the text to insert in a multi-line
// sample editor shown in the chosen font, the font's family, style, size,
// script and effects, the alignment (each alignment button inserts at
// once) and whether the text is placed on a transparent background. The
// panel changes no image: the text tool reads it when it inserts.
// The accessors are virtual so that tests can give the tool text of their own.
#pragma once

#include <QtCore/QList>
#include <QtCore/QRect>
#include <QtCore/QSize>
#include <QtCore/QStringList>
#include <QtGui/QFont>
#include <QtWidgets/QDialog>

class QButtonGroup;
class QCheckBox;
class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QPlainTextEdit;
class QPushButton;
class QSpinBox;
class QToolButton;

class TextFontSelect : public QDialog {
    Q_OBJECT
public:
    // Alignment values: left, right, centre (horizontal and vertical), fill.
    enum { kAlignLeft = 1, kAlignRight = 2, kAlignCentre = 0x84, kAlignFill = 8 };

    TextFontSelect(QWidget *parent, const char *name, bool modal = false, Qt::WindowFlags f = {});
    ~TextFontSelect() override;

    // Shows the panel and refreshes styles and sizes of the remembered family.
    virtual void showPanel();
    // The sample text's non-empty lines, each with a blank at both ends.
    virtual QStringList textLines() const;
    // The font to draw with (12 points when no size is chosen).
    QFont selectedFont() const;
    virtual QFont currentFont() const { return selectedFont(); }
    // The bounding rectangle of the lines in that font (empty without
    // lines); the size of every line is appended to `sizes` when given.
    virtual QRect textRect(QList<QSize> *sizes) const;
    // The last alignment button pressed, 0 before any.
    virtual int alignment() const { return alignment_; }
    // Set: the text layer carries the letters as its mask; clear: the whole
    // rectangle belongs to the layer.
    virtual bool backgroundChoice() const { return transparentBackground; }

    bool transparentBackground = true;
    int familyIndex = 0;

    // The widgets, under their object names.
    QLabel *familyAccel, *styleAccel, *sizeAccel, *scriptAccel;
    QLineEdit *familyEdit, *styleEdit;
    QSpinBox *sizeEdit;
    QListWidget *familyList, *styleList, *sizeList;
    QGroupBox *effects, *bgColorBox, *sampleBox;
    QCheckBox *strikeout, *underline;
    QButtonGroup *bgColorGroup;
    QComboBox *scriptCombo;
    QToolButton *alignButtons[4];
    QPlainTextEdit *sampleEdit;
    QPushButton *insertButton, *closeButton;

signals:
    void fontSelected(const QFont &font);
    void fontHighlighted(const QFont &font);
    void insertBtnClicked();
    void closeSig();

public slots:
    void emitSelectedFont();
    void familyHighlighted(int index);
    void familyHighlighted(const QString &family);
    void scriptHighlighted(int index);
    void scriptHighlighted(const QString &script);
    void styleHighlighted(const QString &style);
    void sizeHighlighted(const QString &size);
    void sizeChanged(const QString &size);
    void updateSample();
    void setSizeLabel();
    void leftPressed();
    void rightPressed();
    void centerPressed();
    void fillPressed();
    void bgColorClicked(int id);

protected:
    virtual void updateFamilies();
    virtual void updateStyles();
    virtual void updateSizes();
    virtual void updateScripts();
    bool eventFilter(QObject *watched, QEvent *e) override;
    void closeEvent(QCloseEvent *e) override;
    void hideEvent(QHideEvent *e) override;

private:
    void alignPressed(int value);
    bool selectsText() const;

    QStringList familyNames;
    QString family_, style_, size_;
    int alignment_ = 0;
};
