// What the shell services ask of the main window. The settings writer takes
// the image path, the switches and the window size from here; until a main
// window installs itself the stored settings answer.
#pragma once

#include <QtCore/QSize>
#include <QtCore/QString>
#include <QtGui/qrgb.h>

class Layer;

class WindowServices {
public:
    virtual ~WindowServices() = default;
    virtual QString getImagePath() const = 0;
    virtual bool rulerOn() const = 0;
    virtual bool penPreview() const = 0;
    virtual bool keepOriginalCmap() const = 0;
    virtual bool integerView() const = 0;
    virtual int windowWidth() const = 0;
    virtual int windowHeight() const = 0;
    // The pen and brush panel's background colour: the fill of uncovered
    // pixels of a 24-bit layer (white until a main window answers).
    virtual QRgb backgroundColor() const { return qRgb(255, 255, 255); }
    // The selection panel's merge mode for committing a floating selection
    // (0 until a main window answers).
    virtual int selectionMergeMode() const { return 0; }
    // How a floating layer is drawn over the layers below it: 0 replace,
    // 1 average, 2 sum, 3 difference (replace until a main window answers).
    virtual int layerDrawMode(const Layer *) const { return 0; }
    // The crosshair view: every repaint covers the whole visible area.
    virtual bool crosshairView() const { return false; }
    // Whether the main window's view averages pixels below zoom 1; the
    // preview views draw as it does.
    virtual bool antialiasView() const { return false; }
    // The displayed picture in view pixels: the main layer's size times its
    // repeat counts times the zoom; (0, 0) without layers.
    virtual QSize displaySize() const { return QSize(0, 0); }
    // What the selection tools and their panel ask of the main window
    // (nothing until a main window answers): mark a layer that a tool is
    // moving, redraw after a change of the panel's modes, align or place
    // the current layer, and ring the bell for a refused request.
    virtual void markSelectionLayer(bool, Layer *) {}
    virtual void selectionOptionsChanged() {}
    virtual void alignSelection(int) {}
    virtual void setSelectionX(int) {}
    virtual void setSelectionY(int) {}
    virtual void beep() {}
};

// The installed services (the stored settings when none is installed).
WindowServices &windowServices();
// Installs the main window's services; null goes back to the stored settings.
void setWindowServices(WindowServices *services);
