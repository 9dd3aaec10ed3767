// SPDX-License-Identifier: MIT
#ifndef SETTINGSSTORE_H
#define SETTINGSSTORE_H

#include <QSettings>
#include <QString>

#include <memory>

// Where the window keeps what it remembers between runs. A copy unpacked
// from the Windows zip carries portableFileName() beside the program and
// keeps its settings in that file, so it leaves nothing in the registry or
// the user's profile (where the folder is read-only, nothing is kept at
// all); an installed copy, which has no such file, uses the system's place:
// the registry on Windows, ~/.config on Linux. Qt's file dialogs keep
// their own settings too: the window's FileDialogs keeps those beside a
// portable copy as well.
namespace SettingsStore {

QString portableFileName();

// The settings for a program in programFolder (the running program's by
// default).
std::unique_ptr<QSettings> open(const QString &programFolder = QString());

// Whether the program in programFolder (the running program's by default)
// is such a portable copy.
bool isPortable(const QString &programFolder = QString());

} // namespace SettingsStore

#endif // SETTINGSSTORE_H
