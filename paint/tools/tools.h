// The tools that the main window creates once and keeps for the whole run.
//
// Every tool has its own header (included here); this one adds the list of
// the tool set's icon names.
#pragma once

#include "beziertool.h"
#include "cleanuptool.h"
#include "curvetools.h"
#include "drawtools.h"
#include "filltool.h"
#include "freetransformtool.h"
#include "insremovetool.h"
#include "lassotool.h"
#include "layermovetool.h"
#include "selecttool.h"
#include "shiftimagetool.h"
#include "spraytool.h"
#include "stitchtool.h"
#include "toolbase.h"
#include "wandtool.h"

#include <QtCore/QRect>

class BezierToolProp;
class DrawHelper;
class PictolDoc;
class QPen;
class Layer;
class PenBrushUtil;
class PictolView;
class QWidget;

// Every icon name of the tool set (tool and variant icons).
const char *const *toolIconNames(size_t *count);
