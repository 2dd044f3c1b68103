// The tools' dialogs that the main window creates and connects.
#pragma once

#include "freetransformtool.h"
#include "insremovedlg.h"
#include "resizedlg.h"

#include <QtWidgets/QDialog>

class ColPaletteDlg;
class Layer;
class PictolDoc;
class PictolDraw;
