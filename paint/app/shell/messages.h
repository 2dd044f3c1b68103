// pictol's numbered message catalogue: nearly every text the program shows
// is message n of the catalogue file of the interface language.
#pragma once

#include <QtCore/QString>

// Loads "<folder>pictol.<language>.msg" over the table (entries it does not
// define keep their text). False when the file cannot be opened.
bool loadMessageCatalogue(const char *language);
// The text of message n, or an empty string (n outside 1 .. 999 or unset).
QString messageText(int n);

// The folder of the catalogues, with a trailing "/"; "./msg/" (below the
// working directory, the program's folder) unless set otherwise.
void setMessageCatalogueFolder(const QString &folder);
QString messageCatalogueFolder();
// Empties the table (for tests).
void clearMessageCatalogue();
