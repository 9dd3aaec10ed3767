// SPDX-License-Identifier: MIT
#ifndef FILEDIALOGS_H
#define FILEDIALOGS_H

#include <QString>

class QWidget;

// The window's file dialogs, as QFileDialog's static functions show them.
// Every QFileDialog writes its last folder and history to the system's
// place (the registry under Windows) as it is destroyed, whatever the
// settings' default format. A portable copy must leave nothing outside its
// folder, so there one dialog serves every call and is never destroyed;
// its state goes to the copy's own settings file instead
// (SettingsStore::isPortable(), for the program in programFolder: the
// running program's by default).
namespace FileDialogs {

// The file to save to, or empty. proposed: a name, with a folder if any;
// filters as QFileDialog takes them (";;" between); *chosenFilter, if
// given, the filter the user chose.
QString saveFileName(QWidget *parent, const QString &caption, const QString &proposed,
                     const QString &filters, QString *chosenFilter = nullptr,
                     const QString &programFolder = QString());
// An existing file to open, or empty.
QString openFileName(QWidget *parent, const QString &caption, const QString &filters,
                     const QString &programFolder = QString());

} // namespace FileDialogs

#endif // FILEDIALOGS_H
