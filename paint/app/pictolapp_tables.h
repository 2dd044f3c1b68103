// The main window's vocabulary, typed once as data: the actions, the menus
// with their entries and the signal connections between its parts.
#pragma once

#include <QtCore/QString>

#include <cstddef>

// One action: the slot it triggers (its name), its text ("@N" stands for
// catalogue message N, the rest is literal), its shortcut as written before
// translation, its icon name, checkable and the enabled state at start.
struct ActionRow {
    const char *slot;
    const char *text;
    const char *shortcut;
    const char *icon;
    bool checkable;
    bool enabled;
};

// One menu entry, in order. kind 'a' an action (ref: its slot), 'i' a
// numbered item (id, text, icon), 's' a submenu (ref: its name, text, icon),
// 'r' a recent-file submenu (ref: the member), '-' a separator. Menus are
// named "file", "edit", "colors", "image", "tools", "filters", "view", "help"
// and "<top>/<text>" for submenus.
struct MenuRow {
    const char *menu;
    char kind;
    const char *ref;
    int id;
    const char *text;
    const char *icon;
};

// One connection: sender member, signal, receiver member ("window" for the
// main window itself), slot, in the binding order.
struct ConnectionRow {
    const char *sender;
    const char *signal;
    const char *receiver;
    const char *slot;
};

const ActionRow *actionTable(size_t *count);
const MenuRow *menuTable(size_t *count);
const ConnectionRow *connectionTable(size_t *count);
// The menu-bar titles in order (empty: the separator before Help).
const char *const *menuBarTable(size_t *count);
// The text of a table's "@N" form with the messages filled in.
QString tableText(const char *layout);
