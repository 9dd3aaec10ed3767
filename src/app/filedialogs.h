// SPDX-License-Identifier: MIT
#ifndef FILEDIALOGS_H
#define FILEDIALOGS_H

#include <QString>

class QWidget;

// The window's file dialogs, the one way it asks for a file: as
// QFileDialog's static functions show them, except in a portable copy
// (SettingsStore::isPortable(), for the program in programFolder: the
// running program's by default). Every QFileDialog keeps its last folder
// and history in the system's place (the registry under Windows), and a
// portable copy must leave nothing outside its folder: there Windows'
// own dialog is asked directly, and elsewhere one QFileDialog serves every
// call and is never destroyed; either keeps its state in the copy's own
// settings file.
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
