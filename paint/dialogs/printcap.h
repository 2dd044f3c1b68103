// The names of the system's print queues, from a printcap file.
#pragma once

#include <QtCore/QString>
#include <QtCore/QStringList>

// The printcap files tried in order; only the first that exists is read.
QStringList defaultPrintcapFiles();

// Fills `queues` (cleared first) with the queue names of the first file of
// `files` that exists: one name for every line holding ":" (the text before
// the first "|" when there is one, else before the first ":"), in file
// order. Trimmed lines starting with "#" or ":" and empty names give
// nothing. A missing or unreadable file leaves the list empty.
void readPrintcap(QStringList &queues, const QStringList &files = defaultPrintcapFiles());
