// The palette page of the side panel as the undo manager and the main window
// see it: the colour table of the current layer, the selected position and
// the colour set there. This is the page's outer shape; its colour grid
// comes with the side panel.
#pragma once

#include <QtGui/qrgb.h>
#include <QtWidgets/QWidget>

class Layer;
class PictolDoc;

class ColPaletteDlg : public QWidget {
    Q_OBJECT
public:
    ColPaletteDlg(QWidget *parent, const char *name, PictolDoc *doc);

    // Colour-table entry `index` of the page's layer; 0 outside the table.
    QRgb colorAt(int index) const;
    int currentPos() const { return pos_; }

public slots:
    void layerChangedSlot(Layer *layer);
    void setColorPos(int index);
    void disableUsedColors();
    // Sets the colour of the selected entry on the page's layer.
    void setColor(QRgb colour, bool record);

signals:
    void colorChanged(QRgb colour, int index);
    void bgFgChanged(int bgIndex, QRgb bg, int fgIndex, QRgb fg);
    void putColorUndo(QRgb colour, int index);

private:
    PictolDoc *doc_;
    Layer *layer_ = nullptr;
    int pos_ = 0;
};
