// The settings file Qt keeps for the program (pictol.conf) and the
// recent-file list: one that cannot be read as such is kept aside at start
// and said; a write that fails is said, never dropped in silence.
#pragma once
#include <QtCore/QByteArray>
#include <QtCore/QString>
#include <QtCore/QStringList>

#include <functional>

class QSettings;

// Checks the settings file of QSettings() and the recent-file list of
// `historyFolder`; one that cannot be read as one (a link to a file out of
// its folder, a folder, a file that may not be read, damaged text) is
// renamed aside as NAME.damaged before anything is written in its place.
// Also says when the settings file cannot be written at all (a read-only
// folder). The words to show, one entry a file; empty when all is well.
// Called before any QSettings of the program writes.
QStringList keepDamagedSettingsFiles(const QByteArray &historyFolder);

// Whether `text` is whole settings text as QSettings writes it; on false
// `why` says where not.
bool wholeSettingsText(const std::string &text, std::string *why);

// Writes `settings` out now and tells a failure: on standard error each
// time, in the window (settingsFailureShow) once a session. True when
// written.
bool settingsWritten(QSettings &settings);
// Every change of the program's settings goes through here: `change` is
// made on the settings, which are written at once (a failure said as by
// settingsWritten). Right before, the settings file is looked at again as at
// start: a link made since then to a file elsewhere, a folder or anything
// else in its place is kept aside and said, so that the write never goes
// through it; when it cannot be kept aside the change is not made, and that
// is said. True when written.
bool changeSettings(const std::function<void(QSettings &)> &change);
// The same for a recording in the recent-file list of `historyFolder`
// (`ok` the recording's result, errno its cause).
void recentListWritten(int ok, const QByteArray &historyFolder);

// Set by the program: shows a write failure in the window.
extern void (*settingsFailureShow)(const QString &text);
