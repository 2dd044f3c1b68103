// The font panel of the text tool: the text to insert, its font, its
// alignment and whether the text layer carries the letters as its mask.
//
// Stand-in: TextFontSelect keeps the constructor, signals and the accessors
// the text tool reads until the panel lands; it is an empty, non-modal
// dialog whose text is empty, so Insert places nothing. The accessors are
// virtual so that tests can give the tool text of their own.
#pragma once

#include <QtCore/QList>
#include <QtCore/QRect>
#include <QtCore/QSize>
#include <QtCore/QStringList>
#include <QtGui/QFont>
#include <QtWidgets/QDialog>

class TextFontSelect : public QDialog {
    Q_OBJECT
public:
    // Alignment values: left, right, centre (horizontal and vertical), fill.
    enum { kAlignLeft = 1, kAlignRight = 2, kAlignCentre = 0x84, kAlignFill = 8 };

    TextFontSelect(QWidget *parent, const char *name, bool modal = false, Qt::WindowFlags f = {});

    // Shows the panel.
    virtual void showPanel();
    // The text split at line breaks (none: nothing to insert).
    virtual QStringList textLines() const;
    // The font of the panel's family, style and size.
    virtual QFont currentFont() const;
    // The bounding rectangle of the text in that font, and the size of every
    // line appended to `sizes`; invalid when there is nothing to insert.
    virtual QRect textRect(QList<QSize> *sizes) const;
    virtual int alignment() const;
    // Set: the text layer carries the letters as its mask; clear: the whole
    // rectangle belongs to the layer.
    virtual bool backgroundChoice() const;

signals:
    void insertBtnClicked();
    void closeSig();

protected:
    void closeEvent(QCloseEvent *e) override;
};
