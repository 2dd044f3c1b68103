// pictol's main window: the owner of the document, the canvas, the draw
// engine, the undo manager, the tools with their panels, the side column,
// every modeless dialog, the actions and the menus. A plain widget: the menu
// bar spans the left column above the canvas, the side column stands right.
#pragma once

#include "ruler.h"
#include "windowservices.h"

#include <QtCore/QPoint>
#include <QtCore/QRect>
#include <QtCore/QSize>
#include <QtCore/QString>
#include <QtCore/QStringList>
#include <QtGui/QFont>
#include <QtGui/QPen>
#include <QtWidgets/QWidget>

#include <cstddef>
#include <map>
#include <set>
#include <string>
#include <vector>

class BezierTool;
class BezierToolProp;
class BrushListWidget;
class BrushTool;
class BrushToolProp;
class BSplineTool;
class CleanupProp;
class CleanupTool;
class ColNumDlg;
class ColorRemapDialog;
class ColPaletteDlg;
class CommonProp;
class DialogContour;
class DialogResize;
class DrawHelper;
class DrawingInRepeatDlg;
class DrawToolBar;
class ElipArcTool;
class FillTool;
class FillToolProp;
class FreeHandSelect;
class FreeTransformDialog;
class FreeTransformTool;
class GridPropDlg;
class GuessWeaveDialog;
class HistogramDlg;
class IconViewDlg;
class InsertRemovePixelsDialog;
class InsertRemovePixelsTool;
class Layer;
class LayerMoveTool;
class LayerSelDlg;
class LayerSelSimpleWid;
class LineTool;
class MagicToolProp;
class MagicWandTool;
class MeasureToolProp;
class MultiplePasteDlg;
class NewFileDlg;
class PenBrushUtil;
class PictolDoc;
class PictolDraw;
class PictolImage;
class PictolUnRedo;
class PictolView;
class PrintDialog;
class PropObject;
class QAction;
class QFileDialog;
class QImage;
class QPixmap;
class QMenu;
class QMenuBar;
class QMessageBox;
class QMouseEvent;
class QProgressBar;
class QTabWidget;
class RectProp;
class RectTool;
class ReduceColorDlg;
class SelectProp;
class SelectTool;
class ShiftImageTool;
class SimpleTransformTool;
class SprayPropWid;
class SprayTool;
class StitchPropWid;
class StitchTool;
class StraightLineTool;
class ToolBase;
class ToolsCtrl;
class TransformTool;
class UnRedoTool;
class UnselectTool;
class VerticalyAlignedWidget;
class WriteTool;
class ZoomTool;

struct StateEntry;
namespace keys {
struct Row;
}

class PictolApp;
// The one main window; set by its constructor and again by the program's
// entry; never reset.
extern PictolApp *appWindow;

// True when the name ends in .svg, .svgz, .pdf, .ps or .eps (any case).
bool isVectorFile(const QString &name);

class PictolApp : public QWidget, public WindowServices {
    Q_OBJECT
public:
    PictolApp();
    ~PictolApp() override;

    // --- window services ---
    int askSaveChanges();
    // The line the save question adds about the file a Yes writes; empty
    // when it writes the picture back in place as it was read.
    QString saveChangesNote() const;
    // Save after the question before leaving a changed picture, which named
    // what is written: no second question.
    bool saveAnswered();
    // Whether the picture differs from its file: the caption's "(changed)"
    // and the save questions, from this one state.
    bool documentModified() const;
    int askRevert();
    int selectionTransparencyMode() const;
    int selectionMergeMode() const override;
    int layerDrawMode(const Layer *layer) const override;
    void markSelectionLayer(bool on, Layer *layer) override;
    void selectionOptionsChanged() override { redrawLayers(); }
    void redrawLayers();
    void alignSelection(int mode) override;
    void setSelectionX(int value) override;
    void setSelectionY(int value) override;
    bool antialiasView() const override;
    QRgb foregroundColor() const;
    QRgb backgroundColor() const override;
    bool crosshairView() const override { return crosshairFlag; }
    bool keepCmap() const { return keepCmapFlag; }
    bool integerView() const override { return integerViewFlag; }
    bool isImageBrowserShown() const;
    QSize repeatScreenSize() const;
    QSize displaySize() const override { return repeatScreenSize(); }
    QSize windowSize() const { return size(); }
    // what the settings writer reads
    QString getImagePath() const override { return imagePath; }
    bool rulerOn() const override;
    bool penPreview() const override;
    bool keepOriginalCmap() const override { return keepCmapFlag; }
    int windowWidth() const override { return width(); }
    int windowHeight() const override { return height(); }

    // --- file commands ---
    bool maySave();
    bool maySaveIfOpen();
    QString setImageFilters() const;
    QString setStandardImageFilters() const;
    // The menu text of one history entry; fills the icon; frees path.
    QString recentFileText(char *path, QImage &icon);
    // Adds a loaded picture to the recent-file history.
    void recordRecentFile(QString file);
    const QString &lastOpenedPath() const { return lastOpenPath; }

    // --- the tables behind the actions, menus and connections ---
    QAction *actionFor(const char *slot) const;  // by slot, "slotFileOpen()"
    QMenu *menuNamed(const std::string &name) const;  // "file", "colors/@67", ...
    QMenuBar *menuBarWidget() const { return menuBar; }
    QMenu *recentFiles() const { return recentFilesMenu; }
    QMenu *recentLayers() const { return recentLayersMenu; }
    // The member named in the connection table ("doc", "view", ...).
    QObject *memberObject(const char *name) const;
    // Connections of the table that did not succeed (0 normally).
    int failedConnections() const { return failedConnections_; }

    PictolDoc *document() const { return doc; }
    PictolView *canvas() const { return view; }
    PictolUnRedo *undoManager() const { return unRedo; }
    PenBrushUtil *penBrushPanel() const { return penBrushUtil; }
    SelectProp *selectionPanel() const { return selectProp; }
    DrawToolBar *toolBar() const { return drawToolBar; }
    ToolsCtrl *toolController() const { return toolsCtrl; }
    const QFont &smallInterfaceFont() const { return smallFont; }
    const QString &imageDirectory() const { return imagePath; }
    Ruler *rulerH() const { return horizontalRuler; }
    Ruler *rulerV() const { return verticalRuler; }
    ToolBase *toolAt(int creationIndex) const;  // 0 .. 34, creation order
    MeasureToolProp *measurePanel() const { return measureProp; }
    QTabWidget *sideTabs() const { return toolTab; }
    ColPaletteDlg *palettePage() const { return colPalette; }
    BrushToolProp *brushPanel() const { return brushProp; }
    CommonProp *commonPanel() const { return commonProp; }
    DrawingInRepeatDlg *repeatDialog() const { return drawingInRepeatDlg; }
    GridPropDlg *gridDialog() const { return gridPropDlg; }
    QMessageBox *aboutDialog() const { return aboutBox; }
    PictolDraw *drawEngine() const { return draw; }
    bool pasteAllowed() const { return copied; }
    int penWidthValue() const { return penWidth; }
    // The numbered menu items with this id, in every menu.
    const std::vector<QAction *> &itemActions(int id) const;
    // The last repeatable operation (-1: none yet) and the beeps so far.
    int lastFilter() const { return lastFilterId; }
    int beeps() const { return beepCount; }
    // The tracer vectorise runs: "autotrace" of the program's folder when
    // it is there, else the one on PATH.
    static QString tracerProgram();

public slots:
    void setImagePath(QString path);
    void menuActivated(int id);
    void loadDocSlot(QString &file);
    // The file named at start: the window is on the screen first, with a
    // progress bar while the picture is read.
    void loadStartFile(QString &file);
    void importDocSlot(QString &file, bool asLayer = false);
    void loadLayerFile(QString &file);
    void loadBrushFile(QString &file);
    void slotRecent();
    void slotRecentFile(int id);
    void slotRecentLayer(int id);
    void slotLayerNew();
    void loadBrushSlot();
    void browseBrushSlot();
    void clipBChanged();
    void setSizeCaption(QRect rect);
    void showDocCaption();
    void slotShowCaption(double zoomX, double zoomY);
    void viewSizeChanged(int w, int h);
    void viewMoving(int x, int y);
    void mouseMoveSlot(QMouseEvent *e);
    void layerChangedSlot(Layer *layer);
    void newDocSlot();
    void layerOp();
    void emptyUndo(bool empty);
    void emptyRedo(bool empty);
    void documentChanged(bool changed);
    void hasBrushes(bool on);
    void protectLayer(bool on);
    void layerMovedSlot(QRect rect);
    void lineSizeChgSlot(const QPen &pen);
    void insertColor(QRgb colour, int index);
    void slotAspectChanged(double x, double y);
    void setAspectRatioDraw();
    void toolsDialogCloseSlot();
    void InsRemDlgClose();
    void setGridProp();
    void setFatLines(bool on);
    void rulerStyleChanged(Ruler::MetricStyle style);
    // the actions' slots, in the order of the action table
    void slotFileNew();
    void slotFileOpen();
    void slotFileBrowse();
    bool slotFileSave();
    bool slotFileSaveAs();
    void revertToSaved();
    void slotImport();
    void slotLayerLoad();
    void slotLayerBrowse();
    void slotLayerSave();
    void slotFilePrint();
    void slotFileQuit();
    void slotEditUndo();
    void slotEditRedo();
    void slotEditCut();
    void slotEditCopy();
    void slotEditPaste();
    void slotEditDuplicate();
    void slotEditSelectAll();
    void invertLayer();
    void slotEditClear();
    void slotEditDelete();
    void showColNumDlg();
    void showReduceColDlg();
    void setKeepOriginalCmap(bool on);
    void slotLoadColormap();
    void slotLoadColormapDither();
    void showColorRemapDialog();
    void slotContrastStretch();
    void slotColorEdit();
    void slotColorsPopylarity();
    void slotColorsHue();
    void slotColorsSaturation();
    void slotColorsLightness();
    void slotColorsSimilarity();
    void slotColorCountHorizontal();
    void slotColorCountVertical();
    void slotColorInvertProtected();
    void slotColorClearProtected();
    void slotColorInvertTransparent();
    void slotColorClearTransparent();
    void slotColorInvertAll();
    void slotColorInvertRed();
    void slotColorInvertGreen();
    void slotColorInvertBlue();
    void slotColorInvertCyan();
    void slotColorInvertYellow();
    void slotColorInvertMagenta();
    void slotColorInvertGrey();
    void slotColorInvertSaturation();
    void slotColorSwapPalette();
    void slotColorSwapRGB_GBR();
    void slotColorSwapRGB_BRG();
    void slotColorSwapRG();
    void slotColorSwapRB();
    void slotColorSwapGB();
    void slotColorSwapSL();
    void slotColorHighlight();
    void slotColorHighlightToggle();
    void slotColorBlink();
    void slotColorBlinkScroll();
    void slotColorTrueToCmap();
    void slotColorCmapToTrue();
    void slotViewRepeat();
    void slotShrinkX();
    void slotShrinkY();
    void slotHalveX();
    void slotHalveY();
    void slotEditScale();
    void imageResize();
    void imageRotate();
    void slotDuplicateX1();
    void slotDuplicateX2();
    void slotDuplicateX3();
    void slotDuplicateX4();
    void slotDuplicateX5();
    void slotDuplicateX6();
    void slotDuplicateX7();
    void slotDuplicateX8();
    void slotDuplicateX9();
    void slotDuplicateX10();
    void slotDuplicateY1();
    void slotDuplicateY3();
    void slotDuplicateY4();
    void slotDuplicateY2();
    void slotDuplicateY5();
    void slotDuplicateY7();
    void slotDuplicateY6();
    void slotDuplicateY8();
    void slotDuplicateY9();
    void slotDuplicateY10();
    void slotMultiplyX2();
    void slotMultiplyX3();
    void slotMultiplyX4();
    void slotMultiplyX5();
    void slotMultiplyX6();
    void slotMultiplyX7();
    void slotMultiplyX8();
    void slotMultiplyX9();
    void slotMultiplyX10();
    void slotMultiplyY2();
    void slotMultiplyY3();
    void slotMultiplyY4();
    void slotMultiplyY5();
    void slotMultiplyY6();
    void slotMultiplyY7();
    void slotMultiplyY8();
    void slotMultiplyY9();
    void slotMultiplyY10();
    void slotScale2X();
    void slotScale3X();
    void slotScale4X();
    void slotShrink2X();
    void slotShrink3X();
    void slotShrink4X();
    void slotToolsContour();
    void selectByColorSlot();
    void selectByProtectedColorSlot();
    void slotToolsFlatten();
    void layerToBrushSlot();
    void brushToLayerSlot();
    void slotFindRepeat();
    void slotFindExactRepeat();
    void slotEditMultiplePaste();
    void slotImageToVectorSVG();
    void slotImageToVectorPDF();
    void slotContourRemove();
    void slotContourThin();
    void slotContourPrune();
    void slotFiltersContourAverage();
    void slotFiltersRepeatLast1();
    void slotFiltersRepeatLast10();
    void slotFiltersContourDespecleAll();
    void slotFiltersContourDespecleSelected();
    void zoomInBtnClicked();
    void zoomOutBtnClicked();
    void fitToWindowBtnClicked();
    void slotViewToolBar(bool on);
    void slotViewStatusBar(bool on);
    void slotRemoveGuides();
    void showViewGrid(bool on);
    void showViewGrid2(bool on);
    void penPreview(bool on);
    void showRuler(bool on);
    void setRepeatMode(bool on);
    void setRepeatDelimiterView(bool on);
    void setAntialiasView(bool on);
    void setIntegerView(bool on);
    void setCrosshairView(bool on);
    void slotHelpAbout();

protected:
    void keyPressEvent(QKeyEvent *e) override;
    bool eventFilter(QObject *watched, QEvent *e) override;
    void resizeEvent(QResizeEvent *e) override;
    void closeEvent(QCloseEvent *e) override;
    void showEvent(QShowEvent *e) override;
    void dragEnterEvent(QDragEnterEvent *e) override;
    void dropEvent(QDropEvent *e) override;

private:
    friend class WindowOperations;
    void beep() override;
    void uncheckRepeatView();
    void returnFocusAfter(QWidget *closed);
    void cropToContent();
    void findRepeat(bool exact);
    void vectorise(bool pdf);
    void showHelpPage(int id);
    void chooseLanguage(int id);
    void contourAverage();
    void despeckleColour(int colour);
    void colourList(bool horizontal);
    void newDocumentState();
    void newDocumentGuides();
    void rulerScales();
    // The recent-file lists rebuilt; the recent folders for the browser.
    QStringList loadRecentLists();
    void startBrowser(int purpose);
    // One row of the key table, with the pointer and the brush rectangle
    // as they were when the key came.
    void runKey(const keys::Row &row, QPoint pointer, const QRect &brushRect);
    // The state switches: an action by slot, a numbered item by id, or the
    // submenu that holds one of these.
    void enableEntries(const StateEntry *entries, size_t count, bool on);
    QAction *submenuActionHolding(QAction *a) const;
    void initActions();
    void initMenus();
    void initWidgets();
    void initConnections();
    void initTools();
    void updateCaption();
    // After a save: the saved state is the file just written, which the
    // caption names from now on.
    void noteSaved();
    // Open a raster file; `asked`: the question about unsaved work was
    // asked already (by the Open command before its dialog).
    // `read`: the picture read from it already (the start file).
    void openRasterFile(QString &file, bool asked, const PictolImage *read = nullptr);
    QMessageBox *questionBox(int textMessage);

    // --- members ---
    PictolDoc *doc = nullptr;
    PictolView *view = nullptr;
    PictolDraw *draw = nullptr;
    PictolUnRedo *unRedo = nullptr;
    ToolsCtrl *toolsCtrl = nullptr;
    DrawHelper *drawHelper = nullptr;
    QWidget *centralWidget = nullptr;
    Ruler *verticalRuler = nullptr;
    Ruler *horizontalRuler = nullptr;
    RulerInfo *rulerInfo = nullptr;
    VerticalyAlignedWidget *sidePanel = nullptr;
    DrawToolBar *drawToolBar = nullptr;
    PenBrushUtil *penBrushUtil = nullptr;
    QTabWidget *toolTab = nullptr;
    ColPaletteDlg *colPalette = nullptr;
    LayerSelDlg *layerSelDlg = nullptr;
    BrushListWidget *brushList = nullptr;
    LayerSelSimpleWid *layerSelSimple = nullptr;
    CommonProp *commonProp = nullptr;
    // option panels
    SprayPropWid *sprayProp = nullptr;
    StitchPropWid *stitchProp = nullptr;
    CleanupProp *cleanupProp = nullptr;
    BrushToolProp *brushProp = nullptr;
    FillToolProp *fillProp = nullptr;
    MeasureToolProp *measureProp = nullptr;
    SelectProp *selectProp = nullptr;
    RectProp *rectProp = nullptr;
    RectProp *circleProp = nullptr;
    RectProp *ellipseProp = nullptr;
    RectProp *quadProp = nullptr;
    MagicToolProp *magicWandProp = nullptr;
    BezierToolProp *bezierProp = nullptr;
    // property objects, in creation order
    PropObject *sprayPO = nullptr, *stitchPO = nullptr, *cleanupPO = nullptr, *brushPO = nullptr,
               *fillPO = nullptr, *magicWandPO = nullptr, *measurePO = nullptr, *selectPO = nullptr,
               *rectPO = nullptr, *circlePO = nullptr, *ellipsePO = nullptr, *quadPO = nullptr,
               *bezierPO = nullptr;
    // the 35 tools
    StraightLineTool *straightLineTool = nullptr;
    BezierTool *bezierTool = nullptr;
    LineTool *measureTool = nullptr;
    RectTool *circleTool = nullptr;
    RectTool *ellipseTool = nullptr;
    RectTool *rectangleTool = nullptr;
    RectTool *quadTool = nullptr;
    BrushTool *brushTool = nullptr;
    FillTool *fillTool = nullptr;
    SprayTool *airbrushTool = nullptr;
    SprayTool *smudgeTool = nullptr;
    LineTool *lineTool = nullptr;
    ElipArcTool *ellipseArcTool = nullptr;
    SelectTool *selectTool = nullptr;
    MagicWandTool *magicWandTool = nullptr;
    TransformTool *transformTool = nullptr;
    ShiftImageTool *horizontalCutTool = nullptr;
    ShiftImageTool *verticalCutTool = nullptr;
    FreeHandSelect *lassoTool = nullptr;
    SimpleTransformTool *flipVerticalTool = nullptr;    // variant 0
    SimpleTransformTool *flipHorizontalTool = nullptr;  // variant 1
    SimpleTransformTool *offsetHalfTool = nullptr;      // variant 3
    SimpleTransformTool *rotateTool = nullptr;          // variant 2
    WriteTool *writeTool = nullptr;
    StitchTool *stitchTool = nullptr;
    ZoomTool *zoomInTool = nullptr;
    ZoomTool *zoomOutTool = nullptr;
    BSplineTool *bSplineTool = nullptr;
    LayerMoveTool *layerMoveTool = nullptr;
    UnselectTool *unselectTool = nullptr;
    CleanupTool *cleanupTool = nullptr;
    InsertRemovePixelsTool *insRemTool = nullptr;
    UnRedoTool *undoTool = nullptr;
    UnRedoTool *redoTool = nullptr;
    FreeTransformTool *freeTransformTool = nullptr;
    ToolBase *idleTool = nullptr;
    ToolBase *savedTool = nullptr;
    // dialogs
    QFileDialog *fileDialog = nullptr;
    IconViewDlg *iconView = nullptr;
    DialogResize *dialogResize = nullptr;
    ColNumDlg *colNumDlg = nullptr;
    ReduceColorDlg *reduceColorDlg = nullptr;
    ColorRemapDialog *colorRemapDlg = nullptr;
    InsertRemovePixelsDialog *insRemDialog = nullptr;
    FreeTransformDialog *freeTransformDlg = nullptr;
    MultiplePasteDlg *multiplePasteDlg = nullptr;
    NewFileDlg *newFileDlg = nullptr;
    GridPropDlg *gridPropDlg = nullptr;
    DrawingInRepeatDlg *drawingInRepeatDlg = nullptr;
    HistogramDlg *histogramDlg = nullptr;
    DialogContour *dialogContour = nullptr;
    GuessWeaveDialog *guessWeaveDlg = nullptr;
    PrintDialog *printDialog = nullptr;
    QMessageBox *aboutBox = nullptr;
    // menus
    QMenuBar *menuBar = nullptr;
    QMenu *fileMenu = nullptr;
    QMenu *recentFilesMenu = nullptr;
    QMenu *recentLayersMenu = nullptr;
    std::map<std::string, QMenu *> menus;  // every menu made by initMenus, by name
    std::map<std::string, QAction *> actions;  // by slot signature
    std::map<int, std::vector<QAction *>> items;  // numbered items by id

    std::set<const Layer *> selectionLayers;
    QFont smallFont;
    QString captionBase;
    QString captionName;
    QRect documentRect;
    QString imagePath;
    QString lastOpenPath;
    int zoomPercent = 100;
    int penWidth = 1;
    bool multiLayer = true;
    bool copied = false;
    bool undoAvailable = false;
    bool redoAvailable = false;
    bool crosshairFlag = false;
    bool keepCmapFlag = false;
    bool integerViewFlag = false;
    bool layerSeen = false;
    bool layerEditable = true;
    // The user has answered the save question for this quit: the windows
    // Qt closes on the way out are not asked about again.
    bool quitAnswered = false;
    bool shownOnce = false;
    // The undo depth right after the transform tool recorded its layer.
    int transformUndoDepth = -1;
    int lastFilterId = -1;
    // The bar over the view's lower right corner that shows how far a
    // long operation is (hidden otherwise).
    QProgressBar *workProgress = nullptr;
    void initWorkProgress();
    int beepCount = 0;
    int failedConnections_ = 0;
};
