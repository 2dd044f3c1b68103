// The paint program's dialogs and side-panel pages that the main window
// creates hidden and connects.
#pragma once

#include "brushlistwidget.h"
#include "colnumdlg.h"
#include "iconviewdlg.h"
#include "colorremapdlg.h"
#include "guessweavedlg.h"
#include "histogramdlg.h"
#include "layerseldlg.h"
#include "multiplepastedlg.h"
#include "newfiledlg.h"
#include "printdlg.h"
#include "reducecolordlg.h"
#include "repeatdlg.h"

#include <QtCore/QString>
#include <QtCore/QStringList>
#include <QtGui/QFont>
#include <QtWidgets/QDialog>

class Layer;
class PenBrushUtil;
class PictolDoc;
class QFileDialog;
