/*
 * Gathers icon names from two kinds of source into one sorted set: a literal list for dialogs and
 * panels, and the tables behind the menus, tools and image loaders. The icon maker's main() walks
 * the result after rendering the drawings, and gives each name still without a PNG an emblem.
 */
#include "iconnames.h"

#include "pictolapp_tables.h"
#include "tools.h"

#include "qload.h"

// The set is built anew on each call and returned by value. A name found in several sources, such
// as a literal that a menu row also uses, is kept once.
std::set<std::string> pictolIconNames()
{
    // Spelling and case must match the PNG's base name. drawIcon() picks the emblem size by exact
    // name, so a new name ending in "-16" still gets 22 pixels unless it is added there too.
    std::set<std::string> names = {"Pictolume5-one", "applications-graphics", "layers", "draw-clone",
                                   // the palette page and the repeat dialog
                                   "lock-16", "transparency-16", "dialog-information", "edit-delete",
                                   "arrow-join", "list-add", "list-remove", "repeat-block", "repeat-brick",
                                   "repeat-drop",
                                   // the import dialogs
                                   "link", "link_break", "pdf",
                                   // the colour reduction and remap dialogs
                                   "edit-clear", "go-next",
                                   // the resize and rotate dialog
                                   "lock", "lock-open", "resizeCanvasContents", "resizeCanvasCenter",
                                   "resizeCanvasLowerLeft", "resizeCanvasLowerRight", "resizeCanvasUpperRight",
                                   "resizeCanvasUpperLeft",
                                   // the layer panel, the multiple paste dialog and the text panel
                                   "document-open", "document-browse", "document-new", "1downarrow", "1uparrow",
                                   "motif-distance1", "motif-distance2", "motif-horiz-left", "motif-horiz-center",
                                   "motif-horiz-right", "motif-vert-up", "motif-vert-center", "motif-vert-down",
                                   "format-justify-left", "format-justify-right", "format-justify-center",
                                   "format-justify-fill",
                                   // the insert/remove-pixels form
                                   "cutY-minus", "cutY-plus", "cutX-minus", "cutX-plus", "cut-irregular",
                                   // the image browser and the brush panel
                                   "go-up", "reload", "go-home", "rename", "Pictolume5-22", "treeLeafs",
                                   "treeNoLeafs", "filter", "date", "folder-info-32", "close", "invert",
                                   "convert-indexed", "convert-rgb", "transparency", "object-flip-horizontal",
                                   "object-flip-vertical", "transform-scale", "folder-32", "vector",
                                   "1leftarrow", "1rightarrow"};
    // Reused as the out-parameter of all three table calls, so each loop has to finish before the
    // next call overwrites the count.
    size_t n = 0;
    const ActionRow *actions = actionTable(&n);
    // An empty icon string is skipped, as it would otherwise yield a file called ".png". The
    // pointer is dereferenced untested, so it must not be null.
    for (size_t i = 0; i < n; ++i)
        if (*actions[i].icon) names.insert(actions[i].icon);
    const MenuRow *rows = menuTable(&n);
    for (size_t i = 0; i < n; ++i)
        if (*rows[i].icon) names.insert(rows[i].icon);
    // the image browser's format filter shows the formats' pictures
    for (int i = 1; i <= 69; ++i)
        if (const char *logo = returnLoaderStringJustLogo(i); logo && *logo) names.insert(logo);
    const char *const *tools = toolIconNames(&n);
    // Nothing is filtered here: every entry must be a non-null, non-empty name.
    for (size_t i = 0; i < n; ++i) names.insert(tools[i]);
    return names;
}
