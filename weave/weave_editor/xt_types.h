// The two toolkit types that Wc callbacks take, declared exactly as the X
// toolkit declares them, so that logic files can name callbacks without
// including any X header.
#pragma once

struct _WidgetRec;
typedef struct _WidgetRec *Widget;
typedef void *XtPointer;
