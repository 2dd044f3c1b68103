// Until the card formats have their writers, every card is refused and
// nothing is written.
#include <cstdio>

#include "jacquard/card_writer.h"

int writeCardCB(Widget, XtPointer, XtPointer) {
    std::fprintf(stderr, "%s\n", cardWriterRefusal());
    return 0;
}

const char *cardWriterRefusal() { return "card files cannot be written yet: no writer for this loom format"; }
